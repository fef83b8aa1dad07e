/*
 * Gives the targets of the runs found in a folder as JSON, either once on standard output or kept
 * up to date in a file. Without a file, Start prints and finishes at once. With one, it sets up
 * the signal handling and the folder watch, writes the file a first time, and then leaves further
 * calls of Update to the watch until SIGINT or SIGTERM ends the command with status 0.
 */
#include "cli/prometheus_targets_command.h"

#include "host_runs/host_runs.h"
#include "host_runs/prometheus_targets.h"
#include "host_runs/small_file.h"

#include <QSysInfo>

#include <csignal>
#include <cstdio>

namespace kelvora {

PrometheusTargetsCommand::PrometheusTargetsCommand(QString runsFolder, QString file,
                                                   CliOutput& output)
    : m_runsFolder(std::move(runsFolder)), m_file(std::move(file)), m_output(output) {}

PrometheusTargetsCommand::~PrometheusTargetsCommand() = default;

void PrometheusTargetsCommand::Start(std::function<void(int)> finished) {
    m_finished = std::move(finished);
    if (m_file.isEmpty()) {
        const QByteArray json =
            PrometheusTargetsJson(FindHostRuns(m_runsFolder), QSysInfo::machineHostName());
        std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
        std::fflush(stdout);
        m_finished(0);
        return;
    }
    m_stop = std::make_unique<SignalBridge>(std::vector<int>{SIGINT, SIGTERM},
                                            [this] { m_finished(0); });
    m_watch = std::make_unique<RunsFolderWatch>(m_runsFolder, [this] { Update(); });
    if (!m_watch->Notified())
        m_output.Note(QStringLiteral("inotify cannot be had; the runs are looked at every %1 s")
                          .arg(RunsFolderWatch::PollMs / 1000));
    Update();
}

void PrometheusTargetsCommand::Update() {
    const QByteArray json =
        PrometheusTargetsJson(FindHostRuns(m_runsFolder), QSysInfo::machineHostName());
    // Runs may change without changing the targets; the file is then left alone.
    if (json == m_written)
        return;
    if (const QString error = ReplaceFile(m_file, json, true, 0644); !error.isEmpty()) {
        // Said once until a write succeeds again.
        if (!m_failing)
            m_output.Note(error);
        m_failing = true;
        return;
    }
    // Remembered only after a successful write, so after a failure the next Update tries again
    // even if the targets are the same.
    m_written = json;
    m_failing = false;
}

} // namespace kelvora
