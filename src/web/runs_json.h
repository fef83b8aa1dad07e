#pragma once

#include "host_runs/host_runs.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace kelvora {

// Who asks for the runs, and what they may see of them.
struct RunsViewer {
    // This run's name (empty without one): its entry is marked "self".
    QString SelfName;
    // The viewer holds the token, or asks from the loopback: every run's
    // state is theirs to see. Otherwise only that of a run whose page is
    // open to view from anywhere.
    bool SeesAll = false;
    // The Host header the viewer sent, and this machine's name: a page whose
    // address names this machine (it listens on every address) is linked at
    // the host the viewer reached this page by.
    QByteArrayView HostHeader;
    QString LocalHostName;
};

// GET /api/runs: {"runs":[{"name":"a","self":true,"usb_port":null,
//   "url":"http://127.0.0.1:8251/","state":{"model":"","link":"RUNNING",
//   "readings":[{"channel":1,"celsius":21.5,"open":false,"time":...}],"setpoint":20.0}}]},
// in the order given; "url" null for a run without a page, "state" null
// when it is not known or not the viewer's to see.
QJsonObject RunsJson(const std::vector<HostRun>& runs, const RunsViewer& viewer);

// A page's address as this viewer can follow it (see RunsViewer).
QString LinkForViewer(const QString& pageUrl, const RunsViewer& viewer);

} // namespace kelvora
