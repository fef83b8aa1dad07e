#pragma once

#include "app/alarm_control.h"
#include "app/program_control.h"
#include "app/recording_control.h"
#include "app/run_parts.h"
#include "app/trend_entry.h"
#include "window/qt_message_boxes.h"
#include "window/tform1.h"

#include <QString>

#include <memory>

namespace kelvora {

class TickSource;
class Waiter;

// A run with its window: the run's parts, the operator window and what it
// offers (trend, recording, alarms, programs), made once it is known which
// module to run. Make sets it up and queues the window's start-up on the
// event loop; Close, after the loop, sends the close-down a quit got past.
class WindowedRun {
public:
    // Null, with the sentence for standard error, when the run cannot start
    // (another Kelvora serves its name, a bad address or broker URL).
    static std::unique_ptr<WindowedRun> Make(const Options& options, const ModulePlan& plan,
                                             TickSource& ticks, Waiter& wait, QString& error);

    // Closes the window as its close box does (boxes dismissed first, since
    // nobody may be there to answer them).
    void CloseWindow();
    // After the event loop: the close-down, if a quit got past the window.
    void Close();

    WindowedRun(const Options& options, const ModulePlan& plan, TickSource& ticks, Waiter& wait);
    ~WindowedRun();
    WindowedRun(const WindowedRun&) = delete;
    WindowedRun& operator=(const WindowedRun&) = delete;

private:
    // The window and its parts, once the ways in from outside are served.
    void Start(const Options& options);

    RunParts m_parts;
    QtMessageBoxes m_boxes;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TrendEntry> m_trend;
    std::unique_ptr<RecordingControl> m_recording;
    std::unique_ptr<AlarmControl> m_alarms;
    std::unique_ptr<ProgramControl> m_programs;
};

} // namespace kelvora
