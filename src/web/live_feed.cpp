#include "web/live_feed.h"

#include "trend/trend_history.h"
#include "web/history_json.h"

#include <QJsonDocument>
#include <QTimer>

#include <utility>

namespace kelvora {

namespace {

QString SourceName(SetPointSource source) {
    switch (source) {
    case SetPointSource::StartUp:
        return QStringLiteral("startup");
    case SetPointSource::Request:
        return QStringLiteral("request");
    case SetPointSource::Reconnect:
        return QStringLiteral("reconnect");
    case SetPointSource::Program:
        return QStringLiteral("program");
    }
    return QStringLiteral("request");
}

QString NoticeName(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Error:
        return QStringLiteral("error");
    case NoticeKind::Information:
        return QStringLiteral("information");
    case NoticeKind::Plain:
        return QStringLiteral("plain");
    case NoticeKind::Exception:
        return QStringLiteral("exception");
    }
    return QStringLiteral("error");
}

} // namespace

LiveFeed::LiveFeed(ModuleRun& run, const TrendHistory& history, std::function<QJsonObject()> state,
                   std::function<void(const QByteArray&)> send, std::function<bool()> listened)
    : m_run(run), m_history(history), m_state(std::move(state)), m_send(std::move(send)),
      m_listened(std::move(listened)), m_sentUpTo(history.LatestMs()),
      m_generation(history.Generation()) {
    connect(&history, &TrendHistory::Changed, this, [this] {
        m_historyChanged = true;
        Due();
    });
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));
}

LiveFeed::~LiveFeed() {
    m_following.reset();
}

void LiveFeed::StateChanged() {
    m_stateChanged = true;
    Due();
}

void LiveFeed::OnSnapshot(const RunSnapshot& /*now*/) {
    m_stateChanged = true;
    Due();
}

void LiveFeed::OnReading(const Reading& reading) {
    // Each channel as soon as the run shows it, as the window does: the
    // snapshot takes both only when the exchange has ended.
    const bool measured = reading.Measured();
    Event({{QStringLiteral("event"), QStringLiteral("reading")},
           {QStringLiteral("channel"), reading.Channel},
           {QStringLiteral("celsius"), measured ? QJsonValue(reading.Celsius) : QJsonValue()},
           {QStringLiteral("open"), reading.ReadOpen()}});
}

void LiveFeed::OnSetPointPause(std::uint64_t ticket, std::int64_t requestedTenths) {
    Event({{QStringLiteral("event"), QStringLiteral("pause")},
           {QStringLiteral("ticket"), static_cast<double>(ticket)},
           {QStringLiteral("typed"), static_cast<double>(requestedTenths) / 10.0}});
}

void LiveFeed::OnSetPointSent(const SetPoint& point) {
    Event({{QStringLiteral("event"), QStringLiteral("setpoint")},
           {QStringLiteral("ticket"), static_cast<double>(point.Ticket)},
           {QStringLiteral("source"), SourceName(point.Source)},
           {QStringLiteral("celsius"), point.Celsius()},
           {QStringLiteral("clamped"), point.Clamped()}});
}

std::uint64_t LiveFeed::AskSetPoint(std::int64_t tenths, const std::string& asked) {
    const std::shared_ptr<RequestLog::Entry> entry = m_requests.Add(asked);
    // Told while both the feed and the entry are still there.
    return entry->Ticket = m_run.RequestSetPoint(
               tenths, m_life.Guard([this, logged = std::weak_ptr<RequestLog::Entry>(entry)](
                                        const RequestOutcome& outcome) {
                   if (const std::shared_ptr<RequestLog::Entry> kept = logged.lock()) {
                       kept->Outcome = outcome;
                       RequestEnded(outcome);
                   }
               }));
}

void LiveFeed::RequestEnded(const RequestOutcome& outcome) {
    m_stateChanged = true;
    QJsonObject event = RequestLog::OutcomeJson(outcome);
    event.insert(QStringLiteral("event"), QStringLiteral("request"));
    Event(event);
}

void LiveFeed::OnNotice(const Notice& notice) {
    Event({{QStringLiteral("event"), QStringLiteral("notice")},
           {QStringLiteral("kind"), NoticeName(notice.Kind)},
           {QStringLiteral("text"), QString::fromStdString(notice.Text)}});
}

void LiveFeed::OnRunEvent(const RunEvent& event) {
    Event({{QStringLiteral("event"), QStringLiteral("run")},
           {QStringLiteral("source"), event.Source == RunEventSource::Alarm
                                          ? QStringLiteral("alarm")
                                          : QStringLiteral("program")},
           {QStringLiteral("text"), QString::fromStdString(event.Text)}});
}

void LiveFeed::Event(QJsonObject event) {
    event.insert(QStringLiteral("time"), static_cast<double>(m_run.Clock().UtcMs()));
    m_events.append(event);
    Due();
}

void LiveFeed::Due() {
    if (m_due)
        return;
    m_due = true;
    // At the end of this turn of the event loop: one update for all that
    // happened in it.
    QTimer::singleShot(0, this, &LiveFeed::Flush);
}

void LiveFeed::Flush() {
    m_due = false;
    // A cleared history starts again from nothing.
    const std::optional<std::int64_t> since =
        m_history.Generation() != m_generation ? std::nullopt : m_sentUpTo;
    const bool stateChanged = std::exchange(m_stateChanged, false);
    const bool historyChanged = std::exchange(m_historyChanged, false);
    const QJsonArray events = std::exchange(m_events, QJsonArray());
    m_sentUpTo = m_history.LatestMs();
    m_generation = m_history.Generation();
    // A client that comes later takes the state and the history itself.
    if (!m_listened())
        return;

    QByteArray update = "{\"type\":\"update\",\"state\":";
    update += stateChanged ? QJsonDocument(m_state()).toJson(QJsonDocument::Compact) : "null";
    update += ",\"history\":";
    update += historyChanged ? HistoryJson(m_history, since) : "null";
    update += ",\"events\":";
    update += QJsonDocument(events).toJson(QJsonDocument::Compact);
    update += '}';
    m_send(update);
}

} // namespace kelvora
