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
        if (m_job && m_job->What == RunJob::Kind::ProgramSet)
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

std::optional<RequestOutcome> ModuleRun::SetPointRefusal(std::uint64_t ticket) const {
    RequestOutcome refusal;
    refusal.Ticket = ticket;
    refusal.Result = RequestResult::Refused;
    if (Closed() || m_queue.CloseAsked) {
        refusal.Reason = Refusal::Closing;
        refusal.Text = "Kelvora is closing";
    } else if (m_snapshot.Link != LinkState::Running) {
        refusal.Reason = Refusal::NotRunning;
        refusal.Text = std::string("No set point can be sent: the module is ") +
                       LinkStateName(m_snapshot.Link);
    } else {
        return std::nullopt;
    }
    return refusal;
}

std::uint64_t ModuleRun::RequestSetPoint(std::int64_t tenths, RequestDone done) {
    const std::uint64_t ticket = NewTicket();
    if (std::optional<RequestOutcome> refusal = SetPointRefusal(ticket)) {
        EndLater(std::move(*refusal), std::move(done));
        return ticket;
    }
    // In place of any other Set still waiting (whose end is told from the
    // loop, never inside this request).
    if (m_queue.WaitingSet)
        DropLater(std::move(m_queue.WaitingSet->By), "a later set point took its place");
    m_queue.WaitingSet = RunQueue::Set{tenths, {ticket, std::move(done)}};
    DispatchLater();
    return ticket;
}

std::uint64_t ModuleRun::RequestProgramSetPoint(std::int64_t tenths, RequestDone done) {
    const std::uint64_t ticket = NewTicket();
    if (std::optional<RequestOutcome> refusal = SetPointRefusal(ticket)) {
        EndLater(std::move(*refusal), std::move(done));
        return ticket;
    }
    if (m_queue.WaitingProgramSet)
        DropLater(std::move(m_queue.WaitingProgramSet->By),
                  "a later program set point took its place");
    m_queue.WaitingProgramSet = RunQueue::ProgramSet{tenths, {ticket, std::move(done)}};
    DispatchLater();
    return ticket;
}

Task<> ModuleRun::SendSetPoint(SetPoint point) {
    Publish([&](RunObserver& o) { o.OnSetPointSending(point); });
    const ExchangeResult<> sent = co_await m_controller.SendSetPoint(point.Tenths);
    co_await Report(sent.Failures);
    if (ModuleWent()) {
        // Not what the module has: it goes out on its return.
        m_undeliveredTenths = point.Tenths;
        co_return;
    }
    m_undeliveredTenths.reset();
    m_snapshot.SetPointTenths = point.Tenths;
    m_snapshot.SetPointUtcMs = m_clock.UtcMs();
}

void ModuleRun::TellSent(const SetPoint& point) {
    if (!ModuleWent())
        Publish([&](RunObserver& o) { o.OnSetPointSent(point); });
    else if (point.Source == SetPointSource::Request || point.Source == SetPointSource::Program)
        Publish([&](RunObserver& o) { o.OnSetPointUndelivered(point); });
    PublishSnapshot();
}

namespace {
RequestOutcome SentOrDropped(const SetPoint& point, bool delivered) {
    RequestOutcome outcome;
    outcome.Ticket = point.Ticket;
    outcome.Point = point;
    if (delivered) {
        outcome.Result = RequestResult::Sent;
    } else {
        outcome.Result = RequestResult::Dropped;
        outcome.Text = "the module went away while the set point was sent; it goes out again "
                       "when the module is back";
    }
    return outcome;
}
} // namespace

Task<> ModuleRun::SetJob(RunQueue::Set set) {
    m_timer.SetEnabled(false);
    Publish([&](RunObserver& o) { o.OnSetPointPause(set.By.Ticket, set.Tenths); });
    co_await Pause(m_timers, SetPauseMs);
    SetPoint point;
    point.Source = SetPointSource::Request;
    point.RequestedTenths = set.Tenths;
    point.Tenths = Clamped(set.Tenths);
    point.Ticket = set.By.Ticket;
    co_await SendSetPoint(point);
    // Told as soon as the frames are out: a client waiting for its set point
    // (*OPC?) need not wait for the reading that follows.
    const bool delivered = !ModuleWent();
    TellSent(point);
    End(SentOrDropped(point, delivered), std::move(set.By.Done));
    if (delivered)
        co_await TakeReadings();
    Publish([](RunObserver& o) { o.OnSetFinished(); });
    if (!ModuleWent() && !Closed())
        m_timer.SetEnabled(true);
}

Task<> ModuleRun::ProgramSetJob(RunQueue::ProgramSet set) {
    m_queue.ProgramSentThisPeriod = true;
    SetPoint point;
    point.Source = SetPointSource::Program;
    point.RequestedTenths = set.Tenths;
    point.Tenths = Clamped(set.Tenths);
    point.Ticket = set.By.Ticket;
    co_await SendSetPoint(point);
    TellSent(point);
    End(SentOrDropped(point, !ModuleWent()), std::move(set.By.Done));
}

std::uint64_t ModuleRun::RequestClose(RequestDone done) {
    // Each asker hears of its own close: together with the first when that
    // is still to end, at once when the run has closed.
    RunQueue::Asker asker{NewTicket(), std::move(done)};
    const std::uint64_t ticket = asker.Ticket;
    if (auto* closing = std::get_if<run_state::Closing>(&m_state)) {
        closing->By.push_back(std::move(asker));
    } else if (std::holds_alternative<run_state::Closed>(m_state)) {
        EndLater(RequestOutcome{ticket, RequestResult::Sent, Refusal::None, {}, {}},
                 std::move(asker.Done));
    } else if (m_queue.CloseAsked) {
        m_queue.CloseAsked->By.push_back(std::move(asker));
    } else {
        m_queue.CloseAsked = RunQueue::Close{};
        m_queue.CloseAsked->By.push_back(std::move(asker));
        // No new polls: the close-down goes next.
        m_timer.SetEnabled(false);
        DispatchLater();
    }
    return ticket;
}

Task<> ModuleRun::CloseJob(std::vector<RunQueue::Asker> askers) {
    Enter(run_state::Closing{m_snapshot.Link, LostSince(), std::move(askers)});
    if (m_queue.WaitingSet)
        Drop(std::move(std::exchange(m_queue.WaitingSet, std::nullopt)->By), "Kelvora is closing");
    if (m_queue.WaitingProgramSet)
        Drop(std::move(std::exchange(m_queue.WaitingProgramSet, std::nullopt)->By),
             "Kelvora is closing");
    m_timer.SetEnabled(false);
    if (m_watch != nullptr)
        m_watch->Stop();
    const LinkState state = m_snapshot.Link;
    if (state == LinkState::Disconnected) {
        qCInfo(RunLog) << "close-down not sent: the module is disconnected, nothing could hear it";
    } else if (state != LinkState::Demo) {
        const ExchangeResult<> closed = co_await m_controller.SendCloseDown();
        co_await Report(closed.Failures);
        if (!ModuleWent())
            Publish([](RunObserver& o) { o.OnCloseDownSent(); });
    }
    std::vector<RunQueue::Asker> ended = std::move(std::get<run_state::Closing>(m_state).By);
    Enter(run_state::Closed{LostSince()});
    for (RunQueue::Asker& asker : ended)
        End(RequestOutcome{asker.Ticket, RequestResult::Sent, Refusal::None, {}, {}},
            std::move(asker.Done));
}

} // namespace kelvora
