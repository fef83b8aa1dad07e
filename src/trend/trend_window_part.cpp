#include "trend/trend_window_part.h"

namespace kelvora {

namespace {

TrendWindow::Options LiveOn(TrendHistory& live) {
    TrendWindow::Options options;
    options.Live = &live;
    return options;
}

} // namespace

TrendWindowPart::TrendWindowPart(TrendHistory& live, QWidget& parent)
    : m_window(std::make_unique<TrendWindow>(LiveOn(live), &parent)) {}

} // namespace kelvora
