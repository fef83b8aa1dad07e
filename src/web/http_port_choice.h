#pragma once

#include "listen_address/listen_address.h"

#include <QString>

#include <functional>
#include <optional>

class QTcpServer;

namespace kelvora {

// How the page's port is chosen.
struct HttpPortRules {
    // Who holds a TCP port: a sentence naming the Kelvora of this user that
    // listens on it ("Kelvora "1-2" (process 4321)"), none for anyone else.
    // Without it a port in use is an error, whoever holds it.
    std::function<std::optional<QString>(quint16 port)> KelvoraOn;
    // A lock file that this user's Kelvoras take (flock) around their tries,
    // so that one never finds another's port bound but not yet listening;
    // none when empty.
    QString LockPath;
    // How many ports after the one asked for are tried.
    int Tries = 100;
};

struct HttpPortChoice {
    bool Listening = false;
    // Why it listens elsewhere than asked ("port 8250 is taken by ..."), or
    // why it does not listen: sentences that begin with --http.
    QString Note;
    QString Error;
};

// `listener` listens at `address`; when its port is in use by another
// Kelvora of this user (`rules.KelvoraOn`), at the next free port after it.
// A port held by any other program is an error that says so; so is a port 0
// (the system's choice) that fails.
HttpPortChoice ListenForPage(QTcpServer& listener, const ListenAddress& address,
                             const HttpPortRules& rules);

} // namespace kelvora
