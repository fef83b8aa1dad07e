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
const QColor LossColor(200, 40, 40, 45);
const QColor AlarmColor(170, 20, 20);

QCPGraph* AddLine(QCustomPlot& plot, const QString& name, const QColor& color) {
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
    m_setPoint->setLineStyle(QCPGraph::lsStepLeft);
    m_lossLegend->setName(QStringLiteral("Link lost"));
    m_lossLegend->setPen(Qt::NoPen);
    m_lossLegend->setBrush(LossColor);

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    m_plot.xAxis->setTicker(ticker);
    m_plot.xAxis->setLabel(QStringLiteral("Local time"));
    m_plot.yAxis->setLabel(QStringLiteral("Temperature (°C)"));
    m_plot.legend->setVisible(true);
    m_plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // Lines drawn while dragging need not be smooth, only quick.
    m_plot.setNoAntialiasingOnDrag(true);
}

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
        m_firstRow = m_rowEnd = history.FirstRowNumber();
        m_setPointRevision = history.SetPointRevision() + 1;
        m_lossRevision = history.LossRevision() + 1;
        m_markRevision = history.MarkRevision() + 1;
    }
    SyncRows();
    SyncSetPoints();
    SyncLosses();
    SyncAlarmMarks();

    const bool two = history.TwoChannels();
    if (m_channel2->visible() != two) {
        m_channel2->setVisible(two);
        if (two)
            m_channel2->addToLegend();
        else
            m_channel2->removeFromLegend();
    }
    const bool losses = !history.LinkLosses().empty();
    if (m_plot.legend->hasItemWithPlottable(m_lossLegend) != losses) {
        if (losses)
            m_lossLegend->addToLegend();
        else
            m_lossLegend->removeFromLegend();
    }
}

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
        m_channel1->data()->add(channel1, true);
        m_channel2->data()->add(channel2, true);
    }
    m_rowEnd = end;
}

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
        rect->bottomRight->setCoords(Key(loss.EndMs.value_or(loss.StartMs)), 1.0);
        m_lossRects.append(rect);
    }
    UpdateOpenLoss();
}

void TrendChart::SyncAlarmMarks() {
    const TrendHistory& history = *m_history;
    if (m_markRevision == history.MarkRevision())
        return;
    m_markRevision = history.MarkRevision();
    for (QCPItemStraightLine* line : m_alarmLines)
        m_plot.removeItem(line);
    m_alarmLines.clear();
    for (const AlarmMark& mark : history.AlarmMarks()) {
        // A vertical line through the whole axis rect at the mark's time.
        auto* line = new QCPItemStraightLine(&m_plot);
        line->setLayer(QStringLiteral("grid"));
        line->setPen(QPen(AlarmColor, 1.0, Qt::DotLine));
        line->setSelectable(false);
        for (QCPItemPosition* end : {line->point1, line->point2}) {
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        line->point1->setCoords(Key(mark.TimeMs), 0.0);
        line->point2->setCoords(Key(mark.TimeMs), 1.0);
        m_alarmLines.append(line);
    }
}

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
    const auto first = std::lower_bound(rows.begin(), rows.end(), Ms(range.lower), byTime);
    const auto last = std::lower_bound(first, rows.end(), Ms(range.upper), byTime);
    const int width = m_plot.axisRect()->width();
    const bool smooth = last - first <= 2 * (width > 0 ? width : 1000);
    m_channel1->setAntialiased(smooth);
    m_channel2->setAntialiased(smooth);
}

void TrendChart::FitToRange() {
    const QCPRange range = m_plot.xAxis->range();
    if (m_history != nullptr) {
        const auto span = m_history->ValueRange(Ms(range.lower), Ms(range.upper));
        if (span) {
            const double margin = std::max(0.5, (span->Upper - span->Lower) * 0.08);
            m_plot.yAxis->setRange(span->Lower - margin, span->Upper + margin);
        }
    }
    SmoothWhenSparse(range);
    // Seconds matter only within a few minutes; dates beyond a day and a half.
    auto ticker = m_plot.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (ticker) {
        const double width = range.size();
        ticker->setDateTimeFormat(width <= 20 * 60        ? QStringLiteral("HH:mm:ss")
                                  : width <= 36 * 60 * 60 ? QStringLiteral("HH:mm")
                                                          : QStringLiteral("d MMM\nHH:mm"));
    }
    UpdateOpenLoss();
}

} // namespace kelvora
