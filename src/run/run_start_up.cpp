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
    m_queue.Start = RunQueue::StartUp{waitForModule};
    DispatchLater();
}

Task<> ModuleRun::StartUpJob(bool waitForModule) {
    Enter(run_state::Starting{});
    StartUpProgress progress;
    progress.How =
        waitForModule ? StartUpProgress::Opening::OrWait : StartUpProgress::Opening::OrDemo;
    co_await StartUp(std::move(progress));
}

Task<> ModuleRun::ReconnectJob() {
    Enter(run_state::Starting{LostSinceOf(m_state)});
    qCInfo(RunLog) << "looking for the module again";

    // A fresh start: the old handle goes, the model and channels are found
    // again, the limits are read again.
    m_link.CloseDevice();
    m_link.DeviceDescription.clear();
    m_controller.State = ControllerState{};
    m_snapshot.Limits.reset();
    m_snapshot.Readings = {};
    m_everMeasured = {};
    StartUpProgress progress;
    progress.How = StartUpProgress::Opening::Again;
    co_await StartUp(std::move(progress));
}

namespace {
bool IsEnd(StartUpStep step) {
    return step == StartUpStep::Running || step == StartUpStep::NotResponding ||
           step == StartUpStep::StartUpFailed || step == StartUpStep::Ended;
}
} // namespace

Task<> ModuleRun::StartUp(StartUpProgress progress) {
    StartUpStep step = StartUpStep::Open;
    while (!IsEnd(step)) {
        Task<StartUpStep> next = Step(step, progress);
        step = co_await next;
        // The one place a start-up stops early: nothing more goes out to a
        // module that has gone or to one the run is closing.
        if (Interrupted())
            co_return;
    }
    Finish(step);
}

Task<StartUpStep> ModuleRun::Step(StartUpStep step, StartUpProgress& progress) {
    using S = StartUpStep;
    const SetPointSource source = progress.How == StartUpProgress::Opening::Again
                                      ? SetPointSource::Reconnect
                                      : SetPointSource::StartUp;
    switch (step) {
    case S::Open: {
        Task<StartUpStep> open = OpenStep(progress.How);
        const S next = co_await open;
        co_return next;
    }
    case S::LinkBack:
        TellLinkBack();
        co_return S::Probe;
    case S::Probe: {
        const ExchangeResult<> probed = co_await m_controller.ProbeSecondChannel();
        co_await Report(probed.Failures);
        co_return S::FirstReading;
    }
    case S::FirstReading: {
        m_snapshot.Channels = m_controller.State.DualChannel ? 2 : 1;
        Publish([&](RunObserver& o) { o.OnChannels(m_snapshot.Channels); });
        PublishSnapshot();
        m_controller.State.LastReadingText = "-100.0";
        const double first = co_await TakeReadings();
        co_return first == Controller::SilentReading ? S::NotResponding : S::PauseBeforeLowerLimit;
    }
    case S::PauseBeforeLowerLimit:
        co_await Pause(m_timers, StepPauseMs);
        co_return S::LowerLimit;
    case S::LowerLimit: {
        Task<StartUpStep> read = LimitStep(true, progress);
        const S next = co_await read;
        co_return next;
    }
    case S::PauseBeforeUpperLimit:
        co_await Pause(m_timers, StepPauseMs);
        co_return S::UpperLimit;
    case S::UpperLimit: {
        Task<StartUpStep> read = LimitStep(false, progress);
        const S next = co_await read;
        co_return next;
    }
    case S::BadLimit:
        PublishNotice(NoticeKind::Exception, progress.BadLimit + ".", true);
        co_await Seen();
        co_return S::StartUpFailed;
    case S::Limits:
        m_snapshot.Limits = SetPointLimits{progress.LowerTenths, progress.UpperTenths};
        Publish([this](RunObserver& o) { o.OnLimits(*m_snapshot.Limits); });
        PublishSnapshot();
        co_return S::PauseBeforeSetPoint;
    case S::PauseBeforeSetPoint:
        co_await Pause(m_timers, StepPauseMs);
        co_return S::FirstSetPoint;
    case S::FirstSetPoint:
        co_await SendStartSetPoint(source);
        co_return S::Running;
    case S::Running:
    case S::NotResponding:
    case S::StartUpFailed:
    case S::Ended:
        break;
    }
    co_return step;
}

Task<StartUpStep> ModuleRun::OpenStep(StartUpProgress::Opening how) {
    if (how == StartUpProgress::Opening::OrDemo) {
        const ExchangeResult<bool> connected = m_controller.ConnectModule();
        co_await Report(connected.Failures);
        if (!connected.Value) {
            PublishNotice(NoticeKind::Plain, Controller::NotFoundNotice, true);
            co_await Seen();
            m_controller.ShowDemoMode();
            Enter(run_state::Demo{});
            co_return StartUpStep::Ended;
        }
        StartWatching();
        NoteModule();
        co_return StartUpStep::Probe;
    }
    // Watching before the first look, so that no arrival is missed.
    if (how == StartUpProgress::Opening::OrWait)
        StartWatching();
    const bool opened = co_await OpenQuietly();
    if (!opened)
        co_return StartUpStep::Ended; // disconnected when the job ends
    NoteModule();
    co_return how == StartUpProgress::Opening::Again ? StartUpStep::LinkBack : StartUpStep::Probe;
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
    if (LostSince()) {
        ++m_snapshot.Counters.Reconnects;
        const std::int64_t now = m_clock.UtcMs();
        qCInfo(RunLog) << "link back";
        // While they hear it the snapshot still says since when it was lost.
        Publish([now](RunObserver& o) { o.OnLinkBack(now); });
        Enter(run_state::Starting{});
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

Task<StartUpStep> ModuleRun::LimitStep(bool lower, StartUpProgress& progress) {
    ControllerState& state = m_controller.State;
    Task<ExchangeResult<LimitReply>> exchange =
        lower ? m_controller.ReadLowerLimit() : m_controller.ReadUpperLimit();
    const ExchangeResult<LimitReply> read = co_await exchange;
    co_await Report(read.Failures);
    const LimitReply& reply = read.Value;
    if (reply.Result == LimitReply::Outcome::BadHex) {
        progress.BadLimit = reply.Error;
        co_return StartUpStep::BadLimit;
    }
    // No set point may go out without both limits.
    if (reply.Result == LimitReply::Outcome::NoReply)
        co_return StartUpStep::NotResponding;
    if (!lower) {
        progress.UpperTenths = reply.Tenths;
        co_return StartUpStep::Limits;
    }
    if (reply.Tenths <= LowestUsableLowerLimit) {
        state.SecondSetPointEnabled = 0;
        progress.LowerTenths = 0;
    } else {
        state.SecondSetPointEnabled = 1;
        progress.LowerTenths = reply.Tenths;
    }
    co_return StartUpStep::PauseBeforeUpperLimit;
}

void ModuleRun::Finish(StartUpStep end) {
    switch (end) {
    case StartUpStep::Running:
        m_timer.SetEnabled(true);
        Enter(run_state::Running{});
        break;
    case StartUpStep::NotResponding:
        EnterNotResponding();
        break;
    case StartUpStep::StartUpFailed:
        Enter(run_state::StartUpFailed{});
        break;
    default:
        break;
    }
}

Task<> ModuleRun::SendStartSetPoint(SetPointSource source) {
    // Gone before the first set point went out: on its return the module
    // gets the one the start-up would have sent.
    if (source == SetPointSource::Reconnect && !m_snapshot.SetPointTenths && !m_undeliveredTenths)
        source = SetPointSource::StartUp;
    SetPoint point;
    point.Source = source;
    if (source == SetPointSource::StartUp) {
        // The first set point goes out as asked for, kept below the maximum
        // but not clamped to the minimum.
        const std::optional<std::int64_t> asked =
            m_firstSetPoint ? m_firstSetPoint() : std::nullopt;
        if (!asked)
            co_return;
        point.RequestedTenths = *asked;
        point.Tenths = Clamped(*asked, false);
    } else {
        // Back from being unplugged: the set point last sent, or the one it
        // went away during (or where a running program is now), within the
        // limits of the module as it is now.
        std::optional<std::int64_t> back =
            m_undeliveredTenths ? m_undeliveredTenths : m_snapshot.SetPointTenths;
        if (m_returnSetPoint)
            if (const std::optional<std::int64_t> now = m_returnSetPoint())
                back = now;
        if (!back)
            co_return;
        point.RequestedTenths = *back;
        point.Tenths = Clamped(*back);
    }
    co_await SendSetPoint(point);
    TellSent(point);
}

void ModuleRun::EnterNotResponding() {
    PublishNotice(NoticeKind::Information, NotRespondingNotice, false);
    Enter(run_state::NotResponding{});
}

void ModuleRun::NoteLoss() {
    m_job->ModuleWent = true;
    m_timer.SetEnabled(false);
    if (LostSince())
        return; // told already, and not back since
    const std::int64_t now = m_clock.UtcMs();
    m_job->LostSinceUtcMs = now;
    m_snapshot.LostSinceUtcMs = now;
    qCInfo(RunLog) << "link lost";
    Publish([now](RunObserver& o) { o.OnLinkLost(now); });
}

void ModuleRun::EnterDisconnected(std::optional<std::int64_t> lostSince) {
    m_timer.SetEnabled(false);
    m_snapshot.Readings = {};
    m_everMeasured = {};
    Enter(run_state::Lost{lostSince});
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
