/*
 * Puts an update's JSON together on first request and keeps it, so that further clients get the
 * same bytes.
 */
#include "web/live_update.h"

#include <QJsonDocument>

#include <utility>

namespace kelvora {

LiveUpdate::LiveUpdate(std::optional<QJsonObject> state, std::optional<QJsonObject> changes,
                       QByteArray history, QByteArray events)
    : m_state(std::move(state)), m_stateChanges(std::move(changes)), m_history(std::move(history)),
      m_events(std::move(events)) {}

// The parts are pasted in unchecked, so each must be valid JSON already.
QByteArray LiveUpdate::Form(const char* member, const QByteArray& state) const {
    QByteArray update;
    update.reserve(40 + state.size() + m_history.size() + m_events.size());
    update += "{\"type\":\"update\",\"";
    update += member;
    update += "\":";
    update += state;
    update += ",\"history\":";
    update += m_history;
    update += ",\"events\":";
    update += m_events;
    update += '}';
    return update;
}

const QByteArray& LiveUpdate::WholeState() {
    // Empty means not made yet: what Form returns has at least its braces.
    if (m_whole.isEmpty())
        m_whole = Form("state", m_state ? QJsonDocument(*m_state).toJson(QJsonDocument::Compact)
                                        : QByteArray("null"));
    return m_whole;
}

const QByteArray& LiveUpdate::Changes() {
    if (!m_changes.isEmpty())
        return m_changes;
    if (!m_state) {
        m_changes = Form("changes", "null");
        return m_changes;
    }
    // Without known changes this holds a copy of the first form, member name "state" included, by
    // which a client can tell that it got the whole state.
    m_changes = m_stateChanges
                    ? Form("changes", QJsonDocument(*m_stateChanges).toJson(QJsonDocument::Compact))
                    : WholeState();
    return m_changes;
}

} // namespace kelvora
