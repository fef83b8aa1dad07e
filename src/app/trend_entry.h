#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace kelvora {

class MessageBoxes;
class TForm1;
class TrendHistory;
class TrendPart;

// The trend window as the main window offers it: "Trend" (Ctrl+T) in its
// context menu, showing the run's history (kept from the start, whether or
// not the trend window is ever opened), which must outlive it.
class TrendEntry {
public:
    // Makes the window on the history, as a window of its own whose life
    // ends with `parent`'s, or says why it cannot.
    using Maker = std::function<std::unique_ptr<TrendPart>(TrendHistory& history, QWidget& parent,
                                                           QString& error)>;
    // The trend part loaded from the parts' folder when first opened.
    static Maker LoadedPart();

    // A window that cannot be made is told in a box of `boxes`.
    TrendEntry(TForm1& window, TrendHistory& history, MessageBoxes& boxes,
               Maker make = LoadedPart());
    ~TrendEntry();
    TrendEntry(const TrendEntry&) = delete;
    TrendEntry& operator=(const TrendEntry&) = delete;

    // Opens the trend window, or brings it to the front.
    void Show();
    // Null until it was first opened.
    QWidget* Window() const;
    // The plan ahead of a program, in the window once it is open.
    void SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points);

private:
    TForm1& m_window;
    TrendHistory& m_history;
    MessageBoxes& m_boxes;
    Maker m_make;
    std::unique_ptr<TrendPart> m_trend;
};

} // namespace kelvora
