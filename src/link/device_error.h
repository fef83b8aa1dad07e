#pragma once

#include "link/ft_status.h"

#include <string>

namespace kelvora {

// The error box text for a failed call: the operation's name and the status's
// suffix. Statuses above FT_INVALID_PARAMETER have no text, so the box is empty.
std::string DeviceErrorText(const std::string& operation, FT_STATUS status);

// A driver call that failed, as a value: whoever runs the exchange decides
// whether and how the operator is told.
struct DeviceError {
    // The link operation's name, as the error box names it ("FT_Purge TX").
    std::string Operation;
    FT_STATUS Status = FT_OK;
    // The backend's fix-it line, when it has one (TakeErrorDetail).
    std::string Detail;
    // The device behind the handle had gone for good when the call failed.
    bool DeviceGone = false;

    // The error box text, with the detail on a second line when there is one.
    std::string Text() const;
    bool operator==(const DeviceError&) const = default;
};

} // namespace kelvora
