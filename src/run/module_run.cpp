// The run's frame: observers, the job queue, the snapshot, and what the
// protocol shows.
#include "run/module_run.h"

#include "run/run_log.h"

#include <algorithm>

namespace kelvora {

ModuleRun::ModuleRun(FtDriver& driver, const RunContext& context)
    : m_link(driver), m_timers(context.Timers), m_timer(context.PollTimer), m_ticks(context.Ticks),
      m_clock(context.Clock), m_watch(context.Watch), m_controller(m_link, *this, m_timers) {
    m_timer.SetEnabled(false);
    m_timer.OnTimer = [this] { PollTick(); };
}

ModuleRun::~ModuleRun() {
    m_timer.OnTimer = nullptr;
    if (m_watch != nullptr)
        m_watch->Stop();
    for (Scheduler::Token token : {m_dispatchToken, m_outcomesToken, m_resumeToken})
        if (token != 0)
            m_timers.Cancel(token);
    // Ends the job where it waits; its waits cancel their timers.
    m_job.reset();
    m_endedJob.Reset();
}

void ModuleRun::Subscribe(RunObserver& observer) {
    if (std::find(m_observers.begin(), m_observers.end(), &observer) == m_observers.end())
        m_observers.push_back(&observer);
}

void ModuleRun::Unsubscribe(RunObserver& observer) {
    std::erase(m_observers, &observer);
}

void ModuleRun::PublishSnapshot() {
    Publish([this](RunObserver& o) { o.OnSnapshot(m_snapshot); });
}

void ModuleRun::Enter(RunState state) {
    m_state = std::move(state);
    const LinkState link = LinkOf(m_state);
    if (link == m_snapshot.Link)
        return;
    m_snapshot.Link = link;
    qCInfo(RunLog).noquote() << "link:" << LinkStateName(link);
    Publish([link](RunObserver& o) { o.OnLinkState(link); });
    PublishSnapshot();
}

bool ModuleRun::Closed() const {
    return std::holds_alternative<RunClosing>(m_state) || LinkOf(m_state) == LinkState::Closed;
}

void ModuleRun::Announce(const RunEvent& event) {
    Publish([&](RunObserver& o) { o.OnRunEvent(event); });
}

void ModuleRun::SetProgramPlace(const ProgramPlace& place) {
    if (place == m_snapshot.Program)
        return;
    m_snapshot.Program = place;
    PublishSnapshot();
}

void ModuleRun::SetActiveAlarms(const std::vector<ActiveAlarm>& alarms) {
    if (alarms == m_snapshot.Alarms)
        return;
    m_snapshot.Alarms = alarms;
    PublishSnapshot();
}

bool ModuleRun::Busy() const {
    // A request waits to begin, or an outcome to be told.
    return m_job || m_awaitingAcknowledgement != 0 || m_queue.Start || m_queue.WaitingSet ||
           m_queue.WaitingProgramSet || m_queue.CloseAsked || m_dispatchToken != 0 ||
           m_outcomesToken != 0;
}

// The queue --------------------------------------------------------------

void ModuleRun::DispatchLater() {
    // One pending callback is enough for several requests, since Dispatch looks at everything that
    // waits.
    if (m_dispatchToken != 0)
        return;
    m_dispatchToken = m_timers.After(0, [this] {
        // Cleared before the call, so that whatever happens inside Dispatch can schedule another
        // one.
        m_dispatchToken = 0;
        Dispatch();
    });
}

void ModuleRun::Begin(Task<> work, bool programSet) {
    m_endedJob.Reset();
    m_job.emplace();
    m_job->Work = std::move(work);
    m_job->ProgramSet = programSet;
    m_job->Work.Start([this] { JobEnded(); });
}

void ModuleRun::JobEnded() {
    m_endedJob = std::move(m_job->Work);
    const bool went = m_job->ModuleWent;
    m_job.reset();
    // A loss the job met shows once it has ended.
    if (went && !Closed())
        EnterDisconnected();
    DispatchLater();
}

void ModuleRun::Dispatch() {
    if (m_job)
        return; // the next one goes when this ends
    if (m_queue.CloseAsked) {
        Begin(CloseJob(*std::exchange(m_queue.CloseAsked, std::nullopt)));
        return;
    }
    if (Closed())
        return;
    if (m_queue.Start) {
        Begin(StartUpJob(*std::exchange(m_queue.Start, std::nullopt)));
        return;
    }
    // A return seen while the run could not act on it (running, before
    // the loss was noticed) waits for a state it can act on.
    if (m_queue.ReconnectDue) {
        switch (m_snapshot.Link) {
        case LinkState::Disconnected:
        case LinkState::NotResponding:
        case LinkState::StartUpFailed:
            m_queue.ReconnectDue = false;
            Begin(ReconnectJob());
            return;
        default:
            break;
        }
    }
    const bool running = m_snapshot.Link == LinkState::Running;
    // Said only to a request dropped: not made on every poll.
    const auto notRunning = [this] {
        return std::string("the module is ") + LinkStateName(m_snapshot.Link);
    };
    if (m_queue.WaitingSet) {
        RunQueue::Set set = *std::exchange(m_queue.WaitingSet, std::nullopt);
        const SetPoint asked{SetPointSource::Request, set.Tenths, Clamped(set.Tenths),
                             set.By.Ticket};
        if (running && m_setRoute && m_setRoute(asked)) {
            // Taken over (a ramp); what it asked for meanwhile goes next, from
            // the top of the queue.
            End(RequestOutcome{asked.Ticket, RequestResult::Sent, Refusal::None, {}, asked},
                std::move(set.By.Done));
            DispatchLater();
            return;
        } else if (running) {
            Begin(SetJob(std::move(set)));
            return;
        } else {
            Drop(std::move(set.By), notRunning());
        }
    }
    if (m_queue.PollDue) {
        m_queue.PollDue = false;
        if (running) {
            Begin(PollJob());
            return;
        }
    }
    if (m_queue.WaitingProgramSet && (!running || !m_queue.ProgramSentThisPeriod)) {
        RunQueue::Set set = *std::exchange(m_queue.WaitingProgramSet, std::nullopt);
        if (running) {
            Begin(ProgramSetJob(std::move(set)), true);
            return;
        }
        Drop(std::move(set.By), notRunning());
    }
}

// Outcomes ---------------------------------------------------------------

void ModuleRun::EndLater(RequestOutcome outcome, RequestDone done) {
    m_outcomesDue.emplace_back(std::move(outcome), std::move(done));
    if (m_outcomesToken != 0)
        return;
    m_outcomesToken = m_timers.After(0, [this] {
        m_outcomesToken = 0;
        std::vector<std::pair<RequestOutcome, RequestDone>> due = std::move(m_outcomesDue);
        m_outcomesDue.clear();
        for (auto& [ended, asker] : due)
            End(std::move(ended), std::move(asker));
    });
}

void ModuleRun::End(RequestOutcome outcome, RequestDone done) {
    if (done)
        done(outcome);
}

void ModuleRun::Drop(RunQueue::Asker asker, const std::string& reason, bool later) {
    RequestOutcome dropped{asker.Ticket, RequestResult::Dropped, Refusal::None, reason, {}};
    if (later)
        EndLater(std::move(dropped), std::move(asker.Done));
    else
        End(std::move(dropped), std::move(asker.Done));
}

std::int64_t ModuleRun::Clamped(std::int64_t tenths, bool lower) const {
    // Set points go out only once both limits have been read.
    if (!m_snapshot.Limits)
        return tenths;
    tenths = std::min(tenths, m_snapshot.Limits->MaximumTenths);
    return lower ? std::max(tenths, m_snapshot.Limits->MinimumTenths) : tenths;
}

// Notices and acknowledgements -------------------------------------------

void ModuleRun::PublishNotice(NoticeKind kind, const std::string& text, bool holds) {
    Notice notice{kind, text, holds && m_expectAcknowledgements, 0};
    if (notice.Holds) {
        // Ids start at 1, which leaves 0 to mean that no notice holds the run. The awaited id is
        // stored before publishing, so an observer may acknowledge from inside OnNotice.
        notice.Id = ++m_lastNotice;
        // The job goes on at its next step once the operator has seen it.
        m_awaitingAcknowledgement = notice.Id;
    }
    Publish([&](RunObserver& o) { o.OnNotice(notice); });
}

Task<> ModuleRun::Report(std::vector<DeviceError> failures) {
    for (const DeviceError& failure : failures) {
        ++m_snapshot.Counters.ExchangeFailures;
        const std::string text = failure.Text();
        if (ModuleWent() || (m_job && m_job->Quiet)) {
            qCDebug(RunLog).noquote() << "not shown:" << QString::fromStdString(text);
            continue;
        }
        if (failure.DeviceGone) {
            // The first failure of a loss is shown, without holding the run;
            // the calls after it failed for the same reason and are not.
            NoteLoss();
            PublishNotice(NoticeKind::Error, text, false);
            continue;
        }
        PublishNotice(NoticeKind::Error, text, true);
        co_await Seen();
    }
}

void ModuleRun::ExpectAcknowledgements(bool expect) {
    m_expectAcknowledgements = expect;
    // With nobody left to close the box, a notice still holding the run would hold it forever, so
    // it is acknowledged here.
    if (!expect && m_awaitingAcknowledgement != 0)
        Acknowledge(m_awaitingAcknowledgement);
}

void ModuleRun::Acknowledge(std::uint64_t noticeId) {
    // An id of zero or of an earlier notice must not release the one that holds now.
    if (noticeId == 0 || noticeId != m_awaitingAcknowledgement)
        return;
    m_awaitingAcknowledgement = 0;
    // If no coroutine has suspended yet, clearing the id is enough; there is nothing to resume.
    if (!m_acknowledgementWaiter || m_resumeToken != 0)
        return;
    m_resumeToken = m_timers.After(0, [this] {
        m_resumeToken = 0;
        // The handle is taken out before resuming, because the resumed coroutine may meet another
        // notice and store itself here again.
        if (std::coroutine_handle<> waiter = std::exchange(m_acknowledgementWaiter, {}))
            waiter.resume();
    });
}

// What the protocol shows ------------------------------------------------

void ModuleRun::ShowReading(const Reading& reading) {
    // What a read of a module that has gone shows is an old reply, not a
    // reading: also before the exchange has ended and its failures are told.
    if (ModuleWent() || m_link.DeviceGone())
        return;
    const std::size_t channel = reading.Channel == 2 ? 1 : 0;
    m_taken[channel] = reading;
    if (reading.Fresh)
        m_everMeasured[channel] = true;
    Publish([&](RunObserver& o) { o.OnReading(reading); });
}

Task<double> ModuleRun::TakeReadings() {
    m_taken = {};
    const double channel1 = co_await Exchange(m_controller.ReadTemperatures());
    if (ModuleWent())
        co_return channel1;
    // The snapshot holds what the module sent: a display that only shows the
    // start-up's placeholder has no reading yet.
    bool fresh = false;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        if (!m_taken[channel] || !m_everMeasured[channel])
            continue;
        fresh = fresh || m_taken[channel]->Fresh;
        m_snapshot.Readings[channel] =
            TimedReading{*m_taken[channel], m_clock.UtcMs(), m_ticks.GetTickCount()};
    }
    if (fresh)
        ++m_snapshot.Counters.Readings;
    Publish([this](RunObserver& o) { o.OnReadingsTaken(m_taken[0], m_taken[1]); });
    PublishSnapshot();
    co_return channel1;
}

void ModuleRun::SetCaption(const std::string& text) {
    m_snapshot.Caption = text;
    Publish([&](RunObserver& o) { o.OnCaption(text); });
    PublishSnapshot();
}

} // namespace kelvora
