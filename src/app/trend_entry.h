#pragma once

#include "run/subscription.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"

#include <memory>

namespace kelvora {

class ModuleRun;
class TForm1;
class TrendWindow;

// The trend window as the main window offers it: "Trend" (Ctrl+T) in its
// context menu. The run's history is kept from the start, whether or not
// the trend window is ever opened.
class TrendEntry {
public:
    TrendEntry(ModuleRun& run, TForm1& window);
    ~TrendEntry();
    TrendEntry(const TrendEntry&) = delete;
    TrendEntry& operator=(const TrendEntry&) = delete;

    // Opens the trend window, or brings it to the front.
    void Show();
    // Null until it was first opened.
    TrendWindow* Window() const { return m_trend.get(); }

private:
    TForm1& m_window;
    TrendHistory m_history;
    TrendRecorder m_recorder;
    Subscription m_following;
    std::unique_ptr<TrendWindow> m_trend;
};

} // namespace kelvora
