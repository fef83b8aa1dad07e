// kelvora-cli: reads and sets a running Kelvora through its control socket.
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "remote/control_socket_path.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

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
    CliCommandRun command(commandLine.Parsed, where.Path);
    // Begun from the loop, so that its end always finds the loop running.
    QTimer::singleShot(
        0, [&command] { command.Start([](int status) { QCoreApplication::exit(status); }); });
    return QCoreApplication::exec();
}
