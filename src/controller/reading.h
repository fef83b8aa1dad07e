#pragma once

namespace kelvora {

// One channel's temperature as a reading exchange shows it.
struct Reading {
    // 1 or 2.
    int Channel = 1;
    // The sensor is open (the display says "OPEN"); Celsius is then 999.0.
    bool SensorOpen = false;
    double Celsius = 0.0;
    // The value came in this exchange's own reply. When it did not (no reply,
    // a garbled one) the display falls back on the channel's last valid
    // text, which is not a new measurement.
    bool Fresh = false;

    // A temperature measured in this exchange: fresh, and no open sensor.
    bool Measured() const { return Fresh && !SensorOpen; }
    // The sensor read open in this exchange.
    bool ReadOpen() const { return Fresh && SensorOpen; }
};

} // namespace kelvora
