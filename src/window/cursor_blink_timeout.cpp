#include "window/cursor_blink_timeout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace kelvora {

namespace {

QStyleHints& Hints() {
    return *QGuiApplication::styleHints();
}

} // namespace

CursorBlinkTimeout::CursorBlinkTimeout(Scheduler& timers) : m_timers(timers) {
    QCoreApplication::instance()->installEventFilter(this);
    Arm();
}

CursorBlinkTimeout::~CursorBlinkTimeout() {
    if (m_timeout != 0)
        m_timers.Cancel(m_timeout);
    Resume();
}

bool CursorBlinkTimeout::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        Resume();
        Arm();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkTimeout::Arm() {
    if (m_timeout != 0)
        m_timers.Cancel(m_timeout);
    m_timeout = m_timers.After(IdleMs, [this] {
        m_timeout = 0;
        Stop();
    });
}

void CursorBlinkTimeout::Stop() {
    const int flashTime = Hints().cursorFlashTime();
    if (Stopped() || flashTime <= 0)
        return;
    m_stoppedFlashTime = flashTime;
    // Each field with a blinking cursor hears of it, stops its timer and shows the cursor.
    Hints().setCursorFlashTime(0);
}

void CursorBlinkTimeout::Resume() {
    if (!Stopped())
        return;
    // A flash time set by someone else meanwhile stays.
    if (Hints().cursorFlashTime() == 0) {
        // Following the desktop's again (-1), if that was where it came from.
        Hints().setCursorFlashTime(-1);
        if (Hints().cursorFlashTime() != m_stoppedFlashTime)
            Hints().setCursorFlashTime(m_stoppedFlashTime);
    }
    m_stoppedFlashTime = 0;
}

} // namespace kelvora
