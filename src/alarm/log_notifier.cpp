/*
 * Logs a raised alarm as a warning and a cleared one as information, without quotes around the
 * sentence.
 */
#include "alarm/log_notifier.h"

#include "alarm/alarm_log.h"

namespace kelvora {

void LogNotifier::Notify(const AlarmChange& change) {
    if (change.Raised)
        qCWarning(AlarmLog).noquote() << QString::fromStdString(change.Text);
    else
        qCInfo(AlarmLog).noquote() << QString::fromStdString(change.Text);
}

} // namespace kelvora
