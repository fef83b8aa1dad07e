// kelvora-cli: reads and sets a running Kelvora through its control socket.
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/prometheus_targets_command.h"
#include "cli/run_choice.h"
#include "cli/run_listing.h"
#include "remote/control_socket_path.h"
#include "remote/port_record.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    using namespace kelvora;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));

    const CliCommandLine commandLine = ParseCliCommandLine(QCoreApplication::arguments());
    if (commandLine.ExitCode) {
        std::fputs(commandLine.Message.toLocal8Bit().constData(),
                   *commandLine.ExitCode == 0 ? stdout : stderr);
        return *commandLine.ExitCode;
    }
    const ControlSocketPath where = LocateControlSocket(commandLine.Parsed.Name);
    if (!where.Error.isEmpty()) {
        std::fprintf(stderr, "kelvora-cli: %s\n", where.Error.toLocal8Bit().constData());
        return 1;
    }
    const auto exit = [](int status) { QCoreApplication::exit(status); };
    // Every run of this host from the records: no socket to talk to.
    if (commandLine.Parsed.Command == CliCommand::PrometheusTargets) {
        CliOutput output(commandLine.Parsed.Json);
        PrometheusTargetsCommand targets(QFileInfo(where.Path).absolutePath(),
                                         commandLine.Parsed.WatchFile, output);
        QTimer::singleShot(0, [&] { targets.Start(exit); });
        return QCoreApplication::exec();
    }
    // Without --name: the run without a name, or the only one there is.
    RunChoice choice{where.Path, {}};
    if (commandLine.Parsed.Name.isEmpty())
        choice = ChooseRun(FindRunningKelvoras(QFileInfo(where.Path).absolutePath()), where.Path);
    CliOutput listingOutput(commandLine.Parsed.Json);
    std::unique_ptr<RunListing> listing;
    std::unique_ptr<CliCommandRun> command;
    if (choice.SocketPath.isEmpty())
        listing = std::make_unique<RunListing>(choice.Several, listingOutput);
    else
        command = std::make_unique<CliCommandRun>(commandLine.Parsed, choice.SocketPath);
    // Begun from the loop, so that its end always finds the loop running.
    QTimer::singleShot(0, [&] {
        if (listing)
            listing->Start(exit);
        else
            command->Start(exit);
    });
    return QCoreApplication::exec();
}
