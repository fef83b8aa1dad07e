#pragma once

#include "controller/controller.h"
#include "link/module_watch.h"
#include "run/interval_timer.h"
#include "run/run_observer.h"

#include <QObject>

#include <algorithm>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// One run of the module, from the connection to the close-down: the start-up
// (probe, first reading, limits, first set point), polling every interval,
// the Set action with its pause and clamping, the close-down, and the
// reconnect when an unplugged module comes back. It has no widgets: it tells
// its observers what happens and takes requests from whoever holds it.
//
// Every exchange runs inside a busy section; while one is in progress (its
// waits keep events flowing) a polling tick is skipped, and a Set, a close or
// a reconnect waits until it ends, so no exchange ever runs inside another.
class ModuleRun final : private ControllerView {
public:
    // The run's own sentences, for observers that show or log them.
    static constexpr char NotRespondingNotice[] = "USB OK; Temp controller not responding";

    // `watch` (may be null) tells when a module that went away may be back.
    ModuleRun(FtDriver& driver, Waiter& wait, IntervalTimer& pollTimer,
              ModuleWatch* watch = nullptr);
    ~ModuleRun() override;
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    // Observers are told in the order they subscribed; `first` puts one
    // before all others (a recorder, so that a line is written before a box
    // that waits for the operator is shown). They must stay alive until they
    // unsubscribe or the run ends.
    void Subscribe(RunObserver& observer, bool first = false);
    void Unsubscribe(RunObserver& observer);

    // Asked for the start-up's set point when it is due; nothing sends none.
    using SetPointQuery = std::function<std::optional<double>()>;
    // Connects and starts up; returns when the start-up has ended (running,
    // not responding, demo mode, disconnected or closed). Without a module
    // the run enters demo mode, or with `waitForModule` waits for one as for
    // a module that was unplugged.
    void Start(SetPointQuery firstSetPoint, bool waitForModule = false);

    // One polling read, as the timer asks for it. Skipped while an exchange
    // or a holding notice is in progress, and when the run is not running.
    void PollTick();

    struct Answer {
        bool Accepted = false;
        // Why not, in a sentence for the operator.
        std::string Error;
        // An accepted request's ticket: the OnSetPointDone or
        // OnSetPointDropped that carries it tells how it ended.
        std::uint64_t Ticket = 0;
    };
    // The Set action for a typed set point, read strictly with the operator's
    // decimal symbol: the pause, clamping to the limits, sending, one reading.
    // It runs at once, or as soon as the exchange in progress ends (a later
    // request replaces a waiting one).
    Answer RequestSetPoint(const std::string& text, const std::string& decimalSymbol = ".");

    // A set-point program's set point: clamped like a Set and sent without
    // the operator's pause or a reading after it, between exchanges (a later
    // one replaces one still waiting). The operator's Set goes first: a
    // waiting program set point gives way to it.
    Answer RequestProgramSetPoint(double value);
    // Asked, when the module comes back, for what goes out in place of the
    // set point last sent (a running program's set point of that moment).
    void SetReturnSetPoint(SetPointQuery query) { m_returnSetPoint = std::move(query); }

    // Sends the close-down (not in demo mode, and not to a module that has
    // gone) and ends the run: now, or right after the exchange in progress.
    void RequestClose();

    // The module may be back: from the watch, or from a test.
    void ModuleMaybeBack();

    // Tells every observer of something that happened to the run beside the
    // exchanges (a program's step, an alarm).
    void Announce(const RunEvent& event);

    LinkState Link() const { return m_state; }
    bool Closed() const { return m_closed; }
    bool Busy() const { return m_busy > 0; }
    ControllerState& ModuleState() { return m_controller.State; }
    const ControllerState& ModuleState() const { return m_controller.State; }
    IntervalTimer& PollTimer() { return m_timer; }
    const std::string& Caption() const { return m_caption; }
    // The set point last sent, which goes out again when the module comes back.
    std::optional<double> LastSetPoint() const { return m_lastSetPoint; }
    // Each channel's last reading shown, while the module is there.
    std::optional<Reading> LastReading(int channel) const;

private:
    // ControllerView: what the protocol shows goes to the observers.
    void ShowReading(const Reading& reading) override;
    void SwitchToTwoChannelLayout() override {}
    void SetCaption(const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void ShowInformationBox(const std::string& text) override;
    void ShowPlainBox(const std::string& text) override;
    void ShowExceptionBox(const std::string& text) override;

    template <typename Exchange> auto WhileBusy(Exchange&& exchange);
    // Runs what waited for the outermost busy section to end.
    void AfterBusy();
    template <typename Event> void Publish(Event&& event);
    void SetState(LinkState state);
    void PublishNotice(NoticeKind kind, const std::string& text, bool holds);
    // The start-up step or reconnect attempt `attempt` must stop: the run
    // closed, the module went, or a newer attempt began.
    bool Interrupted(std::uint64_t attempt) const;

    // run_start_up.cpp
    void StartWaiting(std::uint64_t attempt);
    // Looks for the module quietly; when it is there, sets up the port and
    // starts up, else waits for it.
    void OpenAndStartUp(SetPointSource source, std::uint64_t attempt);
    void StartUpAfterOpen(SetPointSource source, std::uint64_t attempt);
    bool TakeLimits(std::uint64_t attempt);
    void SendStartSetPoint(SetPointSource source);
    void EnterNotResponding();
    void EnterDisconnected();
    void Reconnect();
    void StartWatching();
    double Clamped(double value) const;

    // Reads the temperatures and tells the observers what one exchange
    // showed; returns channel 1's value as the controller does.
    double TakeReadings();

    // run_requests.cpp
    void RunSetAction(double typed, std::uint64_t ticket);
    void SendProgramSetPoint(double planned);
    void DropWaitingSet(const std::string& reason);
    void CloseNow();

    UsbLink m_link;
    Controller m_controller;
    Waiter& m_wait;
    IntervalTimer& m_timer;
    ModuleWatch* m_watch;
    // Context for work queued to the event loop; gone with the run.
    QObject m_context;
    std::vector<RunObserver*> m_observers;

    LinkState m_state = LinkState::Starting;
    std::string m_caption;
    SetPointQuery m_firstSetPoint;
    std::optional<double> m_lastSetPoint;
    std::array<std::optional<Reading>, 2> m_lastReadings;
    // What the exchange in progress has shown so far.
    std::array<std::optional<Reading>, 2> m_taken;
    std::uint64_t m_attempt = 0;
    int m_busy = 0;
    bool m_closed = false;
    bool m_closeRequested = false;
    struct WaitingSet {
        double Typed;
        std::uint64_t Ticket;
    };
    std::optional<WaitingSet> m_setRequested;
    std::optional<double> m_programRequested;
    SetPointQuery m_returnSetPoint;
    std::uint64_t m_lastTicket = 0;
    // The module went while an exchange was in progress; the run enters the
    // disconnected state when it ends. Later failures are not shown again.
    bool m_lost = false;
    // Failures are logged, not shown: the reconnect's look for the module.
    bool m_quiet = false;
    bool m_watching = false;
    // The watch saw the module (re)appear while the run could not act on it.
    bool m_returnSeen = false;
};

template <typename Event> inline void ModuleRun::Publish(Event&& event) {
    // An observer may open a box (and so an event loop) or unsubscribe in its
    // callback: walk a copy, and skip whoever left meanwhile.
    const std::vector<RunObserver*> observers = m_observers;
    for (RunObserver* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            event(*observer);
    }
}

template <typename Exchange> inline auto ModuleRun::WhileBusy(Exchange&& exchange) {
    ++m_busy;
    struct Leave {
        ModuleRun& run;
        ~Leave() {
            if (--run.m_busy == 0)
                run.AfterBusy();
        }
    } leave{*this};
    return exchange();
}

} // namespace kelvora
