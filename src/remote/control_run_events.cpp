// The run's events passed on to the clients' sessions: readings, set points
// sent, the link, notices, watch lines.
#include "remote/control_replies.h"
#include "remote/control_server.h"

#include "remote/protocol/scpi_error.h"

namespace kelvora {

void ControlServer::OnSnapshot(const RunSnapshot& /*now*/) {
    // The sessions read the run's snapshot, which `now` is, as they go: here
    // their registers follow it.
    for (const QPointer<ControlConnection>& connection : Live())
        if (connection)
            connection->Session().OnModelChanged();
    CloseIdleClients();
}

void ControlServer::OnLinkLost(std::int64_t /*utcMs*/) {
    for (const QPointer<ControlConnection>& connection : Live())
        if (connection)
            connection->Session().OnLinkLost();
}

void ControlServer::OnReadingsTaken(const std::optional<Reading>& channel1,
                                    const std::optional<Reading>& channel2) {
    const MonotonicTime at{NowMs()};
    std::string line;
    for (const QPointer<ControlConnection>& connection : Live()) {
        if (!connection)
            continue;
        if (connection->Watching()) {
            if (line.empty())
                line = WatchLine(QDateTime::fromMSecsSinceEpoch(m_run.Clock().UtcMs(), Qt::UTC),
                                 channel1, channel2, m_run.Snapshot().SetPointCelsius());
            connection->SendWatchLine(line);
            continue;
        }
        connection->Session().OnReadingTaken(channel1, at);
    }
}

void ControlServer::OnSetPointSent(const SetPoint& point) {
    // Every session counts settling from every set point, whoever sent it,
    // before the one that asked for it hears that it went out.
    for (const QPointer<ControlConnection>& connection : Live())
        if (connection)
            connection->Session().OnSetPointSent(point.Celsius());
}

void ControlServer::OnNotice(const Notice& notice) {
    for (const QPointer<ControlConnection>& connection : Live())
        if (connection)
            connection->Session().PushError(MakeScpiError(scpi::DeviceSpecificError, notice.Text));
}

} // namespace kelvora
