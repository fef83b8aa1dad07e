#pragma once

#include "run/module_run.h"
#include "run/subscription.h"
#include "web/live_update.h"
#include "web/request_log.h"
#include "web/state_json.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QJsonObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvora {

class TrendHistory;

// Follows the run and its history for the page: whatever happens in one turn
// of the event loop (the link, a set point, notices, requests' ends) goes
// out at its end as one update (LiveUpdate), with the state when it changed
// (StateJson without "control", and what changed in it since the last
// update's, StateMaker), what the history gained since the last
// update (HistoryJson from its latest time), and the events in their order.
// A channel's reading waits for its exchange's end, so a poll is one update
// with both readings, the state that holds them and the history's new row.
// While nobody listens nothing is put together. The run and the history
// must outlive it.
class LiveFeed final : public QObject, private RunObserver {
    Q_OBJECT

public:
    // `extras`: what the state shows beside the run's snapshot (the
    // server's). `listened`: whether anyone would hear an update now.
    LiveFeed(ModuleRun& run, const TrendHistory& history, std::function<StateExtras()> extras,
             std::function<void(LiveUpdate&)> send, std::function<bool()> listened);
    ~LiveFeed() override;

    // The Set action for `tenths`, asked for as `asked`, as the web asks for
    // it: logged, and its end told as a "request" event while the log still
    // holds it. Returns the run's ticket.
    std::uint64_t AskSetPoint(std::int64_t tenths, const std::string& asked);
    // The web's requests and their ends, for the state.
    const RequestLog& Requests() const { return m_requests; }
    // Something the state shows beside the run changed (the alarm
    // settings): the state goes out with the next update.
    void StateChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void OnSnapshot(const RunSnapshot& now) override;
    void OnReading(const Reading& reading) override;
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnSetPointPause(std::uint64_t ticket, std::int64_t requestedTenths) override;
    void OnSetPointSent(const SetPoint& point) override;
    void RequestEnded(const RequestOutcome& outcome);
    void OnNotice(const Notice& notice) override;
    void OnRunEvent(const RunEvent& event) override;

    void Event(QJsonObject event);
    // An event as JSON text; `due`: the update goes at the end of this turn,
    // otherwise with the next.
    void EventText(const QByteArray& text, bool due);
    void Due();
    void Flush();

    ModuleRun& m_run;
    const TrendHistory& m_history;
    std::function<StateExtras()> m_extras;
    StateMaker m_stateMaker;
    std::function<void(LiveUpdate&)> m_send;
    std::function<bool()> m_listened;
    RequestLog m_requests;
    // The events since the last update, as the JSON of an array's items.
    QByteArray m_events;
    bool m_stateChanged = false;
    bool m_historyChanged = false;
    // Due at the end of this turn of the event loop: a timer of no time,
    // which needs no wakeup of the loop, as a posted event would.
    QBasicTimer m_due;
    // The history's latest time when the last update went out.
    std::optional<std::int64_t> m_sentUpTo;
    std::uint64_t m_generation = 0;
    std::optional<Subscription> m_following;
    RequesterLife m_life;
};

} // namespace kelvora
