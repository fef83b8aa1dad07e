#pragma once

#include "run/module_run.h"
#include "run/subscription.h"
#include "web/request_log.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvora {

class TrendHistory;

// Follows the run and its history for the page: whatever happens in one turn
// of the event loop (readings, the link, a set point, notices, requests'
// ends) goes out at its end as one update,
//   {"type":"update","state":{...}|null,"history":{...}|null,"events":[...]}
// with the whole state when it changed (StateJson without "control"), what
// the history gained since the last update (HistoryJson from its latest
// time), and the events in their order. While nobody listens nothing is put
// together. The run and the history must outlive it.
class LiveFeed final : public QObject, private RunObserver {
    Q_OBJECT

public:
    // `state`: the state as the page sees it (the server adds its extras).
    // `listened`: whether anyone would hear an update now.
    LiveFeed(ModuleRun& run, const TrendHistory& history, std::function<QJsonObject()> state,
             std::function<void(const QByteArray&)> send, std::function<bool()> listened);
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

private:
    void OnSnapshot(const RunSnapshot& now) override;
    void OnReading(const Reading& reading) override;
    void OnSetPointPause(std::uint64_t ticket, std::int64_t requestedTenths) override;
    void OnSetPointSent(const SetPoint& point) override;
    void RequestEnded(const RequestOutcome& outcome);
    void OnNotice(const Notice& notice) override;
    void OnRunEvent(const RunEvent& event) override;

    void Event(QJsonObject event);
    void Due();
    void Flush();

    ModuleRun& m_run;
    const TrendHistory& m_history;
    std::function<QJsonObject()> m_state;
    std::function<void(const QByteArray&)> m_send;
    std::function<bool()> m_listened;
    RequestLog m_requests;
    QJsonArray m_events;
    bool m_stateChanged = false;
    bool m_historyChanged = false;
    bool m_due = false;
    // The history's latest time when the last update went out.
    std::optional<std::int64_t> m_sentUpTo;
    std::uint64_t m_generation = 0;
    std::optional<Subscription> m_following;
    RequesterLife m_life;
};

} // namespace kelvora
