#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace kelvora {

// One update for the live clients, in the two forms they take, each put
// together at most once however many clients take it:
//   {"type":"update","state":{...}|null,"history":...,"events":[...]}
//   {"type":"update","changes":{...}|null,"history":...,"events":[...]}
// the first with the whole state when it changed, the second with the
// members that changed since the state of the update before (StateMaker).
// `history` and `events` are JSON already.
class LiveUpdate {
public:
    // `changes`: none where they cannot be said (no state before).
    LiveUpdate(std::optional<QJsonObject> state, std::optional<QJsonObject> changes,
               QByteArray history, QByteArray events);

    // Whether the state changed: a client then holds this update's state.
    bool CarriesState() const { return m_state.has_value(); }
    // With the whole state.
    const QByteArray& WholeState();
    // With the changes; the whole state (the first form) where they cannot
    // be said.
    const QByteArray& Changes();

private:
    QByteArray Form(const char* member, const QByteArray& state) const;

    std::optional<QJsonObject> m_state;
    std::optional<QJsonObject> m_stateChanges;
    QByteArray m_history;
    QByteArray m_events;
    QByteArray m_whole;
    QByteArray m_changes;
};

} // namespace kelvora
