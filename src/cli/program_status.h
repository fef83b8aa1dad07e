#pragma once

#include <QJsonValue>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// The program as `status` shows it, read from the responses of PROG:STAT?,
// PROG:NAME? and PROG:STEP?.
struct ProgramStatusReply {
    // idle, waiting (for the module), running, paused.
    QString State;
    QString Name;
    int Step = 0;
    int Steps = 0;
    // ramp, hold, wait; empty when no step is under way.
    QString Kind;
    std::optional<double> Target;
    QString StepText;
    // Seconds left; none where a wait makes it unknown.
    std::optional<std::int64_t> StepSecondsLeft;
    std::optional<std::int64_t> ProgramSecondsLeft;
};

// Nothing when the responses are not as the server gives them.
std::optional<ProgramStatusReply>
ParseProgramStatus(const std::string& status, const std::string& name, const std::string& step);

// The lines after "program:" and its fellows ("program:   heat.json (running)",
// "step:      2 of 4, hold at 22.0 °C: hold for 1 h 00 min",
// "time left: 12:00 in the step, unknown in all"); one line when idle.
QStringList ProgramStatusLines(const ProgramStatusReply& program);
// {"state", "name", "step", "steps", "kind", "target_C", "step_text",
// "step_left_s", "program_left_s"}; null when idle.
QJsonValue ProgramStatusJson(const ProgramStatusReply& program);

// A string response ("my ""best"".json") as its text; nothing when it is not one.
std::optional<std::string> ReplyString(std::string_view text);

} // namespace kelvora
