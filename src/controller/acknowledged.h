#pragma once

#include "controller/controller_view.h"

#include <coroutine>

namespace kelvora {

// `co_await Acknowledged(view)` after each driver call of an exchange: when
// the call showed a box that holds the exchange, the exchange goes on only
// once the operator has acknowledged it, as behind a modal box; otherwise at
// once.
class [[nodiscard]] Acknowledged {
public:
    explicit Acknowledged(ControllerView& view) : m_view(view) {}
    Acknowledged(const Acknowledged&) = delete;
    Acknowledged& operator=(const Acknowledged&) = delete;
    ~Acknowledged() {
        // The exchange was ended while it waited: nothing may resume it.
        if (m_waiting)
            m_view.ResumeAfterAcknowledgement({});
    }

    bool await_ready() const { return !m_view.AwaitingAcknowledgement(); }
    void await_suspend(std::coroutine_handle<> exchange) {
        m_waiting = true;
        m_view.ResumeAfterAcknowledgement(exchange);
    }
    void await_resume() { m_waiting = false; }

private:
    ControllerView& m_view;
    bool m_waiting = false;
};

} // namespace kelvora
