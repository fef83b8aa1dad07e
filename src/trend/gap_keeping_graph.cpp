/*
 * Passes sparse points through unchanged and hands dense ones to SampleColumns, with the width of
 * one pixel in key units.
 */
#include "trend/gap_keeping_graph.h"

#include "trend/column_sampling.h"

#include <cmath>

namespace kelvora {

void GapKeepingGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                           const QCPGraphDataContainer::const_iterator& begin,
                                           const QCPGraphDataContainer::const_iterator& end) const {
    QCPAxis* keyAxis = mKeyAxis.data();
    if (lineData == nullptr || keyAxis == nullptr || begin == end)
        return;
    const auto count = end - begin;
    const double pixels =
        std::abs(keyAxis->coordToPixel((end - 1)->key) - keyAxis->coordToPixel(begin->key));
    // Dereferencing begin relies on the empty range having been turned away above.
    const QCPGraphData* first = &*begin;
    // Fewer than two points a pixel: every point is drawn.
    if (!mAdaptiveSampling || static_cast<double>(count) < 2.0 * pixels + 2.0) {
        // Over 100 pixels, up to 201 points take this path and 202 are thinned.
        lineData->reserve(lineData->size() + count);
        for (const QCPGraphData* point = first; point != first + count; ++point)
            lineData->append(*point);
        return;
    }
    // The absolute value keeps the width positive on a reversed axis.
    const double width = std::abs(keyAxis->pixelToCoord(1.0) - keyAxis->pixelToCoord(0.0));
    SampleColumns(first, first + count, width, *lineData);
}

} // namespace kelvora
