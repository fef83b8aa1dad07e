#pragma once

#include "controller/acknowledged.h"
#include "controller/controller_state.h"
#include "controller/controller_view.h"
#include "controller/reply_parsing.h"
#include "link/usb_link.h"
#include "sequence/pause.h"
#include "sequence/task.h"

#include <cstdint>
#include <string>

namespace kelvora {

// The dialogue with the module: connecting, the exchanges and the set point.
// Each exchange purges, writes, waits and reads in the order the module
// expects. An exchange is a step of the run's sequence: it returns at its
// first wait, and a timer or the operator's acknowledgement of a box takes it
// on, so nothing else ever runs inside it. One instance lives for the whole
// run.
class Controller {
public:
    // The reading the start-up stores first; a first reading of exactly this
    // value means the controller did not answer.
    static constexpr double SilentReading = -100.0;
    static constexpr double OpenSensorReading = 999.0;

    Controller(UsbLink& link, ControllerView& view, Scheduler& scheduler)
        : m_link(link), m_view(view), m_scheduler(scheduler) {}

    ControllerState State;

    // Names the module in the caption, opens it by serial number and sets up
    // the port; without it, demo mode.
    Task<> ConnectModule();
    // ConnectModule's steps, for a reconnect, which must not enter demo mode:
    // the model and caption from device 0's description; the open by serial
    // number (true when it succeeded); the port settings.
    Task<> IdentifyModule();
    Task<bool> OpenModule();
    Task<> ConfigurePort();
    // The model as identified: device 0's description, or UnknownModel when
    // there is none (the caption says so once the module is open).
    std::string ModelName() const;
    // How the last OpenModule ended: FT_DEVICE_NOT_FOUND when no module was
    // there, another failure when one was and could not be opened.
    FT_STATUS LastOpenStatus() const { return m_openStatus; }

    Task<> ProbeSecondChannel();
    // Reads and shows channel 1, then channel 2 when there is one; returns
    // channel 1's value (999.0 for an open sensor).
    Task<double> ReadTemperatures();
    Task<double> ReadChannel2();
    // The limits in tenths. The wait for the reply is bounded; a reply that
    // does not come is NoReply, a malformed hex field BadHex.
    Task<LimitReply> ReadLowerLimit();
    Task<LimitReply> ReadUpperLimit();
    Task<> SendCloseDown();

    // Sends a set point given in whole tenths of a degree: no more than the
    // upper limit, as P01 (and P02 when the module has a usable lower limit)
    // to each channel.
    Task<> SendSetPoint(std::int64_t tenths);

private:
    // The driver call's box, if it showed one, has been seen.
    Acknowledged Seen() { return Acknowledged(m_view); }
    Pause Wait(std::uint32_t ms) { return Pause(m_scheduler, ms); }

    // Shows one channel's reading and returns its value; `last` is that
    // channel's own last valid value text.
    double ShowReading(std::uint32_t delivered, std::string& last, bool channel2);
    Task<LimitReply> ReadLimit(const char* command, bool withSign);
    Task<> ExchangeSetPointFrame();
    Task<> WaitForSetPointReply();
    Task<> PurgeBoth();

    UsbLink& m_link;
    ControllerView& m_view;
    Scheduler& m_scheduler;
    // The last identification found a description naming the model.
    bool m_described = false;
    FT_STATUS m_openStatus = FT_OK;
};

} // namespace kelvora
