/*
 * Turns a run's callbacks into CSV lines appended to one string. Readings and events both end in
 * Line, which takes the time and set point from the run at that moment, so callers supply only the
 * columns that differ. The run is held by reference and must outlive this object. Construction
 * does not subscribe to the run; whoever creates the object has to do that for later lines to
 * appear.
 */
#pragma once

#include "run/module_run.h"
#include "trend/csv_log_reader.h"
#include "trend/log_time.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace kelvora::test {

// A run's log in the CSV log format, written as the run goes: the reading
// of each exchange, the set point last sent on every line, and the events
// the trend reads ("link lost", "link back") among others.
class CsvLogLines final : public RunObserver {
public:
    // The start time is set before the body runs, since the first event already needs it and so
    // gets 0.000 elapsed. The header is assigned, not appended, so it must come before that event.
    explicit CsvLogLines(ModuleRun& run) : m_run(run), m_startMs(run.Clock().UtcMs()) {
        Text = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
        Event("recording started");
    }

    std::string Text;

    void OnLinkLost(std::int64_t) override { Event("link lost"); }
    void OnLinkBack(std::int64_t) override { Event("link back"); }
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override {
        Line(Value(channel1), Value(channel2), "");
    }
    void OnSetPointSent(const SetPoint& point) override {
        Event("set point sent: " + Decimal(point.Celsius()) + " °C");
    }

private:
    static std::string Decimal(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return text;
    }
    static std::string Value(const std::optional<Reading>& reading) {
        // A missing or unmeasured reading leaves its column empty, not zero.
        if (!reading || !reading->Measured())
            return "";
        return Decimal(reading->Celsius);
    }
    void Event(const std::string& sentence) {
        std::string quoted = "\"";
        // A quote inside a quoted CSV field is doubled: a "b" becomes "a ""b""".
        for (const char c : sentence)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        Line("", "", quoted + "\"");
    }
    void Line(const std::string& channel1, const std::string& channel2, const std::string& event) {
        const std::int64_t now = m_run.Clock().UtcMs();
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f",
                      static_cast<double>(now - m_startMs) / 1000.0);
        // Without a set point the column stays empty, but its comma is still written, which keeps
        // six columns on every line.
        const auto setPoint = m_run.Snapshot().SetPointCelsius();
        Text += FormatLogTime(now) + "," + elapsed + "," + channel1 + "," + channel2 + "," +
                (setPoint ? Decimal(*setPoint) : "") + "," + event + "\n";
    }

    ModuleRun& m_run;
    std::int64_t m_startMs;
};

} // namespace kelvora::test
