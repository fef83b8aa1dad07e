/*
 * Turns a failed driver call into an error box: ReportDeviceError gets the first line from
 * DeviceErrorText, adds the detail if there is one and hands the text to the sink.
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
    // FT_OK and the statuses from FT_INVALID_BAUD_RATE (7) up end here, and the operation's name
    // is left out as well.
    default:
        return {};
    }
}

void ReportDeviceError(ErrorBoxSink& sink, const std::string& operation, FT_STATUS status,
                       const std::string& detail) {
    std::string text = DeviceErrorText(operation, status);
    if (!detail.empty())
        text += "\n" + detail;
    sink.ShowErrorBox(text);
}

} // namespace kelvora
