#pragma once

#include <memory>

namespace kelvora {

class TForm1;
class TrendHistory;
class TrendWindow;

// The trend window as the main window offers it: "Trend" (Ctrl+T) in its
// context menu, showing the run's history (kept from the start, whether or
// not the trend window is ever opened), which must outlive it.
class TrendEntry {
public:
    TrendEntry(TForm1& window, TrendHistory& history);
    ~TrendEntry();
    TrendEntry(const TrendEntry&) = delete;
    TrendEntry& operator=(const TrendEntry&) = delete;

    // Opens the trend window, or brings it to the front.
    void Show();
    // Null until it was first opened.
    TrendWindow* Window() const { return m_trend.get(); }

private:
    TForm1& m_window;
    TrendHistory& m_history;
    std::unique_ptr<TrendWindow> m_trend;
};

} // namespace kelvora
