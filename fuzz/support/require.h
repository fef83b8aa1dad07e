#pragma once

#include <string>
#include <string_view>

namespace kelvora::fuzz {

// Stops the run when a property does not hold, so libFuzzer keeps the input
// that broke it. `detail` says what was seen.
void Require(bool holds, std::string_view property, std::string_view detail = {});

// Bytes as printable text: "\r" and other control or high bytes as \xNN.
std::string Escaped(std::string_view bytes);

} // namespace kelvora::fuzz
