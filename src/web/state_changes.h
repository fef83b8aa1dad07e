#pragma once

#include <QJsonObject>

#include <optional>

namespace kelvora {

// The members of `after` that `before` does not hold as they are now, each
// whole: what a client that holds `before` sets to hold `after`. None when
// `after` lacks a member of `before`, which changes cannot say.
std::optional<QJsonObject> StateChanges(const QJsonObject& before, const QJsonObject& after);

} // namespace kelvora
