#pragma once

#include "link/device_error.h"

#include <vector>

namespace kelvora {

// What an exchange brings back: its result and the driver calls that failed
// on the way, in the order they failed. The exchange goes on past a failure;
// whoever runs it decides what the operator is told.
template <typename T = void> struct ExchangeResult {
    T Value{};
    std::vector<DeviceError> Failures;
};

template <> struct ExchangeResult<void> { std::vector<DeviceError> Failures; };

} // namespace kelvora
