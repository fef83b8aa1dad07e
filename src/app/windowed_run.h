#pragma once

#include "app/alarm_control.h"
#include "app/program_control.h"
#include "app/recording_control.h"
#include "app/run_parts.h"
#include "app/trend_entry.h"
#include "app/window_summons.h"
#include "window/cursor_blink_timeout.h"
#include "window/qt_message_boxes.h"
#include "window/tform1.h"

#include <QString>

#include <memory>

namespace kelvora {

// A run with its window: the run's parts, the operator window and what it
// offers (trend, recording, alarms, programs), made once it is known which
// module to run. Make sets it up and queues the window's start-up on the
// event loop.
class WindowedRun {
public:
    // Null, with the sentence for standard error, when the run cannot start
    // (another Kelvora serves its name, a bad address or broker URL).
    static std::unique_ptr<WindowedRun> Make(const Options& options, const ModulePlan& plan,
                                             QString& error);

    // Closes the window as its close box does (boxes dismissed first, since
    // nobody may be there to answer them).
    void CloseWindow();
    // The event loop ended before the run did (the session quit the
    // application): asks for the close-down; true when the loop must run on
    // until it has gone out.
    bool CloseDownPending();

    WindowedRun(const Options& options, const ModulePlan& plan);
    ~WindowedRun();
    WindowedRun(const WindowedRun&) = delete;
    WindowedRun& operator=(const WindowedRun&) = delete;

private:
    // The window and its parts, once the ways in from outside are served.
    void Start(const Options& options);
    // A program's start-up sentence: a problem in a box, a note on stderr.
    void Report(const ProgramStartUp& outcome);
    // Opens a window beyond the main one, as its menu entry does.
    void ShowWindow(SummonedWindow window);

    RunParts m_parts;
    QtMessageBoxes m_boxes;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TrendEntry> m_trend;
    std::unique_ptr<RecordingControl> m_recording;
    std::unique_ptr<AlarmControl> m_alarms;
    std::unique_ptr<ProgramControl> m_programs;
    std::unique_ptr<CursorBlinkTimeout> m_cursorBlink;
    // The desktop's actions (kelvora --show) reaching this window.
    std::unique_ptr<WindowSummons> m_summons;
};

} // namespace kelvora
