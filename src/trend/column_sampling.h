#pragma once

#include <qcustomplot.h>

namespace kelvora {

// Thins the points [begin, end) (in key order) for drawing: each run of
// points within `columnWidth` of its first key (one pixel column) becomes its
// first, lowest, highest and last points, each once and in key order, so
// the drawn line keeps its extremes. A NaN point (a gap) ends the run and is
// kept. One pass, appended to `line`.
void SampleColumns(const QCPGraphData* begin, const QCPGraphData* end, double columnWidth,
                   QVector<QCPGraphData>& line);

} // namespace kelvora
