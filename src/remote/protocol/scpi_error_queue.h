#pragma once

#include "remote/protocol/scpi_error.h"

#include <cstddef>
#include <deque>

namespace kelvora {

// The errors a client has not read yet, oldest first, bounded as SCPI's error
// queue is: a full queue's newest entry becomes -350 "Queue overflow" and
// later errors are lost until the client reads.
class ScpiErrorQueue {
public:
    // At least one entry, so an overflow has an entry to become.
    explicit ScpiErrorQueue(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    void Push(ScpiError error);
    // The oldest error, or 0 "No error".
    ScpiError Pop();
    void Clear() { m_errors.clear(); }
    std::size_t Size() const { return m_errors.size(); }

private:
    std::size_t m_capacity;
    std::deque<ScpiError> m_errors;
};

} // namespace kelvora
