#include "sim/pty/pty_module_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kelvora {

namespace {

// The whole text must be the number: "12x" stops at the x and fails, as does an empty text.
// Negative numbers pass, so the caller checks the range.
bool ParseCount(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end;
}

// Past any value an option takes; a longer number saturates here, so the
// caller's range check refuses it without overflow.
constexpr std::int64_t Huge = 1'000'000'000'000'000;

// A decimal number with at most `decimals` digits after the point, in units
// of the last of them: "-12.5" with one decimal is -125.
std::optional<std::int64_t> ParseScaled(std::string_view text, std::size_t decimals,
                                        bool allowMinus) {
    const bool negative = allowMinus && !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    // Without a point, find returns npos and substr takes the whole text.
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Digits are required on both sides of a point, so "5." and ".5" are refused. Too many
    // decimals are refused too, not rounded.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()) ||
        fraction.size() > decimals)
        return std::nullopt;
    std::string digits(whole);
    digits += fraction;
    // Padding with zeros brings the digits to the fixed unit: "1.5" with three decimals becomes
    // "1500". A text with fewer decimals therefore needs no separate scaling.
    digits.append(decimals - fraction.size(), '0');
    std::int64_t value = 0;
    for (const char c : digits) {
        // This also catches a second point, which would have ended up in the fraction, and a minus
        // sign where none is allowed.
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping in every round keeps the next multiplication near 10^16 at most, well inside 64
        // bits, however many digits follow.
        value = std::min(value * 10 + (c - '0'), Huge);
    }
    return negative ? -value : value;
}

// Degrees with at most one decimal, as the limit frames carry them: four
// hex digits of tenths and a sign.
bool ParseLimit(const std::string& text, std::int32_t& tenths, std::string& error) {
    const auto value = ParseScaled(text, 1, true);
    if (!value) {
        error = "--limits: " + text + " is not a temperature in degrees with at most one decimal";
        return false;
    }
    // 0xFFFF is 65535 tenths, the largest magnitude four hex digits hold. The check also makes the
    // narrowing cast below lossless.
    if (*value < -0xFFFF || *value > 0xFFFF) {
        error = "--limits: " + text + " is outside -6553.5 to 6553.5";
        return false;
    }
    tenths = static_cast<std::int32_t>(*value);
    return true;
}

bool ParseLimits(const std::string& text, ModuleOptions& module, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--limits takes LOWER:UPPER in degrees, such as -199.9:15.0, not " + text;
        return false;
    }
    const std::string lowerText = text.substr(0, colon);
    const std::string upperText = text.substr(colon + 1);
    std::int32_t lower = 0, upper = 0;
    // The lower limit is parsed first, so when both are bad the error names the lower one.
    if (!ParseLimit(lowerText, lower, error) || !ParseLimit(upperText, upper, error))
        return false;
    // Equal limits are accepted.
    if (lower > upper) {
        error = "--limits: the lower limit " + lowerText + " is above the upper limit " + upperText;
        return false;
    }
    // Stored only after both limits have passed, so a refused pair leaves the module's earlier
    // limits unchanged.
    module.LowerLimitTenths = lower;
    module.UpperLimitTenths = upper;
    return true;
}

bool ParseReplugAfter(const std::string& text, std::chrono::milliseconds& out, std::string& error) {
    // One day in milliseconds, the unit ParseScaled returns for three decimals: "1.5" gives 1500.
    constexpr std::int64_t MaxMs = 86'400'000;
    const auto ms = ParseScaled(text, 3, false);
    // Zero must be refused because a zero ReplugAfter is how the rest of the program recognises
    // that no comeback was asked for.
    if (!ms || *ms <= 0 || *ms > MaxMs) {
        error = "--replug-after takes seconds above 0 and up to 86400, with at most three "
                "decimals (such as 1.5), not " +
                text;
        return false;
    }
    out = std::chrono::milliseconds(*ms);
    return true;
}

std::string Text(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// The options of the module itself: on the command line, and again inside
// --replug-with for the module that comes back.
struct ModuleOptionSet {
    QCommandLineOption Channels{QStringLiteral("channels"),
                                QStringLiteral("Channels the module has (default 2)."),
                                QStringLiteral("1|2")};
    QCommandLineOption Model{QStringLiteral("model"),
                             QStringLiteral("The module's model: heat-cool (the default) or "
                                            "heater, as kelvora --model names it."),
                             QStringLiteral("name")};
    QCommandLineOption Heater{QStringLiteral("heater"),
                              QStringLiteral("The heat-only model, as --model heater.")};
    QCommandLineOption Limits{
        QStringLiteral("limits"),
        QStringLiteral("Set-point limits in degrees, at most one decimal (default -20.0:100.0)."),
        QStringLiteral("lower:upper")};
    QCommandLineOption Silent{QStringLiteral("silent"), QStringLiteral("Answer nothing.")};
    QCommandLineOption VanishAfter{
        QStringLiteral("vanish-after"),
        QStringLiteral("Close the terminal when the n-th frame comes, unanswered, as on "
                       "unplugging; then end, unless --replug-after."),
        QStringLiteral("n")};

    void AddTo(QCommandLineParser& parser) const {
        parser.addOptions({Channels, Model, Heater, Limits, Silent, VanishAfter});
    }

    // The module as `parser` gives it, from the defaults.
    std::optional<ModuleOptions> Read(const QCommandLineParser& parser, std::string& error) const {
        ModuleOptions module;
        module.HeatCool = !parser.isSet(Heater);
        if (parser.isSet(Model)) {
            const QString value = parser.value(Model);
            if (value != QStringLiteral("heat-cool") && value != QStringLiteral("heater")) {
                error = "--model takes heat-cool or heater, not " + Text(value);
                return std::nullopt;
            }
            if (!module.HeatCool && value != QStringLiteral("heater")) {
                error = "--heater and --model " + Text(value) + " name different models";
                return std::nullopt;
            }
            module.HeatCool = value == QStringLiteral("heat-cool");
        }
        module.Silent = parser.isSet(Silent);
        if (parser.isSet(Channels)) {
            const QString value = parser.value(Channels);
            if (value != QStringLiteral("1") && value != QStringLiteral("2")) {
                error = "--channels takes 1 or 2, not " + Text(value);
                return std::nullopt;
            }
            module.Channels = value.toInt();
        }
        if (parser.isSet(VanishAfter)) {
            const std::string value = Text(parser.value(VanishAfter));
            if (!ParseCount(value, module.VanishAfter) || module.VanishAfter < 1) {
                error = "--vanish-after takes a frame count of 1 or more, not " + value;
                return std::nullopt;
            }
        }
        if (parser.isSet(Limits) && !ParseLimits(Text(parser.value(Limits)), module, error))
            return std::nullopt;
        return module;
    }
};

// The options of the program as a whole.
struct ProgramOptionSet {
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this text and exit.")};
    QCommandLineOption Log{QStringLiteral("log"),
                           QStringLiteral("One line per received frame: milliseconds since "
                                          "start, frame; kept across comebacks."),
                           QStringLiteral("file")};
    QCommandLineOption Link{QStringLiteral("link"),
                            QStringLiteral("Keep a symbolic link at <path> to the current "
                                           "terminal; gone while the module is."),
                            QStringLiteral("path")};
    QCommandLineOption ReplugAfter{
        QStringLiteral("replug-after"),
        QStringLiteral("After vanishing, stay gone this long (such as 1.5), then come back on a "
                       "new terminal, print its path and answer."),
        QStringLiteral("seconds")};
    QCommandLineOption ReplugWith{
        QStringLiteral("replug-with"),
        QStringLiteral("The returning module's options, blank-separated, on the defaults: "
                       "--channels, --model, --heater, --limits, --silent, --vanish-after. "
                       "Without it "
                       "the module returns as it was but does not vanish again."),
        QStringLiteral("options")};

    void AddTo(QCommandLineParser& parser) const {
        parser.addOptions({Log, Link, ReplugAfter, ReplugWith});
    }
    // Those set in `parser`, for a list that may not hold them.
    std::vector<QString> SetIn(const QCommandLineParser& parser) const {
        std::vector<QString> set;
        for (const QCommandLineOption* option : {&Log, &Link, &ReplugAfter, &ReplugWith})
            if (parser.isSet(*option))
                set.push_back(option->names().constFirst());
        return set;
    }
};

// Parses `args` (the program's name first) with what `parser` holds; false
// with `error` set to a line for the user.
bool ParseWith(QCommandLineParser& parser, const std::vector<QCommandLineOption>& valued,
               const QStringList& args, std::string& error) {
    // An option that takes a value and comes last has none: said by its
    // name, as every other refusal is. (Each takes the word after it as its
    // value, whatever that word is.)
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--"))
            break;
        const bool takesValue =
            std::any_of(valued.begin(), valued.end(), [&](const QCommandLineOption& option) {
                return args[i] == QStringLiteral("--") + option.names().constFirst();
            });
        if (!takesValue)
            continue;
        if (++i == args.size()) {
            error = Text(args.constLast()) + " needs a value";
            return false;
        }
    }
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.constFirst();
            error = "unknown option " + std::string(name.size() == 1 ? "-" : "--") + Text(name);
        } else {
            error = Text(parser.errorText());
        }
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = "unexpected argument " + Text(parser.positionalArguments().constFirst());
        return false;
    }
    return true;
}

QStringList Words(const QString& list) {
    return list.split(QRegularExpression(QStringLiteral("[ \t\n]+")), Qt::SkipEmptyParts);
}

} // namespace

std::optional<PtyModuleOptions> ParsePtyModuleOptions(const std::vector<std::string>& args,
                                                      std::string& error) {
    const ModuleOptionSet moduleOptions;
    const ProgramOptionSet programOptions;
    const std::vector<QCommandLineOption> valued = {
        moduleOptions.Channels,     moduleOptions.Model,      moduleOptions.Limits,
        moduleOptions.VanishAfter,  programOptions.Log,       programOptions.Link,
        programOptions.ReplugAfter, programOptions.ReplugWith};

    QCommandLineParser parser;
    moduleOptions.AddTo(parser);
    programOptions.AddTo(parser);
    parser.addOption(programOptions.Help);
    QStringList arguments{QStringLiteral("kelvora-virtual-module")};
    for (const std::string& arg : args)
        arguments.push_back(QString::fromLocal8Bit(arg));
    if (!ParseWith(parser, valued, arguments, error))
        return std::nullopt;

    PtyModuleOptions options;
    options.Help = parser.isSet(programOptions.Help);
    std::optional<ModuleOptions> module = moduleOptions.Read(parser, error);
    if (!module)
        return std::nullopt;
    options.Module = *module;
    options.LogPath = Text(parser.value(programOptions.Log));
    if (parser.isSet(programOptions.Link) && parser.value(programOptions.Link).isEmpty()) {
        error = "--link needs a value";
        return std::nullopt;
    }
    options.LinkPath = Text(parser.value(programOptions.Link));
    if (parser.isSet(programOptions.ReplugAfter) &&
        !ParseReplugAfter(Text(parser.value(programOptions.ReplugAfter)), options.ReplugAfter,
                          error))
        return std::nullopt;

    if (!parser.isSet(programOptions.ReplugWith)) {
        options.Returning = options.Module;
        options.Returning.VanishAfter = 0;
        return options;
    }
    if (options.ReplugAfter.count() == 0) {
        error = "--replug-with needs --replug-after";
        return std::nullopt;
    }
    // The returning module: its own options, on the defaults. The program's
    // are known here only to be refused by name.
    QCommandLineParser returning;
    moduleOptions.AddTo(returning);
    programOptions.AddTo(returning);
    QStringList words{arguments.constFirst()};
    words += Words(parser.value(programOptions.ReplugWith));
    std::optional<ModuleOptions> back;
    if (ParseWith(returning, valued, words, error)) {
        if (const std::vector<QString> misplaced = programOptions.SetIn(returning);
            !misplaced.empty()) {
            error = "--" + Text(misplaced.front()) +
                    " applies to the whole program, not inside --replug-with";
            return std::nullopt;
        }
        back = moduleOptions.Read(returning, error);
    }
    if (!back) {
        error = error.starts_with("unknown option ") ? error + " in --replug-with"
                                                     : "in --replug-with: " + error;
        return std::nullopt;
    }
    options.Returning = *back;
    return options;
}

std::string PtyModuleHelp() {
    const ModuleOptionSet moduleOptions;
    const ProgramOptionSet programOptions;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens a pseudo-terminal, prints its path and answers the module's frames on it."));
    parser.addOption(programOptions.Help);
    moduleOptions.AddTo(parser);
    programOptions.AddTo(parser);
    return Text(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                          QStringLiteral("kelvora-virtual-module"))) +
           "\nA returning module starts afresh, as after a power cycle. It ends on SIGTERM or\n"
           "SIGINT.\n";
}

} // namespace kelvora
