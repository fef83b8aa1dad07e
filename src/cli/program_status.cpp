// The program's place as kelvora-cli status reads and shows it.
#include "cli/program_status.h"

#include "cli/cli_replies.h"
#include "remote/protocol/scpi_message.h"

#include <QJsonObject>

namespace kelvora {

namespace {

// Casting to int and back must give the same number: "12" and "12.0" both read as 12, while "12.5"
// would come back as 12 and is refused.
std::optional<int> WholeNumber(std::string_view text) {
    const std::optional<double> number = ReplyNumber(text);
    if (!number || *number != static_cast<double>(static_cast<int>(*number)))
        return std::nullopt;
    return static_cast<int>(*number);
}

// Seconds left: -1 is unknown.
bool ReadSeconds(std::string_view text, std::optional<std::int64_t>& seconds) {
    // The return value says whether the field could be read, not whether the time is known: "-1"
    // succeeds and leaves no value, "-2" and "2.5" fail and leave `seconds` untouched.
    const std::optional<int> value = WholeNumber(text);
    if (!value || *value < -1)
        return false;
    seconds = *value < 0 ? std::nullopt : std::optional<std::int64_t>(*value);
    return true;
}

// Hours appear only from 3600 s on, and the leading part is not padded: 725 gives "12:05", 3599
// gives "59:59", 3725 gives "1:02:05".
QString Clock(std::int64_t seconds) {
    const auto two = [](std::int64_t n) {
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(two(seconds % 3600 / 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
}

QJsonValue Optional(const std::optional<std::int64_t>& value) {
    // JSON numbers are doubles; the seconds were read as an int, so the conversion keeps them
    // exact.
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Takes off the outer quotes and turns each doubled quote inside into one; `""` is a valid, empty
// text, so callers must tell it from no value at all.
std::optional<std::string> ReplyString(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    std::string content;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"') {
            // A quote inside must be followed by its twin, and the closing quote cannot serve as
            // that twin: `"a""` is refused, `"a"""` gives a and one quote.
            if (i + 2 >= text.size() || text[i + 1] != '"')
                return std::nullopt;
            ++i;
        }
        content += text[i];
    }
    return content;
}

// Reads the three responses in turn and gives up at the first that does not fit, so a caller never
// gets a half-filled reply. A status of "RUNNING,2,4,720,-1" becomes state running, step 2 of 4,
// 720 s left in the step and an unknown time for the program.
std::optional<ProgramStatusReply>
ParseProgramStatus(const std::string& status, const std::string& name, const std::string& step) {
    ProgramStatusReply program;
    // <state>,<step>,<steps>,<step_s>,<total_s>
    const std::vector<std::string_view> fields = SplitOutsideQuotes(status, ',');
    if (fields.size() != 5)
        return std::nullopt;
    static const QStringList states{QStringLiteral("IDLE"), QStringLiteral("WAITING"),
                                    QStringLiteral("RUNNING"), QStringLiteral("PAUSED")};
    const QString state =
        QString::fromUtf8(fields[0].data(), static_cast<qsizetype>(fields[0].size()));
    const std::optional<int> at = WholeNumber(fields[1]);
    const std::optional<int> of = WholeNumber(fields[2]);
    // The words are matched in capitals as received; lower case is made only afterwards, and
    // ProgramStatusLines and ProgramStatusJson compare against that form.
    if (!states.contains(state) || !at || !of || *at < 0 || *of < 0 ||
        !ReadSeconds(fields[3], program.StepSecondsLeft) ||
        !ReadSeconds(fields[4], program.ProgramSecondsLeft))
        return std::nullopt;
    program.State = state.toLower();
    program.Step = *at;
    program.Steps = *of;

    const std::optional<std::string> named = ReplyString(name);
    if (!named)
        return std::nullopt;
    program.Name = QString::fromStdString(*named);

    // <kind>,<target>,"<words>"
    const std::vector<std::string_view> parts = SplitOutsideQuotes(step, ',');
    if (parts.size() != 3)
        return std::nullopt;
    static const QStringList kinds{QStringLiteral("NONE"), QStringLiteral("RAMP"),
                                   QStringLiteral("HOLD"), QStringLiteral("WAIT")};
    const QString kind =
        QString::fromUtf8(parts[0].data(), static_cast<qsizetype>(parts[0].size()));
    const std::optional<std::string> words = ReplyString(parts[2]);
    // Checked with ReplyNumber, since SCPI's not-a-number 9.91E+37 is a proper answer for a step
    // without a target; ReplyValue below then turns it into no value.
    if (!kinds.contains(kind) || !ReplyNumber(parts[1]) || !words)
        return std::nullopt;
    // With NONE the three fields stay empty, and an empty Kind is how the output functions know
    // that no step is under way.
    if (kind != QStringLiteral("NONE")) {
        program.Kind = kind.toLower();
        program.Target = ReplyValue(parts[1]);
        program.StepText = QString::fromStdString(*words);
    }
    return program;
}

QStringList ProgramStatusLines(const ProgramStatusReply& program) {
    if (program.State == QStringLiteral("idle"))
        return {QStringLiteral("program:   none")};
    const QString state = program.State == QStringLiteral("waiting")
                              ? QStringLiteral("waiting for the module")
                              : program.State;
    // Both texts go into one arg call, so a program name that happens to contain "%2" is not
    // itself filled in.
    QStringList lines{
        QStringLiteral("program:   %1 (%2)")
            .arg(program.Name.isEmpty() ? QStringLiteral("unnamed") : program.Name, state)};
    // Step counts from 1; 0 means that none has begun, so there is no step or time left to show.
    if (program.Step == 0) {
        lines << QStringLiteral("step:      not begun, %1 in all").arg(program.Steps);
        return lines;
    }
    QString step = QStringLiteral("step:      %1 of %2").arg(program.Step).arg(program.Steps);
    if (!program.Kind.isEmpty()) {
        const QString at =
            program.Kind == QStringLiteral("ramp") ? QStringLiteral("to") : QStringLiteral("at");
        step += QStringLiteral(", %1 %2 %3").arg(program.Kind, at, DegreesText(program.Target));
        if (!program.StepText.isEmpty())
            step += QStringLiteral(": ") + program.StepText;
    }
    lines << step;
    // A wait with a time-out takes that long at most.
    QString inStep = QStringLiteral("unknown");
    // 720 s shows as "12:00", or as "at most 12:00" for a wait; without a value the word "unknown"
    // stays.
    if (program.StepSecondsLeft)
        inStep = (program.Kind == QStringLiteral("wait") ? QStringLiteral("at most ") : QString()) +
                 Clock(*program.StepSecondsLeft);
    const QString inAll =
        program.ProgramSecondsLeft ? Clock(*program.ProgramSecondsLeft) : QStringLiteral("unknown");
    lines << QStringLiteral("time left: %1 in the step, %2 in all").arg(inStep, inAll);
    return lines;
}

QJsonValue ProgramStatusJson(const ProgramStatusReply& program) {
    if (program.State == QStringLiteral("idle"))
        return QJsonValue(QJsonValue::Null);
    // Empty kind and step text become null; the name does not pass through here, so an unnamed
    // program keeps an empty string.
    const auto text = [](const QString& value) {
        return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
    };
    return QJsonObject{
        {QStringLiteral("state"), program.State},
        {QStringLiteral("name"), program.Name},
        {QStringLiteral("step"), program.Step},
        {QStringLiteral("steps"), program.Steps},
        {QStringLiteral("kind"), text(program.Kind)},
        {QStringLiteral("target_C"),
         program.Target ? QJsonValue(*program.Target) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("step_text"), text(program.StepText)},
        {QStringLiteral("step_left_s"), Optional(program.StepSecondsLeft)},
        {QStringLiteral("program_left_s"), Optional(program.ProgramSecondsLeft)},
    };
}

} // namespace kelvora
