#pragma once

namespace kelvora {

// Whether a threshold alarm holds after a new reading, given whether it held
// before. It starts past the threshold and ends only once the reading is back
// by `hysteresis`, so a reading that hovers at the threshold raises it once.
bool AboveHigh(bool active, double celsius, double high, double hysteresis);
bool BelowLow(bool active, double celsius, double low, double hysteresis);

// Whether a reading is at the set point: within ±band to arrive, within
// ±(band + hysteresis) to stay.
bool AtSetPoint(bool active, double celsius, double setPoint, double band, double hysteresis);

} // namespace kelvora
