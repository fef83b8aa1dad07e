// Raises and clears one alarm on the virtual module with the desktop
// notifier, for the notification daemon test. Prints each event the run
// announced ("announced: <text>") and leaves once every call has its reply.
// Channel 1's high limit is 25.0 °C; it reads 30.0, then 20.0.

#include "alarm/alarm_engine.h"
#include "desktop/desktop_notifier.h"
#include "run/support/run_rig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

namespace {

// The run's announcements on standard output.
class PrintedEvents final : public kelvora::RunObserver {
public:
    void OnRunEvent(const kelvora::RunEvent& event) override {
        std::printf("announced: %s\n", event.Text.c_str());
        std::fflush(stdout);
    }
};

// Lets the replies of the calls under way come in, for at most 10 s.
void AwaitReplies(const kelvora::DesktopNotifier& notifier) {
    const QDeadlineTimer deadline(10000);
    while (notifier.Pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kelvora::test::RunRig rig;
    PrintedEvents printed;
    rig.Run.Subscribe(printed);
    kelvora::AlarmSettings settings;
    settings.Channels[0].HighOn = true;
    settings.Channels[0].High = 25.0;
    kelvora::AlarmEngine engine(rig.Run, settings);
    kelvora::DesktopNotifier notifier;
    engine.AddNotifier(notifier);

    rig.Start(20.0);
    rig.Module.Model.Channels[0].Temperature = 30.0;
    rig.Loop.RunFor(2000);
    rig.Settle();
    // The raise's id is known before the clear replaces it.
    AwaitReplies(notifier);
    rig.Module.Model.Channels[0].Temperature = 20.0;
    rig.Loop.RunFor(2000);
    rig.Settle();
    AwaitReplies(notifier);
    rig.Run.Unsubscribe(printed);
    return notifier.Pending() == 0 ? 0 : 1;
}
