// The run's frame: observers, busy sections, and what the protocol shows.
#include "run/module_run.h"

#include "run/run_log.h"

#include <algorithm>

namespace kelvora {

ModuleRun::ModuleRun(FtDriver& driver, Waiter& wait, IntervalTimer& pollTimer, ModuleWatch* watch)
    : m_link(driver, *this), m_controller(m_link, *this, wait), m_wait(wait), m_timer(pollTimer),
      m_watch(watch) {
    m_timer.SetEnabled(false);
    m_timer.OnTimer = [this] { PollTick(); };
}

ModuleRun::~ModuleRun() {
    m_timer.OnTimer = nullptr;
    if (m_watch != nullptr)
        m_watch->Stop();
}

void ModuleRun::Subscribe(RunObserver& observer, bool first) {
    if (std::find(m_observers.begin(), m_observers.end(), &observer) != m_observers.end())
        return;
    if (first)
        m_observers.insert(m_observers.begin(), &observer);
    else
        m_observers.push_back(&observer);
}

void ModuleRun::Unsubscribe(RunObserver& observer) {
    std::erase(m_observers, &observer);
}

void ModuleRun::AfterBusy() {
    if (m_lost && !m_closed && m_state != LinkState::Disconnected)
        EnterDisconnected();
    if (m_closeRequested) {
        m_closeRequested = false;
        CloseNow();
        return;
    }
    if (m_setRequested && !m_closed) {
        if (m_state != LinkState::Running) {
            DropWaitingSet(std::string("the module is ") + LinkStateName(m_state));
            return;
        }
        const WaitingSet waiting = *m_setRequested;
        m_setRequested.reset();
        m_programRequested.reset();
        RunSetAction(waiting.Typed, waiting.Ticket);
        return;
    }
    if (m_programRequested && !m_closed) {
        const double planned = *m_programRequested;
        m_programRequested.reset();
        if (m_state == LinkState::Running)
            SendProgramSetPoint(planned);
    }
}

void ModuleRun::SetState(LinkState state) {
    if (state == m_state)
        return;
    m_state = state;
    qCInfo(RunLog).noquote() << "link:" << LinkStateName(state);
    Publish([state](RunObserver& o) { o.OnLinkState(state); });
}

void ModuleRun::Announce(const RunEvent& event) {
    Publish([&](RunObserver& o) { o.OnRunEvent(event); });
}

void ModuleRun::PublishNotice(NoticeKind kind, const std::string& text, bool holds) {
    const Notice notice{kind, text, holds};
    if (!holds) {
        Publish([&](RunObserver& o) { o.OnNotice(notice); });
        return;
    }
    // While the operator reads it nothing else may start.
    WhileBusy([&] { Publish([&](RunObserver& o) { o.OnNotice(notice); }); });
}

bool ModuleRun::Interrupted(std::uint64_t attempt) const {
    return m_closed || m_lost || m_state == LinkState::Disconnected || attempt != m_attempt;
}

std::optional<Reading> ModuleRun::LastReading(int channel) const {
    if (channel < 1 || channel > 2)
        return std::nullopt;
    return m_lastReadings[static_cast<std::size_t>(channel - 1)];
}

void ModuleRun::ShowReading(const Reading& reading) {
    // What a read of a module that has gone shows is an old reply, not a reading.
    if (m_lost)
        return;
    const std::size_t channel = reading.Channel == 2 ? 1 : 0;
    m_lastReadings[channel] = reading;
    m_taken[channel] = reading;
    Publish([&](RunObserver& o) { o.OnReading(reading); });
}

double ModuleRun::TakeReadings() {
    m_taken = {};
    const double channel1 = m_controller.ReadTemperatures();
    if (!m_lost)
        Publish([this](RunObserver& o) { o.OnReadingsTaken(m_taken[0], m_taken[1]); });
    return channel1;
}

void ModuleRun::SetCaption(const std::string& text) {
    m_caption = text;
    Publish([&](RunObserver& o) { o.OnCaption(text); });
}

void ModuleRun::ShowErrorBox(const std::string& text) {
    if (m_lost || m_quiet) {
        qCDebug(RunLog).noquote() << "not shown:" << QString::fromStdString(text);
        return;
    }
    if (m_link.DeviceGone()) {
        // The first failure of a loss is shown, without holding the run; the
        // calls after it fail for the same reason and are not.
        m_lost = true;
        m_timer.SetEnabled(false);
        PublishNotice(NoticeKind::Error, text, false);
        return;
    }
    PublishNotice(NoticeKind::Error, text, true);
}

void ModuleRun::ShowInformationBox(const std::string& text) {
    PublishNotice(NoticeKind::Information, text, true);
}

void ModuleRun::ShowPlainBox(const std::string& text) {
    PublishNotice(NoticeKind::Plain, text, true);
}

void ModuleRun::ShowExceptionBox(const std::string& text) {
    PublishNotice(NoticeKind::Exception, text, true);
}

} // namespace kelvora
