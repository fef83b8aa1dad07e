#pragma once

#include "link/device_error.h"

#include <string>

namespace kelvora {

// What the protocol needs from the window: the two displays, the two-channel
// layout, the caption and the message boxes. The window implements it; tests
// record it.
class ControllerView : public ErrorBoxSink {
public:
    virtual void ShowChannel1Text(const std::string& text) = 0;
    virtual void ShowChannel2Text(const std::string& text) = 0;
    virtual void SwitchToTwoChannelLayout() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // The information box (caption "Information").
    virtual void ShowInformationBox(const std::string& text) = 0;
    // The plain box (the application title as caption, no icon).
    virtual void ShowPlainBox(const std::string& text) = 0;
    // The exception box; the text already ends with its full stop.
    virtual void ShowExceptionBox(const std::string& text) = 0;
    // The user's decimal symbol, used in every number the window shows.
    virtual std::string DecimalSymbol() const = 0;
};

} // namespace kelvora
