#pragma once

#include "trend/trend_chart.h"
#include "trend/trend_span.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;
class QCustomPlot;
class QCPGraph;
class QCPRange;
class QLabel;
class QToolButton;
class QWheelEvent;

namespace kelvora {

class LogFileLoad;
class TrendDialogs;
class TrendHistory;

// The trend: a top-level window that charts the live run's history, or a
// past log opened from a file, against local wall-clock time.
//
// Time is zoomed and panned on its own (wheel and drag; +, -, Left, Right)
// and the temperature axis fits what is in view. Span buttons set the width
// (10 min to 24 h, or all). While it follows, the latest reading stays at
// the right edge and zooming keeps it there; panning leaves that, the
// Follow button or End takes it up again. The chart saves as PNG. Its size,
// position and span are kept in the settings file.
class TrendWindow final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The run's history, which must outlive the window; null for a
        // window that only shows logs.
        TrendHistory* Live = nullptr;
        // Null: the Qt file dialogs.
        TrendDialogs* Dialogs = nullptr;
        // Empty: DefaultSettingsFile().
        QString SettingsFile;
        // Where the open dialog starts; empty: DefaultLogFolder().
        QString LogFolder;
    };

    // The application's local data folder's "logs".
    static QString DefaultLogFolder();
    // trend.ini in the application's configuration folder.
    static QString DefaultSettingsFile();

    // `parent` only ties the window's life to it; it is a window of its own.
    explicit TrendWindow(const Options& options, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // What the controls and keys do.
    void SetSpan(TrendSpan span);
    void Follow();
    void ZoomIn();
    void ZoomOut();
    void PanLeft();
    void PanRight();
    // Reads the log at `path` in slices on the event loop and then shows it
    // (see LogFileLoad); false, and said at once, when it is no file to read
    // (missing, not a regular file). What is shown stays until the log is
    // read, and stays when it is no log. The status line says what is being
    // read, and then what was loaded, skipped or wrong.
    bool OpenLog(const QString& path);
    // A log is being read.
    bool Reading() const { return m_loading != nullptr; }
    void ShowLive();
    // A running set-point program's plan ahead of now: (ms since 1970, °C)
    // corner points, drawn dashed; empty takes it away (PlannedCurve is null
    // then). While one is shown the followed view keeps its last quarter for it.
    void SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points);
    const QCPGraph* PlannedCurve() const { return m_planned; }

    // Saves the chart as a `size` picture.
    bool ExportPng(const QString& path, QSize size);
    // The same through the file dialogs.
    void ChooseAndOpenLog();
    void ChooseAndExportPng();

    std::optional<TrendSpan> Span() const { return m_span; }
    bool Following() const { return m_following; }
    // In plot keys: seconds since 1970.
    QCPRange VisibleRange() const;
    bool ShowingLive() const;
    const TrendHistory* Shown() const { return m_chart->Shown(); }
    QString StatusText() const;
    QCustomPlot& Plot() { return *m_plot; }
    const TrendChart& Chart() const { return *m_chart; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ShowHistory(const TrendHistory& history);
    // The log being read is read.
    void LogRead(const QString& name);
    void HistoryChanged();
    // The range from the follow mode and span, or as the operator left it.
    void PlaceRange();
    // The range the chosen span gives, from the latest reading when following.
    void ApplySpan();
    void SetRange(double lower, double upper);
    void ZoomAround(double factor, double center);
    void Pan(double fraction);
    void LeaveFollow();
    void RangeChanged();
    void Wheel(QWheelEvent* event);
    void Replot();
    void ShowStatus(const QString& text, bool problem = false);
    void UpdateControls();
    void SaveSettings() const;
    // The latest reading's key, or the latest time, or now.
    double LatestKey() const;

    Options m_options;
    std::unique_ptr<TrendDialogs> m_ownDialogs;
    TrendDialogs* m_dialogs;
    QCustomPlot* m_plot;
    std::unique_ptr<TrendChart> m_chart;
    std::unique_ptr<TrendHistory> m_loaded;
    std::unique_ptr<LogFileLoad> m_loading;
    QString m_loadedName;
    QButtonGroup* m_spanButtons = nullptr;
    QToolButton* m_followButton = nullptr;
    QToolButton* m_liveButton = nullptr;
    QLabel* m_status = nullptr;
    QMetaObject::Connection m_changed;

    std::optional<TrendSpan> m_span = TrendSpan::OneHour;
    bool m_following = true;
    // The range is being set by the window, not dragged by the operator.
    bool m_placing = false;
    // Only a window that was on screen has a geometry worth keeping.
    bool m_shownOnce = false;
    QCPGraph* m_planned = nullptr;
    // How much of the followed view lies ahead of the latest reading.
    double AheadShare() const;
};

} // namespace kelvora
