#include "log_format/run_time_line.h"

#include <algorithm>

namespace kelvora {

namespace {

// Bounds that keep the sums in 64 bits whatever a log holds: a step of the
// monotonic clock longer than a thousand centuries is no step of a run, and
// no offset grows beyond two million years.
constexpr std::uint64_t LongestStepMs = std::uint64_t{1} << 52;
constexpr std::int64_t LargestOffsetMs = std::int64_t{1} << 56;

} // namespace

RunTimeLine::Time RunTimeLine::Read(std::int64_t utcMs, std::uint64_t elapsedMs) {
    Time time;
    if (!m_lastUtcMs) {
        time.ShownMs = utcMs;
    } else if (m_restarted || elapsedMs < m_lastElapsedMs ||
               elapsedMs - m_lastElapsedMs > LongestStepMs) {
        // Nothing measured the time between: keep only as much of the
        // offset as keeps the order.
        m_offsetMs = std::clamp(m_lastShownMs - utcMs, std::int64_t{0}, m_offsetMs);
        time.ShownMs = utcMs + m_offsetMs;
    } else {
        const std::int64_t expected =
            *m_lastUtcMs + static_cast<std::int64_t>(elapsedMs - m_lastElapsedMs);
        if (expected - utcMs >= SetBackMs) {
            time.SetBack = ClockSetBack{expected, utcMs};
            m_offsetMs = std::min(m_offsetMs + (expected - utcMs), LargestOffsetMs);
        }
        time.ShownMs = std::max(utcMs + m_offsetMs, m_lastShownMs);
    }
    m_restarted = false;
    m_lastUtcMs = utcMs;
    m_lastElapsedMs = elapsedMs;
    m_lastShownMs = time.ShownMs;
    return time;
}

} // namespace kelvora
