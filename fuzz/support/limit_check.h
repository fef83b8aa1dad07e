#pragma once

#include "controller/reply_parsing.h"

#include <string>

namespace kelvora::fuzz {

// Checks a limit reply against the bytes it was read from: Read only with
// nine bytes whose bytes 5-8 are four hex digits, and then their value, made
// negative by an "A" in byte 3 when `withSign`; BadHex with the exact message
// naming those four bytes; NoReply when fewer than nine bytes came.
void CheckLimitReply(const std::string& delivered, bool withSign, const LimitReply& reply);

} // namespace kelvora::fuzz
