/*
 * Compares the top-level members of two objects in one pass over the newer one, counting the
 * shared keys to notice any that are gone.
 */
#include "web/state_changes.h"

namespace kelvora {

std::optional<QJsonObject> StateChanges(const QJsonObject& before, const QJsonObject& after) {
    QJsonObject changes;
    qsizetype kept = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.constEnd()) {
            changes.insert(it.key(), it.value());
            continue;
        }
        ++kept;
        if (was.value() != it.value())
            changes.insert(it.key(), it.value());
    }
    // Every shared key was counted once, so a lower count means a lost member: {a, b} followed by
    // {b, c} counts 1 against 2.
    if (kept != before.size())
        return std::nullopt;
    // Equal objects give an empty object here, not none.
    return changes;
}

} // namespace kelvora
