#include "run_name/usb_port_name.h"

#include <cstddef>

namespace kelvora {

namespace {

// Takes a run of 1 to 3 digits from the front of `text`.
bool TakeNumber(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 3)
        return false;
    text.remove_prefix(digits);
    return true;
}

} // namespace

bool IsUsbPortName(std::string_view text) {
    // USB allows a chain of 5 hubs below the root: "bb-p.p.p.p.p.p" at most.
    if (text.size() > 31 || !TakeNumber(text) || text.empty() || text.front() != '-')
        return false;
    text.remove_prefix(1);
    if (!TakeNumber(text))
        return false;
    while (!text.empty()) {
        if (text.front() != '.')
            return false;
        text.remove_prefix(1);
        if (!TakeNumber(text))
            return false;
    }
    return true;
}

} // namespace kelvora
