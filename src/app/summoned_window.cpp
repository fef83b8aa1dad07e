/*
 * Maps windows to names and back, with the spellings held only in the switch.
 */
#include "app/summoned_window.h"

namespace kelvora {

// Compares exactly, so "Trend" finds nothing; a new window must join this list as well as the
// switch.
std::optional<SummonedWindow> SummonedWindowNamed(const QString& name) {
    for (SummonedWindow window :
         {SummonedWindow::Trend, SummonedWindow::Alarms, SummonedWindow::Programs})
        if (SummonedWindowName(window) == name)
            return window;
    return std::nullopt;
}

QString SummonedWindowName(SummonedWindow window) {
    switch (window) {
    case SummonedWindow::Trend:
        return QStringLiteral("trend");
    case SummonedWindow::Alarms:
        return QStringLiteral("alarms");
    case SummonedWindow::Programs:
        return QStringLiteral("programs");
    }
    return {};
}

} // namespace kelvora
