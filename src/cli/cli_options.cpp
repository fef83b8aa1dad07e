/*
 * Turns the arguments into a CliCommandLine: either the options of one command, or an exit code
 * and message for help, version or a usage error. The arguments are first reordered so that
 * negative numbers survive QCommandLineParser, then parsed; the command's words are matched and
 * counted before most options are checked against it. The first problem ends the parse through
 * stop. Values for set and alarm stay text here and are judged when the command runs.
 */
#include "cli/cli_options.h"

#include "cli/cli_alarm_settings.h"

#include "run_name/run_name.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace kelvora {

namespace {

// Appended to the help by hand, since QCommandLineParser describes options and positional
// arguments but has no notion of commands. A command's name also stands in the synopsis, the
// positional argument and two error messages of ParseCliCommandLine, which have to agree with this
// text.
constexpr char Commands[] =
    "\nCommands:\n"
    "  read        The channels' last readings, on one line.\n"
    "  set VALUE   Sets the set point in degrees Celsius, as the window's Set does\n"
    "              (a 2-second pause, clamped to the module's limits); prints the\n"
    "              value sent once it has gone out. With --wait, then waits as\n"
    "              wait does.\n"
    "  wait        Waits until channel 1 has settled at the set point (SOURce:\n"
    "              TEMPerature:SETTled?); on a terminal, one line shows the reading,\n"
    "              the set point and the time within the band.\n"
    "  status      The link state, the model, the set point and its limits.\n"
    "  watch       One CSV line per reading exchange (every 2 s) until Ctrl+C.\n"
    "  alarm       The alarm settings and the alarms active now.\n"
    "  alarm SETTING VALUE\n"
    "              Changes one alarm setting, as the Alarms dialog does, and lists\n"
    "              them: high or low VALUE|on|off (a limit in degrees Celsius turns\n"
    "              its alarm on; --channel 2 for channel 2), sensor-open on|off\n"
    "              (also per channel), link-lost, not-responding or reached on|off,\n"
    "              reached-band VALUE, reached-time SECONDS, hysteresis VALUE.\n"
    "  http-url    The address of the Kelvora's web page with its token, for a\n"
    "              bookmark.\n"
    "  prometheus-targets\n"
    "              Every running Kelvora with a web page as Prometheus' file-based\n"
    "              service discovery (JSON), labelled with its run, USB port and\n"
    "              model. With --watch FILE, keeps FILE so as runs come and go.\n"
    "\nExit status: 0 done (or settled), 1 refused, not settled within the time-out,\n"
    "the module lost, or no Kelvora to talk to; 2 a usage error, or several Kelvoras\n"
    "running and none named with --name (they are listed).\n";

// A time-out longer than this is no time-out (a week, in seconds).
constexpr double MaxTimeoutSeconds = 7 * 24 * 3600;

// After "set", and after an alarm setting, "-5" and "-.5" are values;
// QCommandLineParser would take them for options.
QStringList NegativeValuesLast(const QStringList& arguments) {
    // A minus followed by a digit or a point: "-5" and "-.5" match, "--json" and "-h" do not.
    static const QRegularExpression negative(QStringLiteral("^-[0-9.]"));
    QStringList options;
    QStringList values;
    bool alarm = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // After --name, the word alarm or set is a run's name and does not count as the command.
        // The index tests keep the look back inside the list.
        const bool named = i >= 1 && arguments[i - 1] == QStringLiteral("--name");
        const bool afterSet = i >= 2 && arguments[i - 1] == QStringLiteral("set") &&
                              arguments[i - 2] != QStringLiteral("--name");
        // A setting's name counts only once alarm has been seen, so "high" before it changes
        // nothing. In "alarm low -5" the flag is set at alarm, low is found in the table and -5
        // becomes a value.
        const bool afterAlarmSetting =
            alarm && i >= 1 && FindCliAlarmSetting(arguments[i - 1]) != nullptr;
        if (!named && arguments[i] == QStringLiteral("alarm"))
            alarm = true;
        if ((afterSet || afterAlarmSetting) && negative.match(arguments[i]).hasMatch())
            values << arguments[i];
        else
            options << arguments[i];
    }
    // Everything after "--" is positional. "set -5 --json" becomes "set --json -- -5": the value
    // still follows its command and the option behind it still counts. Without such values the
    // list is unchanged.
    if (!values.isEmpty())
        options << QStringLiteral("--") << values;
    return options;
}

} // namespace

CliCommandLine ParseCliCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads and sets a running Kelvora through its control socket."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Machine-readable output: one JSON object per "
                                                 "result, or per line for watch."));
    const QCommandLineOption name(
        QStringLiteral("name"),
        QStringLiteral("Talk to the Kelvora whose run is named <name>: by --name, or after "
                       "its module's USB port (1-2). Without it: the Kelvora without a name, "
                       "or the only one running."),
        QStringLiteral("name"));
    const QCommandLineOption wait(
        QStringLiteral("wait"),
        QStringLiteral("With set: wait until settled at the new set point, as wait does."));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("With wait and set --wait: give up (exit 1) after <seconds> (default: "
                       "no time-out)."),
        QStringLiteral("seconds"));
    const QCommandLineOption watchFile(
        QStringLiteral("watch"),
        QStringLiteral("With prometheus-targets: write the targets to <file> (atomically) now "
                       "and whenever a run starts, ends or changes, until Ctrl+C."),
        QStringLiteral("file"));
    const QCommandLineOption channel(
        QStringLiteral("channel"),
        QStringLiteral("With alarm high, low and sensor-open: channel <n> (1 or 2; default 1)."),
        QStringLiteral("n"));
    parser.addOptions({json, name, wait, timeout, watchFile, channel});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("read, set VALUE, wait, status, watch, alarm [SETTING VALUE], http-url or "
                       "prometheus-targets."),
        QStringLiteral(
            "read|set VALUE|wait|status|watch|alarm [SETTING VALUE]|http-url|prometheus-targets"));

    CliCommandLine result;
    // Writes into the result captured by reference and returns a copy, so each use is a return
    // statement. Parsed may be half filled by then; the ExitCode set here marks the stop.
    const auto stop = [&](int code, const QString& message) {
        result.ExitCode = code;
        result.Message = message;
        return result;
    };
    const QString usage = QStringLiteral("\nTry 'kelvora-cli --help'.\n");
    // parse and not process, which would print its own message and exit the program itself; help
    // and version are therefore handled by hand below.
    if (!parser.parse(NegativeValuesLast(arguments)))
        return stop(2, parser.errorText() + usage);
    // Comes before the command is looked at, so --help works without one. An unknown option beside
    // it still fails above.
    if (parser.isSet(help)) {
        // Named as people type it, wherever it was started from.
        QString text = parser.helpText();
        // Replaces the first line up to its line break, where Qt writes the path the program was
        // started with.
        text.replace(
            0, text.indexOf(QLatin1Char('\n')),
            QStringLiteral("Usage: kelvora-cli [options] "
                           "read|set VALUE|wait|status|watch|alarm [SETTING VALUE]|http-url|"
                           "prometheus-targets"));
        return stop(0, text + QLatin1String(Commands));
    }
    if (parser.isSet(version))
        return stop(0, QStringLiteral("kelvora-cli %1\n").arg(QStringLiteral(KELVORA_VERSION)));

    CliOptions& options = result.Parsed;
    // options refers into result, so what is set from here on is what the last return hands out.
    options.Json = parser.isSet(json);
    options.Name = parser.value(name);
    // Tested when the option was given, so an empty --name is judged as well, while without --name
    // the empty name stands for no choice.
    if (parser.isSet(name) && !ValidRunName(options.Name.toStdString()))
        return stop(2, QStringLiteral("--name takes %1, not '%2'\n")
                           .arg(QString::fromLatin1(RunNameForm), options.Name));

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return stop(2, QStringLiteral("No command given: read, set VALUE, wait, status, watch, "
                                      "alarm, http-url or prometheus-targets.") +
                           usage);
    const QString& command = words.first();
    // Counts the command word too. Alarm alone takes one word, with anything after it three:
    // "alarm high" is then one short, and "alarm high 40 x" has words[3] left over.
    qsizetype takes = command == QStringLiteral("set") ? 2 : 1;
    if (command == QStringLiteral("alarm"))
        takes = words.size() == 1 ? 1 : 3;
    if (command == QStringLiteral("read"))
        options.Command = CliCommand::Read;
    else if (command == QStringLiteral("set"))
        options.Command = CliCommand::Set;
    else if (command == QStringLiteral("status"))
        options.Command = CliCommand::Status;
    else if (command == QStringLiteral("watch"))
        options.Command = CliCommand::Watch;
    else if (command == QStringLiteral("wait"))
        options.Command = CliCommand::Wait;
    else if (command == QStringLiteral("http-url"))
        options.Command = CliCommand::HttpUrl;
    else if (command == QStringLiteral("prometheus-targets"))
        options.Command = CliCommand::PrometheusTargets;
    else if (command == QStringLiteral("alarm"))
        options.Command = CliCommand::Alarm;
    else
        return stop(2, QStringLiteral("Unknown command '%1': read, set VALUE, wait, status, watch, "
                                      "alarm, http-url or prometheus-targets.")
                               .arg(command) +
                           usage);
    if (options.Command == CliCommand::Alarm && words.size() > 1) {
        const CliAlarmSetting* setting = FindCliAlarmSetting(words[1]);
        // The setting is checked before the count, so a misspelt one gets the list of names even
        // without a value.
        if (setting == nullptr)
            return stop(2,
                        QStringLiteral("Unknown alarm setting '%1': %2.")
                                .arg(words[1], CliAlarmSettingNames().join(QStringLiteral(", "))) +
                            usage);
        // Example makes the hint concrete: for high it ends in 'kelvora-cli alarm high 40'.
        if (words.size() < takes)
            return stop(2,
                        QStringLiteral("alarm %1 needs a value, such as 'kelvora-cli alarm %1 %2'.")
                                .arg(words[1], QString::fromLatin1(setting->Example)) +
                            usage);
        options.AlarmSetting = words[1];
        options.Value = words[2];
    }
    // Only set can still be short here: alarm was handled above and the other commands take one
    // word. Hence the wording.
    if (words.size() < takes)
        return stop(2, QStringLiteral("set needs a value in degrees Celsius, such as "
                                      "'kelvora-cli set 25.0'.") +
                           usage);
    // The first word too many has the index takes: for "read now" that is words[1].
    if (words.size() > takes)
        return stop(2, QStringLiteral("Unexpected argument: %1").arg(words[takes]) + usage);
    if (options.Command == CliCommand::Set)
        options.Value = words[1];
    if (parser.isSet(channel)) {
        // AlarmSetting is empty for every other command and for a bare alarm; no setting has that
        // name, so the lookup gives null and --channel is refused there too.
        const CliAlarmSetting* setting = FindCliAlarmSetting(options.AlarmSetting);
        if (setting == nullptr || !setting->PerChannel)
            return stop(2, QStringLiteral("--channel applies to alarm high, low and sensor-open "
                                          "only") +
                               usage);
        const QString given = parser.value(channel);
        // Compared as text, so "01" or "+2" is refused though toInt would accept it.
        if (given != QStringLiteral("1") && given != QStringLiteral("2"))
            return stop(2, QStringLiteral("--channel takes 1 or 2, not '%1'").arg(given) + usage);
        options.Channel = given.toInt();
    }

    if (parser.isSet(watchFile)) {
        if (options.Command != CliCommand::PrometheusTargets)
            return stop(2, QStringLiteral("--watch applies to prometheus-targets only (watch "
                                          "is a command of its own)") +
                               usage);
        options.WatchFile = parser.value(watchFile);
        // "--watch=" gives the option an empty value, which names no file.
        if (options.WatchFile.isEmpty())
            return stop(2, QStringLiteral("--watch needs a file to write the targets to") + usage);
    }
    if (options.Command == CliCommand::PrometheusTargets && parser.isSet(name))
        return stop(2, QStringLiteral("prometheus-targets lists every run; --name does not "
                                      "apply") +
                           usage);

    // Set before the time-out is looked at, since that test accepts set only with --wait.
    options.WaitSettled = parser.isSet(wait);
    if (options.WaitSettled && options.Command != CliCommand::Set)
        return stop(2, QStringLiteral("--wait applies to set only (wait waits by itself)") + usage);
    if (parser.isSet(timeout)) {
        if (options.Command != CliCommand::Wait && !options.WaitSettled)
            return stop(2, QStringLiteral("--timeout applies to wait and set --wait only") + usage);
        bool number = false;
        const double seconds = parser.value(timeout).toDouble(&number);
        if (!number || !(seconds > 0) || seconds > MaxTimeoutSeconds)
            return stop(2, QStringLiteral("--timeout takes seconds above 0 (up to %1), not '%2'")
                                   .arg(MaxTimeoutSeconds)
                                   .arg(parser.value(timeout)) +
                               usage);
        options.TimeoutSeconds = seconds;
    }
    // ExitCode is left untouched here, unlike after stop, so the caller can tell a command to run
    // from a message to print.
    return result;
}

} // namespace kelvora
