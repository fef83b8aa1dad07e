#include "record/log_location.h"

#include <QStandardPaths>

#include <cstdio>

namespace kelvora {

QString DefaultLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

QString LogFileNameFor(const QDateTime& localStart) {
    // From the numbers, so the name is the same in every locale.
    const QDate date = localStart.date();
    const QTime time = localStart.time();
    char name[64];
    std::snprintf(name, sizeof name, "kelvora-%04d-%02d-%02d_%02d-%02d-%02d.csv", date.year(),
                  date.month(), date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(name);
}

} // namespace kelvora
