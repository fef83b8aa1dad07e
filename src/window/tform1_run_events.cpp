// TForm1 showing what the run reports: state, caption, layout, readings,
// the Set action's steps and the notices.
#include "window/tform1.h"

#include "controller/text_conversion.h"
#include "run/run_log.h"
#include "window/notice_boxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

namespace kelvora {

Q_DECLARE_LOGGING_CATEGORY(WindowLog)

namespace {

constexpr char NoReadingFiller[] = "+++.+";

} // namespace

void TForm1::OnLinkState(LinkState state) {
    m_state = state;
    SetDisplaysLive(state != LinkState::Disconnected);
    SetSetEnabled(state == LinkState::Running);
    switch (state) {
    case LinkState::Running:
        // Back at work: what was said about the trouble is over.
        for (BoxToken token : m_runNotices)
            m_boxes.Withdraw(token);
        m_runNotices.clear();
        break;
    case LinkState::NotResponding:
        ShowDisplayText(Label1, NoReadingFiller);
        Edit1->setText(QString::fromLatin1(NoReadingFiller));
        break;
    case LinkState::Closed:
        m_closed = true;
        hide();
        // Queued: this may run inside the application's own quit handling.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
        return;
    default:
        break;
    }
    UpdateCaption();
    if (state != LinkState::Starting)
        show();
}

void TForm1::OnCaption(const std::string& caption) {
    m_caption = caption;
    UpdateCaption();
}

void TForm1::UpdateCaption() {
    std::string caption = m_runName.empty() ? m_caption : m_runName + " - " + m_caption;
    if (m_state == LinkState::Disconnected)
        caption += DisconnectedCaption;
    caption += AlarmCaption();
    if (!m_captionNote.empty())
        caption += " - " + m_captionNote;
    const QString title = QString::fromStdString(caption);
    if (title == windowTitle())
        return;
    qCDebug(WindowLog, "caption: %s", caption.c_str());
    setWindowTitle(title);
}

void TForm1::SetCaptionNote(const std::string& note) {
    m_captionNote = note;
    UpdateCaption();
}

void TForm1::SetRunName(const std::string& name) {
    m_runName = name;
    UpdateCaption();
}

void TForm1::OnChannels(int count) {
    if (count == 2)
        SwitchToTwoChannelLayout();
    else
        SwitchToOneChannelLayout();
}

void TForm1::OnReading(const Reading& reading) {
    const std::string text = ReadingDisplayText(reading, m_decimalSymbol);
    qCDebug(ReadingsLog, "channel %d: %s", reading.Channel, text.c_str());
    ShowDisplayText(reading.Channel == 2 ? Label6 : Label1, text);
    // The window appears with the first reading of the start-up.
    if (!m_closed)
        show();
}

void TForm1::OnSetPointPause(std::uint64_t, std::int64_t) {
    // What goes out is what the operator saw when pressing Set, whoever
    // asked for it.
    SetSetEnabled(false);
    Edit1->setReadOnly(true);
}

void TForm1::OnSetPointSending(const SetPoint& point) {
    // The start-up sends the field as it stands; otherwise the field shows
    // what goes out. A program's set points are shown once they went out.
    if (point.Source == SetPointSource::StartUp || point.Source == SetPointSource::Program)
        return;
    ShowSetPoint(point.Tenths);
    Edit1->selectAll();
    if (point.Source == SetPointSource::Request) {
        m_fieldEdited = false;
        ShowFieldAsProgram(false);
    }
}

void TForm1::OnSetPointSent(const SetPoint& point) {
    // A running program's set point, in grey, unless the operator has typed
    // there since: the field is theirs until they Set. The end action's set
    // point comes once the program has ended, in red.
    if (point.Source != SetPointSource::Program || m_fieldEdited)
        return;
    const int cursor = Edit1->cursorPosition();
    ShowSetPoint(point.Tenths);
    Edit1->setCursorPosition(std::min(cursor, static_cast<int>(Edit1->text().size())));
    ShowFieldAsProgram(m_run.Snapshot().Program.State != ProgramPlace::Phase::Idle);
}

void TForm1::OnSetFinished() {
    Edit1->setReadOnly(false);
    SetSetEnabled(m_state == LinkState::Running);
}

void TForm1::OnNotice(const Notice& notice) {
    const QString text = QString::fromStdString(notice.Text);
    if (notice.Holds) {
        // The run goes on once the operator has closed it.
        m_boxes.Post(BoxFor(notice.Kind), text, true,
                     [&run = m_run, id = notice.Id] { run.Acknowledge(id); });
        return;
    }
    // Only the latest of the run's own notices stays up.
    for (BoxToken token : m_runNotices)
        m_boxes.Withdraw(token);
    m_runNotices = {m_boxes.Post(BoxFor(notice.Kind), text, false)};
}

void TForm1::SetSetEnabled(bool enabled) {
    if (Button1->isEnabled() != enabled)
        qCDebug(WindowLog, "Set %s", enabled ? "enabled" : "disabled");
    Button1->setEnabled(enabled);
}

} // namespace kelvora
