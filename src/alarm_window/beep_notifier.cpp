/*
 * Beeps once for each raised alarm and stays silent when one clears.
 */
#include "alarm_window/beep_notifier.h"

#include <QApplication>

namespace kelvora {

void BeepNotifier::Notify(const AlarmChange& change) {
    if (change.Raised)
        QApplication::beep();
}

} // namespace kelvora
