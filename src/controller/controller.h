#pragma once

#include "controller/controller_state.h"
#include "controller/controller_view.h"
#include "controller/reply_parsing.h"
#include "controller/waiter.h"
#include "link/usb_link.h"

#include <cstdint>
#include <string>

namespace kelvora {

// The dialogue with the module: connecting, the exchanges and the set point.
// Each exchange purges, writes, waits and reads in the order the module
// expects. One instance lives for the whole run.
class Controller {
public:
    // The reading the start-up stores first; a first reading of exactly this
    // value means the controller did not answer.
    static constexpr double SilentReading = -100.0;
    static constexpr double OpenSensorReading = 999.0;

    Controller(UsbLink& link, ControllerView& view, Waiter& wait)
        : m_link(link), m_view(view), m_wait(wait) {}

    ControllerState State;

    // Names the module in the caption, opens it by serial number and sets up
    // the port; without it, demo mode.
    void ConnectModule();
    // ConnectModule's steps, for a reconnect, which must not enter demo mode:
    // the model and caption from device 0's description; the open by serial
    // number (true when it succeeded); the port settings.
    void IdentifyModule();
    bool OpenModule();
    void ConfigurePort();

    void ProbeSecondChannel();
    // Reads and shows channel 1, then channel 2 when there is one; returns
    // channel 1's value (999.0 for an open sensor).
    double ReadTemperatures();
    double ReadChannel2();
    // The limits in tenths. The wait for the reply is bounded; a reply that
    // does not come is NoReply, a malformed hex field BadHex.
    LimitReply ReadLowerLimit();
    LimitReply ReadUpperLimit();
    void SendCloseDown();

    void SendSetPoint(double x);

private:
    // Shows one channel's reading and returns its value; `last` is that
    // channel's own last valid value text.
    double ShowReading(std::uint32_t delivered, std::string& last, bool channel2);
    LimitReply ReadLimit(const char* command, bool withSign);
    void ExchangeSetPointFrame();
    void WaitForSetPointReply();
    void PurgeBoth();

    UsbLink& m_link;
    ControllerView& m_view;
    Waiter& m_wait;
};

} // namespace kelvora
