#pragma once

#include <QVector>

#include <cstdint>

class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPRange;

namespace kelvora {

class TrendHistory;

// A history drawn on a QCustomPlot against local wall-clock time: channel 1,
// channel 2 (when there is one), the set point as a step line, and the
// times the link was lost shaded, and each alarm raised or cleared as a
// dotted vertical line. It follows the history by adding what is new (and
// dropping what left), so a reading costs one point per line.
class TrendChart {
public:
    explicit TrendChart(QCustomPlot& plot);

    // Draws `history` from scratch; it must stay alive while shown.
    void Show(const TrendHistory& history);
    // Brings the lines up to date with the history shown.
    void Sync();
    // Fits the value axis to what lies in the visible time range, and the
    // time labels to its width; the open loss reaches the right edge.
    void FitToRange();

    const TrendHistory* Shown() const { return m_history; }
    QCPGraph* Channel1() const { return m_channel1; }
    QCPGraph* Channel2() const { return m_channel2; }
    QCPGraph* SetPoint() const { return m_setPoint; }
    const QVector<QCPItemRect*>& LossRects() const { return m_lossRects; }
    const QVector<QCPItemStraightLine*>& AlarmLines() const { return m_alarmLines; }

    // Plot keys: seconds since 1970, as the date-time axis counts them.
    static double Key(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }
    // A key back in milliseconds, held within a few hundred thousand years.
    static std::int64_t Ms(double key);

private:
    void SyncRows();
    void SyncSetPoints();
    void SyncLosses();
    void SyncAlarmMarks();
    void UpdateOpenLoss();
    void SmoothWhenSparse(const QCPRange& range);

    QCustomPlot& m_plot;
    QCPGraph* m_channel1;
    QCPGraph* m_channel2;
    QCPGraph* m_setPoint;
    // A graph without data that puts the shading in the legend.
    QCPGraph* m_lossLegend;
    QVector<QCPItemRect*> m_lossRects;
    QVector<QCPItemStraightLine*> m_alarmLines;

    const TrendHistory* m_history = nullptr;
    // What of the history the lines hold.
    std::uint64_t m_generation = 0;
    std::uint64_t m_firstRow = 0;
    std::uint64_t m_rowEnd = 0;
    std::uint64_t m_setPointRevision = 0;
    std::uint64_t m_lossRevision = 0;
    std::uint64_t m_markRevision = 0;
};

} // namespace kelvora
