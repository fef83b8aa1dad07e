#include "alarm/log_notifier.h"

#include <QLoggingCategory>

namespace kelvora {

namespace {
Q_LOGGING_CATEGORY(AlarmLog, "kelvora.alarm", QtInfoMsg)
} // namespace

void LogNotifier::Notify(const AlarmChange& change) {
    if (change.Raised)
        qCWarning(AlarmLog).noquote() << QString::fromStdString(change.Text);
    else
        qCInfo(AlarmLog).noquote() << QString::fromStdString(change.Text);
}

} // namespace kelvora
