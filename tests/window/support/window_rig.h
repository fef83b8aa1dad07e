#pragma once

#include "run/support/run_rig.h"
#include "sim/virtual_module.h"
#include "support/frame_lines.h"
#include "support/manual_watch.h"
#include "support/virtual_event_loop.h"
#include "window/support/recording_boxes.h"
#include "window/tform1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora::test {

// The real window and run on the virtual module and a virtual clock.
struct WindowRig {
    explicit WindowRig(ModuleModel::Settings settings = ModuleWith(2),
                       std::vector<VirtualModule::UsbDevice> devices = {{"Heat/Cool Module",
                                                                         "S9040401"}})
        : Module(Clock, settings, std::move(devices)) {}

    // Frame lines the module received from `from` on.
    std::vector<std::string> Lines(std::size_t from = 0) const {
        return FrameLinesFrom(Module, from);
    }
    std::string Label1() const { return Form.Label1->text().toStdString(); }
    std::string Label6() const { return Form.Label6->text().toStdString(); }
    std::string Field() const { return Form.Edit1->text().toStdString(); }
    // Runs the window's start-up to its end.
    void Create() {
        Form.FormCreate();
        Settle();
    }
    // Runs the loop until no job is in progress (nor about to begin).
    void Settle() {
        Loop.RunUntil([this] { return !Run.Busy(); }, 60'000);
    }

    VirtualClock Clock{1000};
    VirtualModule Module;
    VirtualEventLoop Loop{Clock};
    VirtualTimer Timer2{Loop, 2000};
    ManualWatch Watch;
    ModuleRun Run{Module, RunContext{Loop, Timer2, Clock, Clock, &Watch}};
    RecordingBoxes Boxes;
    TForm1 Form{Run, Boxes};
};

// A test on a window that has run its start-up; Sent() gives the frames the
// module received after it.
class StartedWindowTest : public ::testing::Test {
protected:
    explicit StartedWindowTest(ModuleModel::Settings settings) : rig(settings) {}
    void SetUp() override {
        rig.Create();
        mark = rig.Module.Frames().size();
    }
    std::vector<std::string> Sent() const { return rig.Lines(mark); }

    WindowRig rig;
    std::size_t mark = 0;
};

} // namespace kelvora::test
