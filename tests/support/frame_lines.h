#pragma once

#include "sim/virtual_module.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kelvora::test {

// The frame lines the module received, from the `from`-th on.
inline std::vector<std::string> FrameLinesFrom(const VirtualModule& module, std::size_t from) {
    const auto lines = module.FrameLines();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

} // namespace kelvora::test
