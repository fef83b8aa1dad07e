#pragma once

#include <functional>

namespace kelvora::test {

// What moves virtual time while a test waits in real time for a real peer
// (a socket client, a broker): set by a rig whose run has work that waits on
// the virtual clock (a Set's pause), so that work goes on meanwhile.
inline std::function<void()>& PumpStep() {
    static std::function<void()> step;
    return step;
}

// Sets the step for as long as it lives.
class PumpingVirtualTime {
public:
    explicit PumpingVirtualTime(std::function<void()> step) { PumpStep() = std::move(step); }
    ~PumpingVirtualTime() { PumpStep() = nullptr; }
    PumpingVirtualTime(const PumpingVirtualTime&) = delete;
    PumpingVirtualTime& operator=(const PumpingVirtualTime&) = delete;
};

} // namespace kelvora::test
