#pragma once

#include "host_runs/host_runs.h"

#include <QByteArray>

#include <vector>

namespace kelvora {

// Prometheus' file-based service discovery for the runs that serve a page
// on the machine `host`, one target group each, in the order given:
//   [{"targets":["127.0.0.1:8251"],
//     "labels":{"host":"lab3","run":"1-2","usb_port":"1-2","module_model":"Heater Module"}}]
// (the host, so that runs named alike on several machines stay apart).
// A label whose value is not known is left out (Prometheus takes an empty
// one for none); a page over HTTPS has "__scheme__":"https". "module_model"
// and not "model", which kelvora_info carries of its own.
QByteArray PrometheusTargetsJson(const std::vector<HostRun>& runs, const QString& host);

} // namespace kelvora
