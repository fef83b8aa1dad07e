#pragma once

#include <functional>
#include <memory>

namespace kelvora {

// A callback that runs only on the application's event loop, after the event
// that raised it has been handled. Calls still queued when it is disarmed (or
// destroyed) are dropped, so a watch that was stopped stays quiet.
class QueuedCallback {
public:
    void Arm(std::function<void()> callback);
    void Disarm();
    // Queues one call; nothing when disarmed or without an application object.
    void Post() const;

private:
    // Shared with the queued calls, which hold it weakly: resetting it drops
    // them, and one running keeps its function alive even if the callback
    // disarms or destroys its owner.
    std::shared_ptr<const std::function<void()>> m_callback;
};

} // namespace kelvora
