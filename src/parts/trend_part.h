#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class QWidget;

namespace kelvora {

class TrendHistory;

// The trend window, on its chart library.
class TrendPart {
public:
    virtual ~TrendPart() = default;
    virtual QWidget& Window() = 0;
    // The plan ahead of a program (epoch milliseconds, °C); empty: none.
    virtual void SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points) = 0;
};

// The part's factory: the window (not shown yet) on `live`, the run's
// history, which must outlive it, as a window of its own whose life ends
// with `parent`'s.
using MakeTrendPart = TrendPart*(TrendHistory& live, QWidget& parent);
inline constexpr char TrendPartFile[] = "kelvora-trend.so";
inline constexpr char TrendPartFactory[] = "kelvora_make_trend_part";

} // namespace kelvora
