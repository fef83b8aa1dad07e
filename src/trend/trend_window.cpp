/*
 * Charts one history at a time, the live run's or a loaded log's, and decides which stretch of
 * time is in view. Two pieces of state steer that: whether the view follows the latest reading,
 * and the chosen span, which is empty once the operator has zoomed. A change in the history syncs
 * the chart, places the range again and queues a redraw; buttons, keys and wheel change the state
 * and then go through SetRange, which also refits the temperature axis. A log is read in the
 * background and replaces the shown history only when it has been read successfully.
 */
#include "trend/trend_window.h"

#include "trend/log_file_load.h"
#include "trend/log_loading.h"
#include "trend/trend_dialogs.h"
#include "trend/trend_history.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvora {
namespace {

const QString Title = QStringLiteral("Kelvora trend");
const QString SettingsGroup = QStringLiteral("TrendWindow");
// The narrowest and widest time range, in seconds.
constexpr double MinWidth = 10.0;
constexpr double MaxWidth = 400.0 * 24 * 3600;
// What the wheel, + and - zoom by.
constexpr double WheelStep = 0.8;
// The + key halves the width; ZoomOut uses the inverse, so - doubles it.
constexpr double KeyStep = 0.5;
// Left and Right move by this share of the width.
constexpr double PanStep = 0.25;

QToolButton* Button(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // The keys belong to the chart, never to a button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QString TrendWindow::DefaultLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

QString TrendWindow::DefaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/trend.ini");
}

// The order matters: BuildControls makes the plot the chart is built on and the label ShowStatus
// writes to, and the saved span has to be in place before ShowHistory applies it.
TrendWindow::TrendWindow(const Options& options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(options) {
    if (m_options.SettingsFile.isEmpty())
        m_options.SettingsFile = DefaultSettingsFile();
    if (m_options.LogFolder.isEmpty())
        m_options.LogFolder = DefaultLogFolder();
    if (m_options.Dialogs == nullptr)
        m_ownDialogs = std::make_unique<QtTrendDialogs>();
    // Points at the caller's dialogs or at the window's own; only the latter are deleted with the
    // window.
    m_dialogs = m_options.Dialogs != nullptr ? m_options.Dialogs : m_ownDialogs.get();

    setWindowTitle(Title);
    setFocusPolicy(Qt::StrongFocus);
    BuildControls();
    m_chart = std::make_unique<TrendChart>(*m_plot);

    QSettings settings(m_options.SettingsFile, QSettings::IniFormat);
    settings.beginGroup(SettingsGroup);
    // Without a saved geometry the value is an empty array, restoreGeometry returns false and the
    // default size is used.
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        resize(960, 540);
    // A missing or unknown key leaves the default span of one hour.
    if (const auto span = SpanFromKey(settings.value(QStringLiteral("span")).toString()))
        m_span = *span;

    if (m_options.Live != nullptr) {
        ShowHistory(*m_options.Live);
        ShowStatus(QStringLiteral("The live run."));
    } else {
        // An empty history stands in until a log is opened, so the chart has one to show from the
        // start.
        m_loaded = std::make_unique<TrendHistory>();
        ShowHistory(*m_loaded);
        ShowStatus(QStringLiteral("Open a log to see it."));
    }
}

// Saves here as well as in closeEvent, since a window can be destroyed without being closed.
TrendWindow::~TrendWindow() {
    m_loading.reset();
    // The history may go before the window's widgets do.
    disconnect(m_changed);
    if (m_shownOnce)
        SaveSettings();
}

void TrendWindow::BuildControls() {
    auto* bar = new QHBoxLayout;
    m_spanButtons = new QButtonGroup(this);
    for (const TrendSpan span : TrendSpans) {
        const QString tip = span == TrendSpan::All
                                ? QStringLiteral("All of it")
                                : QStringLiteral("The last %1").arg(SpanLabel(span));
        QToolButton* button = Button(SpanLabel(span), tip, this);
        button->setCheckable(true);
        // The span's enum value is the button's id; the click handler casts it back and
        // UpdateControls compares against it.
        m_spanButtons->addButton(button, static_cast<int>(span));
        bar->addWidget(button);
    }
    connect(m_spanButtons, &QButtonGroup::idClicked, this,
            [this](int id) { SetSpan(static_cast<TrendSpan>(id)); });

    m_followButton = Button(QStringLiteral("Follow"),
                            QStringLiteral("Keep the latest reading in view (End)"), this);
    m_followButton->setCheckable(true);
    // A click toggles a checkable button, so one made while already following lifts it;
    // UpdateControls, called by Follow, presses it again.
    connect(m_followButton, &QToolButton::clicked, this, [this] { Follow(); });
    bar->addSpacing(12);
    bar->addWidget(m_followButton);
    bar->addStretch(1);

    m_liveButton = Button(QStringLiteral("Live"), QStringLiteral("Back to the live run"), this);
    connect(m_liveButton, &QToolButton::clicked, this, [this] { ShowLive(); });
    bar->addWidget(m_liveButton);
    QToolButton* open =
        Button(QStringLiteral("Open log…"), QStringLiteral("Look at a past log (Ctrl+O)"), this);
    open->setShortcut(QKeySequence::Open);
    connect(open, &QToolButton::clicked, this, [this] { ChooseAndOpenLog(); });
    bar->addWidget(open);
    QToolButton* save = Button(QStringLiteral("Export PNG…"),
                               QStringLiteral("Save the chart as a picture (Ctrl+S)"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QToolButton::clicked, this, [this] { ChooseAndExportPng(); });
    bar->addWidget(save);

    m_plot = new QCustomPlot(this);
    m_plot->setInteraction(QCP::iRangeDrag, true);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    // The plot doesn't zoom by itself: Wheel does, so that the span and the follow mode are taken
    // into account.
    m_plot->axisRect()->setRangeZoom({});
    connect(m_plot, &QCustomPlot::mouseWheel, this, &TrendWindow::Wheel);
    // Comes for the window's own setRange calls as well as for drags; m_placing tells RangeChanged
    // which it is.
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TrendWindow::RangeChanged);

    m_status = new QLabel(this);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_status);
}

// Moves the chart and the Changed connection to `history` and starts following again. The history
// shown before must live until this returns, and the new one for as long as it is shown. The chart
// switches first because placing the range reads the latest time from the history it shows.
void TrendWindow::ShowHistory(const TrendHistory& history) {
    disconnect(m_changed);
    m_chart->Show(history);
    m_changed = connect(&history, &TrendHistory::Changed, this, &TrendWindow::HistoryChanged);
    m_following = true;
    if (m_span)
        ApplySpan();
    else
        PlaceRange();
    UpdateControls();
    Replot();
}

void TrendWindow::HistoryChanged() {
    m_chart->Sync();
    PlaceRange();
    Replot();
}

// The last row comes before LatestMs because a set point or a mark can be later than the last row.
// An empty history gives the present time, so the axis still has a sensible place.
double TrendWindow::LatestKey() const {
    const TrendHistory* history = Shown();
    if (history != nullptr && !history->Rows().empty())
        return TrendChart::Key(history->Rows().back().TimeMs);
    if (history != nullptr && history->LatestMs())
        return TrendChart::Key(*history->LatestMs());
    return TrendChart::Key(QDateTime::currentMSecsSinceEpoch());
}

// When not following, the time range stays as it is and only the temperature axis is fitted to the
// new data.
void TrendWindow::PlaceRange() {
    if (!m_following) {
        m_chart->FitToRange();
        return;
    }
    const double latest = LatestKey();
    if (m_span == TrendSpan::All) {
        const TrendHistory* history = Shown();
        const double first = history != nullptr && history->FirstMs()
                                 ? TrendChart::Key(*history->FirstMs())
                                 : latest;
        // At least a minute wide: with a first row 20 s old, the view still starts 60 s before the
        // latest.
        SetRange(std::min(first, latest - 60.0), latest);
        return;
    }
    // Keeps the present width, whether it came from a span or from zooming. With 3600 s and a
    // share of 0.25, the view runs from 2700 s before the latest reading to 900 s after it.
    const double width = m_plot->xAxis->range().size();
    SetRange(latest - width * (1.0 - AheadShare()), latest + width * AheadShare());
}

double TrendWindow::AheadShare() const {
    return m_planned != nullptr && !m_planned->data()->isEmpty() ? 0.25 : 0.0;
}

// Replaces the whole curve on each call. The plot owns the graph and deletes it in removeGraph, so
// m_planned must be cleared with it; AheadShare and SetRange read through that pointer.
void TrendWindow::SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points) {
    if (points.empty()) {
        // Gone from the chart and its legend.
        if (m_planned != nullptr) {
            m_plot->removeGraph(m_planned);
            m_planned = nullptr;
            PlaceRange();
            Replot();
        }
        return;
    }
    if (m_planned == nullptr) {
        m_planned = m_plot->addGraph();
        m_planned->setName(QStringLiteral("Program (planned)"));
        QPen pen(QColor(0x80, 0x80, 0x80));
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.5);
        m_planned->setPen(pen);
    }
    QVector<double> keys;
    QVector<double> values;
    for (const auto& [ms, celsius] : points) {
        keys.push_back(TrendChart::Key(ms));
        values.push_back(celsius);
    }
    // The last argument says the keys are already sorted, so `points` must come in ascending time.
    m_planned->setData(keys, values, true);
    PlaceRange();
    Replot();
}

// Limits the width by moving the lower edge and keeping the upper: 996 to 1000 becomes 990 to
// 1000. m_placing is set around setRange because the axis signals at once, and RangeChanged would
// otherwise take the move for a drag and stop following. It returns early then, so the temperature
// axis is fitted here.
void TrendWindow::SetRange(double lower, double upper) {
    const double width = std::clamp(upper - lower, MinWidth, MaxWidth);
    m_placing = true;
    m_plot->xAxis->setRange(upper - width, upper);
    m_placing = false;
    m_chart->FitToRange();
    if (AheadShare() > 0) {
        // The plan in view counts for the temperature axis too.
        bool found = false;
        const QCPRange values =
            m_planned->getValueRange(found, QCP::sdBoth, m_plot->xAxis->range());
        if (found) {
            QCPRange shown = m_plot->yAxis->range();
            // Only ever widens the fitted axis: a plan from 20 to 80 °C makes it reach at least
            // from 19.5 to 80.5.
            shown.expand(QCPRange(values.lower - 0.5, values.upper + 0.5));
            m_plot->yAxis->setRange(shown);
        }
    }
}

void TrendWindow::RangeChanged() {
    if (m_placing)
        return;
    // The operator dragged the time axis.
    LeaveFollow();
    // A drag keeps the width, so a fixed span still holds and its button stays down; All no longer
    // does.
    if (m_span == TrendSpan::All)
        m_span.reset();
    UpdateControls();
    m_chart->FitToRange();
}

// Leaves the follow mode as it is and saves the choice at once.
void TrendWindow::SetSpan(TrendSpan span) {
    m_span = span;
    ApplySpan();
    SaveSettings();
    UpdateControls();
    Replot();
}

void TrendWindow::ApplySpan() {
    if (!m_span)
        return;
    if (const auto width = SpanMs(*m_span)) {
        // A width can go through Key like a time because keys are plain seconds counted from zero:
        // one hour, 3,600,000 ms, gives 3600.
        const double key = TrendChart::Key(*width);
        // Following, the view ends at the latest reading plus the share kept for the plan;
        // otherwise its right edge stays where the operator left it.
        const double upper =
            m_following ? LatestKey() + key * AheadShare() : m_plot->xAxis->range().upper;
        SetRange(upper - key, upper);
        return;
    }
    // Everything, whether following or not.
    const bool following = m_following;
    // PlaceRange moves the range only while following, so the mode is switched on for this one
    // call and then put back.
    m_following = true;
    PlaceRange();
    m_following = following;
}

// Moves the view to the latest reading at its present width, so a zoom made earlier is kept; with
// All, everything is shown.
void TrendWindow::Follow() {
    m_following = true;
    PlaceRange();
    UpdateControls();
    Replot();
}

void TrendWindow::LeaveFollow() {
    m_following = false;
}

// Scales each edge's distance from `center`, which thus keeps its place: 0 to 100 around 100 with
// a factor of 0.5 becomes 50 to 100. The span is dropped because the width no longer matches it;
// the follow mode stays, and later readings move the view at the new width.
void TrendWindow::ZoomAround(double factor, double center) {
    const QCPRange range = m_plot->xAxis->range();
    m_span.reset();
    SetRange(center + (range.lower - center) * factor, center + (range.upper - center) * factor);
    UpdateControls();
    Replot();
}

void TrendWindow::ZoomIn() {
    const QCPRange range = m_plot->xAxis->range();
    // Anchored at the right edge while following, so the newest data isn't zoomed out of view;
    // otherwise at the middle.
    ZoomAround(KeyStep, m_following ? range.upper : range.center());
}

void TrendWindow::ZoomOut() {
    const QCPRange range = m_plot->xAxis->range();
    ZoomAround(1.0 / KeyStep, m_following ? range.upper : range.center());
}

// Leaves the follow mode first, or the next reading would pull the view back. SetRange keeps
// RangeChanged quiet, so All is dropped here as well. A one-hour view moves by 900 s per key
// press.
void TrendWindow::Pan(double fraction) {
    LeaveFollow();
    if (m_span == TrendSpan::All)
        m_span.reset();
    const QCPRange range = m_plot->xAxis->range();
    const double shift = range.size() * fraction;
    SetRange(range.lower + shift, range.upper + shift);
    UpdateControls();
    Replot();
}

void TrendWindow::PanLeft() {
    Pan(-PanStep);
}

void TrendWindow::PanRight() {
    Pan(PanStep);
}

void TrendWindow::Wheel(QWheelEvent* event) {
    // Qt reports 120 per wheel notch, and finer devices report parts of it. As a power, two half
    // notches zoom as much as a whole one; a notch forward gives 0.8 of the width, one back 1.25
    // times.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0)
        return;
    const double center = m_following ? m_plot->xAxis->range().upper
                                      : m_plot->xAxis->pixelToCoord(event->position().x());
    ZoomAround(std::pow(WheelStep, steps), center);
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many layouts + is Shift and =, so = works without Shift.
    case Qt::Key_Equal:
        ZoomIn();
        break;
    case Qt::Key_Minus:
        ZoomOut();
        break;
    case Qt::Key_Left:
        PanLeft();
        break;
    case Qt::Key_Right:
        PanRight();
        break;
    case Qt::Key_End:
        Follow();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// True means only that reading has begun; whether the file was a log turns out in LogRead.
bool TrendWindow::OpenLog(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    auto load = std::make_unique<LogFileLoad>(path);
    if (load->Done()) {
        // Not a file to read: said at once, and what is shown stays.
        ShowStatus(DescribeLoad(load->Result(), name), true);
        return false;
    }
    // One read at a time: a log asked for earlier is dropped.
    m_loading = std::move(load);
    // Connected before Start so that the end of the read can't be missed.
    connect(m_loading.get(), &LogFileLoad::Finished, this, [this, name] { LogRead(name); });
    m_loading->Start();
    ShowStatus(QStringLiteral("Reading %1…").arg(name));
    return true;
}

void TrendWindow::LogRead(const QString& name) {
    // Its signal is being delivered: it goes once the event loop is back.
    LogFileLoad* load = m_loading.release();
    load->deleteLater();
    // Refers into `load`, which stays alive until control returns to the event loop, so it can be
    // used to the end of this method.
    const LogLoad& result = load->Result();
    if (!result.Ok()) {
        ShowStatus(DescribeLoad(result, name), true);
        return;
    }
    // The chart lets go of the history shown before it goes.
    std::unique_ptr<TrendHistory> before = std::move(m_loaded);
    m_loaded = load->TakeHistory();
    m_loadedName = name;
    ShowHistory(*m_loaded);
    setWindowTitle(QStringLiteral("%1 — %2").arg(Title, name));
    QString status = DescribeLoad(result, name);
    // Rows have left the history only if the log had more than its capacity.
    if (m_loaded->FirstRowNumber() > 0)
        status += QStringLiteral(" It is longer than the trend holds: the latest %1 readings "
                                 "are shown.")
                      .arg(m_loaded->Rows().size());
    ShowStatus(status, result.Summary.Skipped > 0);
}

// Drops a read in progress, which would otherwise replace the live run when it finished. The
// loaded history goes only after ShowHistory has moved the chart off it.
void TrendWindow::ShowLive() {
    if (m_options.Live == nullptr)
        return;
    m_loading.reset();
    ShowHistory(*m_options.Live);
    m_loaded.reset();
    m_loadedName.clear();
    setWindowTitle(Title);
    ShowStatus(QStringLiteral("The live run."));
}

bool TrendWindow::ExportPng(const QString& path, QSize size) {
    // An empty size is refused here because savePng would take a zero width or height to mean the
    // widget's own size.
    if (size.isEmpty() || !m_plot->savePng(path, size.width(), size.height(), 1.0)) {
        ShowStatus(QStringLiteral("Could not save the chart to %1.").arg(path), true);
        return false;
    }
    ShowStatus(QStringLiteral("Saved the chart to %1 (%2 × %3).")
                   .arg(path)
                   .arg(size.width())
                   .arg(size.height()));
    return true;
}

void TrendWindow::ChooseAndOpenLog() {
    const QString folder =
        QDir(m_options.LogFolder).exists() ? m_options.LogFolder : QDir::homePath();
    const QString path = m_dialogs->ChooseLog(this, folder);
    if (!path.isEmpty())
        OpenLog(path);
}

void TrendWindow::ChooseAndExportPng() {
    const QString suggested =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
        QStringLiteral("/kelvora-trend-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    QString path = m_dialogs->ChoosePng(this, suggested);
    if (path.isEmpty())
        return;
    // "chart" becomes "chart.png", while "chart.PNG" stays as it is.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    ExportPng(path, m_plot->size());
}

QCPRange TrendWindow::VisibleRange() const {
    return m_plot->xAxis->range();
}

bool TrendWindow::ShowingLive() const {
    // The null check keeps a window without a live run from matching a chart that shows nothing.
    return m_options.Live != nullptr && Shown() == m_options.Live;
}

QString TrendWindow::StatusText() const {
    return m_status->text();
}

void TrendWindow::ShowStatus(const QString& text, bool problem) {
    m_status->setText(text);
    // An ordinary message clears the style, so the red of an earlier problem doesn't stay.
    m_status->setStyleSheet(problem ? QStringLiteral("color: #b00020;") : QString());
}

// An exclusive group doesn't let its checked button be released, so exclusivity is lifted while
// the states are set. setChecked doesn't emit idClicked, so this never leads back into SetSpan.
void TrendWindow::UpdateControls() {
    // No button is down while the width is the operator's own.
    m_spanButtons->setExclusive(false);
    for (QAbstractButton* button : m_spanButtons->buttons())
        button->setChecked(m_span && m_spanButtons->id(button) == static_cast<int>(*m_span));
    m_spanButtons->setExclusive(true);
    m_followButton->setChecked(m_following);
    m_liveButton->setVisible(m_options.Live != nullptr && !ShowingLive());
}

void TrendWindow::Replot() {
    // A hidden window draws when it is shown.
    if (isVisible())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shownOnce = true;
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::closeEvent(QCloseEvent* event) {
    SaveSettings();
    QWidget::closeEvent(event);
}

// What isn't known is left as stored: a window never shown keeps the earlier geometry, and after a
// zoom, with no span set, the last saved span comes back next time.
void TrendWindow::SaveSettings() const {
    QSettings settings(m_options.SettingsFile, QSettings::IniFormat);
    settings.beginGroup(SettingsGroup);
    if (m_shownOnce)
        settings.setValue(QStringLiteral("geometry"), saveGeometry());
    if (m_span)
        settings.setValue(QStringLiteral("span"), SpanKey(*m_span));
}

} // namespace kelvora
