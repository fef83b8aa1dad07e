/*
 * Errors join at the back and leave from the front; when full, the last entry is overwritten, so
 * the oldest errors survive.
 */
#include "remote/protocol/scpi_error_queue.h"

namespace kelvora {

void ScpiErrorQueue::Push(ScpiError error) {
    if (m_errors.size() < m_capacity) {
        m_errors.push_back(std::move(error));
        return;
    }
    m_errors.back() = MakeScpiError(scpi::QueueOverflow);
}

ScpiError ScpiErrorQueue::Pop() {
    if (m_errors.empty())
        return {};
    ScpiError oldest = std::move(m_errors.front());
    m_errors.pop_front();
    return oldest;
}

} // namespace kelvora
