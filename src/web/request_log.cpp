/*
 * Keeps a short queue of requests and turns it into JSON. Add appends an entry whose outcome is
 * still empty and returns a shared pointer to it. A ticket or an outcome written through that
 * pointer shows at the next call of Json, because the queue holds the same object and not a copy.
 */
#include "web/request_log.h"

#include <QString>

namespace kelvora {

namespace {

QString ResultName(RequestResult result) {
    switch (result) {
    case RequestResult::Sent:
        return QStringLiteral("sent");
    case RequestResult::Refused:
        return QStringLiteral("refused");
    case RequestResult::Dropped:
        return QStringLiteral("dropped");
    }
    // Reached only by a value that is none of the enumerators above.
    return QStringLiteral("dropped");
}

} // namespace

std::shared_ptr<RequestLog::Entry> RequestLog::Add(std::string asked) {
    m_entries.push_back(std::make_shared<Entry>(Entry{0, std::move(asked), std::nullopt}));
    // With 16 entries held, the 17th pushes out the first. A holder of that entry's pointer can
    // still write to it, but Json no longer lists it.
    while (m_entries.size() > Kept)
        m_entries.pop_front();
    return m_entries.back();
}

QJsonObject RequestLog::OutcomeJson(const RequestOutcome& outcome) {
    // The ticket goes out as a double, which is exact for whole numbers up to 2^53.
    QJsonObject json{{QStringLiteral("ticket"), static_cast<double>(outcome.Ticket)},
                     {QStringLiteral("state"), ResultName(outcome.Result)},
                     {QStringLiteral("text"), QString::fromStdString(outcome.Text)}};
    // The member is there either way: a missing point gives null, and "clamped" is then false.
    json.insert(QStringLiteral("celsius"),
                outcome.Point ? QJsonValue(outcome.Point->Celsius()) : QJsonValue());
    json.insert(QStringLiteral("clamped"), outcome.Point && outcome.Point->Clamped());
    return json;
}

QJsonArray RequestLog::Json() const {
    QJsonArray entries;
    for (const std::shared_ptr<Entry>& entry : m_entries) {
        // A pending one as an outcome with nothing in it yet.
        QJsonObject json = OutcomeJson(entry->Outcome.value_or(
            RequestOutcome{entry->Ticket, RequestResult::Sent, Refusal::None, {}, {}}));
        // Replaces the "sent" of the filler outcome, which would otherwise report a request as
        // sent before its outcome is known.
        if (!entry->Outcome)
            json.insert(QStringLiteral("state"), QStringLiteral("pending"));
        json.insert(QStringLiteral("asked"), QString::fromStdString(entry->Asked));
        entries.append(json);
    }
    return entries;
}

} // namespace kelvora
