#pragma once

#include "cli/cli_output.h"
#include "cli/runs_folder_watch.h"
#include "unix_signals/signal_bridge.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kelvora {

// prometheus-targets: the runs of this host that serve a page, as
// Prometheus' file-based service discovery (PrometheusTargetsJson), from the
// records in the control sockets' folder `runsFolder`. Without a file, once
// on standard output (0). With one, written there now and again whenever the
// targets change (RunsFolderWatch), each time whole (written aside, synced,
// renamed; mode 0644, so a Prometheus of another user may read it), until
// SIGINT or SIGTERM (0); a write that fails is said on standard error and
// tried again at the next change.
class PrometheusTargetsCommand final : public QObject {
public:
    PrometheusTargetsCommand(QString runsFolder, QString file, CliOutput& output);
    ~PrometheusTargetsCommand() override;

    void Start(std::function<void(int)> finished);

private:
    // Writes the file when the targets differ from those it holds.
    void Update();

    QString m_runsFolder;
    QString m_file;
    CliOutput& m_output;
    std::function<void(int)> m_finished;
    std::unique_ptr<RunsFolderWatch> m_watch;
    std::unique_ptr<SignalBridge> m_stop;
    QByteArray m_written;
    bool m_failing = false;
};

} // namespace kelvora
