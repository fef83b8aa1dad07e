#pragma once

#include "controller/controller_state.h"
#include "controller/controller_view.h"
#include "controller/exchange_result.h"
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
// first wait, and a timer or the end of a write or read takes it on, so
// nothing else ever runs inside it and the event loop never waits in it. A
// failed driver call does not stop it: the failures come back with its
// result. One instance lives for the whole run.
class Controller {
public:
    // The reading the start-up stores first; a first reading of exactly this
    // value means the controller did not answer.
    static constexpr double SilentReading = -100.0;
    static constexpr double OpenSensorReading = 999.0;
    // What the operator is told when the module could not be opened.
    static constexpr char NotFoundNotice[] =
        "Temperature Controller Module not found. Check USB connection and restart";

    Controller(UsbLink& link, ControllerView& view, Scheduler& scheduler)
        : m_link(link), m_view(view), m_scheduler(scheduler) {}

    ControllerState State;

    // Names the module in the caption, opens it by serial number and sets up
    // the port; when it cannot be opened, DemoMode is 1 and nothing is set
    // up. Its value says whether it opened. None of it waits.
    ExchangeResult<bool> ConnectModule();
    // The demo mode's caption, for once the operator has seen the notice.
    void ShowDemoMode();
    // ConnectModule's steps, for a reconnect, which must not enter demo mode:
    // the model and caption from device 0's description; the open by serial
    // number (true when it succeeded); the port settings.
    ExchangeResult<> IdentifyModule();
    ExchangeResult<bool> OpenModule();
    ExchangeResult<> ConfigurePort();
    // The model as identified: device 0's description, or UnknownModel when
    // there is none (the caption says so once the module is open).
    std::string ModelName() const;
    // How the last open ended: FT_DEVICE_NOT_FOUND when no module was there,
    // another failure when one was and could not be opened.
    FT_STATUS LastOpenStatus() const { return m_openStatus; }

    Task<ExchangeResult<>> ProbeSecondChannel();
    // Reads and shows channel 1, then channel 2 when there is one; its value
    // is channel 1's (999.0 for an open sensor).
    Task<ExchangeResult<double>> ReadTemperatures();
    // The limits in tenths. The wait for the reply is bounded; a reply that
    // does not come is NoReply, a malformed hex field BadHex.
    Task<ExchangeResult<LimitReply>> ReadLowerLimit();
    Task<ExchangeResult<LimitReply>> ReadUpperLimit();
    Task<ExchangeResult<>> SendCloseDown();

    // Sends a set point given in whole tenths of a degree, within what a
    // frame carries (the run has clamped it to the limits), as P01 (and P02
    // when the module has a usable lower limit) to each channel.
    Task<ExchangeResult<>> SendSetPoint(std::int64_t tenths);

private:
    Pause Wait(std::uint32_t ms) { return Pause(m_scheduler, ms); }
    // The exchange's result, with the calls that failed during it.
    template <typename T> ExchangeResult<T> Finished(T value) {
        return {std::move(value), m_link.TakeFailures()};
    }
    ExchangeResult<> Finished() { return {m_link.TakeFailures()}; }

    void Identify();
    // Opens the module by serial number; a module that named no model says
    // so in the caption once it is open.
    bool Open();
    void Configure();
    // Shows one channel's reading and returns its value; `last` is that
    // channel's own last valid value text.
    double ShowReading(std::uint32_t delivered, std::string& last, bool channel2);
    Task<double> ReadChannel2();
    Task<LimitReply> ReadLimit(const char* command, bool withSign);
    Task<> ExchangeSetPointFrame();
    Task<> WaitForSetPointReply();
    Task<> SendSetPointFrames(std::int64_t tenths);
    void PurgeBoth();

    UsbLink& m_link;
    ControllerView& m_view;
    Scheduler& m_scheduler;
    // The last identification found a description naming the model.
    bool m_described = false;
    FT_STATUS m_openStatus = FT_OK;
};

} // namespace kelvora
