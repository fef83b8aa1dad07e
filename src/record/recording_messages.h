#pragma once

#include <QString>

namespace kelvora {

// What the operator is told when a recording ends by itself:
// "Recording to <path> stopped: <reason>".
QString RecordingStoppedMessage(const QString& path, const QString& reason);
// When it could not begin: "Recording to <path> could not start: <reason>".
QString RecordingNotStartedMessage(const QString& path, const QString& reason);

} // namespace kelvora
