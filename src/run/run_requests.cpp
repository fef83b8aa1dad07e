// What the run is asked to do: poll, set a point, close.
#include "run/module_run.h"

#include "controller/text_conversion.h"
#include "run/run_log.h"

namespace kelvora {

namespace {
// The pause between a Set and its frames.
constexpr std::uint32_t SetPauseMs = 2000;
} // namespace

void ModuleRun::PollTick() {
    if (m_busy > 0 || m_closed || m_state != LinkState::Running)
        return; // an exchange or a box is in progress: skip this tick
    WhileBusy([&] { TakeReadings(); });
}

ModuleRun::Answer ModuleRun::RequestSetPoint(const std::string& text,
                                             const std::string& decimalSymbol) {
    const std::optional<double> typed = ParseSetPointText(text, decimalSymbol);
    if (!typed)
        return {false, "'" + text + "' is not a valid set point"};
    if (m_closed)
        return {false, "Kelvora is closing"};
    if (m_state != LinkState::Running)
        return {false,
                std::string("No set point can be sent: the module is ") + LinkStateName(m_state)};
    const std::uint64_t ticket = ++m_lastTicket;
    if (m_busy > 0) {
        // Runs as soon as the current exchange ends, in place of any other
        // request still waiting.
        DropWaitingSet("a later set point took its place");
        m_setRequested = WaitingSet{*typed, ticket};
        return {true, {}, ticket};
    }
    RunSetAction(*typed, ticket);
    return {true, {}, ticket};
}

void ModuleRun::DropWaitingSet(const std::string& reason) {
    if (!m_setRequested)
        return;
    const std::uint64_t ticket = m_setRequested->Ticket;
    m_setRequested.reset();
    Publish([&](RunObserver& o) { o.OnSetPointDropped(ticket, reason); });
}

void ModuleRun::RunSetAction(double typed, std::uint64_t ticket) {
    WhileBusy([&] {
        m_timer.SetEnabled(false);
        Publish([&](RunObserver& o) { o.OnSetPointPause(typed); });
        m_wait.WaitWithMessages(SetPauseMs);
        const SetPoint point{SetPointSource::Request, typed, Clamped(typed), ticket};
        Publish([&](RunObserver& o) { o.OnSetPointSending(point); });
        m_controller.SendSetPoint(point.Value);
        // Kept even when the module went meanwhile: it goes out on its return.
        m_lastSetPoint = point.Value;
        if (!m_lost)
            TakeReadings();
        const bool delivered = !m_lost;
        Publish([&](RunObserver& o) { o.OnSetPointDone(point, delivered); });
        if (!m_lost)
            m_timer.SetEnabled(true);
    });
}

ModuleRun::Answer ModuleRun::RequestProgramSetPoint(double value) {
    if (m_closed)
        return {false, "Kelvora is closing"};
    if (m_state != LinkState::Running)
        return {false,
                std::string("No set point can be sent: the module is ") + LinkStateName(m_state)};
    if (m_busy > 0 || m_setRequested) {
        m_programRequested = value;
        return {true, {}, 0};
    }
    SendProgramSetPoint(value);
    return {true, {}, 0};
}

void ModuleRun::SendProgramSetPoint(double planned) {
    WhileBusy([&] {
        const SetPoint point{SetPointSource::Program, planned, Clamped(planned), 0};
        Publish([&](RunObserver& o) { o.OnSetPointSending(point); });
        m_controller.SendSetPoint(point.Value);
        m_lastSetPoint = point.Value;
        const bool delivered = !m_lost;
        Publish([&](RunObserver& o) { o.OnSetPointDone(point, delivered); });
    });
}

void ModuleRun::RequestClose() {
    if (m_closed)
        return;
    if (m_busy > 0) {
        // Closing now would cut an exchange short; close right after it.
        m_closeRequested = true;
        return;
    }
    CloseNow();
}

void ModuleRun::CloseNow() {
    if (m_closed)
        return;
    m_closed = true;
    DropWaitingSet("Kelvora is closing");
    m_programRequested.reset();
    m_timer.SetEnabled(false);
    if (m_watch != nullptr)
        m_watch->Stop();
    if (m_state == LinkState::Disconnected)
        qCInfo(RunLog) << "close-down not sent: the module is disconnected, nothing could hear it";
    else if (m_state != LinkState::Demo) {
        WhileBusy([&] { m_controller.SendCloseDown(); });
        if (!m_lost)
            Publish([](RunObserver& o) { o.OnCloseDownSent(); });
    }
    SetState(LinkState::Closed);
}

} // namespace kelvora
