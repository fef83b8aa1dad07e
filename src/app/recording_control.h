#pragma once

#include "record/run_recorder.h"
#include "run/run_observer.h"
#include "run/subscription.h"
#include "window/message_boxes.h"

#include <QObject>
#include <QString>

#include <optional>

class QAction;

namespace kelvora {

class ModuleRun;
class TForm1;

// Whether and where the run is recorded. With a real module it records by
// default to a new file in the log folder; --log FILE records there
// (appending), --no-log records nothing; demo mode records nothing, and the
// virtual module only with --log. The operator's choice in the context menu
// is remembered. Recording begins once a module has opened and answered the
// probe, so a run without one leaves no file behind.
class RecordingControl final : public QObject, public RunObserver {
public:
    struct Choice {
        // The file given with --log; empty for the default folder.
        QString LogFile;
        bool NoLog = false;
        bool Simulated = false;
    };

    RecordingControl(ModuleRun& run, RunRecorder& recorder, MessageBoxes& boxes, Choice choice);
    ~RecordingControl() override;

    // The context menu's recording entries: where it records, on and off,
    // the log folder.
    void AddMenuEntries(TForm1& window);

    // Whether recording is wanted when a module connects.
    bool Wanted() const;
    // The file a new recording goes to now.
    QString NextPath() const;

    void OnChannels(int count) override;
    void OnLinkState(LinkState state) override;

private:
    void StartRecording();
    void StopRecording();
    void SetRemembered(bool enabled);
    void UpdateEntries();
    void OpenLogFolder();

    ModuleRun& m_run;
    std::optional<Subscription> m_following;
    RunRecorder& m_recorder;
    MessageBoxes& m_boxes;
    Choice m_choice;
    bool m_connectedOnce = false;
    QAction* m_where = nullptr;
    QAction* m_toggle = nullptr;
};

} // namespace kelvora
