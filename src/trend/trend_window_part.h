#pragma once

#include "parts/trend_part.h"
#include "trend/trend_window.h"

#include <memory>

namespace kelvora {

// The trend window as the program takes it (parts/trend_part.h): a window
// of its own on the run's history; its parent only ends its life.
class TrendWindowPart final : public TrendPart {
public:
    TrendWindowPart(TrendHistory& live, QWidget& parent);

    QWidget& Window() override { return *m_window; }
    void SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points) override {
        m_window->SetPlannedCurve(points);
    }

private:
    std::unique_ptr<TrendWindow> m_window;
};

} // namespace kelvora
