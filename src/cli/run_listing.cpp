#include "cli/run_listing.h"

#include "remote/control_socket_path.h"
#include "web/http_url_record.h"

#include <algorithm>

namespace kelvora {

RunListing::RunListing(std::vector<RunningKelvora> runs, CliOutput& output) : m_output(output) {
    for (RunningKelvora& run : runs) {
        const std::optional<QString> page =
            ReadHttpUrlRecord(HttpUrlRecordPath(LocateControlSocket(run.Name).Path));
        m_runs.push_back({run.Name, QString(), std::move(run.Port), page.value_or(QString())});
    }
}

RunListing::~RunListing() = default;

void RunListing::Start(std::function<void(int)> finished) {
    m_finished = std::move(finished);
    m_told.assign(m_runs.size(), false);
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        auto client = std::make_unique<ControlClient>();
        ControlClient& asking = *client;
        m_clients.push_back(std::move(client));
        asking.SetResponseTimeout(ModelTimeoutMs);
        // One that cannot be asked is listed all the same, without a model.
        asking.OnFailed = [this, i](const QString&, std::optional<int>) { Told(i); };
        asking.Connect(LocateControlSocket(m_runs[i].Name).Path, [this, i, &asking] {
            asking.Ask("*IDN?", [this, i](const std::string& identity) {
                // "Kelvora,<model>,<serial>,<version>"; "0" for a model not
                // known yet.
                const QStringList fields = QString::fromStdString(identity).split(QLatin1Char(','));
                if (fields.size() == 4 && fields[1] != QStringLiteral("0"))
                    m_runs[i].Model = fields[1];
                Told(i);
            });
        });
    }
    if (m_runs.empty())
        Told(0);
}

void RunListing::Told(std::size_t run) {
    // A run's answer, or its failure, counts once.
    if (run < m_told.size())
        m_told[run] = true;
    if (!m_finished || std::find(m_told.begin(), m_told.end(), false) != m_told.end())
        return;
    if (m_output.Json())
        m_output.Object(SeveralRunsJson(m_runs));
    else
        m_output.Note(SeveralRunsText(m_runs));
    // Once, and only after the last answer: the clients stay until the end.
    std::exchange(m_finished, nullptr)(2);
}

} // namespace kelvora
