/*
 * Builds the operator's text for a failed driver call from the operation's name, a fixed suffix
 * for the status and the backend's detail, if there is one.
 */
#include "link/device_error.h"

namespace kelvora {

std::string DeviceErrorText(const std::string& operation, FT_STATUS status) {
    switch (status) {
    case FT_INVALID_HANDLE:
        return operation + " - Invalid Handle...";
    case FT_DEVICE_NOT_FOUND:
        return operation + " - Device Not Found....";
    case FT_DEVICE_NOT_OPENED:
        return operation + " - Device Not Opened...";
    case FT_IO_ERROR:
        return operation + " - General IO Error...";
    case FT_INSUFFICIENT_RESOURCES:
        return operation + " - Insufficient Resources...";
    case FT_INVALID_PARAMETER:
        return operation + " - Invalid Parameter ...";
    // FT_OK and the codes from FT_INVALID_BAUD_RATE up end here, and the operation's name is
    // dropped as well.
    default:
        return {};
    }
}

std::string DeviceError::Text() const {
    std::string text = DeviceErrorText(Operation, Status);
    if (!Detail.empty())
        text += "\n" + Detail;
    return text;
}

} // namespace kelvora
