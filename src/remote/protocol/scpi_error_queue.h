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
    static constexpr std::size_t Capacity = 16;

    void Push(ScpiError error);
    // The oldest error, or 0 "No error".
    ScpiError Pop();
    std::size_t Size() const { return m_errors.size(); }

private:
    std::deque<ScpiError> m_errors;
};

} // namespace kelvora
