/*
 * Turns the command line into Options, or into an exit code with the text to print.
 * ParseCommandLine first has BareAddressesGiven complete a bare --listen or --http, then declares
 * the options, parses, and checks them one after another, stopping at the first complaint. Code 0
 * goes with the help and version texts and 2 with a refusal; without a code the caller goes on
 * with Parsed. File names and addresses are taken over as text, without being opened or resolved
 * here.
 */
#include "app/options.h"

#include "controller/text_conversion.h"
#include "run_name/run_name.h"
#include "run_name/usb_port_name.h"

#include <QCommandLineParser>

namespace kelvora {

namespace {

// --listen and --http take an address or nothing; QCommandLineParser knows
// options that always take a value or never do, so a bare one (last, or
// before another option) is given an empty address here.
QStringList BareAddressesGiven(QStringList arguments) {
    // Starts at 1, past the program's own name. The list is a by-value parameter, so the edits
    // below leave the caller's arguments alone.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // What follows -- is positional for the parser, so a --listen there must stay as it was
        // typed.
        if (arguments[i] == QStringLiteral("--"))
            break;
        // Only the bare spelling matches; --listen=:5025 already carries its value and passes
        // through unchanged.
        const bool takesAddress =
            arguments[i] == QStringLiteral("--listen") || arguments[i] == QStringLiteral("--http");
        // The added = hands the parser an empty value: --listen --headless becomes --listen=
        // --headless, while --listen :5025 keeps its next argument as the address. Without it the
        // parser would take --headless for the address, or fail when nothing follows. The size is
        // tested first so that arguments[i + 1] is not read past the end.
        if (takesAddress &&
            (i + 1 == arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-'))))
            arguments[i] += QLatin1Char('=');
    }
    return arguments;
}

} // namespace

// The order of the checks matters: help and version are answered before the options are judged,
// --list returns before the options of a run are read, and later checks use fields filled in above
// them, such as Simulate, Port and Headless. A new check belongs below the fields it reads.
CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Watch and set a USB temperature-controller module.\n\n"
        "In the window, the right button (or the Menu key, or Shift+F10) opens the menu:\n"
        "Trend (Ctrl+T), Record (Ctrl+Shift+R), Alarms (Ctrl+L), Programs (Ctrl+P).\n"
        "Settings, alarms included, are kept in ~/.config/kelvora/kelvora.conf; the manual\n"
        "page kelvora(1) lists them."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Use the built-in virtual module instead of a real one."));
    // The declared default makes parser.value(channels) answer 2 when the option is absent, so
    // whether it was given has to be asked with isSet.
    const QCommandLineOption channels(
        QStringLiteral("channels"),
        QStringLiteral("Channels of the virtual module: 1 or 2 (default 2)."), QStringLiteral("n"),
        QStringLiteral("2"));
    // No default is declared although the help names one: the checks below must be able to tell a
    // model given from none, since --model is refused for a module found by USB.
    const QCommandLineOption model(
        QStringLiteral("model"),
        QStringLiteral("Model of the virtual module (heat-cool, the default, or heater), or, "
                       "with --port, of a serial device with no USB description such as a "
                       "pseudo-terminal, whose model is otherwise unknown (its set points are "
                       "then sent as to a heater)."),
        QStringLiteral("name"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use the module on the USB port <port> (as --list names it, such as 1-2), "
                       "or the serial device at the path <port>, instead of finding the module "
                       "by its USB serial number."),
        QStringLiteral("port"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Record the run to <file>, appending to it if it exists (default: a new "
                       "file per run in the log folder when a real module is connected)."),
        QStringLiteral("file"));
    const QCommandLineOption noLog(QStringLiteral("no-log"), QStringLiteral("Record nothing."));
    const QCommandLineOption trend(QStringLiteral("trend"),
                                   QStringLiteral("Open the trend window at start."));
    const QCommandLineOption show(
        QStringLiteral("show"),
        QStringLiteral("Open the <window> (trend, alarms or programs) of the Kelvora already "
                       "showing its window (the one of --name), or start one and open it."),
        QStringLiteral("window"));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Run without a window: messages go to standard error, and without a "
                       "module Kelvora waits for one."));
    const QCommandLineOption name(
        QStringLiteral("name"),
        QStringLiteral("Name this run's module (letters, digits, -, _ and .), for its control "
                       "socket, MQTT topics and saved program when several run side by side "
                       "(default: its USB port when several modules are attached or --port "
                       "names a port)."),
        QStringLiteral("name"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Also serve the control protocol over TCP at [host][:port] (no "
                       "authentication): the loopback when no host is given, port 5025 when "
                       "no port is given; the address may be left out."),
        QStringLiteral("address"));
    const QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QStringLiteral("Publish to the MQTT broker at <url> (mqtt://[user@]host[:port], "
                       "mqtts:// for TLS); the password comes from KELVORA_MQTT_PASSWORD "
                       "or $XDG_CONFIG_HOME/kelvora/mqtt-password (readable by you alone)."),
        QStringLiteral("url"));
    const QCommandLineOption program(
        QStringLiteral("program"),
        QStringLiteral("Run the set-point program in <file> once the module is running."),
        QStringLiteral("file"));
    const QCommandLineOption resumeProgram(
        QStringLiteral("resume-program"),
        QStringLiteral("With --headless: take up a program that an earlier run left "
                       "unfinished, where it should be by now (the window asks instead)."));
    const QCommandLineOption setPoint(
        QStringLiteral("set-point"),
        QStringLiteral("The first set point: last, the one this run's module last got (20.0 "
                       "when none is remembered), or a value in degrees Celsius (default: last "
                       "with --headless; the field's 20.0 in the window, or the last when its "
                       "menu's \"Start from the last set point\" is on). A program taken up "
                       "after a restart starts where it should be instead."),
        QStringLiteral("last|value"));
    const QCommandLineOption list(
        QStringLiteral("list"),
        QStringLiteral("Print the attached modules, one line each: USB port, serial device, "
                       "model, and free or in use by which Kelvora; then exit."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --list: print the modules as JSON."));
    const QCommandLineOption http(
        QStringLiteral("http"),
        QStringLiteral("Serve the web page, its API and /metrics at [host][:port] (default "
                       "127.0.0.1:8250; the value may be left out). Control needs the token "
                       "(kelvora-cli http-url); so does viewing from other than the loopback."),
        QStringLiteral("address"));
    const QCommandLineOption httpPublicView(
        QStringLiteral("http-public-view"),
        QStringLiteral("With --http: anyone who reaches the page may view it without the token "
                       "(control still needs it)."));
    const QCommandLineOption httpCert(
        QStringLiteral("http-cert"),
        QStringLiteral("With --http and --http-key: serve HTTPS with the certificate in <file> "
                       "(PEM)."),
        QStringLiteral("file"));
    const QCommandLineOption httpKey(
        QStringLiteral("http-key"),
        QStringLiteral("With --http-cert: the certificate's private key in <file> (PEM, no "
                       "passphrase)."),
        QStringLiteral("file"));
    // An option that is declared above but not added here is unknown to the parser, and parsing
    // fails when it is used. The help text lists the options in the order they are added.
    parser.addOptions({simulate, channels, model, port, log, noLog, trend, show});
    parser.addOptions({headless, name, listen, mqtt, http, httpPublicView, httpCert, httpKey,
                       program, resumeProgram, setPoint, list, json});

    CommandLine result;
    // Writes into the result by reference and returns a copy of it, which keeps each refusal to
    // one return statement. Parsed may be half filled by then, so it means nothing once ExitCode
    // is set.
    auto stop = [&](int code, const QString& message) {
        result.ExitCode = code;
        result.Message = message;
        return result;
    };
    // parse() rather than process(), which would print and end the program itself on an error. It
    // comes before the help check, so --help next to an unknown option ends with the error and
    // code 2.
    if (!parser.parse(BareAddressesGiven(arguments)))
        return stop(2, parser.errorText() + QStringLiteral("\n"));
    // Qt puts a placeholder where the program's name belongs as long as there is no application
    // object, and main parses before it creates one.
    if (parser.isSet(help))
        return stop(0, parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                 QStringLiteral("kelvora")));
    if (parser.isSet(version))
        return stop(0, QStringLiteral("Kelvora %1\n").arg(QStringLiteral(KELVORA_VERSION)));
    // A value after an option that takes none also ends up here: --simulate 1 is refused with 1 as
    // the unexpected argument.
    if (!parser.positionalArguments().isEmpty())
        return stop(
            2,
            QStringLiteral("Unexpected argument: %1\n").arg(parser.positionalArguments().first()));

    Options& options = result.Parsed;
    options.List = parser.isSet(list);
    options.Json = parser.isSet(json);
    // Has to stand before the --list branch, which returns: further down, --json alone would go
    // unnoticed only if this check were missing, as no later one looks at it.
    if (options.Json && !options.List)
        return stop(2, QStringLiteral("--json applies to --list only\n"));
    // optionNames() holds the options found on the line, not those declared, so --list --port 1-2
    // is refused and names --port. After a plain --list the remaining fields keep their defaults.
    if (options.List) {
        // Listing starts nothing, so nothing else on the line would mean anything.
        for (const QString& other : parser.optionNames())
            if (other != QStringLiteral("list") && other != QStringLiteral("json"))
                return stop(2, QStringLiteral("--list takes only --json, not --%1\n").arg(other));
        return result;
    }
    options.Simulate = parser.isSet(simulate);
    const QString channelText = parser.value(channels);
    // Compared as text before it is converted, so 02 is refused although toInt would read it as 2.
    // The conversion below therefore cannot fail.
    if (channelText != QStringLiteral("1") && channelText != QStringLiteral("2"))
        return stop(2, QStringLiteral("--channels takes 1 or 2, not '%1'\n").arg(channelText));
    options.SimulatedChannels = channelText.toInt();
    if (parser.isSet(model)) {
        const QString modelText = parser.value(model);
        if (modelText != QStringLiteral("heat-cool") && modelText != QStringLiteral("heater"))
            return stop(
                2, QStringLiteral("--model takes heat-cool or heater, not '%1'\n").arg(modelText));
        // Three states: unset when no model was given, false for heat-cool, true for heater.
        // Testing NamedHeater itself asks whether --model was given, not whether the module is a
        // heater.
        options.NamedHeater = modelText == QStringLiteral("heater");
    }
    // Empty without --port and also for --port= with nothing after it; the checks below treat the
    // two alike.
    options.Port = parser.value(port);
    if (parser.isSet(channels) && !options.Simulate)
        return stop(2, QStringLiteral("--channels applies to --simulate only\n"));
    if (options.Simulate && !options.Port.isEmpty())
        return stop(2, QStringLiteral("--simulate and --port cannot be used together\n"));
    // A module found by USB names its own model.
    if (options.NamedHeater && !options.Simulate &&
        (options.Port.isEmpty() || IsUsbPortName(options.Port.toStdString())))
        return stop(2, QStringLiteral("--model applies to --simulate and to --port with a path "
                                      "(a serial device with no USB description); a module "
                                      "found by USB names its own model\n"));
    options.LogFile = parser.value(log);
    options.NoLog = parser.isSet(noLog);
    options.Trend = parser.isSet(trend);
    // LogFile is also empty when --log is absent, so an empty name let through here would pass for
    // a run that named no file.
    if (parser.isSet(log) && options.LogFile.isEmpty())
        return stop(2, QStringLiteral("--log needs a file name\n"));
    if (parser.isSet(log) && options.NoLog)
        return stop(2, QStringLiteral("--log and --no-log cannot be used together\n"));
    options.Headless = parser.isSet(headless);
    if (options.Headless && options.Trend)
        return stop(2, QStringLiteral("--trend needs a window, not --headless\n"));
    if (parser.isSet(show)) {
        // An unknown window name gives an empty optional, which the next check turns into the
        // refusal.
        options.Show = SummonedWindowNamed(parser.value(show));
        if (!options.Show)
            return stop(2, QStringLiteral("--show takes trend, alarms or programs, not '%1'\n")
                               .arg(parser.value(show)));
        if (options.Headless)
            return stop(2, QStringLiteral("--show needs a window, not --headless\n"));
    }
    options.Name = parser.value(name);
    // Checked only when given, because the empty default stands for no name and is not an error.
    if (parser.isSet(name) && !ValidRunName(options.Name.toStdString()))
        return stop(2, QStringLiteral("--name takes %1, not '%2'\n")
                           .arg(QString::fromLatin1(RunNameForm), options.Name));
    // Assigned even when the value is empty: a Listen that is set but empty asks for the default
    // address, while an unset one asks for no TCP server. Testing the text instead of isSet would
    // lose a bare --listen. Http below works the same way.
    if (parser.isSet(listen))
        options.Listen = parser.value(listen);
    options.Mqtt = parser.value(mqtt);
    if (parser.isSet(http))
        options.Http = parser.value(http);
    options.HttpPublicView = parser.isSet(httpPublicView);
    options.HttpCert = parser.value(httpCert);
    options.HttpKey = parser.value(httpKey);
    // Asks isSet for the certificate and the key, so that one given with an empty value is still
    // noticed when --http is missing.
    if (!options.Http &&
        (options.HttpPublicView || parser.isSet(httpCert) || parser.isSet(httpKey)))
        return stop(2, QStringLiteral("--http-public-view, --http-cert and --http-key apply to "
                                      "--http only\n"));
    if (options.HttpCert.isEmpty() != options.HttpKey.isEmpty() ||
        parser.isSet(httpCert) != parser.isSet(httpKey))
        return stop(2,
                    QStringLiteral("--http-cert and --http-key go together, each with a file\n"));
    options.ProgramFile = parser.value(program);
    // The same rule as for --log: an empty ProgramFile means that no program was asked for.
    if (parser.isSet(program) && options.ProgramFile.isEmpty())
        return stop(2, QStringLiteral("--program needs a file name\n"));
    options.ResumeProgram = parser.isSet(resumeProgram);
    if (options.ResumeProgram && !options.Headless)
        return stop(2, QStringLiteral("--resume-program applies to --headless only (the window "
                                      "asks)\n"));
    if (options.ResumeProgram && parser.isSet(program))
        return stop(2, QStringLiteral("--program and --resume-program cannot be used together\n"));
    // FirstSetPoint stays unset without the option, which lets each mode apply its own default;
    // HeadlessProgram then falls back to the last set point. Inside the branch the list of values
    // has at least one entry, as constLast() requires.
    if (parser.isSet(setPoint)) {
        // The last one given counts: a service's own options may follow its unit's.
        const QString text = parser.values(setPoint).constLast();
        SetPointChoice& choice = options.FirstSetPoint.emplace();
        choice.Last = text == QStringLiteral("last");
        // With last, Tenths is left alone, since ChooseFirstSetPoint reads it only when Last is
        // false. A value is held in tenths of a degree, so 25.5 is kept as 255.
        if (!choice.Last) {
            const std::string value = text.toStdString();
            const SetPointInput input = ReadSetPoint(value);
            // The text is read here, so a bad value ends the program before a run begins.
            // Refusal() words the reason around the quoted value.
            if (!input.Tenths)
                return stop(2, QStringLiteral("--set-point takes last or a set point: %1\n")
                                   .arg(QString::fromStdString(input.Refusal("'" + value + "'"))));
            choice.Tenths = *input.Tenths;
        }
    }
    // ExitCode is still unset here, which is what tells main to go on with the parsed options.
    return result;
}

} // namespace kelvora
