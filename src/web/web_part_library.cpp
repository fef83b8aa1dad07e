// The web page as a part loaded at run time (parts/web_part.h): the run's
// WebRemote, with its port rules and the records of this host's runs.
#include "host_runs/host_runs.h"
#include "host_runs/kelvora_on_port.h"
#include "parts/part_library.h"
#include "parts/web_part.h"
#include "web/http_address.h"
#include "web/http_token.h"
#include "web/http_url_record.h"
#include "web/web_remote.h"

#include <memory>

namespace kelvora {
namespace {

class WebRemotePart final : public WebPart {
public:
    explicit WebRemotePart(const WebRemote::Setup& setup) : m_web(setup) {}
    WebRemote& Remote() { return m_web; }

private:
    WebRemote m_web;
};

WebPart* MakeWeb(const WebPartSetup& part, QString& error) {
    const ParsedListenAddress address = ParseHttpAddress(part.Address);
    if (!address.Address) {
        error = address.Error;
        return nullptr;
    }
    WebRemote::Setup setup{part.Run,  part.Program, part.History,
                           part.Name, part.Version, part.LogPath};
    // A port another Kelvora of this user has taken gives way to the next
    // free one; the page lists the runs of this host from their records.
    const QString runsFolder = HostRunsFolder();
    setup.PortRules.KelvoraOn = [runsFolder](quint16 port) -> std::optional<QString> {
        const std::optional<TcpPortHolder> holder = KelvoraListeningOn(runsFolder, port);
        if (!holder)
            return std::nullopt;
        return holder->Name.isEmpty()
                   ? QStringLiteral("the Kelvora without a name (process %1)").arg(holder->Pid)
                   : QStringLiteral("Kelvora \"%1\" (process %2)")
                         .arg(holder->Name)
                         .arg(holder->Pid);
    };
    setup.PortRules.LockPath = runsFolder + QStringLiteral("/.http-ports.lock");
    setup.Runs = [runsFolder] { return FindHostRuns(runsFolder); };
    setup.Alarms = part.Alarms;
    auto web = std::make_unique<WebRemotePart>(setup);
    error = web->Remote().Start(
        WebOptions{*address.Address, part.PublicView, part.CertificateFile, part.KeyFile},
        HttpTokenPath(), HttpUrlRecordPath(part.ControlSocketPath));
    if (!error.isEmpty())
        return nullptr;
    return web.release();
}

} // namespace
} // namespace kelvora

extern "C" const char kelvora_part_version[] = KELVORA_VERSION;

extern "C" {
kelvora::WebPart* kelvora_make_web_part(const kelvora::WebPartSetup& setup, QString& error) {
    return kelvora::MakeWeb(setup, error);
}
}
