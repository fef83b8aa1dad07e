#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora {

// What a running Kelvora shows, as it keeps it beside its port record
// (PATH.state beside its control socket PATH) for the other runs of this
// host: their pages list it, kelvora-cli labels its Prometheus target with
// its model. Replaced whole at each change; it counts only while the run's
// port record is held (remote/port_record).
struct RunStateRecord {
    struct Channel {
        int Number = 1;
        // The latest measured temperature; none for an open sensor or none read.
        std::optional<double> Celsius;
        bool Open = false;
        // When it was read, ms since 1970; none before a reading.
        std::optional<std::int64_t> TimeMs;
        bool operator==(const Channel&) const = default;
    };
    // The USB product string; empty when unknown (a pseudo-terminal).
    QString Model;
    // The link state's token (RUNNING, DISCONNECTED, ...).
    QString Link;
    std::vector<Channel> Channels;
    std::optional<double> SetPoint;
    // Its page lets anyone view (--http-public-view).
    bool PublicView = false;

    bool operator==(const RunStateRecord&) const = default;
};

// The longest record read; anything longer is not one.
inline constexpr qsizetype MaxRunStateRecordBytes = 4096;

// [{"channel":1,"celsius":21.5,"open":false,"time":1765700000000}]: the
// channels as the record keeps them (a null for a temperature or time it has
// none of), and as the runs' page shows them.
QJsonArray RunStateChannelsJson(const std::vector<RunStateRecord::Channel>& channels);

// {"version":1,"model":"Heat/Cool Module","link":"RUNNING","channels":[{"channel":1,
//  "celsius":21.5,"open":false,"time":1765700000000}],"setpoint":20.0,
//  "public_view":false} and a newline.
QByteArray WriteRunStateRecord(const RunStateRecord& record);

// The record in `text`, or none when it is not one: not a JSON object of
// version 1, a member of the wrong type, a link token that is not upper-case
// letters and '_', a channel not 1 or 2 or twice, a temperature or set point
// that is not finite, a control character in the model, or longer than
// MaxRunStateRecordBytes. Other members are passed over, for later versions.
std::optional<RunStateRecord> ReadRunStateRecord(const QByteArray& text);

// PATH.state beside the control socket PATH.
QString RunStateRecordPath(const QString& socketPath);

} // namespace kelvora
