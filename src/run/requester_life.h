#pragma once

#include "run/run_types.h"

#include <memory>
#include <utility>

namespace kelvora {

// Held by whoever asks a run for something, for as long as it lives: a
// completion made through Guard() does nothing once it has gone, so a request
// may outlive the one who asked (a client that left, a bridge torn down).
class RequesterLife {
public:
    RequesterLife() = default;
    RequesterLife(const RequesterLife&) = delete;
    RequesterLife& operator=(const RequesterLife&) = delete;

    template <typename Told> RequestDone Guard(Told told) const {
        return [alive = std::weak_ptr<const bool>(m_alive),
                told = std::move(told)](const RequestOutcome& outcome) {
            if (alive.lock())
                told(outcome);
        };
    }

private:
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace kelvora
