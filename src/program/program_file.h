#pragma once

#include "program/program.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// A program read from its JSON text, or a sentence that names the file, the
// step and what is wrong with it.
struct ProgramReading {
    std::optional<Program> Read;
    std::string Error;
};

// Reads a program file's text (the schema is in README.md); `fileName` is
// only for the messages. The module's limits are not known here: see
// CheckProgramLimits.
ProgramReading ReadProgram(const QByteArray& text, const std::string& fileName);
// Reads the file at `path` (at most MaxProgramFileBytes).
ProgramReading LoadProgramFile(const QString& path);
// A program's name in a folder: a file name of 1 to 255 bytes, without '/'
// or NUL, not "." or "..".
bool IsProgramName(std::string_view name);
// Reads the program `name` in `folder` for one who may learn nothing of the
// file system (a network client): only a name is taken, every failure to
// read the file is the same sentence, and the messages call it `name`.
ProgramReading LoadNamedProgram(const QString& folder, const std::string& name);
// The programs kept in `folder`, for a client to choose from by name: its
// files (not hidden) whose names end in ".json" and are program names, in
// order of their names, at most `most` of them. None when it cannot be read.
std::vector<std::string> ProgramNamesIn(const QString& folder, std::size_t most);

// The program as JSON text, which ReadProgram reads back as the same program.
QByteArray WriteProgram(const Program& program);
// Writes the file whole or not at all; an empty string, or why not.
std::string SaveProgramFile(const Program& program, const QString& path);

// Refuses a program whose set points leave the module's limits (every
// target and the end's set point): the same kind of sentence as ReadProgram.
std::string CheckProgramLimits(const Program& program, const std::string& fileName, double minimum,
                               double maximum);

// The folder programs are kept in by default: $XDG_CONFIG_HOME/kelvora/programs.
QString ProgramFolder();

inline constexpr qint64 MaxProgramFileBytes = 1 << 20;
inline constexpr std::size_t MaxProgramSteps = 1000;
// About two years: long enough for any program, short enough for exact sums
// of milliseconds.
inline constexpr double MaxStepMinutes = 1.0e6;
// The module's own range of targets, so that a typo is caught before the
// limits are known.
inline constexpr double LowestProgramTarget = -200.0;
inline constexpr double HighestProgramTarget = 1000.0;
// The slowest ramp: at this rate the widest ramp (the whole range of targets)
// takes MaxStepMinutes, so no ramp lasts longer than a step may and every
// duration is a number of milliseconds that adds up exactly (0.0012 °C/min).
inline constexpr double MinRatePerMinute =
    (HighestProgramTarget - LowestProgramTarget) / MaxStepMinutes;
inline constexpr double MaxRatePerMinute = 1000.0;
// The widest band a wait may have, in °C.
inline constexpr double MaxWaitBand = 100.0;

} // namespace kelvora
