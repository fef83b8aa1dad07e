#pragma once

#include <string_view>

namespace kelvora {

// A USB port's name as the kernel gives it to the device plugged into it:
// the bus, '-', then the port on each hub along the way joined by '.' ("1-2",
// "3-1.4.2"); at most 31 characters, every number 1 to 3 digits.
bool IsUsbPortName(std::string_view text);

} // namespace kelvora
