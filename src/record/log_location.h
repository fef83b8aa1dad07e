#pragma once

#include <QDateTime>
#include <QString>

namespace kelvora {

// Where logs go unless the operator says otherwise: the application's local
// data folder (XDG data home) + "/logs".
QString DefaultLogFolder();
// "kelvora-2026-12-14_10-30-07.csv" for a recording started at that local time.
QString LogFileNameFor(const QDateTime& localStart);

} // namespace kelvora
