// Each driver call failing with each status 1 to 6 at each of its steps in
// the start-up, a polling tick, a Set and the close.
#include "link/device_error.h"
#include "window/support/window_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::ShownBox;
using test::WindowRig;
using Call = VirtualModule::Call;

// Joins the call that the virtual module counts and fails with the name expected at the head of
// the error box. The two must belong together: the first box of each case is compared with
// DeviceErrorText of this name.
struct Operation {
    Call call;
    const char* name;
};
const Operation Operations[] = {
    {Call::ListCount, "GetFTDeviceCount"},
    {Call::ListString, "GetFTDeviceDescription"},
    {Call::OpenEx, "Open_USB_Device_By_Serial_Number"},
    {Call::SetFlowControl, "FT_SetFlowControl"},
    {Call::SetDataCharacteristics, "FT_SetDataCharacteristics"},
    {Call::SetBaudRate, "FT_SetBaudRate"},
    {Call::PurgeTx, "FT_Purge TX"},
    {Call::PurgeRx, "FT_Purge RX"},
    {Call::SetTimeouts, "FT_SetTimeouts"},
    {Call::GetQueueStatus, "FT_GetQueueStatus"},
    {Call::Write, "FT_Write"},
    {Call::Read, "FT_Read"},
};

enum class Phase { StartUp, Tick, Set, Close };
// Listed in the order of the program's life, which is also the enum's order. Through() walks this
// array and the test compares phases with >, so a new phase needs the same place in both.
const Phase Phases[] = {Phase::StartUp, Phase::Tick, Phase::Set, Phase::Close};
const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::StartUp:
        return "start-up";
    case Phase::Tick:
        return "tick";
    case Phase::Set:
        return "Set";
    case Phase::Close:
        return "close";
    }
    return "";
}

// Two channels, started up; runs one phase of the program.
struct ProgramRun {
    WindowRig rig{ModuleWith(2)};
    // Boxes held open now, and the most ever open at once. A deepest of 2 would mean that a tick
    // had opened a second box over the first.
    int open = 0, deepest = 0;

    // The handler captures this, so a ProgramRun must stay where it was built. The start-up is not
    // run here, since it is itself a phase under test.
    ProgramRun() {
        // Ticks come while the operator reads a box, for 5 s.
        rig.Boxes.OnHeld = [this](const ShownBox&, std::function<void()> dismiss) {
            deepest = std::max(deepest, ++open);
            rig.Loop.At(5000, [this, dismiss = std::move(dismiss)] {
                // Counted down before dismiss() runs, so that a box opened from within it would
                // not count as nested.
                --open;
                dismiss();
            });
        };
        rig.Form.Edit1->setText("22.5");
    }
    void Do(Phase phase) {
        switch (phase) {
        case Phase::StartUp:
            rig.Create();
            break;
        case Phase::Tick:
            // The poll's failures are told when its exchange has ended.
            rig.Loop.RunFor(2000);
            rig.Settle();
            break;
        case Phase::Set:
            rig.Form.Button1->click();
            rig.Settle();
            break;
        case Phase::Close:
            rig.Form.close();
            rig.Settle();
            break;
        }
    }
    // Runs what comes before `last` and not `last` itself: Through(StartUp) does nothing,
    // Through(Close) does the start-up, a tick and a Set.
    void Through(Phase last) {
        for (Phase phase : Phases) {
            if (phase == last)
                return;
            Do(phase);
        }
    }
};

TEST(FaultInjection, EveryFailingCallIsReportedOnceAndTheFlowGoesOn) {
    int cases = 0;
    for (const Operation& operation : Operations) {
        for (Phase phase : Phases) {
            // How often the phase makes this call when nothing fails.
            ProgramRun clean;
            clean.Through(phase);
            const int before = clean.rig.Module.Calls(operation.call);
            clean.Do(phase);
            // The count before is taken after the earlier phases, so their calls drop out. With 10
            // calls before and 13 after, during is 3 and the steps are 0, 1 and 2; a phase that
            // makes no such call adds no case.
            const int during = clean.rig.Module.Calls(operation.call) - before;

            for (int step = 0; step < during; ++step) {
                for (FT_STATUS status = 1; status <= 6; ++status) {
                    SCOPED_TRACE(std::string(operation.name) + " in the " + PhaseName(phase) +
                                 ", step " + std::to_string(step) + ", status " +
                                 std::to_string(status));
                    ++cases;
                    ProgramRun run;
                    run.Through(phase);
                    // Boxes of the earlier phases go, so that front() below is the first box of
                    // the phase with the fault.
                    run.rig.Boxes.Shown.clear();
                    // One failure, placed by step: 0 hits the phase's first such call, during - 1
                    // its last.
                    run.rig.Module.FailCall(operation.call, status, 1, step);
                    run.Do(phase);

                    // The failure's own box comes first, with its exact text.
                    ASSERT_FALSE(run.rig.Boxes.Shown.empty());
                    EXPECT_EQ(run.rig.Boxes.Shown.front(),
                              (ShownBox{BoxKind::Error, DeviceErrorText(operation.name, status)}));
                    // The run goes on to its end, and closes down.
                    for (Phase rest : Phases)
                        if (rest > phase)
                            run.Do(rest);
                    if (phase != Phase::Close)
                        run.Do(Phase::Close);
                    EXPECT_TRUE(run.rig.Form.Closed());
                    EXPECT_LE(run.deepest, 1);
                    const bool demo = run.rig.Run.ModuleState().DemoMode != 0;
                    // Demo mode is expected from a failed open in the start-up and from no other
                    // case.
                    EXPECT_EQ(demo, operation.call == Call::OpenEx && phase == Phase::StartUp);
                    const auto lines = run.rig.Module.FrameLines();
                    // The last two frames are the close-down of both channels. Demo mode is left
                    // out because it has no module to send them to, and end() - 2 needs two lines;
                    // a write failing in the close may be one of these very frames.
                    if (!demo && !(operation.call == Call::Write && phase == Phase::Close)) {
                        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                                  (std::vector<std::string>{"*Z02", "#Z02"}));
                    }
                }
            }
        }
    }
    // Without this the test would pass with nothing checked if the counts all came out 0.
    EXPECT_GT(cases, 0);
    RecordProperty("cases", cases);
}

} // namespace
} // namespace kelvora
