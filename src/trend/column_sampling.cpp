/*
 * Goes through the points once, gathering them in a Column that holds only pointers into the
 * caller's array and copies points out when it is emitted. A NaN, a point past the column's width
 * or the end of the input triggers that, and emitting also empties the column.
 */
#include "trend/column_sampling.h"

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

// The points of one pixel column so far.
class Column {
public:
    bool Empty() const { return m_first == nullptr; }
    // Needs a started column; m_first is null otherwise.
    double StartKey() const { return m_first->key; }

    void Start(const QCPGraphData& point) { m_first = m_last = m_low = m_high = &point; }

    void Add(const QCPGraphData& point) {
        m_last = &point;
        // Strict comparisons keep the earliest of equal values, so a flat run yields just its
        // first and last points.
        if (point.value < m_low->value)
            m_low = &point;
        if (point.value > m_high->value)
            m_high = &point;
    }

    void EmitTo(QVector<QCPGraphData>& line) {
        if (Empty())
            return;
        line.append(*m_first);
        // The points lie in one array: their addresses are in key order.
        const QCPGraphData* earlier = std::min(m_low, m_high);
        const QCPGraphData* later = std::max(m_low, m_high);
        if (earlier != m_first && earlier != m_last)
            line.append(*earlier);
        if (later != earlier && later != m_first && later != m_last)
            line.append(*later);
        if (m_last != m_first)
            line.append(*m_last);
        m_first = nullptr;
    }

private:
    const QCPGraphData* m_first = nullptr;
    const QCPGraphData* m_last = nullptr;
    const QCPGraphData* m_low = nullptr;
    const QCPGraphData* m_high = nullptr;
};

} // namespace

void SampleColumns(const QCPGraphData* begin, const QCPGraphData* end, double columnWidth,
                   QVector<QCPGraphData>& line) {
    Column column;
    for (const QCPGraphData* point = begin; point != end; ++point) {
        if (std::isnan(point->value)) {
            column.EmitTo(line);
            line.append(*point);
        } else if (!column.Empty() && point->key < column.StartKey() + columnWidth) {
            column.Add(*point);
        } else {
            // Columns start at their first point, not on a fixed grid: with width 10, keys 3, 9
            // and 12 share one and 13 opens the next.
            column.EmitTo(line);
            column.Start(*point);
        }
    }
    column.EmitTo(line);
}

} // namespace kelvora
