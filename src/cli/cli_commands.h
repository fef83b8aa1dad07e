#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/control_client.h"
#include "cli/settle_wait.h"
#include "remote/protocol/scpi_error.h"
#include "unix_signals/signal_bridge.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvora {

// Carries out one command against the Kelvora whose control socket is at
// `socketPath`, on the event loop, printing its result (with --json, one
// JSON object per result); `finished` gets the exit status: 0 done, 1
// refused or failed.
class CliCommandRun final : public QObject {
public:
    CliCommandRun(const CliOptions& options, QString socketPath);
    ~CliCommandRun() override;

    void Start(std::function<void(int)> finished);

private:
    void Read();
    void Set();
    void Status();
    void Watch();
    void Wait(QJsonObject extra = {});
    // cli_alarm.cpp
    void Alarm();
    void ListAlarms();
    // Reads the error queue (SYST:ERR?) until it is empty, from `first`.
    void TakeErrors(const std::string& first, std::function<void()> done);
    void Finish(int status);
    // Says why and finishes with 1.
    void Fail(const QString& message, std::optional<int> code = {});

    CliOptions m_options;
    QString m_socketPath;
    CliOutput m_output;
    ControlClient m_client;
    std::function<void(int)> m_finished;
    std::vector<ScpiError> m_errors;
    // The set point `set` sends, as its value reads.
    std::int64_t m_tenths = 0;
    std::unique_ptr<SettleWait> m_wait;
    std::unique_ptr<SignalBridge> m_stop;
    bool m_done = false;
};

} // namespace kelvora
