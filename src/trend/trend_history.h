#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kelvora {

// One reading exchange on the time axis; NaN where a channel has no value
// (an open sensor, no reply, no second channel, the link lost).
struct TrendRow {
    std::int64_t TimeMs = 0;
    double Channel1 = 0.0;
    double Channel2 = 0.0;
};

// The set point from TimeMs on, until the next step.
struct SetPointStep {
    std::int64_t TimeMs = 0;
    double Value = 0.0;
};

// A time the link was lost; no end while it still is.
struct LinkLoss {
    std::int64_t StartMs = 0;
    std::optional<std::int64_t> EndMs;
};

// What a mark on the time axis stands for.
enum class TrendMarkKind { AlarmRaised, AlarmCleared, ProgramStep };

// An alarm raised or cleared, or a set-point program's step (its start,
// pause, resume and end too), with the sentence the run announced it with.
struct TrendMark {
    std::int64_t TimeMs = 0;
    TrendMarkKind Kind = TrendMarkKind::AlarmRaised;
    std::string Text;
};

// The wall clock set back by SetBackMs at TimeMs: the times after it are the
// wall clock's plus what it was set back by (see RunTimeLine), with the
// sentence the log holds for it.
struct ClockSetBackMark {
    std::int64_t TimeMs = 0;
    std::int64_t SetBackMs = 0;
    std::string Text;
};

struct ValueSpan {
    double Lower = 0.0;
    double Upper = 0.0;
};

// The history a trend shows, from a live run or a log: the readings of each
// exchange, the set point as steps, the times the link was lost, and marks
// for alarms and program steps and for a wall clock set back. Times are
// milliseconds since 1970 in UTC on the run's time line (see RunTimeLine:
// after the wall clock was set back, the time it reads plus what it was set
// back by) and never go back: anything earlier than what the history already
// holds is left out (a log out of order) and counted. It holds at most `capacity` rows; beyond that
// the oldest leave, with the steps and losses that ended before them.
class TrendHistory final : public QObject {
    Q_OBJECT

public:
    // Seven days of an exchange every 2 s (302,400) with a tenth more for
    // the gaps between them.
    static constexpr std::size_t DefaultCapacity = 7 * 24 * 3600 / 2 * 11 / 10;
    // Readings come every 2 s; two further apart than five polling periods
    // (a box that held the run, a run killed and started again) have nothing
    // measured between them, and no line joins them.
    static constexpr std::int64_t MaxJoinedGapMs = 5 * 2000;

    explicit TrendHistory(std::size_t capacity = DefaultCapacity, QObject* parent = nullptr);

    // One exchange; NaN for a channel without a value. More than
    // MaxJoinedGapMs after the last reading, a gap goes first.
    void AddReadings(std::int64_t timeMs, double channel1, double channel2);
    // A break in both channels' lines (a recording that stopped).
    void AddGap(std::int64_t timeMs);
    // A step when `value` differs from the set point in force.
    void SetSetPoint(std::int64_t timeMs, double value);
    // A break in the lines and the start of a shaded period; LinkBack ends it.
    void LinkLost(std::int64_t timeMs);
    void LinkBack(std::int64_t timeMs);
    // A mark on the time axis: an alarm raised or cleared, a program's step.
    void AddMark(std::int64_t timeMs, TrendMarkKind kind, const std::string& text);
    // The wall clock set back at `timeMs` (on the run's time line) by `setBackMs`.
    void AddClockSetBack(std::int64_t timeMs, std::int64_t setBackMs, const std::string& text);
    // How many channels the module has, when a run tells it.
    void SetChannels(int count);
    void Clear();

    const std::deque<TrendRow>& Rows() const { return m_rows; }
    // How many rows have left since the last Clear: Rows()[i] is the
    // (FirstRowNumber() + i)-th row ever added.
    std::uint64_t FirstRowNumber() const { return m_firstRowNumber; }
    const std::deque<SetPointStep>& SetPoints() const { return m_setPoints; }
    const std::deque<LinkLoss>& LinkLosses() const { return m_losses; }
    const std::deque<TrendMark>& Marks() const { return m_marks; }
    const std::deque<ClockSetBackMark>& ClockSetBacks() const { return m_clockSetBacks; }
    // Two channels when a run said so or a row holds a value for channel 2.
    bool TwoChannels() const { return m_channels == 2 || m_channel2Seen; }
    std::size_t Capacity() const { return m_capacity; }
    // The latest time added, and the first row's time.
    std::optional<std::int64_t> LatestMs() const { return m_latestMs; }
    std::optional<std::int64_t> FirstMs() const;
    // Additions left out because their time was earlier than the latest.
    std::size_t OutOfOrder() const { return m_outOfOrder; }
    // Changes with every Clear, with every set-point step or trim of the
    // steps, and with every loss that starts, ends or leaves.
    std::uint64_t Generation() const { return m_generation; }
    std::uint64_t SetPointRevision() const { return m_setPointRevision; }
    std::uint64_t LossRevision() const { return m_lossRevision; }
    // Changes with every mark, or wall clock set back, added or trimmed.
    std::uint64_t MarkRevision() const { return m_markRevision; }

    // The lowest and highest value shown between two times: both channels
    // and the set point in force; nothing when there is none.
    std::optional<ValueSpan> ValueRange(std::int64_t fromMs, std::int64_t toMs) const;

signals:
    // Anything was added or cleared.
    void Changed();

private:
    // False (and counted) when `timeMs` is earlier than the latest time.
    bool InOrder(std::int64_t timeMs);
    void AddRow(const TrendRow& row);
    void Trim();

    std::size_t m_capacity;
    std::deque<TrendRow> m_rows;
    std::deque<SetPointStep> m_setPoints;
    std::deque<LinkLoss> m_losses;
    std::deque<TrendMark> m_marks;
    std::deque<ClockSetBackMark> m_clockSetBacks;
    std::uint64_t m_firstRowNumber = 0;
    std::optional<std::int64_t> m_latestMs;
    std::size_t m_outOfOrder = 0;
    int m_channels = 0;
    bool m_channel2Seen = false;
    std::uint64_t m_generation = 0;
    std::uint64_t m_setPointRevision = 0;
    std::uint64_t m_lossRevision = 0;
    std::uint64_t m_markRevision = 0;
};

} // namespace kelvora
