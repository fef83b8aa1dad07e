#include "web/live_feed.h"

#include "trend/trend_history.h"
#include "web/history_json.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimerEvent>

#include <cmath>
#include <utility>

namespace kelvora {

namespace {

QString SourceName(SetPointSource source) {
    // There is no default, so a compiler that checks enumerators can point out a new one; the
    // return after the switch covers values outside the enumeration.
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

// A number as QJsonDocument writes it: a whole one in digits, any other in
// the shortest form that reads back the same, null for no number.
QByteArray Number(double value) {
    if (!std::isfinite(value))
        return "null";
    if (value == std::trunc(value) && std::abs(value) < 9e15)
        return QByteArray::number(static_cast<qint64>(value));
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// A reading's event, its members in QJsonDocument's order: written here,
// for there are two at every poll.
QByteArray ReadingEvent(const Reading& reading, std::int64_t timeMs) {
    QByteArray text;
    text.reserve(96);
    text += "{\"celsius\":";
    text += reading.Measured() ? Number(reading.Celsius) : QByteArray("null");
    text += ",\"channel\":";
    text += QByteArray::number(reading.Channel);
    text += ",\"event\":\"reading\",\"open\":";
    text += reading.ReadOpen() ? "true" : "false";
    text += ",\"time\":";
    text += QByteArray::number(static_cast<qint64>(timeMs));
    text += '}';
    return text;
}

} // namespace

LiveFeed::LiveFeed(ModuleRun& run, const TrendHistory& history, std::function<StateExtras()> extras,
                   std::function<void(LiveUpdate&)> send, std::function<bool()> listened)
    : m_run(run), m_history(history), m_extras(std::move(extras)), m_send(std::move(send)),
      m_listened(std::move(listened)), m_sentUpTo(history.LatestMs()),
      m_generation(history.Generation()) {
    connect(&history, &TrendHistory::Changed, this, [this] {
        m_historyChanged = true;
        Due();
    });
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));
}

// Drops the subscription first, while the members that the observer methods use still exist.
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
    // Each channel at the moment the run shows it; it goes out at the
    // exchange's end, with the other channel's and the state that holds both.
    EventText(ReadingEvent(reading, m_run.Clock().UtcMs()), false);
}

void LiveFeed::OnReadingsTaken(const std::optional<Reading>& /*channel1*/,
                               const std::optional<Reading>& /*channel2*/) {
    Due();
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
    EventText(QJsonDocument(event).toJson(QJsonDocument::Compact), true);
}

void LiveFeed::EventText(const QByteArray& text, bool due) {
    if (!m_events.isEmpty())
        m_events += ',';
    m_events += text;
    if (due)
        Due();
}

void LiveFeed::Due() {
    // At the end of this turn of the event loop: one update for all that
    // happened in it.
    if (!m_due.isActive())
        m_due.start(0, this);
}

void LiveFeed::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_due.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_due.stop();
    Flush();
}

void LiveFeed::Flush() {
    // A cleared history starts again from nothing.
    const std::optional<std::int64_t> since =
        m_history.Generation() != m_generation ? std::nullopt : m_sentUpTo;
    const bool stateChanged = std::exchange(m_stateChanged, false);
    const bool historyChanged = std::exchange(m_historyChanged, false);
    const QByteArray events = '[' + std::exchange(m_events, QByteArray()) + ']';
    m_sentUpTo = m_history.LatestMs();
    m_generation = m_history.Generation();
    // A client that comes later takes the state and the history itself.
    if (!m_listened())
        return;

    // What changed, against the state the last update carried: what the
    // clients that took it hold.
    std::optional<QJsonObject> state, changes;
    if (stateChanged) {
        state = m_stateMaker.Make(m_run.Snapshot(), m_extras());
        changes = m_stateMaker.Changes();
    }
    LiveUpdate update(std::move(state), std::move(changes),
                      historyChanged ? HistoryJson(m_history, since) : QByteArray("null"), events);
    m_send(update);
}

} // namespace kelvora
