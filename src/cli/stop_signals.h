#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvora {

// Turns SIGINT and SIGTERM into a call on the event loop, so that watch ends
// cleanly. The handler only writes a byte to a socket.
class StopSignals final : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kelvora
