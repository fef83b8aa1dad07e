#pragma once

#include <QString>

#include <functional>

namespace kelvora {

class AlarmSettingsKeeper;
class ModuleRun;
class ProgramRunner;
class TrendHistory;

// What the web page's part takes of the run; all of it must outlive the part.
struct WebPartSetup {
    ModuleRun& Run;
    ProgramRunner* Program = nullptr;
    // The run's history (a LiveHistory's), kept from before the run started.
    TrendHistory& History;
    // The alarm settings, for /api/alarms and the state; none when null.
    AlarmSettingsKeeper* Alarms = nullptr;
    QString Name;
    QString Version;
    // The run's current log file; empty when it records none.
    std::function<QString()> LogPath;
    // --http as given ("[HOST][:PORT]"), --http-public-view, --http-cert and
    // --http-key.
    QString Address;
    bool PublicView = false;
    QString CertificateFile;
    QString KeyFile;
    // The run's control socket: the page's address is recorded beside it.
    QString ControlSocketPath;
};

// The web page, its API, the live updates and /metrics: serving while it lives.
class WebPart {
public:
    virtual ~WebPart() = default;
};

// The part's factory: a page that serves, or null and a sentence for
// standard error (a bad address, a port taken, a certificate unread).
using MakeWebPart = WebPart*(const WebPartSetup& setup, QString& error);
inline constexpr char WebPartFile[] = "kelvora-web.so";
inline constexpr char WebPartFactory[] = "kelvora_make_web_part";

} // namespace kelvora
