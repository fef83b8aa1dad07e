#pragma once

#include <QMetaObject>
#include <QVector>

#include <cstdint>

class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPRange;

namespace kelvora {

class TrendHistory;

// A history drawn on a QCustomPlot against local wall-clock time: channel 1,
// channel 2 (when there is one), the set point as a step line, the times the
// link was lost shaded, each alarm raised or cleared as a dotted red vertical
// line, and each step of a set-point program as a dash-dotted green one with
// its sentence written down along it (where there is room beside the last
// one). It follows the history by adding what is new (and dropping what
// left), so a reading costs one point per line.
class TrendChart {
public:
    explicit TrendChart(QCustomPlot& plot);
    ~TrendChart();
    TrendChart(const TrendChart&) = delete;
    TrendChart& operator=(const TrendChart&) = delete;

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
    const QVector<QCPItemStraightLine*>& ProgramLines() const { return m_programLines; }
    // One per program line, shown only where it does not crowd the one before.
    const QVector<QCPItemText*>& ProgramLabels() const { return m_programLabels; }

    // Plot keys: seconds since 1970, as the date-time axis counts them.
    static double Key(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }
    // A key back in milliseconds, held within a few hundred thousand years.
    static std::int64_t Ms(double key);

private:
    void SyncRows();
    void SyncSetPoints();
    void SyncLosses();
    void SyncMarks();
    void ClearMarks();
    // Shows the program labels that have room in the visible range.
    void PlaceProgramLabels();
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
    QVector<QCPItemStraightLine*> m_programLines;
    QVector<QCPItemText*> m_programLabels;
    // A wall clock set back: a dashed grey line and how far.
    QVector<QCPItemStraightLine*> m_clockLines;
    QVector<QCPItemText*> m_clockLabels;
    QMetaObject::Connection m_afterLayout;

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
