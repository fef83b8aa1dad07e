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
    CsvLogLines(const ModuleRun& run, std::function<std::int64_t()> clock)
        : m_run(run), m_clock(std::move(clock)), m_startMs(m_clock()) {
        Text = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
        Event("recording started");
    }

    std::string Text;

    void OnLinkState(LinkState state) override {
        if (state == LinkState::Disconnected && !m_lost) {
            m_lost = true;
            Event("link lost");
        } else if (m_lost && state != LinkState::Disconnected && state != LinkState::Closed) {
            m_lost = false;
            Event("link back");
        }
    }
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override {
        Line(Value(channel1), Value(channel2), "");
    }
    void OnSetPointDone(const SetPoint& point, bool) override {
        Event("set point sent: " + Decimal(point.Value) + " °C");
    }

private:
    static std::string Decimal(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return text;
    }
    static std::string Value(const std::optional<Reading>& reading) {
        if (!reading || reading->SensorOpen || !reading->Fresh)
            return "";
        return Decimal(reading->Celsius);
    }
    void Event(const std::string& sentence) {
        std::string quoted = "\"";
        for (const char c : sentence)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        Line("", "", quoted + "\"");
    }
    void Line(const std::string& channel1, const std::string& channel2, const std::string& event) {
        const std::int64_t now = m_clock();
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f",
                      static_cast<double>(now - m_startMs) / 1000.0);
        const auto setPoint = m_run.LastSetPoint();
        Text += FormatLogTime(now) + "," + elapsed + "," + channel1 + "," + channel2 + "," +
                (setPoint ? Decimal(*setPoint) : "") + "," + event + "\n";
    }

    const ModuleRun& m_run;
    std::function<std::int64_t()> m_clock;
    std::int64_t m_startMs;
    bool m_lost = false;
};

} // namespace kelvora::test
