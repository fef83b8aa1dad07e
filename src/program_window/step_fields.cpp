// The editor's fields of a step: which a kind has, their defaults, and their
// check in the operator's words.
#include "program_window/step_fields.h"

#include "program/program_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvora {

namespace {

// One plain decimal number, "." for the point, or what is wrong with it.
struct ParsedNumber {
    std::optional<double> Value;
    QString Problem;
};

// Surrounding blanks are dropped and the whole remaining text must be the number: "1.5 " gives
// 1.5, while "1.5x" leaves characters unread and is refused. Exactly one of Value and a reason is
// meant to come back, so a caller whose field may not be empty has to pass a non-empty
// `whenEmpty`.
ParsedNumber ParseNumber(const QString& text, const QString& whenEmpty) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, whenEmpty};
    const QByteArray bytes = trimmed.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // std::from_chars takes a minus sign but no plus, so "+5" would be refused without this step.
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number too large for a double, such as 1e999, comes back as an error, but "inf" and "nan"
    // parse without one; isfinite keeps them out of the range checks, where every comparison with
    // a NaN is false.
    if (error == std::errc() && end == last && std::isfinite(value))
        return {value, {}};
    // Long pasted text is cut to 40 characters so that the message stays readable.
    const QString shown = trimmed.left(40);
    QString comma = trimmed;
    comma.replace(QLatin1Char(','), QLatin1Char('.'));
    // Tries the text again with points for commas, only to word the hint: "2,5" is still refused,
    // but the message says to write 2.5. The call goes one level deep at most, since the new text
    // has no comma left. Text such as "1,2,3" does not parse either way and gets the plain message
    // below.
    if (comma != trimmed && ParseNumber(comma, {}).Value)
        return {std::nullopt,
                QStringLiteral("'%1' is not a number: write %2").arg(shown, comma.left(40))};
    return {std::nullopt, QStringLiteral("'%1' is not a number").arg(shown)};
}

// QString::number ignores the locale, so a limit of 80 reads "80.0" everywhere.
QString Fixed1(double value) {
    return QString::number(value, 'f', 1);
}

// A set point within the program's range and, when known, the module's.
QString SetPointProblem(double value, const SetPointRange& limits) {
    // The program's own bounds come first and need no module; only the first problem found is
    // returned. The comparisons are strict, so a value exactly on a bound is accepted.
    if (value < LowestProgramTarget)
        return QStringLiteral("%1 °C is below %2 °C, the lowest a program goes to")
            .arg(FieldNumber(value), FieldNumber(LowestProgramTarget));
    if (value > HighestProgramTarget)
        return QStringLiteral("%1 °C is above %2 °C, the highest a program goes to")
            .arg(FieldNumber(value), FieldNumber(HighestProgramTarget));
    // The same margin as the check of a program against the limits.
    if (limits && value < limits->first - 1e-9)
        return QStringLiteral("%1 °C is below the module's lower limit, %2 °C")
            .arg(FieldNumber(value), Fixed1(limits->first));
    if (limits && value > limits->second + 1e-9)
        return QStringLiteral("%1 °C is above the module's upper limit, %2 °C")
            .arg(FieldNumber(value), Fixed1(limits->second));
    return {};
}

QString MinutesProblem(double minutes, const QString& what) {
    if (minutes < 0)
        return QStringLiteral("%1 cannot be negative").arg(what);
    // Both 0 and MaxStepMinutes itself pass.
    if (minutes > MaxStepMinutes)
        return QStringLiteral("%1 minutes is more than a step may last, %2 minutes (about two "
                              "years)")
            .arg(FieldNumber(minutes), FieldNumber(MaxStepMinutes));
    return {};
}

// The text returned here is what marks an empty field as a problem. An empty string for a required
// field would make CheckStepFields take the field as right, with the value 0. Timeout can return
// nothing because a blank one is skipped before it is parsed.
QString EmptyText(StepKind kind, StepField field) {
    switch (field) {
    case StepField::Target:
        return QStringLiteral("enter the temperature to ramp to");
    case StepField::Rate:
        return QStringLiteral("enter the rate in °C per minute");
    case StepField::Minutes:
        return kind == StepKind::Hold ? QStringLiteral("enter how many minutes to hold")
                                      : QStringLiteral("enter how many minutes the ramp takes");
    case StepField::Channel:
        return QStringLiteral("enter channel 1 or 2");
    case StepField::Band:
        return QStringLiteral("enter how close to the set point (± °C) counts as there");
    case StepField::Timeout:
        return {};
    }
    return {};
}

// The problem with a field's value, or none.
QString ValueProblem(StepField field, double value, const SetPointRange& limits) {
    switch (field) {
    case StepField::Target:
        return SetPointProblem(value, limits);
    case StepField::Rate:
        // Zero and negative rates are caught before the minimum, so that someone typing -2 to cool
        // down learns that the target sets the direction.
        if (value <= 0)
            return QStringLiteral("the rate must be above 0 °C/min (a ramp goes down when its "
                                  "target is lower)");
        if (value < MinRatePerMinute)
            return QStringLiteral("%1 °C/min is slower than the slowest ramp, %2 °C/min")
                .arg(FieldNumber(value), FieldNumber(MinRatePerMinute));
        if (value > MaxRatePerMinute)
            return QStringLiteral("%1 °C/min is faster than the fastest ramp, %2 °C/min")
                .arg(FieldNumber(value), FieldNumber(MaxRatePerMinute));
        return {};
    case StepField::Minutes:
        return MinutesProblem(value, QStringLiteral("the minutes"));
    case StepField::Channel:
        // Comparing doubles exactly works here: "1" and "1.0" both parse to exactly 1, and 1.5 is
        // refused.
        if (value != 1.0 && value != 2.0)
            return QStringLiteral("the channel is 1 or 2, not %1").arg(FieldNumber(value));
        return {};
    case StepField::Band:
        if (value <= 0)
            return QStringLiteral("the band must be above 0 °C");
        if (value > MaxWaitBand)
            return QStringLiteral("the band is at most %1 °C").arg(FieldNumber(MaxWaitBand));
        return {};
    case StepField::Timeout:
        // Tested ahead of MinutesProblem, which would also refuse a negative value but without the
        // hint about leaving the field empty.
        if (value < 0)
            return QStringLiteral("the time-out cannot be negative (leave it empty to wait as "
                                  "long as it takes)");
        return MinutesProblem(value, QStringLiteral("the time-out"));
    }
    return {};
}

} // namespace

QString EditorKindName(StepKind kind) {
    switch (kind) {
    case StepKind::RampAtRate:
        return QStringLiteral("ramp at rate");
    case StepKind::RampOver:
        return QStringLiteral("ramp over time");
    case StepKind::Hold:
        return QStringLiteral("hold");
    case StepKind::Wait:
        return QStringLiteral("wait");
    }
    return {};
}

bool FieldApplies(StepKind kind, StepField field) {
    switch (kind) {
    case StepKind::RampAtRate:
        return field == StepField::Target || field == StepField::Rate;
    case StepKind::RampOver:
        return field == StepField::Target || field == StepField::Minutes;
    case StepKind::Hold:
        return field == StepField::Minutes;
    case StepKind::Wait:
        return field == StepField::Channel || field == StepField::Band ||
               field == StepField::Timeout;
    }
    return false;
}

bool FieldOptional(StepKind kind, StepField field) {
    return kind == StepKind::Wait && field == StepField::Timeout;
}

// The result is text as an operator would type it, and goes through the same parsing as typed
// input; a default of 25.0 becomes "25".
QString DefaultFieldText(StepField field, std::optional<double> target) {
    switch (field) {
    case StepField::Target:
        // Where the set point is by then, for the operator to change; room
        // temperature when nothing above says.
        return FieldNumber(target.value_or(25.0));
    case StepField::Rate:
        return QStringLiteral("1");
    case StepField::Minutes:
        return QStringLiteral("10");
    case StepField::Channel:
        return QStringLiteral("1");
    case StepField::Band:
        return QStringLiteral("0.5");
    case StepField::Timeout:
        return {}; // none: as long as it takes
    }
    return {};
}

// Every field of the kind is checked before returning, so one call reports all problems at once.
// The result holds either a Step or at least one problem, never both.
CheckedStep CheckStepFields(StepKind kind, const std::array<QString, StepFieldCount>& texts,
                            const SetPointRange& limits) {
    CheckedStep checked;
    std::array<double, StepFieldCount> values{};
    for (int i = 0; i < StepFieldCount; ++i) {
        // The index serves as both the position in `texts` and the StepField, so the enum must
        // keep counting from 0 without gaps and StepFieldCount must match it.
        const auto field = static_cast<StepField>(i);
        if (!FieldApplies(kind, field))
            continue;
        // A blank time-out leaves its entry in `values` at 0, which is the same step as typing 0.
        if (FieldOptional(kind, field) && texts[i].trimmed().isEmpty())
            continue;
        const ParsedNumber number = ParseNumber(texts[i], EmptyText(kind, field));
        QString problem = number.Problem;
        if (number.Value) {
            values[i] = *number.Value;
            problem = ValueProblem(field, *number.Value, limits);
        }
        if (!problem.isEmpty())
            checked.Problems.push_back({field, problem});
    }
    // Beyond this point each required field has a checked value; a refused one could still be 0 or
    // out of range in `values`.
    if (!checked.Problems.empty())
        return checked;
    const auto value = [&](StepField field) { return values[static_cast<int>(field)]; };
    ProgramStep step;
    step.Kind = kind;
    // Only the fields of this kind are copied; the others keep what a new ProgramStep starts with,
    // even if `texts` still holds something for them.
    switch (kind) {
    case StepKind::RampAtRate:
        step.Target = value(StepField::Target);
        step.RatePerMinute = value(StepField::Rate);
        break;
    case StepKind::RampOver:
        step.Target = value(StepField::Target);
        step.Minutes = value(StepField::Minutes);
        break;
    case StepKind::Hold:
        step.Minutes = value(StepField::Minutes);
        break;
    case StepKind::Wait:
        // ValueProblem has let through only 1 and 2, so anything that is not 2 is 1.
        step.Channel = value(StepField::Channel) == 2.0 ? 2 : 1;
        step.Band = value(StepField::Band);
        step.TimeoutMinutes = value(StepField::Timeout);
        break;
    }
    checked.Step = step;
    return checked;
}

// The end's set point is held to the same bounds as a ramp's target, but it may not be left empty.
CheckedSetPoint CheckEndSetPoint(const QString& text, const SetPointRange& limits) {
    const ParsedNumber number =
        ParseNumber(text, QStringLiteral("enter the set point to go to at the end"));
    if (!number.Value)
        return {std::nullopt, number.Problem};
    if (QString problem = SetPointProblem(*number.Value, limits); !problem.isEmpty())
        return {std::nullopt, problem};
    return {number.Value, {}};
}

// Twelve significant digits hide binary rounding and drop trailing zeros: 0.1 + 0.2 shows as 0.3,
// and 25.0 as 25. Sign, digits, point and exponent together stay well within the 48 characters.
QString FieldNumber(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.12g", value);
    return QString::fromLatin1(text);
}

} // namespace kelvora
