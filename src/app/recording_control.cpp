#include "app/recording_control.h"

#include "app/settings.h"
#include "record/log_location.h"
#include "record/recording_messages.h"
#include "remote/control_socket_claim.h"
#include "remote/control_socket_path.h"
#include "run/module_run.h"
#include "window/tform1.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kelvora {

namespace {
constexpr char RecordingKey[] = "recording/enabled";

// The run that process `pid` is, by the control sockets' claims:
// "Kelvora "oven-a" (process 4321)"; empty when it is none of them.
QString RunOfProcess(std::int64_t pid) {
    const ControlSocketPath socket = LocateControlSocket();
    if (socket.Path.isEmpty())
        return {};
    const std::optional<QString> name = ClaimedRunName(QFileInfo(socket.Path).absolutePath(), pid);
    if (!name)
        return {};
    if (name->isEmpty())
        return QStringLiteral("the unnamed Kelvora (process %1)").arg(pid);
    return QStringLiteral("Kelvora \"%1\" (process %2)").arg(*name).arg(pid);
}
} // namespace

RecordingControl::RecordingControl(ModuleRun& run, RunRecorder& recorder, MessageBoxes& boxes,
                                   Choice choice)
    : m_run(run), m_recorder(recorder), m_boxes(boxes), m_choice(std::move(choice)) {
    m_recorder.OnFailed = [this](const QString& path, const QString& reason) {
        // Told once, without waiting: the run goes on.
        m_boxes.Post(BoxKind::Information, RecordingStoppedMessage(path, reason), false);
        UpdateEntries();
    };
    // A log that another run records to is refused, naming that run.
    m_recorder.NameWriter = RunOfProcess;
    m_following.emplace(m_run, *this);
}

RecordingControl::~RecordingControl() {
    m_following.reset();
    m_recorder.OnFailed = nullptr;
    m_recorder.NameWriter = nullptr;
}

bool RecordingControl::Wanted() const {
    // The order of the tests is the precedence: NoLog beats a log file, and a log file beats
    // Simulated. The remembered setting counts only when none of them applies, and is on until the
    // operator has changed it.
    if (m_choice.NoLog)
        return false;
    if (!m_choice.LogFile.isEmpty())
        return true;
    if (m_choice.Simulated)
        return false;
    return OpenSettings()->value(QString::fromLatin1(RecordingKey), true).toBool();
}

QString RecordingControl::NextPath() const {
    if (!m_choice.LogFile.isEmpty())
        return m_choice.LogFile;
    // A new file: another recording begun in the same second gets a number.
    const QString named =
        DefaultLogFolder() + QLatin1Char('/') + LogFileNameFor(QDateTime::currentDateTime());
    QString path = named;
    // The last four characters are the ".csv" ending: if a.csv exists, a-2.csv is tried, then
    // a-3.csv, until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = named.chopped(4) + QStringLiteral("-%1.csv").arg(n);
    return path;
}

void RecordingControl::OnChannels(int) {
    // The module has opened and answered: from here on there is a run to record.
    if (m_connectedOnce)
        return;
    // Set whether or not recording is wanted, so a module that comes back later neither begins a
    // second file nor restarts a recording the operator turned off.
    m_connectedOnce = true;
    if (Wanted())
        StartRecording();
}

void RecordingControl::OnLinkState(LinkState state) {
    // The close-down is the last line.
    if (state == LinkState::Closed)
        StopRecording();
}

void RecordingControl::StartRecording() {
    // Taken once, so that the message names the file that was tried.
    const QString path = NextPath();
    QString error;
    if (!m_recorder.Start(path, &error))
        m_boxes.Post(BoxKind::Information, RecordingNotStartedMessage(path, error), false);
    UpdateEntries();
}

void RecordingControl::StopRecording() {
    m_recorder.Stop();
    UpdateEntries();
}

void RecordingControl::SetRemembered(bool enabled) {
    OpenSettings()->setValue(QString::fromLatin1(RecordingKey), enabled);
}

void RecordingControl::AddMenuEntries(TForm1& window) {
    m_where = new QAction(&window);
    m_where->setEnabled(false);
    m_toggle = new QAction(QStringLiteral("Record"), &window);
    m_toggle->setObjectName(QStringLiteral("RecordEntry"));
    m_toggle->setCheckable(true);
    // With Shift: a slip of the fingers must not end a recording.
    m_toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(m_toggle, &QAction::triggered, this, [this](bool on) {
        SetRemembered(on);
        if (on && !m_recorder.Recording() && !m_run.Closed())
            StartRecording(); // a new file (or --log's file again)
        else if (!on)
            StopRecording();
        UpdateEntries();
    });
    auto* folder = new QAction(QStringLiteral("Open Log Folder"), &window);
    connect(folder, &QAction::triggered, this, [this] { OpenLogFolder(); });
    window.AddMenuSeparator();
    window.AddMenuAction(m_where);
    window.AddMenuAction(m_toggle);
    window.AddMenuAction(folder);
    UpdateEntries();
}

void RecordingControl::UpdateEntries() {
    // The menu entries are optional, and run events can come before they are added.
    if (m_where == nullptr)
        return;
    const bool recording = m_recorder.Recording();
    m_where->setText(
        recording ? QStringLiteral("Recording to %1").arg(QFileInfo(m_recorder.Path()).fileName())
                  : QStringLiteral("Not recording"));
    m_where->setToolTip(recording ? QDir::toNativeSeparators(m_recorder.Path()) : QString());
    m_toggle->setChecked(recording);
}

void RecordingControl::OpenLogFolder() {
    const QString folder = m_recorder.Path().isEmpty()
                               ? DefaultLogFolder()
                               : QFileInfo(m_recorder.Path()).absolutePath();
    // The folder may not exist before the first recording; mkpath does nothing to one that does.
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace kelvora
