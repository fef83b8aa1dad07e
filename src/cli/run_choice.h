#pragma once

#include "remote/port_record.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace kelvora {

// The Kelvora a command without --name talks to, from the runs that hold a
// port record in the control sockets' folder: the run without a name when it
// runs, else the only run there is, whatever its name. With several named
// runs and none without a name, none is chosen and they are listed. With no
// run at all, the socket of the run without a name, so that the command says
// Kelvora is not running as it always has.
struct RunChoice {
    // The control socket to talk to; empty when several run.
    QString SocketPath;
    std::vector<RunningKelvora> Several;
};

// `unnamedSocket` is the control socket of the run without a name.
RunChoice ChooseRun(const std::vector<RunningKelvora>& running, const QString& unnamedSocket);

// A running Kelvora as the list of several shows it.
struct ListedRun {
    QString Name;
    // From *IDN?; empty when it did not say.
    QString Model;
    PortRecord Port;
    // Its web page's address; empty without one.
    QString PageUrl = {};
};

// Why no run was chosen and which there are, for standard error:
//   2 Kelvoras are running; say which with --name NAME:
//     1-1   Heat/Cool Module  port 1-1  /dev/ttyUSB0  http://127.0.0.1:8250/
//     oven  Heater Module     -         /dev/pts/3    -
// with "-" for what is not known; the pages' column only when a run has one.
QString SeveralRunsText(const std::vector<ListedRun>& runs);
// The same for --json: {"error":{"message":...,"runs":[{"name":"1-1",
// "model":"Heat/Cool Module","port":"1-1","node":"/dev/ttyUSB0",
// "url":"http://127.0.0.1:8250/"}, ...]}},
// null for what is not known.
QJsonObject SeveralRunsJson(const std::vector<ListedRun>& runs);

} // namespace kelvora
