// What the run is asked to do (poll, set a point, close) and the jobs that do it.
#include "run/module_run.h"

#include "run/run_log.h"

namespace kelvora {

namespace {
// The pause between a Set and its frames.
constexpr std::uint32_t SetPauseMs = 2000;
} // namespace

void ModuleRun::PollTick() {
    if (Closed() || m_queue.CloseAsked || m_snapshot.Link != LinkState::Running)
        return;
    if (m_job || m_awaitingAcknowledgement != 0) {
        // A program's set point never costs a reading: the poll follows it.
        // Any other job in progress (or a box) skips this tick.
        if (m_job && m_job->ProgramSet)
            m_queue.PollDue = true;
        return;
    }
    m_queue.PollDue = true;
    Dispatch();
}

Task<> ModuleRun::PollJob() {
    m_queue.ProgramSentThisPeriod = false;
    co_await TakeReadings();
}

std::uint64_t ModuleRun::RequestSetPoint(std::int64_t tenths, RequestDone done) {
    return Ask(m_queue.WaitingSet, tenths, std::move(done), "a later set point took its place");
}

std::uint64_t ModuleRun::RequestProgramSetPoint(std::int64_t tenths, RequestDone done) {
    return Ask(m_queue.WaitingProgramSet, tenths, std::move(done),
               "a later program set point took its place");
}

std::uint64_t ModuleRun::Ask(std::optional<RunQueue::Set>& waiting, std::int64_t tenths,
                             RequestDone done, const char* replaced) {
    const std::uint64_t ticket = NewTicket();
    RequestOutcome refusal{ticket, RequestResult::Refused, Refusal::Closing, "Kelvora is closing",
                           std::nullopt};
    if (!Closed() && !m_queue.CloseAsked && m_snapshot.Link != LinkState::Running) {
        refusal.Reason = Refusal::NotRunning;
        refusal.Text = std::string("No set point can be sent: the module is ") +
                       LinkStateName(m_snapshot.Link);
    } else if (!Closed() && !m_queue.CloseAsked) {
        // In place of any other of its kind still waiting (whose end is told
        // from the loop, never inside this request).
        if (waiting)
            Drop(std::move(waiting->By), replaced, true);
        waiting = RunQueue::Set{tenths, {ticket, std::move(done)}};
        DispatchLater();
        return ticket;
    }
    EndLater(std::move(refusal), std::move(done));
    return ticket;
}

void ModuleRun::WithdrawProgramSetPoint(const std::string& reason) {
    if (m_queue.WaitingProgramSet)
        Drop(std::move(std::exchange(m_queue.WaitingProgramSet, std::nullopt)->By), reason, true);
}

Task<> ModuleRun::SendSetPoint(SetPoint point) {
    Publish([&](RunObserver& o) { o.OnSetPointSending(point); });
    co_await Exchange(m_controller.SendSetPoint(point.Tenths));
    if (ModuleWent()) {
        // Not what the module has: it goes out on its return.
        m_undeliveredTenths = point.Tenths;
        if (point.Source == SetPointSource::Request || point.Source == SetPointSource::Program)
            Publish([&](RunObserver& o) { o.OnSetPointUndelivered(point); });
    } else {
        m_undeliveredTenths.reset();
        m_snapshot.SetPointTenths = point.Tenths;
        m_snapshot.SetPointUtcMs = m_clock.UtcMs();
        Publish([&](RunObserver& o) { o.OnSetPointSent(point); });
    }
    PublishSnapshot();
}

Task<> ModuleRun::SetJob(RunQueue::Set set) {
    m_timer.SetEnabled(false);
    Publish([&](RunObserver& o) { o.OnSetPointPause(set.By.Ticket, set.Tenths); });
    co_await Pause(m_timers, SetPauseMs);
    // Told as soon as the frames are out: a client waiting for its set point
    // (*OPC?) need not wait for the reading that follows.
    co_await SendAsked(SetPointSource::Request, std::move(set));
    if (!ModuleWent())
        co_await TakeReadings();
    Publish([](RunObserver& o) { o.OnSetFinished(); });
    if (!ModuleWent() && !Closed())
        m_timer.SetEnabled(true);
}

Task<> ModuleRun::ProgramSetJob(RunQueue::Set set) {
    m_queue.ProgramSentThisPeriod = true;
    co_await SendAsked(SetPointSource::Program, std::move(set));
}

Task<> ModuleRun::SendAsked(SetPointSource source, RunQueue::Set set) {
    const SetPoint point{source, set.Tenths, Clamped(set.Tenths), set.By.Ticket};
    co_await SendSetPoint(point);
    RequestOutcome outcome{point.Ticket, RequestResult::Sent, Refusal::None, {}, point};
    if (ModuleWent()) {
        outcome.Result = RequestResult::Dropped;
        outcome.Text = "the module went away while the set point was sent; it goes out again "
                       "when the module is back";
    }
    End(std::move(outcome), std::move(set.By.Done));
}

std::uint64_t ModuleRun::RequestClose(RequestDone done) {
    // Each asker hears of its own close: together with the first when that
    // is still to end, at once when the run has closed.
    RunQueue::Asker asker{NewTicket(), std::move(done)};
    const std::uint64_t ticket = asker.Ticket;
    if (auto* closing = std::get_if<RunClosing>(&m_state)) {
        closing->By.push_back(std::move(asker));
    } else if (LinkOf(m_state) == LinkState::Closed) {
        EndLater(RequestOutcome{ticket, RequestResult::Sent, Refusal::None, {}, {}},
                 std::move(asker.Done));
    } else if (m_queue.CloseAsked) {
        m_queue.CloseAsked->push_back(std::move(asker));
    } else {
        m_queue.CloseAsked.emplace().push_back(std::move(asker));
        // No new polls: the close-down goes next.
        m_timer.SetEnabled(false);
        DispatchLater();
    }
    return ticket;
}

Task<> ModuleRun::CloseJob(std::vector<RunQueue::Asker> askers) {
    Enter(RunClosing{m_snapshot.Link, std::move(askers)});
    // A named array: GCC 12 mishandles a range over a braced list in a coroutine.
    std::optional<RunQueue::Set>* const waiting[] = {&m_queue.WaitingSet,
                                                     &m_queue.WaitingProgramSet};
    for (std::optional<RunQueue::Set>* slot : waiting)
        if (*slot)
            Drop(std::move(std::exchange(*slot, std::nullopt)->By), "Kelvora is closing");
    m_timer.SetEnabled(false);
    if (m_watch != nullptr)
        m_watch->Stop();
    const LinkState state = m_snapshot.Link;
    if (state == LinkState::Disconnected) {
        qCInfo(RunLog) << "close-down not sent: the module is disconnected, nothing could hear it";
    } else if (state != LinkState::Demo) {
        co_await Exchange(m_controller.SendCloseDown());
        if (!ModuleWent())
            Publish([](RunObserver& o) { o.OnCloseDownSent(); });
    }
    std::vector<RunQueue::Asker> ended = std::move(std::get<RunClosing>(m_state).By);
    Enter(LinkState::Closed);
    for (RunQueue::Asker& asker : ended)
        End(RequestOutcome{asker.Ticket, RequestResult::Sent, Refusal::None, {}, {}},
            std::move(asker.Done));
}

} // namespace kelvora
