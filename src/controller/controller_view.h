#pragma once

#include "controller/reading.h"

#include <string>

namespace kelvora {

// What the protocol shows as it goes: the readings, the two-channel layout
// and the caption. The run implements it and passes it on to the window and
// its other observers; tests record it. Failures are no part of it: each
// exchange returns them (ExchangeResult) and the run decides what to show.
class ControllerView {
public:
    virtual ~ControllerView() = default;
    virtual void ShowReading(const Reading& reading) = 0;
    virtual void SwitchToTwoChannelLayout() = 0;
    virtual void SetCaption(const std::string& text) = 0;
};

} // namespace kelvora
