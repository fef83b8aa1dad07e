/*
 * Judges a reading by the last verdict too: with a high limit of 40.0 and hysteresis 0.5, 40.1
 * starts the alarm and 39.5 ends it.
 */
#include "alarm/alarm_conditions.h"

#include <cmath>

namespace kelvora {

bool AboveHigh(bool active, double celsius, double high, double hysteresis) {
    return active ? celsius > high - hysteresis : celsius > high;
}

bool BelowLow(bool active, double celsius, double low, double hysteresis) {
    return active ? celsius < low + hysteresis : celsius < low;
}

bool AtSetPoint(bool active, double celsius, double setPoint, double band, double hysteresis) {
    const double off = std::fabs(celsius - setPoint);
    return active ? off <= band + hysteresis : off <= band;
}

} // namespace kelvora
