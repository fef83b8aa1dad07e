#include "link/serial/queued_callback.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace kelvora {

void QueuedCallback::Arm(std::function<void()> callback) {
    m_callback = std::make_shared<const std::function<void()>>(std::move(callback));
}

void QueuedCallback::Disarm() {
    m_callback.reset();
}

void QueuedCallback::Post() const {
    QCoreApplication* const app = QCoreApplication::instance();
    if (!m_callback || app == nullptr)
        return;
    // Queued on the application object, which outlives the owner: the owner
    // may be destroyed by the very call.
    std::weak_ptr<const std::function<void()>> callback = m_callback;
    QMetaObject::invokeMethod(
        app,
        [callback] {
            if (const auto call = callback.lock(); call && *call)
                (*call)();
        },
        Qt::QueuedConnection);
}

} // namespace kelvora
