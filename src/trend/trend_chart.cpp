/*
 * Draws a TrendHistory on a QCustomPlot and keeps the two in step by redoing only what has
 * changed. Show picks the history and forces a full rebuild; each later Sync compares the
 * history's generation and revision numbers with those last drawn, appends new rows and rebuilds
 * set points, link losses or marks where their number moved. FitToRange follows the visible time
 * range instead: value axis, smoothing, tick format and the shading of a loss still open. The
 * history counts in milliseconds, the plot's keys are seconds.
 */
#include "trend/trend_chart.h"

#include "trend/gap_keeping_graph.h"
#include "trend/trend_history.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

const QColor Channel1Color(31, 119, 180);
const QColor Channel2Color(214, 96, 20);
const QColor SetPointColor(60, 60, 60);
// The fourth number is the alpha, 45 of 255, which keeps the shading faint enough for the grid to
// show through.
const QColor LossColor(200, 40, 40, 45);
const QColor AlarmColor(170, 20, 20);
const QColor ProgramColor(20, 120, 60);
const QColor ClockColor(110, 110, 110);
// A program's sentence as its label: without the "program " it starts
// with, and short enough to stay within the chart.
constexpr int LabelCharacters = 60;

QString LabelText(const std::string& sentence) {
    QString text = QString::fromStdString(sentence);
    for (const QLatin1String prefix : {QLatin1String("program: "), QLatin1String("program ")})
        if (text.startsWith(prefix)) {
            // At most one prefix goes, so a sentence that repeats the word keeps the second one.
            text.remove(0, prefix.size());
            break;
        }
    // The length counts after the prefix is gone: 75 characters become the first 59 and an
    // ellipsis, 60 in all, while exactly 60 stay as they are.
    if (text.size() > LabelCharacters)
        text = text.left(LabelCharacters - 1) + QChar(0x2026);
    return text;
}

// "clock set back 1 h 0 min", "... 4 min 10 s", "... 12 s".
QString SetBackText(std::int64_t setBackMs) {
    // Rounding comes before the split into units, so that a part never reads 60: 3,599,600 ms
    // becomes 3600 s and reads "1 h 0 min", not "59 min 60 s". From an hour up the odd seconds are
    // dropped.
    const std::int64_t seconds = (setBackMs + 500) / 1000;
    QString span;
    if (seconds >= 3600)
        span = QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
    else if (seconds >= 60)
        span = QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    else
        span = QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("clock set back ") + span;
}

// A vertical line through the whole axis rect at `key`, under the lines.
QCPItemStraightLine* MarkLine(QCustomPlot& plot, double key, const QPen& pen) {
    // The item registers itself with the plot, which owns it from then on; it has to be taken off
    // with removeItem, as ClearMarks does.
    auto* line = new QCPItemStraightLine(&plot);
    line->setLayer(QStringLiteral("grid"));
    line->setPen(pen);
    line->setSelectable(false);
    // The key follows the time axis while the height is a share of the axis rect, so the line
    // spans the full height whatever the value range is.
    for (QCPItemPosition* end : {line->point1, line->point2}) {
        end->setTypeX(QCPItemPosition::ptPlotCoords);
        end->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    line->point1->setCoords(key, 0.0);
    line->point2->setCoords(key, 1.0);
    return line;
}

QCPItemText* MarkLabel(QCustomPlot& plot, double key, const QString& text, const QColor& color,
                       const QFont& font) {
    // Written downwards from the top, just right of its line.
    auto* label = new QCPItemText(&plot);
    label->setLayer(QStringLiteral("grid"));
    label->setSelectable(false);
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setCoords(key, 0.0);
    // Alignment and padding apply before the rotation. The anchor is the box's bottom left corner,
    // so after the quarter turn the text runs down and the box lies to the right of the line; the
    // left padding of 4 becomes the distance from the top and the bottom padding of 2 the distance
    // from the line.
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setRotation(90.0);
    label->setPadding(QMargins(4, 0, 0, 2));
    label->setFont(font);
    label->setColor(color);
    label->setText(text);
    return label;
}

QCPGraph* AddLine(QCustomPlot& plot, const QString& name, const QColor& color) {
    // Constructing the graph on the plot's axes registers it with the plot, which then owns it.
    // QCustomPlot::addGraph would make a plain QCPGraph, whose sampling can lose gaps.
    auto* graph = new GapKeepingGraph(plot.xAxis, plot.yAxis);
    graph->setName(name);
    graph->setPen(QPen(color, 1.0));
    graph->setAdaptiveSampling(true);
    return graph;
}

} // namespace

TrendChart::TrendChart(QCustomPlot& plot)
    : m_plot(plot), m_channel1(AddLine(plot, QStringLiteral("Channel 1"), Channel1Color)),
      m_channel2(AddLine(plot, QStringLiteral("Channel 2"), Channel2Color)),
      m_setPoint(plot.addGraph()), m_lossLegend(plot.addGraph()) {
    m_setPoint->setName(QStringLiteral("Set point"));
    m_setPoint->setPen(QPen(SetPointColor, 1.0, Qt::DashLine));
    // A value holds level until the next step's key instead of sloping towards it.
    m_setPoint->setLineStyle(QCPGraph::lsStepLeft);
    // The shaded periods are items, which cannot have a legend entry, so this graph without data
    // supplies one in the same colour.
    m_lossLegend->setName(QStringLiteral("Link lost"));
    m_lossLegend->setPen(Qt::NoPen);
    m_lossLegend->setBrush(LossColor);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    m_plot.xAxis->setTicker(ticker);
    m_plot.xAxis->setLabel(QStringLiteral("Local time"));
    m_plot.yAxis->setLabel(QStringLiteral("Temperature (°C)"));
    m_plot.legend->setVisible(true);
    // Inset 0 is the legend, which QCustomPlot places there itself.
    m_plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // Lines drawn while dragging need not be smooth, only quick.
    m_plot.setNoAntialiasingOnDrag(true);
    // The labels' room is known once the plot is laid out, before each drawing.
    m_afterLayout = QObject::connect(&m_plot, &QCustomPlot::afterLayout, &m_plot,
                                     [this] { PlaceProgramLabels(); });
}

TrendChart::~TrendChart() {
    // The connection's context is the plot, not this object, so it would outlive the chart and
    // call the lambda with a dangling this.
    QObject::disconnect(m_afterLayout);
}

// Only a pointer is kept, so the history must stay alive for as long as it is shown here.
void TrendChart::Show(const TrendHistory& history) {
    m_history = &history;
    m_generation = history.Generation() + 1; // anything but the history's: start over
    Sync();
}

void TrendChart::Sync() {
    if (m_history == nullptr)
        return;
    const TrendHistory& history = *m_history;
    if (m_generation != history.Generation()) {
        m_generation = history.Generation();
        m_channel1->data()->clear();
        m_channel2->data()->clear();
        // An empty row span makes SyncRows copy every row the history holds, and revisions that
        // are one off make the other three parts rebuild.
        m_firstRow = m_rowEnd = history.FirstRowNumber();
        m_setPointRevision = history.SetPointRevision() + 1;
        m_lossRevision = history.LossRevision() + 1;
        m_markRevision = history.MarkRevision() + 1;
    }
    SyncRows();
    SyncSetPoints();
    SyncLosses();
    SyncMarks();

    const bool two = history.TwoChannels();
    const bool losses = !history.LinkLosses().empty();
    // The legend is rebuilt only when the second channel or the loss entry comes or goes. The plot
    // adds each new graph to its legend by default, so the first call without losses takes the
    // loss entry out.
    if (m_channel2->visible() != two ||
        m_plot.legend->hasItemWithPlottable(m_lossLegend) != losses) {
        m_channel2->setVisible(two);
        // Always in the same order, whenever each entry came.
        m_plot.legend->clearItems();
        for (QCPGraph* graph : {m_channel1, m_channel2, m_setPoint, m_lossLegend})
            if (graph != m_channel2 || two)
                if (graph != m_lossLegend || losses)
                    graph->addToLegend();
    }
}

// Rows have running numbers, and m_firstRow up to but not including m_rowEnd are those on the
// plot. With 100 to 300 drawn and a history that now starts at 150 and holds 170 rows, the points
// before row 150 go, and rows 300 to 319 are appended.
void TrendChart::SyncRows() {
    const TrendHistory& history = *m_history;
    const auto& rows = history.Rows();
    if (history.FirstRowNumber() > m_firstRow) {
        m_firstRow = history.FirstRowNumber();
        if (rows.empty()) {
            m_channel1->data()->clear();
            m_channel2->data()->clear();
        } else {
            // Keys only grow, so the rows that left are those before the first.
            const double first = Key(rows.front().TimeMs);
            m_channel1->data()->removeBefore(first);
            m_channel2->data()->removeBefore(first);
        }
    }
    const std::uint64_t end = history.FirstRowNumber() + rows.size();
    // When more rows have left than were ever drawn, m_rowEnd lies before the first row kept; the
    // max then starts at that row, as the unsigned subtraction below would otherwise wrap.
    const std::uint64_t from = std::max(m_rowEnd, history.FirstRowNumber());
    if (end > from) {
        QVector<QCPGraphData> channel1, channel2;
        channel1.reserve(static_cast<qsizetype>(end - from));
        channel2.reserve(static_cast<qsizetype>(end - from));
        for (auto row = rows.begin() + static_cast<std::ptrdiff_t>(from - history.FirstRowNumber());
             row != rows.end(); ++row) {
            const double key = Key(row->TimeMs);
            channel1.append(QCPGraphData(key, row->Channel1));
            channel2.append(QCPGraphData(key, row->Channel2));
        }
        // The true promises points in key order, so the container skips sorting them.
        m_channel1->data()->add(channel1, true);
        m_channel2->data()->add(channel2, true);
    }
    m_rowEnd = end;
}

// The line needs one point more than there are steps, at the latest time, or the last value would
// end where it was set. With steps at 10 s and 40 s and the latest time 55 s, the points are 10,
// 40 and 55; when the time reaches 60 s, the point at 55 is removed and one at 60 added.
void TrendChart::SyncSetPoints() {
    const TrendHistory& history = *m_history;
    const auto& steps = history.SetPoints();
    if (m_setPointRevision != history.SetPointRevision()) {
        m_setPointRevision = history.SetPointRevision();
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(steps.size()) + 1);
        for (const SetPointStep& step : steps)
            data.append(QCPGraphData(Key(step.TimeMs), step.Value));
        m_setPoint->data()->set(data, true);
    } else if (!steps.empty()) {
        // Only the end of the last step moves on.
        m_setPoint->data()->removeAfter(Key(steps.back().TimeMs));
    }
    if (!steps.empty() && history.LatestMs() && *history.LatestMs() > steps.back().TimeMs)
        m_setPoint->addData(Key(*history.LatestMs()), steps.back().Value);
}

void TrendChart::SyncLosses() {
    const TrendHistory& history = *m_history;
    if (m_lossRevision == history.LossRevision())
        return;
    m_lossRevision = history.LossRevision();
    // removeItem deletes the rectangle, so the list must be emptied before anything else uses it.
    for (QCPItemRect* rect : m_lossRects)
        m_plot.removeItem(rect);
    m_lossRects.clear();
    for (const LinkLoss& loss : history.LinkLosses()) {
        auto* rect = new QCPItemRect(&m_plot);
        // Drawn with the grid, under the lines.
        rect->setLayer(QStringLiteral("grid"));
        rect->setPen(Qt::NoPen);
        rect->setBrush(LossColor);
        rect->setSelectable(false);
        for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
            corner->setTypeX(QCPItemPosition::ptPlotCoords);
            corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        rect->topLeft->setCoords(Key(loss.StartMs), 0.0);
        // A loss without an end gets no width here; UpdateOpenLoss below stretches it. The
        // rectangles keep the order of the losses, so the last one belongs to the last loss.
        rect->bottomRight->setCoords(Key(loss.EndMs.value_or(loss.StartMs)), 1.0);
        m_lossRects.append(rect);
    }
    UpdateOpenLoss();
}

// The pointers in the lists dangle once their items are removed, so the lists are cleared in the
// same call.
void TrendChart::ClearMarks() {
    for (QCPItemStraightLine* line : m_alarmLines + m_programLines + m_clockLines)
        m_plot.removeItem(line);
    for (QCPItemText* label : m_programLabels + m_clockLabels)
        m_plot.removeItem(label);
    m_alarmLines.clear();
    m_programLines.clear();
    m_programLabels.clear();
    m_clockLines.clear();
    m_clockLabels.clear();
}

void TrendChart::SyncMarks() {
    const TrendHistory& history = *m_history;
    if (m_markRevision == history.MarkRevision())
        return;
    m_markRevision = history.MarkRevision();
    ClearMarks();
    QFont font = m_plot.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    for (const TrendMark& mark : history.Marks()) {
        const double key = Key(mark.TimeMs);
        // Every kind but a program step is drawn as an alarm, raised and cleared alike and without
        // its text; a new kind would need a branch of its own.
        if (mark.Kind != TrendMarkKind::ProgramStep) {
            m_alarmLines.append(MarkLine(m_plot, key, QPen(AlarmColor, 1.0, Qt::DotLine)));
            continue;
        }
        m_programLines.append(MarkLine(m_plot, key, QPen(ProgramColor, 1.0, Qt::DashDotLine)));
        m_programLabels.append(MarkLabel(m_plot, key, LabelText(mark.Text), ProgramColor, font));
    }
    // The times after it run on from those before, ahead of the wall clock.
    for (const ClockSetBackMark& setBack : history.ClockSetBacks()) {
        const double key = Key(setBack.TimeMs);
        m_clockLines.append(MarkLine(m_plot, key, QPen(ClockColor, 1.0, Qt::DashLine)));
        m_clockLabels.append(
            MarkLabel(m_plot, key, SetBackText(setBack.SetBackMs), ClockColor, font));
    }
}

void TrendChart::PlaceProgramLabels() {
    // A label needs its own line height beside the one shown before it.
    const double room = QFontMetricsF(m_plot.font()).height();
    // Far enough left that the first label always has room. Distance counts from the last label
    // shown, not the last one tried: with 15 pixels of room, labels at 100, 110 and 116 show the
    // first and the third.
    double lastShown = -1e300;
    for (QCPItemText* label : m_programLabels) {
        const double x = m_plot.xAxis->coordToPixel(label->position->key());
        const bool shown = x - lastShown >= room;
        label->setVisible(shown);
        if (shown)
            lastShown = x;
    }
}

// Runs after the rectangles are rebuilt and again from FitToRange, because the right edge moves
// with the visible range.
void TrendChart::UpdateOpenLoss() {
    if (m_history == nullptr || m_lossRects.isEmpty())
        return;
    const LinkLoss& last = m_history->LinkLosses().back();
    if (last.EndMs)
        return;
    // Still lost: the shading runs on to the right edge.
    const double end = std::max(Key(last.StartMs), m_plot.xAxis->range().upper);
    m_lossRects.back()->bottomRight->setCoords(end, 1.0);
}

// The limit lies well inside 64 bits, because converting a double that does not fit is undefined;
// NaN would pass through the clamp, so it is caught first. A key of 12.3456 s gives 12346 ms.
std::int64_t TrendChart::Ms(double key) {
    constexpr double Limit = 1e16;
    if (std::isnan(key))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(key * 1000.0), -Limit, Limit));
}

void TrendChart::SmoothWhenSparse(const QCPRange& range) {
    if (m_history == nullptr)
        return;
    // More than two readings a pixel column draw as a band of extremes that
    // looks the same without antialiasing, which halves the time it takes.
    const auto& rows = m_history->Rows();
    const auto byTime = [](const TrendRow& row, std::int64_t time) { return row.TimeMs < time; };
    // Binary searches, which rely on rows in time order, count the readings in view without
    // walking through them.
    const auto first = std::lower_bound(rows.begin(), rows.end(), Ms(range.lower), byTime);
    const auto last = std::lower_bound(first, rows.end(), Ms(range.upper), byTime);
    const int width = m_plot.axisRect()->width();
    // At 800 pixels up to 1600 readings are drawn smooth. Before the first layout the width may be
    // 0, and 1000 is assumed.
    const bool smooth = last - first <= 2 * (width > 0 ? width : 1000);
    m_channel1->setAntialiased(smooth);
    m_channel2->setAntialiased(smooth);
}

void TrendChart::FitToRange() {
    const QCPRange range = m_plot.xAxis->range();
    if (m_history != nullptr) {
        // A range without values leaves the value axis as it was.
        const auto span = m_history->ValueRange(Ms(range.lower), Ms(range.upper));
        if (span) {
            // Values from 20 to 30 get 0.8 on either side, so the axis runs from 19.2 to 30.8. The
            // minimum of 0.5 keeps a flat line at 25 from giving an axis of no height: it runs
            // from 24.5 to 25.5.
            const double margin = std::max(0.5, (span->Upper - span->Lower) * 0.08);
            m_plot.yAxis->setRange(span->Lower - margin, span->Upper + margin);
        }
    }
    SmoothWhenSparse(range);
    // Seconds matter only within a few minutes; dates beyond a day and a half.
    auto ticker = m_plot.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (ticker) {
        const double width = range.size();
        // The width is in seconds: a view of 15 minutes is 900 and shows seconds, 12 hours show
        // hours and minutes, and three days add the date.
        ticker->setDateTimeFormat(width <= 20 * 60        ? QStringLiteral("HH:mm:ss")
                                  : width <= 36 * 60 * 60 ? QStringLiteral("HH:mm")
                                                          : QStringLiteral("d MMM\nHH:mm"));
    }
    UpdateOpenLoss();
}

} // namespace kelvora
