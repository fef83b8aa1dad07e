#pragma once

#include "app/summoned_window.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace kelvora {

// "kelvora.window": the windows opened for the desktop's actions (debug).
Q_DECLARE_LOGGING_CATEGORY(SummonsLog)

// Where a Kelvora with a window hears such a request: ".window" beside its
// control socket, a name no run can take (no run name begins with a dot).
QString WindowSocketPath(const QString& controlSocketPath);

// A windowed run's ear for them: a connection says one window's name on a
// line ("trend\n") and is closed; the window opens. The socket's folder is
// the user's alone, and so is the socket.
class WindowSummons final : public QObject {
public:
    explicit WindowSummons(std::function<void(SummonedWindow)> open);
    ~WindowSummons() override;
    WindowSummons(const WindowSummons&) = delete;
    WindowSummons& operator=(const WindowSummons&) = delete;

    // Listens at `path`, taking over a socket a run that ended left there
    // (the caller holds its control socket's claim). Empty when listening,
    // else why not.
    QString Listen(const QString& path);

private:
    void Take(QLocalSocket* socket);

    std::function<void(SummonedWindow)> m_open;
    QLocalServer* m_server;
    int m_connections = 0;
};

// Asks the Kelvoras of this user that show a window to open `window`: the
// run named `name`, or, without a name, each of them (the unnamed one and
// the named). Waits for none of them; returns how many took the request.
int SummonRunningWindows(const QString& name, SummonedWindow window);

} // namespace kelvora
