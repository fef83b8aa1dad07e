#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvora {

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, the end of a
// session, the terminal closing) into a call on the event loop, so the
// program can close as the close box does. The handler only writes a byte to
// a socket; the work happens in the loop.
class UnixSignalBridge final : public QObject {
public:
    explicit UnixSignalBridge(std::function<void()> onSignal);
    ~UnixSignalBridge() override;

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kelvora
