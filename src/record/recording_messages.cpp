/*
 * Builds the operator's messages; one arg call fills both places, so a "%2" in the path stays as
 * it is.
 */
#include "record/recording_messages.h"

namespace kelvora {

QString RecordingStoppedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Recording to %1 stopped: %2").arg(path, reason);
}

QString RecordingNotStartedMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Recording to %1 could not start: %2").arg(path, reason);
}

} // namespace kelvora
