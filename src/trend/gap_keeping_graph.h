#pragma once

#include <qcustomplot.h>

namespace kelvora {

// A graph line drawn with SampleColumns as its adaptive sampling. QCPGraph's
// own drops a NaN point (a gap) that falls among readings of one pixel
// column; this keeps every gap, still in one pass over the points in view.
class GapKeepingGraph final : public QCPGraph {
public:
    GapKeepingGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
};

} // namespace kelvora
