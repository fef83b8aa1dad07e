// The start-up after the connection, and the reconnect when the module comes back.
#include "run/module_run.h"

#include "controller/product.h"
#include "run/run_log.h"

#include <algorithm>

namespace kelvora {

namespace {

// A lower limit at or below this, in tenths, turns the second set-point
// parameter off.
constexpr std::int32_t LowestUsableLowerLimit = -1999;
constexpr std::uint32_t StepPauseMs = 250;

} // namespace

void ModuleRun::Start(SetPointQuery firstSetPoint, bool waitForModule) {
    if (m_queue.Start || Closed())
        return;
    m_firstSetPoint = std::move(firstSetPoint);
    m_queue.Start = waitForModule;
    DispatchLater();
}

Task<> ModuleRun::StartUpJob(bool waitForModule) {
    Enter(LinkState::Starting);
    const bool opened = co_await Checked(FindModule(waitForModule));
    if (opened)
        co_await StartUpAfterOpen(SetPointSource::StartUp);
}

Task<bool> ModuleRun::FindModule(bool waitForModule) {
    if (waitForModule) {
        // Watching before the first look, so that no arrival is missed.
        StartWatching();
        const bool opened = co_await OpenQuietly();
        if (!opened)
            co_return false; // disconnected when the job ends
    } else {
        const ExchangeResult<bool> connected = m_controller.ConnectModule();
        co_await Report(connected.Failures);
        if (!connected.Value) {
            PublishNotice(NoticeKind::Plain, Controller::NotFoundNotice, true);
            co_await Seen();
            m_controller.ShowDemoMode();
            Enter(LinkState::Demo);
            co_return false;
        }
        StartWatching();
    }
    NoteModule();
    co_return true;
}

Task<> ModuleRun::ReconnectJob() {
    Enter(LinkState::Starting);
    qCInfo(RunLog) << "looking for the module again";

    // A fresh start: the old handle goes, the model and channels are found
    // again, the limits are read again.
    m_link.CloseDevice();
    m_link.DeviceDescription.clear();
    m_controller.State = ControllerState{};
    m_snapshot.Limits.reset();
    m_snapshot.Readings = {};
    m_everMeasured = {};
    // Back only once it is open and nothing stops the start-up.
    const bool opened = co_await Checked(OpenQuietly());
    if (!opened)
        co_return; // disconnected again when the job ends
    NoteModule();
    TellLinkBack();
    co_await StartUpAfterOpen(SetPointSource::Reconnect);
}

Task<> ModuleRun::Wait(std::uint32_t ms) {
    co_await Pause(m_timers, ms);
}

Task<> ModuleRun::Seen() {
    co_await NoticeSeen(*this);
}

Task<bool> ModuleRun::OpenQuietly() {
    // Not finding the module yet is no news to the operator; finding it and
    // not being let in (in use, not permitted) is.
    m_job->Quiet = true;
    const ExchangeResult<> identified = m_controller.IdentifyModule();
    co_await Report(identified.Failures);
    const ExchangeResult<bool> opened = m_controller.OpenModule();
    co_await Report(opened.Failures);
    m_job->Quiet = false;
    if (!opened.Value) {
        if (m_controller.LastOpenStatus() == FT_DEVICE_NOT_FOUND || opened.Failures.empty())
            qCInfo(RunLog) << "the module is not there yet";
        else
            qCWarning(RunLog).noquote() << "the module cannot be opened:"
                                        << QString::fromStdString(opened.Failures.back().Text());
        m_job->ModuleWent = true;
        co_return false;
    }
    const ExchangeResult<> configured = m_controller.ConfigurePort();
    co_await Report(configured.Failures);
    co_return true;
}

void ModuleRun::NoteModule() {
    m_snapshot.Model = m_controller.ModelName();
    if (m_snapshot.Model == UnknownModel)
        qCWarning(RunLog) << "the module names no model (it has no USB description): its set "
                             "points go out as to a heater; kelvora --model names it";
    m_snapshot.HeatCool = m_controller.State.HeatCool != 0;
    m_snapshot.Serial = ModuleSerialNumber;
}

void ModuleRun::TellLinkBack() {
    if (m_snapshot.LostSinceUtcMs) {
        ++m_snapshot.Counters.Reconnects;
        const std::int64_t now = m_clock.UtcMs();
        qCInfo(RunLog) << "link back";
        // While they hear it the snapshot still says since when it was lost.
        Publish([now](RunObserver& o) { o.OnLinkBack(now); });
        m_snapshot.LostSinceUtcMs.reset();
    }
    PublishSnapshot();
}

void ModuleRun::StartWatching() {
    // From the first open on, so that the module's leaving is seen as well as
    // its return, whenever that happens.
    if (m_watch == nullptr || m_watching)
        return;
    m_watching = true;
    m_watch->Start([this] { ModuleMaybeBack(); });
}

Task<> ModuleRun::StartUpAfterOpen(SetPointSource source) {
    ControllerState& state = m_controller.State;
    co_await Checked(Exchange(m_controller.ProbeSecondChannel()));
    m_snapshot.Channels = state.DualChannel ? 2 : 1;
    Publish([&](RunObserver& o) { o.OnChannels(m_snapshot.Channels); });
    PublishSnapshot();

    state.LastReadingText = "-100.0";
    const double first = co_await Checked(TakeReadings());
    if (first == Controller::SilentReading) {
        EnterNotResponding();
        co_return;
    }
    const bool limitsRead = co_await TakeLimits();
    if (!limitsRead)
        co_return;
    co_await Checked(Wait(StepPauseMs));
    co_await Checked(SendStartSetPoint(source));
    m_timer.SetEnabled(true);
    Enter(LinkState::Running);
}

Task<bool> ModuleRun::TakeLimits() {
    // False when a limit could not be read: no set point may go out then.
    ControllerState& state = m_controller.State;
    std::int32_t tenths[2] = {0, 0};
    // A plain loop: GCC 12 mishandles a range over a braced list in a coroutine.
    for (int step = 0; step < 2; ++step) {
        const bool lower = step == 0;
        co_await Checked(Wait(StepPauseMs));
        Task<ExchangeResult<LimitReply>> exchange =
            lower ? m_controller.ReadLowerLimit() : m_controller.ReadUpperLimit();
        const LimitReply reply = co_await Checked(Exchange(std::move(exchange)));
        if (reply.Result == LimitReply::Outcome::BadHex) {
            PublishNotice(NoticeKind::Exception, reply.Error + ".", true);
            co_await Checked(Seen());
            Enter(LinkState::StartUpFailed);
            co_return false;
        }
        if (reply.Result == LimitReply::Outcome::NoReply) {
            EnterNotResponding();
            co_return false;
        }
        tenths[lower ? 0 : 1] = reply.Tenths;
        if (lower) {
            const bool usable = reply.Tenths > LowestUsableLowerLimit;
            state.SecondSetPointEnabled = usable ? 1 : 0;
            tenths[0] = usable ? reply.Tenths : 0;
        }
    }
    m_snapshot.Limits = SetPointLimits{tenths[0], tenths[1]};
    Publish([this](RunObserver& o) { o.OnLimits(*m_snapshot.Limits); });
    PublishSnapshot();
    co_return true;
}

Task<> ModuleRun::SendStartSetPoint(SetPointSource source) {
    // Back from being unplugged: the set point last sent, or the one it went
    // away during (or where a running program is now), within the limits of
    // the module as it is now. Gone before the first set point went out: on
    // its return the module gets the one the start-up would have sent.
    std::optional<std::int64_t> asked =
        m_undeliveredTenths ? m_undeliveredTenths : m_snapshot.SetPointTenths;
    if (!asked)
        source = SetPointSource::StartUp;
    if (source == SetPointSource::Reconnect && m_returnSetPoint)
        if (const std::optional<std::int64_t> now = m_returnSetPoint())
            asked = now;
    // The first set point goes out as asked for, kept below the maximum but
    // not clamped to the minimum.
    if (source == SetPointSource::StartUp)
        asked = m_firstSetPoint ? m_firstSetPoint() : std::nullopt;
    if (!asked)
        co_return;
    const SetPoint point{source, *asked, Clamped(*asked, source != SetPointSource::StartUp)};
    co_await SendSetPoint(point);
}

void ModuleRun::EnterNotResponding() {
    PublishNotice(NoticeKind::Information, NotRespondingNotice, false);
    Enter(LinkState::NotResponding);
}

void ModuleRun::NoteLoss() {
    m_job->ModuleWent = true;
    m_timer.SetEnabled(false);
    if (m_snapshot.LostSinceUtcMs)
        return; // told already, and not back since
    const std::int64_t now = m_clock.UtcMs();
    m_snapshot.LostSinceUtcMs = now;
    qCInfo(RunLog) << "link lost";
    Publish([now](RunObserver& o) { o.OnLinkLost(now); });
}

void ModuleRun::EnterDisconnected() {
    m_timer.SetEnabled(false);
    m_snapshot.Readings = {};
    m_everMeasured = {};
    Enter(LinkState::Disconnected);
    if (m_watch == nullptr)
        qCInfo(RunLog) << "nothing watches for the module's return";
}

void ModuleRun::ModuleMaybeBack() {
    if (Closed())
        return;
    // Acted on once whatever is in progress has ended (a loss not yet
    // noticed, a start-up), when the run is then waiting for the module.
    m_queue.ReconnectDue = true;
    DispatchLater();
}

} // namespace kelvora
