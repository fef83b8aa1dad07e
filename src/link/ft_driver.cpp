/*
 * Decodes the untyped arguments of FT_ListDevices, passes them to one of two backend hooks (a
 * count, or a string by index) and writes to the caller's memory only when the hook returns FT_OK.
 */
#include "link/ft_driver.h"

#include <algorithm>
#include <cstring>

namespace kelvora {

FT_STATUS FtDriver::FT_ListDevices(void* pvArg1, void* pvArg2, std::uint32_t dwFlags) {
    if (dwFlags == FT_LIST_NUMBER_ONLY) {
        if (pvArg1 == nullptr)
            return FT_INVALID_PARAMETER;
        std::uint32_t count = 0;
        const FT_STATUS status = ListDeviceCount(count);
        if (status == FT_OK)
            *static_cast<std::uint32_t*>(pvArg1) = count;
        return status;
    }
    // Clearing the index bit leaves the choice of string: 0x40000002 gives 2, the description. A
    // further flag such as FT_LIST_ALL stays in and is refused below.
    const std::uint32_t which = dwFlags & ~FT_LIST_BY_INDEX;
    if ((dwFlags & FT_LIST_BY_INDEX) == 0 || pvArg2 == nullptr ||
        (which != FT_OPEN_BY_DESCRIPTION && which != FT_OPEN_BY_SERIAL_NUMBER))
        return FT_INVALID_PARAMETER;

    // The index travels in the pointer argument itself, as in the C interface.
    const auto index = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pvArg1));
    std::string text;
    const FT_STATUS status = ListDeviceString(index, which == FT_OPEN_BY_SERIAL_NUMBER, text);
    if (status != FT_OK)
        return status;
    auto* out = static_cast<char*>(pvArg2);
    // At most 63 bytes are copied, so the zero still fits; a longer text is cut.
    const std::size_t n = std::min<std::size_t>(text.size(), FT_MAX_STRING - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return FT_OK;
}

} // namespace kelvora
