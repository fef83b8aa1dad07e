#pragma once

#include "clock/tick_source.h"
#include "clock/wall_clock.h"
#include "controller/controller.h"
#include "link/module_watch.h"
#include "run/interval_timer.h"
#include "run/run_observer.h"
#include "run/run_snapshot.h"
#include "run/run_state.h"
#include "sequence/scheduler.h"
#include "sequence/task.h"

#include <algorithm>
#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// What a run needs from around it: timers for its waits and its polling, the
// clocks, and the watch that tells when a module that went away may be back
// (may be null). All of them outlive the run.
struct RunContext {
    Scheduler& Timers;
    IntervalTimer& PollTimer;
    TickSource& Ticks;
    WallClock& Clock;
    ModuleWatch* Watch = nullptr;
};

// One run of the module, from the connection to the close-down: the start-up
// (probe, first reading, limits, first set point), polling every interval,
// the Set action with its pause and clamping, the close-down, and the
// reconnect when an unplugged module comes back. It has no widgets: it tells
// its observers what happens and takes requests from whoever holds it.
//
// It is a state machine on the event loop. One job runs at a time (the
// start-up, a poll, a Set, a program's set point, the close-down, a
// reconnect); its waits are timers, never a nested event loop. Requests
// return at once with a ticket and are queued; each ends later, told once to
// its RequestDone. A polling tick that meets a job is skipped (but one that
// meets a program's set point runs right after it), an operator's Set waiting
// goes before a program's, and a close waits for the job in progress.
class ModuleRun final : private ControllerView {
public:
    // The run's own sentences, for observers that show or log them.
    static constexpr char NotRespondingNotice[] = "USB OK; Temp controller not responding";

    ModuleRun(FtDriver& driver, const RunContext& context);
    ~ModuleRun() override;
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    // Observers are told in the order they subscribed; hold a Subscription
    // (run/subscription.h) rather than calling these.
    void Subscribe(RunObserver& observer);
    void Unsubscribe(RunObserver& observer);

    // Asked for the start-up's set point when it is due, in tenths; nothing
    // sends none.
    using SetPointQuery = std::function<std::optional<std::int64_t>()>;
    // Connects and starts up, from the event loop: returns at once. Without
    // a module the run enters demo mode, or with `waitForModule` waits for
    // one as for a module that was unplugged.
    void Start(SetPointQuery firstSetPoint, bool waitForModule = false);

    // One polling read, as the timer asks for it.
    void PollTick();

    // The Set action for a set point in tenths, as its entry read it
    // (controller/text_conversion.h): the pause, clamping to the limits,
    // sending, one reading. Returns its ticket; a later Set replaces one
    // still waiting. `done` hears it was sent as soon as its frames are out
    // (before the reading), or that it was refused or dropped.
    std::uint64_t RequestSetPoint(std::int64_t tenths, RequestDone done = {});
    // A set-point program's set point: clamped like a Set and sent without
    // the operator's pause or a reading after it, at most once per polling
    // period and never in a poll's place; a later one replaces one still
    // waiting, and an operator's Set waiting goes first.
    std::uint64_t RequestProgramSetPoint(std::int64_t tenths, RequestDone done = {});
    // Asked for each operator's Set as it is about to begin (clamped, with
    // its ticket): true when it takes the Set over (a ramp to it), which then
    // sends nothing of its own and is told sent with that point; false, and
    // it goes out as always. Set by the program runner; empty for none.
    using SetRoute = std::function<bool(const SetPoint& asked)>;
    void SetSetRoute(SetRoute route) { m_setRoute = std::move(route); }
    // A program's set point still waiting goes no more (told Dropped with
    // `reason`): the program paused, and what it asked for is not wanted.
    void WithdrawProgramSetPoint(const std::string& reason);
    // Asked, when the module comes back, for what goes out in place of the
    // set point last sent (a running program's set point of that moment).
    void SetReturnSetPoint(SetPointQuery query) { m_returnSetPoint = std::move(query); }
    // Sends the close-down (not in demo mode, and not to a module that has
    // gone) and ends the run, once the job in progress has ended; `done` is
    // told once it has (at once when it had already).
    std::uint64_t RequestClose(RequestDone done = {});
    // The module may be back: from the watch, or from a test.
    void ModuleMaybeBack();

    // A window shows the notices that hold the run, and acknowledges each
    // when its box is closed; without one (headless) nothing holds.
    void ExpectAcknowledgements(bool expect);
    void Acknowledge(std::uint64_t noticeId);

    // Tells every observer of something that happened to the run beside the
    // exchanges (a program's step, an alarm).
    void Announce(const RunEvent& event);
    // What the program runner and the alarm engine tell the run about
    // themselves, for its snapshot.
    void SetProgramPlace(const ProgramPlace& place);
    void SetActiveAlarms(const std::vector<ActiveAlarm>& alarms);

    const RunSnapshot& Snapshot() const { return m_snapshot; }
    LinkState Link() const { return m_snapshot.Link; }
    // The close has begun, or the run has closed.
    bool Closed() const;
    // A job is in progress or waits to begin, a box holds the run, or an
    // outcome is still to be told: the run is not idle.
    bool Busy() const;
    const ControllerState& ModuleState() const { return m_controller.State; }
    IntervalTimer& PollTimer() { return m_timer; }
    WallClock& Clock() { return m_clock; }
    TickSource& Ticks() { return m_ticks; }

private:
    // `co_await Seen()`: a job goes on once the notice that holds the run
    // has been acknowledged; at once when none holds it.
    class [[nodiscard]] NoticeSeen {
    public:
        explicit NoticeSeen(ModuleRun& run) : m_run(run) {}
        NoticeSeen(const NoticeSeen&) = delete;
        NoticeSeen& operator=(const NoticeSeen&) = delete;
        ~NoticeSeen() {
            // The job was ended while it waited: nothing may resume it.
            if (m_waiting)
                m_run.m_acknowledgementWaiter = {};
        }
        bool await_ready() const { return m_run.m_awaitingAcknowledgement == 0; }
        void await_suspend(std::coroutine_handle<> job) {
            m_waiting = true;
            m_run.m_acknowledgementWaiter = job;
        }
        void await_resume() { m_waiting = false; }

    private:
        ModuleRun& m_run;
        bool m_waiting = false;
    };
    Task<> Seen();

    // ControllerView: what the protocol shows goes to the observers.
    void ShowReading(const Reading& reading) override;
    void SwitchToTwoChannelLayout() override {}
    void SetCaption(const std::string& text) override;

    // module_run.cpp
    template <typename Event> void Publish(Event&& event);
    void PublishSnapshot();
    // Enters `state`; observers hear of a change of the link state.
    void Enter(RunState state);
    void PublishNotice(NoticeKind kind, const std::string& text, bool holds);
    // Tells of the driver calls an exchange found failing, in order: the
    // first of a loss without holding the run (and the loss itself), any
    // other as an error notice that holds the run until it has been seen;
    // nothing while the run is quiet or the module is lost.
    Task<> Report(std::vector<DeviceError> failures);
    // Tells the asker how its request ended.
    static void End(RequestOutcome outcome, RequestDone done);
    // `later`: from the event loop (inside a request).
    void Drop(RunQueue::Asker asker, const std::string& reason, bool later = false);
    std::uint64_t NewTicket() { return ++m_lastTicket; }
    // Ends the outcome of a request from the event loop, after it returned.
    void EndLater(RequestOutcome outcome, RequestDone done);
    // A set point asked for, into `waiting` (a later one of its kind takes
    // the place of one still there); refused while closing or not running.
    std::uint64_t Ask(std::optional<RunQueue::Set>& waiting, std::int64_t tenths, RequestDone done,
                      const char* replaced);
    // Runs the next job when none is in progress: from the event loop, never
    // inside a request.
    void DispatchLater();
    void Dispatch();
    void Begin(Task<> work, bool programSet = false);
    // What the state is once the job in progress has ended, or stopped at
    // its checkpoint (its coroutine is kept until the next job begins).
    void JobEnded();
    // Within the module's limits, the minimum winning when they cross;
    // `lower` false leaves the minimum out (the start-up's set point).
    std::int64_t Clamped(std::int64_t tenths, bool lower = true) const;
    // The job in progress met the module's leaving.
    bool ModuleWent() const { return m_job && m_job->ModuleWent; }
    // A close is asked for, or the module went: the start-up stops.
    bool Interrupted() const { return m_queue.CloseAsked.has_value() || ModuleWent(); }

    // run_start_up.cpp
    Task<> StartUpJob(bool waitForModule);
    Task<> ReconnectJob();
    // Connects, or with `waitForModule` opens quietly; false when no module
    // opened (demo mode, or lost when waited for).
    Task<bool> FindModule(bool waitForModule);
    Task<> StartUpAfterOpen(SetPointSource source);
    Task<bool> TakeLimits();

    // `co_await Checked(step)`: a step of the start-up, after which it goes
    // on only while no close is asked for and the module is there; else the
    // job ends there, at this one checkpoint, and nothing of it runs again.
    template <typename T> Task<T> Checked(Task<T> step) {
        if constexpr (std::is_void_v<T>) {
            co_await step;
            co_await Checkpoint{*this};
        } else {
            T result = co_await step;
            co_await Checkpoint{*this};
            co_return result;
        }
    }
    struct [[nodiscard]] Checkpoint {
        ModuleRun& Run;
        bool await_ready() const { return !Run.Interrupted(); }
        void await_suspend(std::coroutine_handle<>) const { Run.JobEnded(); }
        void await_resume() const {}
    };
    // An exchange, and the report of its failures: its value.
    template <typename T> Task<T> Exchange(Task<ExchangeResult<T>> exchange) {
        ExchangeResult<T> result = co_await exchange;
        co_await Report(std::move(result.Failures));
        if constexpr (!std::is_void_v<T>)
            co_return std::move(result.Value);
    }
    Task<> Wait(std::uint32_t ms);
    // Finds the module and opens it without a word when it is not there
    // (then lost); false when it is not.
    Task<bool> OpenQuietly();
    // The model, heat/cool and serial of the module just opened.
    void NoteModule();
    void TellLinkBack();
    Task<> SendStartSetPoint(SetPointSource source);
    void EnterNotResponding();
    void EnterDisconnected();
    void NoteLoss();
    void StartWatching();
    Task<double> TakeReadings();

    // run_requests.cpp
    Task<> PollJob();
    Task<> SetJob(RunQueue::Set set);
    Task<> ProgramSetJob(RunQueue::Set set);
    Task<> CloseJob(std::vector<RunQueue::Asker> askers);
    // Tells the observers of the set point's frames and keeps it as the one
    // last sent (also when the module went meanwhile: it goes out on return).
    Task<> SendSetPoint(SetPoint point);
    // A requested set point's frames, and its end told to its asker.
    Task<> SendAsked(SetPointSource source, RunQueue::Set set);

    UsbLink m_link;
    Scheduler& m_timers;
    IntervalTimer& m_timer;
    TickSource& m_ticks;
    WallClock& m_clock;
    ModuleWatch* m_watch;
    Controller m_controller;
    std::vector<RunObserver*> m_observers;

    RunState m_state;
    RunSnapshot m_snapshot;
    SetPointQuery m_firstSetPoint;
    SetPointQuery m_returnSetPoint;
    SetRoute m_setRoute;
    // What the exchange in progress has shown so far.
    std::array<std::optional<Reading>, 2> m_taken;
    // A channel shows a reading only once the module has sent one for it:
    // before that its display holds the start-up's placeholder.
    std::array<bool, 2> m_everMeasured{};
    // A set point the module went away during: the snapshot keeps the one it
    // has, and this goes out when it is back.
    std::optional<std::int64_t> m_undeliveredTenths;

    std::optional<RunJob> m_job;
    // Kept until the next job begins: its coroutine is still unwinding.
    Task<> m_endedJob;
    RunQueue m_queue;
    Scheduler::Token m_dispatchToken = 0;
    std::uint64_t m_lastTicket = 0;
    std::vector<std::pair<RequestOutcome, RequestDone>> m_outcomesDue;
    Scheduler::Token m_outcomesToken = 0;

    bool m_expectAcknowledgements = false;
    std::uint64_t m_lastNotice = 0;
    std::uint64_t m_awaitingAcknowledgement = 0;
    std::coroutine_handle<> m_acknowledgementWaiter;
    Scheduler::Token m_resumeToken = 0;
    bool m_watching = false;
};

template <typename Event> inline void ModuleRun::Publish(Event&& event) {
    // An observer may unsubscribe another (or itself) in its callback: walk
    // a copy, and skip whoever left meanwhile.
    const std::vector<RunObserver*> observers = m_observers;
    for (RunObserver* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            event(*observer);
    }
}

} // namespace kelvora
