#include "controller/command_frame.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvora {

// The module's firmware was written against 80-bit x87 arithmetic; tenths near
// a boundary (24.9 gives 248, not 249) depend on it.
static_assert(std::numeric_limits<long double>::digits == 64,
              "set-point tenths need a 64-bit-mantissa long double");

std::string CommandFrame(char channel, std::string_view command) {
    std::string frame(1, channel);
    frame.append(command);
    frame.push_back(CarriageReturn);
    return frame;
}

std::int64_t Tenths(double degrees, long double offset) {
    const long double product = (static_cast<long double>(degrees) + offset) * 10.0L;
    if (std::isnan(product))
        return 0;
    constexpr auto limit = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    if (product >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (product <= -limit)
        return -std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(product); // truncates toward zero
}

SetPointParameters ComputeSetPointParameters(double x, bool heatCool) {
    SetPointParameters p;
    if (heatCool) {
        p.P01 = x > 5.0 ? Tenths(x) : Tenths(x, -5.0L);
        if (x <= 5.0)
            p.P02 = Tenths(x);
        else if (x <= 25.0)
            p.P02 = Tenths(x, -2.0L);
        else
            p.P02 = 100;
    } else {
        p.P01 = x > 27.0 ? Tenths(x) : Tenths(x, -5.0L);
        p.P02 = x > 27.0 ? Tenths(x, 5.0L) : Tenths(x);
    }
    return p;
}

std::string SetPointFrame(int parameter, bool negative, std::int64_t tenths) {
    const auto magnitude = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
    char hex[24];
    std::snprintf(hex, sizeof hex, "%04llX", magnitude);
    std::string frame = parameter == 1 ? "*P01" : "*P02";
    frame += negative ? "A0" : "20";
    frame.append(hex, 4);
    frame.push_back(CarriageReturn);
    return frame;
}

} // namespace kelvora
