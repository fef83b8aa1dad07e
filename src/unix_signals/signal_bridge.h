#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kelvora {

// Turns Unix signals into a call on the event loop: the handler only writes
// a byte to a socket pair, and the work happens in the loop. One bridge at a
// time: the handler's socket is process-wide.
class SignalBridge final : public QObject {
public:
    // Ctrl+C in a terminal, the end of a session, the terminal closing.
    static std::vector<int> Stopping();

    SignalBridge(std::vector<int> caught, std::function<void()> onSignal);
    ~SignalBridge() override;
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

private:
    std::vector<int> m_signals;
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kelvora
