#pragma once

#include "cli/cli_output.h"
#include "cli/control_client.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace kelvora {

// Waits until Kelvora says channel 1 has settled at the set point
// (SOURce:TEMPerature:SETTled? 1), asking twice a second. It gives up when
// the time-out passes, when the module is lost or silent (even for a moment:
// the QUEStionable register's module bit latches it), and when the run can
// settle at nothing (demo mode, closed, no set point). On a terminal it keeps
// one status line: the reading, the set point and the time within the band.
class SettleWait {
public:
    // How often Kelvora is asked; its readings come every 2 s.
    static constexpr int PollMs = 500;

    // `extra` goes into the JSON outcome too (what set sent).
    SettleWait(ControlClient& client, CliOutput& output, std::optional<double> timeoutSeconds,
               QJsonObject extra = {});

    // Begins; `finished` gets the exit status: 0 settled, 1 not.
    void Start(std::function<void(int)> finished);

private:
    void Poll();
    void Judge(const std::string& response);
    void Finish(const QString& outcome, const QString& failure = {});

    ControlClient& m_client;
    CliOutput& m_output;
    std::optional<double> m_timeoutSeconds;
    QJsonObject m_extra;
    std::function<void(int)> m_finished;
    QElapsedTimer m_elapsed;
    QTimer m_next;
    // What the last answer said.
    std::optional<double> m_celsius;
    std::optional<double> m_setPoint;
    // Since when channel 1 has stood within the band, as this client saw it.
    std::optional<qint64> m_inBandSinceMs;
};

} // namespace kelvora
