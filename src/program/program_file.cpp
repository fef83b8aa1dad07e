// The program's JSON file: strict reading with a message for each fault.
#include "program/program_file.h"

#include "outside_file/outside_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <set>

namespace kelvora {

namespace {

// WriteProgram puts this into each file; ReadProgram refuses any other number.
constexpr int FormatVersion = 1;
constexpr double LowestTarget = LowestProgramTarget;
constexpr double HighestTarget = HighestProgramTarget;

// For the limit messages: 50 gives "50.0". snprintf cuts a text too long for the buffer.
std::string Fixed1(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Six significant digits at most and no trailing zeros: 50 gives "50", 0.25 gives "0.25".
std::string Number(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Reads one step's members, remembering the first fault.
class StepReader {
public:
    // Object and error are held by reference and must outlive the reader. The error must come in
    // empty, since an empty text means no fault so far.
    StepReader(const QJsonObject& object, std::string& error) : m_object(object), m_error(error) {}

    bool Has(const char* key) const { return m_object.contains(QLatin1String(key)); }

    // A number present and finite, within [low, high].
    double Required(const char* key, const char* what, double low, double high) {
        // A member set to null counts as present, so it is refused by Optional as not being a
        // number.
        if (!Has(key)) {
            Fail(std::string("needs \"") + key + "\" (" + what + ")");
            return 0.0;
        }
        return Optional(key, what, low, high, 0.0);
    }

    // An out-of-range number is recorded as a fault but still returned, so a caller must look at
    // the error before using the result.
    double Optional(const char* key, const char* what, double low, double high, double absent) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return absent;
        if (!value.isDouble()) {
            Fail(std::string("\"") + key + "\" must be a number");
            return absent;
        }
        const double number = value.toDouble();
        // The sign is tested before the range to give the plainer message: for a range from 0, a
        // duration of -5 is told as "negative duration -5". Where the range itself goes below 0,
        // the message names both ends.
        if (!std::isfinite(number))
            Fail(std::string("\"") + key + "\" must be a finite number");
        else if (number < 0 && low >= 0)
            Fail(std::string("negative ") + what + " " + Number(number));
        else if (number < low || number > high)
            Fail(std::string(what) + " " + Number(number) + " is outside " + Number(low) + " to " +
                 Number(high));
        return number;
    }

    // Only the members this kind of step takes.
    void OnlyKeys(std::initializer_list<const char*> keys) {
        std::set<QString> allowed;
        for (const char* key : keys)
            allowed.insert(QLatin1String(key));
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (allowed.count(it.key()) == 0) {
                // Cut to 40 characters, so that a long name from the file cannot swamp the
                // message.
                Fail("unknown member \"" + it.key().left(40).toStdString() + "\"");
                return;
            }
    }

    // The first fault stays. Later checks may run on the 0.0 that stood in for a faulty member,
    // and their messages would mislead.
    void Fail(const std::string& error) {
        if (m_error.empty())
            m_error = error;
    }

private:
    const QJsonObject& m_object;
    std::string& m_error;
};

// Reads the type first, since it decides which members are allowed, then the members of that kind.
// Checking goes on after a fault, but a step comes back only when `error` is still empty at the
// end.
std::optional<ProgramStep> ReadStep(const QJsonValue& value, std::string& error) {
    if (!value.isObject()) {
        error = "is not an object";
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    StepReader reader(object, error);
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString()) {
        error = "needs a \"type\": \"ramp\", \"hold\" or \"wait\"";
        return std::nullopt;
    }
    const QString kind = type.toString();
    ProgramStep step;
    if (kind == QLatin1String("ramp")) {
        reader.OnlyKeys({"type", "to", "rate", "minutes"});
        step.Target = reader.Required("to", "target", LowestTarget, HighestTarget);
        // Equal means both are there or both are missing; past this test exactly one of them is.
        if (reader.Has("rate") == reader.Has("minutes")) {
            reader.Fail("needs either \"rate\" (°C/min) or \"minutes\", not both or neither");
        } else if (reader.Has("rate")) {
            step.Kind = StepKind::RampAtRate;
            // The range starts at 0 and not at MinRatePerMinute, so that a rate too slow gets the
            // message below, which explains the limit.
            step.RatePerMinute = reader.Required("rate", "rate", 0.0, MaxRatePerMinute);
            if (error.empty() && step.RatePerMinute <= 0.0)
                reader.Fail("the rate must be above 0 °C/min");
            else if (error.empty() && step.RatePerMinute < MinRatePerMinute)
                reader.Fail("rate " + Number(step.RatePerMinute) + " is below " +
                            Number(MinRatePerMinute) +
                            " °C/min: slower, a ramp could last longer than a step may (" +
                            Number(MaxStepMinutes) + " minutes)");
        } else {
            step.Kind = StepKind::RampOver;
            // The range includes its ends, so a ramp over 0 minutes is accepted, as is a hold of
            // 0.
            step.Minutes = reader.Required("minutes", "duration", 0.0, MaxStepMinutes);
        }
    } else if (kind == QLatin1String("hold")) {
        reader.OnlyKeys({"type", "minutes"});
        step.Kind = StepKind::Hold;
        step.Minutes = reader.Required("minutes", "duration", 0.0, MaxStepMinutes);
    } else if (kind == QLatin1String("wait")) {
        reader.OnlyKeys({"type", "channel", "band", "timeout_minutes"});
        step.Kind = StepKind::Wait;
        // The range alone would let 1.5 through; the next test takes only the two whole numbers.
        const double channel = reader.Optional("channel", "channel", 1.0, 2.0, 1.0);
        if (error.empty() && channel != 1.0 && channel != 2.0)
            reader.Fail("channel " + Number(channel) + " is neither 1 nor 2");
        // A faulty channel becomes 1 here, which does no harm: the error is set and the step is
        // dropped below.
        step.Channel = channel == 2.0 ? 2 : 1;
        step.Band = reader.Required("band", "band", 0.0, MaxWaitBand);
        // 0 passes the range test but is refused here, as it would ask for a reading exactly on
        // the set point.
        if (error.empty() && step.Band <= 0.0)
            reader.Fail("the band must be above 0 °C");
        // Left out, it is 0, which means the wait has no time-out.
        step.TimeoutMinutes =
            reader.Optional("timeout_minutes", "time-out", 0.0, MaxStepMinutes, 0.0);
    } else {
        error = "unknown type \"" + kind.left(40).toStdString() + "\" (ramp, hold or wait)";
        return std::nullopt;
    }
    if (!error.empty())
        return std::nullopt;
    return step;
}

// Counts from 1 for the operator: index 0 with type "ramp" gives "step 1 (ramp)". A value that is
// no object turns into an empty one, so only the number is shown. A type longer than 10 characters
// is left out.
std::string StepLabel(std::size_t index, const QJsonValue& value) {
    std::string label = "step " + std::to_string(index + 1);
    const QJsonValue type = value.toObject().value(QLatin1String("type"));
    if (type.isString() && type.toString().size() <= 10)
        label += " (" + type.toString().toStdString() + ")";
    return label;
}

// Returns the fault, or an empty text when the end is good. `program` may already be changed when
// a fault comes back, so the caller must drop it then.
std::string ReadEnd(const QJsonValue& value, Program& program) {
    if (value.isUndefined())
        return {}; // the last set point stays
    if (!value.isObject())
        return "\"end\" must be an object";
    const QJsonObject object = value.toObject();
    std::string error;
    StepReader reader(object, error);
    // A missing action or one that is no string gives an empty text, which ends in the last
    // branch's message.
    const QString action = object.value(QLatin1String("action")).toString();
    if (action == QLatin1String("keep")) {
        reader.OnlyKeys({"action"});
        program.End = EndAction::KeepLast;
    } else if (action == QLatin1String("set")) {
        reader.OnlyKeys({"action", "to"});
        program.End = EndAction::GoTo;
        program.EndSetPoint = reader.Required("to", "set point", LowestTarget, HighestTarget);
    } else {
        return "end: the action must be \"keep\" or \"set\"";
    }
    return error.empty() ? std::string() : "end: " + error;
}

} // namespace

// Checks from the outside in: JSON, root members, version, steps, end. It stops at the first
// fault, and each refusal begins with `fileName`. The module's own limits are not looked at here;
// CheckProgramLimits does that.
ProgramReading ReadProgram(const QByteArray& text, const std::string& fileName) {
    auto refuse = [&](const std::string& why) {
        return ProgramReading{std::nullopt, fileName + ": " + why};
    };
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError)
        return refuse("not valid JSON: " + parse.errorString().toStdString() + " at byte " +
                      std::to_string(parse.offset));
    if (!document.isObject())
        return refuse("not a program: the JSON is not an object");
    const QJsonObject root = document.object();
    // Without this a misspelt "end" would count as a missing one, and the program would quietly
    // keep its last set point.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != QLatin1String("version") && it.key() != QLatin1String("steps") &&
            it.key() != QLatin1String("end"))
            return refuse("unknown member \"" + it.key().left(40).toStdString() + "\"");
    const QJsonValue version = root.value(QLatin1String("version"));
    // A version that is no number reads as -1 and is refused, so the text "1" does not pass. A
    // file without a version is taken.
    if (!version.isUndefined() && version.toDouble(-1) != FormatVersion)
        return refuse("version must be 1");
    const QJsonValue steps = root.value(QLatin1String("steps"));
    if (!steps.isArray())
        return refuse("needs \"steps\", a list of steps");
    const QJsonArray list = steps.toArray();
    if (list.isEmpty())
        return refuse("the program has no steps");
    // Tested before the loop, so an overlong list is refused without reading its steps.
    if (static_cast<std::size_t>(list.size()) > MaxProgramSteps)
        return refuse("more than " + std::to_string(MaxProgramSteps) + " steps");

    Program program;
    for (qsizetype i = 0; i < list.size(); ++i) {
        std::string error;
        const std::optional<ProgramStep> step = ReadStep(list.at(i), error);
        if (!step)
            return refuse(StepLabel(static_cast<std::size_t>(i), list.at(i)) + ": " + error);
        program.Steps.push_back(*step);
    }
    if (const std::string error = ReadEnd(root.value(QLatin1String("end")), program);
        !error.empty())
        return refuse(error);
    return {program, {}};
}

ProgramReading LoadProgramFile(const QString& path) {
    const std::string name = path.toStdString();
    // Only a regular file, opened without waiting: the name may come from
    // any client of the control socket.
    const OutsideFileBytes file =
        ReadOutsideFile(QFile::encodeName(path).toStdString(), MaxProgramFileBytes);
    // Asked before Bytes, which is empty for a file too large as well and would give the general
    // message.
    if (file.TooLarge)
        return {std::nullopt, name + ": too large for a program (over 1 MiB)"};
    if (!file.Bytes)
        return {std::nullopt, name + ": cannot be read: " + file.Error};
    return ReadProgram(QByteArray::fromStdString(*file.Bytes), name);
}

// The view is given its length of 2 because it holds a zero byte; made from the literal alone it
// would end after the slash. "bake.json" passes, "a/b.json" and ".." do not.
bool IsProgramName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

ProgramReading LoadNamedProgram(const QString& folder, const std::string& name) {
    // Must come before the path is joined: a slash or ".." in the name could lead out of the
    // folder.
    if (!IsProgramName(name))
        return {std::nullopt, "a program is named by its file in the programs folder alone, "
                              "without a path"};
    const OutsideFileBytes file =
        ReadOutsideFile(QFile::encodeName(folder).toStdString() + "/" + name, MaxProgramFileBytes);
    if (file.TooLarge)
        return {std::nullopt, name + ": too large for a program (over 1 MiB)"};
    // Whatever kept it from being read: nothing of the file system shows.
    if (!file.Bytes)
        return {std::nullopt, "no program " + name + " in the programs folder"};
    return ReadProgram(QByteArray::fromStdString(*file.Bytes), name);
}

std::vector<std::string> ProgramNamesIn(const QString& folder, std::size_t most) {
    std::vector<std::string> names;
    // Sorted by name without regard to case, so `most` keeps the first names in that order. A
    // folder that does not exist gives an empty list.
    const QStringList entries = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QString& entry : entries) {
        // A name is read back as its bytes: one that is not UTF-8 could not be.
        const QByteArray bytes = entry.toUtf8();
        if (QFile::encodeName(entry) != bytes || !IsProgramName(bytes.toStdString()))
            continue;
        // Counted after the test above, so skipped entries take no place in the list.
        if (names.size() >= most)
            break;
        names.push_back(bytes.toStdString());
    }
    return names;
}

// Writes for each kind just the members ReadStep allows it, as OnlyKeys would refuse a file with
// others. A new member must be added on both sides.
QByteArray WriteProgram(const Program& program) {
    QJsonArray steps;
    for (const ProgramStep& step : program.Steps) {
        QJsonObject object;
        // Both ramp kinds need the type "ramp" here; on reading, "rate" or "minutes" tells them
        // apart.
        object.insert(QStringLiteral("type"), QLatin1String(StepKindName(step.Kind)));
        switch (step.Kind) {
        case StepKind::RampAtRate:
            object.insert(QStringLiteral("to"), step.Target);
            object.insert(QStringLiteral("rate"), step.RatePerMinute);
            break;
        case StepKind::RampOver:
            object.insert(QStringLiteral("to"), step.Target);
            object.insert(QStringLiteral("minutes"), step.Minutes);
            break;
        case StepKind::Hold:
            object.insert(QStringLiteral("minutes"), step.Minutes);
            break;
        case StepKind::Wait:
            object.insert(QStringLiteral("channel"), step.Channel);
            object.insert(QStringLiteral("band"), step.Band);
            // 0 is what reading gives for a missing time-out, so leaving it out reads back the
            // same.
            if (step.TimeoutMinutes > 0)
                object.insert(QStringLiteral("timeout_minutes"), step.TimeoutMinutes);
            break;
        }
        steps.append(object);
    }
    QJsonObject end;
    if (program.End == EndAction::GoTo) {
        end.insert(QStringLiteral("action"), QStringLiteral("set"));
        end.insert(QStringLiteral("to"), program.EndSetPoint);
    } else {
        // Written out, though a file without "end" means the same.
        end.insert(QStringLiteral("action"), QStringLiteral("keep"));
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), FormatVersion);
    root.insert(QStringLiteral("steps"), steps);
    root.insert(QStringLiteral("end"), end);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns an empty text on success, else the reason. A folder that could not be made shows up as a
// failed open.
std::string SaveProgramFile(const Program& program, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit(). When a write fails,
    // commit() is not reached and the file already at the path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteProgram(program)) < 0 || !file.commit())
        return path.toStdString() + ": cannot be written: " + file.errorString().toStdString();
    return {};
}

// Compares a program already read with the limits of the module it is to run on, and returns the
// first set point outside them, or an empty text.
std::string CheckProgramLimits(const Program& program, const std::string& fileName, double minimum,
                               double maximum) {
    auto outside = [&](double value) -> std::string {
        // The small margin lets rounding pass: with a lower limit of 5, 4.9999999999 is taken and
        // 4.9 refused.
        if (value < minimum - 1e-9)
            return Fixed1(value) + " °C is below the module's lower limit " + Fixed1(minimum) +
                   " °C";
        if (value > maximum + 1e-9)
            return Fixed1(value) + " °C is above the module's upper limit " + Fixed1(maximum) +
                   " °C";
        return {};
    };
    for (std::size_t i = 0; i < program.Steps.size(); ++i) {
        const ProgramStep& step = program.Steps[i];
        // Holds and waits carry no target of their own; their Target is just the default and must
        // not be compared.
        if (step.Kind != StepKind::RampAtRate && step.Kind != StepKind::RampOver)
            continue;
        if (const std::string why = outside(step.Target); !why.empty())
            return fileName + ": step " + std::to_string(i + 1) + " (ramp): target " + why;
    }
    // With KeepLast, EndSetPoint is not used and so not checked.
    if (program.End == EndAction::GoTo)
        if (const std::string why = outside(program.EndSetPoint); !why.empty())
            return fileName + ": end: set point " + why;
    return {};
}

// The generic location does not include a program's name, so the folder is added here. Nothing is
// created; SaveProgramFile makes the folder when it writes.
QString ProgramFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvora/programs");
}

} // namespace kelvora
