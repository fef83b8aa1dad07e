// The run's events passed on to the clients' sessions: readings, set points
// sent, the link, notices, watch lines.
#include "remote/control_replies.h"
#include "remote/control_server.h"

#include "remote/protocol/scpi_error.h"

namespace kelvora {

void ControlServer::OnSnapshot(const RunSnapshot& /*now*/) {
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
    const auto judged = [](const std::optional<Reading>& reading) {
        ChannelReading taken;
        // A display that fell back on its last text measured nothing.
        if (!reading || !reading->Fresh)
            return taken;
        taken.Fresh = true;
        taken.Is =
            reading->SensorOpen ? ChannelReading::State::SensorOpen : ChannelReading::State::Value;
        taken.Celsius = reading->Celsius;
        return taken;
    };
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
        connection->Session().OnReading(1, judged(channel1), at);
        if (channel2)
            connection->Session().OnReading(2, judged(channel2), at);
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
