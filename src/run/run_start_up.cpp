// The start-up after the connection, and the reconnect when the module comes back.
#include "run/module_run.h"

#include "run/run_log.h"

#include <algorithm>

namespace kelvora {

namespace {

// A lower limit at or below this turns the second set-point parameter off.
constexpr double LowestUsableLowerLimit = -199.9;
constexpr std::uint32_t StepPauseMs = 250;

} // namespace

void ModuleRun::Start(SetPointQuery firstSetPoint, bool waitForModule) {
    m_firstSetPoint = std::move(firstSetPoint);
    const std::uint64_t attempt = ++m_attempt;
    if (waitForModule) {
        StartWaiting(attempt);
        return;
    }
    WhileBusy([&] { m_controller.ConnectModule(); });
    if (m_closed)
        return;
    if (m_controller.State.DemoMode) {
        SetState(LinkState::Demo);
        return;
    }
    StartWatching();
    if (Interrupted(attempt))
        return;
    StartUpAfterOpen(SetPointSource::StartUp, attempt);
}

void ModuleRun::StartWaiting(std::uint64_t attempt) {
    // Watching before the first look, so that no arrival is missed.
    StartWatching();
    OpenAndStartUp(SetPointSource::StartUp, attempt);
}

void ModuleRun::OpenAndStartUp(SetPointSource source, std::uint64_t attempt) {
    // Not finding the module yet is no news to the operator.
    bool opened = false;
    WhileBusy([&] {
        m_quiet = true;
        m_controller.IdentifyModule();
        opened = m_controller.OpenModule();
        m_quiet = false;
    });
    if (m_closed || attempt != m_attempt)
        return;
    if (!opened) {
        qCInfo(RunLog) << "the module is not there yet";
        m_lost = true;
        SetState(LinkState::Disconnected);
        return;
    }
    WhileBusy([&] { m_controller.ConfigurePort(); });
    if (Interrupted(attempt))
        return;
    StartUpAfterOpen(source, attempt);
}

void ModuleRun::StartWatching() {
    // From the first open on, so that the module's leaving is seen as well as
    // its return, whenever that happens.
    if (m_watch == nullptr || m_watching)
        return;
    m_watching = true;
    m_watch->Start([this] { ModuleMaybeBack(); });
}

void ModuleRun::StartUpAfterOpen(SetPointSource source, std::uint64_t attempt) {
    ControllerState& state = m_controller.State;
    WhileBusy([&] { m_controller.ProbeSecondChannel(); });
    if (Interrupted(attempt))
        return;
    Publish([&](RunObserver& o) { o.OnChannels(state.DualChannel ? 2 : 1); });

    state.LastReadingText = "-100.0";
    const double first = WhileBusy([&] { return TakeReadings(); });
    if (Interrupted(attempt))
        return;
    if (first == Controller::SilentReading) {
        EnterNotResponding();
        return;
    }
    if (!TakeLimits(attempt))
        return;
    m_wait.WaitWithMessages(StepPauseMs);
    if (Interrupted(attempt))
        return;
    SendStartSetPoint(source);
    if (Interrupted(attempt))
        return;
    m_timer.SetEnabled(true);
    SetState(LinkState::Running);
}

bool ModuleRun::TakeLimits(std::uint64_t attempt) {
    // False when a limit could not be read: no set point may go out then.
    auto read = [&](bool lower) -> std::optional<LimitReply> {
        m_wait.WaitWithMessages(StepPauseMs);
        if (Interrupted(attempt))
            return std::nullopt;
        const LimitReply reply = WhileBusy(
            [&] { return lower ? m_controller.ReadLowerLimit() : m_controller.ReadUpperLimit(); });
        if (Interrupted(attempt))
            return std::nullopt;
        if (reply.Result == LimitReply::Outcome::BadHex) {
            ShowExceptionBox(reply.Error + ".");
            if (!Interrupted(attempt))
                SetState(LinkState::StartUpFailed);
            return std::nullopt;
        }
        if (reply.Result == LimitReply::Outcome::NoReply) {
            EnterNotResponding();
            return std::nullopt;
        }
        return reply;
    };

    ControllerState& state = m_controller.State;
    const std::optional<LimitReply> lower = read(true);
    if (!lower)
        return false;
    state.SetPointMin = lower->Tenths / 10.0;
    if (state.SetPointMin <= LowestUsableLowerLimit) {
        state.SecondSetPointEnabled = 0;
        state.SetPointMin = 0.0;
    } else {
        state.SecondSetPointEnabled = 1;
    }

    const std::optional<LimitReply> upper = read(false);
    if (!upper)
        return false;
    state.SetPointMax = upper->Tenths / 10.0;
    Publish([&](RunObserver& o) { o.OnLimits(state.SetPointMin, state.SetPointMax); });
    return true;
}

double ModuleRun::Clamped(double value) const {
    // The minimum wins when the limits cross.
    value = std::min(value, m_controller.State.SetPointMax);
    return std::max(value, m_controller.State.SetPointMin);
}

void ModuleRun::SendStartSetPoint(SetPointSource source) {
    // Gone before the first set point went out: on its return the module
    // gets the one the start-up would have sent.
    if (source == SetPointSource::Reconnect && !m_lastSetPoint)
        source = SetPointSource::StartUp;
    SetPoint point;
    point.Source = source;
    if (source == SetPointSource::StartUp) {
        // The first set point goes out as asked for, not clamped to the
        // minimum; the exchange itself keeps it below the maximum.
        const std::optional<double> asked = m_firstSetPoint ? m_firstSetPoint() : std::nullopt;
        if (!asked)
            return;
        point.Typed = *asked;
        point.Value = std::min(*asked, m_controller.State.SetPointMax);
    } else {
        // Back from being unplugged: the set point last sent (or where a
        // running program is now), within the limits of the module as it is now.
        std::optional<double> back = m_lastSetPoint;
        if (m_returnSetPoint)
            if (const std::optional<double> now = m_returnSetPoint())
                back = now;
        if (!back)
            return;
        point.Typed = *back;
        point.Value = Clamped(*back);
    }
    if (m_closed)
        return;
    Publish([&](RunObserver& o) { o.OnSetPointSending(point); });
    WhileBusy([&] { m_controller.SendSetPoint(point.Value); });
    m_lastSetPoint = point.Value;
    const bool delivered = !m_lost;
    Publish([&](RunObserver& o) { o.OnSetPointDone(point, delivered); });
}

void ModuleRun::EnterNotResponding() {
    PublishNotice(NoticeKind::Information, NotRespondingNotice, false);
    SetState(LinkState::NotResponding);
}

void ModuleRun::EnterDisconnected() {
    m_timer.SetEnabled(false);
    m_lastReadings = {};
    SetState(LinkState::Disconnected);
    if (m_watch == nullptr)
        qCInfo(RunLog) << "nothing watches for the module's return";
    // The module reappeared before its loss was noticed: try at once, from
    // the event loop rather than inside whatever noticed the loss.
    if (m_returnSeen)
        QMetaObject::invokeMethod(
            &m_context, [this] { ModuleMaybeBack(); }, Qt::QueuedConnection);
}

void ModuleRun::ModuleMaybeBack() {
    if (m_closed)
        return;
    switch (m_state) {
    case LinkState::Disconnected:
    case LinkState::NotResponding:
    case LinkState::StartUpFailed:
        break;
    default:
        // Running, or in the middle of a start-up: keep it for when the
        // loss is noticed (or the start-up fails for it).
        m_returnSeen = true;
        return;
    }
    if (m_busy > 0) {
        m_returnSeen = true;
        return;
    }
    Reconnect();
}

void ModuleRun::Reconnect() {
    const std::uint64_t attempt = ++m_attempt;
    m_returnSeen = false;
    m_lost = false;
    SetState(LinkState::Starting);
    qCInfo(RunLog) << "looking for the module again";

    // A fresh start: the old handle goes, the model and channels are found
    // again.
    WhileBusy([&] {
        m_link.CloseDevice();
        m_link.DeviceDescription.clear();
        m_controller.State = ControllerState{};
    });
    OpenAndStartUp(SetPointSource::Reconnect, attempt);
    if (!m_closed && attempt == m_attempt && m_returnSeen && m_state != LinkState::Running)
        QMetaObject::invokeMethod(
            &m_context, [this] { ModuleMaybeBack(); }, Qt::QueuedConnection);
}

} // namespace kelvora
