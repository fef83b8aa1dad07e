#pragma once

#include "link/ft_status.h"

#include <string>

namespace kelvora {

// Where a failed driver call is shown: the window's error box, or a test's record.
class ErrorBoxSink {
public:
    virtual ~ErrorBoxSink() = default;
    virtual void ShowErrorBox(const std::string& text) = 0;
};

// The error box text for a failed call: the operation's name and the status's
// suffix. Statuses above FT_INVALID_PARAMETER have no text, so the box is empty.
std::string DeviceErrorText(const std::string& operation, FT_STATUS status);

// Shows the error box for a failed call; a backend's detail, when there is
// one, goes on a second line.
void ReportDeviceError(ErrorBoxSink& sink, const std::string& operation, FT_STATUS status,
                       const std::string& detail = {});

} // namespace kelvora
