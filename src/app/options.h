#pragma once

#include "app/summoned_window.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kelvora {

// How the first set point of a run is chosen (--set-point).
struct SetPointChoice {
    // The one the module of this run last got (20.0 when none is remembered).
    bool Last = false;
    // Otherwise these tenths, as read from the option.
    std::int64_t Tenths = 0;
};

struct Options {
    // Run against the virtual module instead of looking for the real one.
    bool Simulate = false;
    int SimulatedChannels = 2;
    // --model: the heat-only model (true) or heat/cool (false), when named:
    // the virtual module's (heat/cool when not), or that of a --port path
    // with no USB description behind it.
    std::optional<bool> NamedHeater;
    // The module on this USB port ("1-2"), or the serial device at this path,
    // instead of searching by serial number.
    QString Port;
    // Where to record the run (appending); empty: the default place when a
    // real module is connected, nothing with --simulate.
    QString LogFile;
    bool NoLog = false;
    // Open the trend window at start.
    bool Trend = false;
    // Open this window in the running Kelvora's window, or at start when
    // none runs (the desktop entry's actions).
    std::optional<SummonedWindow> Show;
    // No window: messages on standard error; wait for a module that is not there.
    bool Headless = false;
    // This run's module among several (letters, digits, "-", "_"); empty: none.
    QString Name;
    // Also serve the control protocol over TCP here ("[HOST][:PORT]"; empty:
    // the loopback, port 5025); none: not over TCP.
    std::optional<QString> Listen;
    // Publish to this MQTT broker (mqtt://[user@]host[:port] or mqtts://...).
    QString Mqtt;
    // A set-point program to start once the module is running.
    QString ProgramFile;
    // Without a window: take up a program an earlier run left unfinished.
    bool ResumeProgram = false;
    // --set-point; none: the default (the last without a window, the field's
    // 20.0 or, when the operator chose it, the last with one).
    std::optional<SetPointChoice> FirstSetPoint;
    // Serve the web page at this address ("[HOST][:PORT]", empty for the
    // default) when set.
    std::optional<QString> Http;
    // Viewing the page needs no token from any address.
    bool HttpPublicView = false;
    // HTTPS with this certificate and key (PEM files).
    QString HttpCert;
    QString HttpKey;
    // Print the attached modules and exit (as JSON with Json).
    bool List = false;
    bool Json = false;
};

// The command line read. When the program should stop at once (--help,
// --version, a bad option), ExitCode is set and Message holds what to print
// (on standard error when the code is not 0).
struct CommandLine {
    Options Parsed;
    std::optional<int> ExitCode;
    QString Message;
};

CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace kelvora
