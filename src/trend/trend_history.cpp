/*
 * Keeps a trend's rows, set-point steps, link losses and marks in time order within a bounded
 * number of rows. An addition passes InOrder before it is stored, so the deques stay sorted and
 * ValueRange can search them by bisection. Rows go in through AddRow, whose Trim also drops what
 * lies before the oldest row left. The revision counters tell a reader which lists changed, and
 * Changed is emitted once the new state is complete.
 */
#include "trend/trend_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvora {
namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

// At least one row is kept even for a capacity of 0, so Trim still has a front row to take its
// time from.
TrendHistory::TrendHistory(std::size_t capacity, QObject* parent)
    : QObject(parent), m_capacity(std::max<std::size_t>(capacity, 1)) {}

// An equal time passes, which lets a gap row and a reading share one. Passing also moves the
// latest time on, so callers drop repeats before they ask.
bool TrendHistory::InOrder(std::int64_t timeMs) {
    if (m_latestMs && timeMs < *m_latestMs) {
        ++m_outOfOrder;
        return false;
    }
    m_latestMs = timeMs;
    return true;
}

void TrendHistory::AddRow(const TrendRow& row) {
    m_rows.push_back(row);
    // Stays set when the row that set it is trimmed; only Clear resets it.
    if (!std::isnan(row.Channel2))
        m_channel2Seen = true;
    Trim();
}

void TrendHistory::Trim() {
    if (m_rows.size() <= m_capacity)
        return;
    while (m_rows.size() > m_capacity) {
        m_rows.pop_front();
        ++m_firstRowNumber;
    }
    const std::int64_t first = m_rows.front().TimeMs;
    // The step in force at the first row stays; those before it go.
    while (m_setPoints.size() >= 2 && m_setPoints[1].TimeMs <= first) {
        // With steps at 0, 50 and 90 and the first row at 60, the step at 0 goes and the one at 50
        // stays.
        m_setPoints.pop_front();
        ++m_setPointRevision;
    }
    // A loss still open has no end and stops the loop, so it stays however old its start is.
    while (!m_losses.empty() && m_losses.front().EndMs && *m_losses.front().EndMs <= first) {
        m_losses.pop_front();
        ++m_lossRevision;
    }
    while (!m_marks.empty() && m_marks.front().TimeMs < first) {
        m_marks.pop_front();
        ++m_markRevision;
    }
    while (!m_clockSetBacks.empty() && m_clockSetBacks.front().TimeMs < first) {
        m_clockSetBacks.pop_front();
        ++m_markRevision;
    }
}

void TrendHistory::AddReadings(std::int64_t timeMs, double channel1, double channel2) {
    if (!InOrder(timeMs))
        return;
    if (!m_rows.empty()) {
        const TrendRow& last = m_rows.back();
        const bool measured = !std::isnan(last.Channel1) || !std::isnan(last.Channel2);
        // After a reading at 10000, one at 20000 is joined and one at 20001 gets a gap row at its
        // own time. A last row without values already breaks the line.
        if (measured && timeMs - last.TimeMs > MaxJoinedGapMs)
            AddRow({timeMs, NoValue, NoValue});
    }
    AddRow({timeMs, channel1, channel2});
    emit Changed();
}

void TrendHistory::AddGap(std::int64_t timeMs) {
    if (!InOrder(timeMs))
        return;
    AddRow({timeMs, NoValue, NoValue});
    emit Changed();
}

void TrendHistory::SetSetPoint(std::int64_t timeMs, double value) {
    if (!m_setPoints.empty() && m_setPoints.back().Value == value)
        return;
    if (!InOrder(timeMs))
        return;
    m_setPoints.push_back({timeMs, value});
    ++m_setPointRevision;
    emit Changed();
}

void TrendHistory::LinkLost(std::int64_t timeMs) {
    if (!m_losses.empty() && !m_losses.back().EndMs)
        return;
    if (!InOrder(timeMs))
        return;
    AddRow({timeMs, NoValue, NoValue});
    m_losses.push_back({timeMs, std::nullopt});
    ++m_lossRevision;
    emit Changed();
}

void TrendHistory::LinkBack(std::int64_t timeMs) {
    if (m_losses.empty() || m_losses.back().EndMs)
        return;
    if (!InOrder(timeMs))
        return;
    // No row is added here: the empty one from LinkLost keeps the lines broken until the next
    // reading.
    m_losses.back().EndMs = timeMs;
    ++m_lossRevision;
    emit Changed();
}

void TrendHistory::AddMark(std::int64_t timeMs, TrendMarkKind kind, const std::string& text) {
    if (!InOrder(timeMs))
        return;
    m_marks.push_back({timeMs, kind, text});
    ++m_markRevision;
    emit Changed();
}

void TrendHistory::AddClockSetBack(std::int64_t timeMs, std::int64_t setBackMs,
                                   const std::string& text) {
    if (!InOrder(timeMs))
        return;
    m_clockSetBacks.push_back({timeMs, setBackMs, text});
    ++m_markRevision;
    emit Changed();
}

void TrendHistory::SetChannels(int count) {
    if (count == m_channels)
        return;
    m_channels = count;
    emit Changed();
}

void TrendHistory::Clear() {
    m_rows.clear();
    m_setPoints.clear();
    m_losses.clear();
    m_marks.clear();
    m_clockSetBacks.clear();
    ++m_markRevision;
    m_firstRowNumber = 0;
    // Without this, a log older than what was shown before would be refused as out of order.
    m_latestMs.reset();
    m_outOfOrder = 0;
    m_channels = 0;
    m_channel2Seen = false;
    // Row numbers start again at 0, so only the generation tells new rows from old ones with the
    // same numbers.
    ++m_generation;
    emit Changed();
}

std::optional<std::int64_t> TrendHistory::FirstMs() const {
    if (m_rows.empty())
        return std::nullopt;
    return m_rows.front().TimeMs;
}

std::optional<ValueSpan> TrendHistory::ValueRange(std::int64_t fromMs, std::int64_t toMs) const {
    std::optional<ValueSpan> span;
    const auto include = [&span](double value) {
        // A NaN taken as the first value would stay in both bounds, since comparisons with it are
        // false.
        if (std::isnan(value))
            return;
        if (!span) {
            span = ValueSpan{value, value};
            return;
        }
        span->Lower = std::min(span->Lower, value);
        span->Upper = std::max(span->Upper, value);
    };
    const auto byTime = [](const auto& item, std::int64_t time) { return item.TimeMs < time; };
    auto row = std::lower_bound(m_rows.begin(), m_rows.end(), fromMs, byTime);
    for (; row != m_rows.end() && row->TimeMs <= toMs; ++row) {
        include(row->Channel1);
        include(row->Channel2);
    }
    // The step in force at `fromMs`, then those that begin before `toMs`.
    auto step =
        std::upper_bound(m_setPoints.begin(), m_setPoints.end(), fromMs,
                         [](std::int64_t time, const SetPointStep& s) { return time < s.TimeMs; });
    // With steps at 10 and 50 and `fromMs` 30, the search lands on 50 and this goes back to 10. At
    // the beginning no step is in force yet.
    if (step != m_setPoints.begin())
        --step;
    for (; step != m_setPoints.end() && step->TimeMs <= toMs; ++step)
        include(step->Value);
    return span;
}

} // namespace kelvora
