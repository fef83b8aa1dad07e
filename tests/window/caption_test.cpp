// The caption of a run with a name: the name first, so that two windows of
// the same model tell their runs apart; the run without one keeps its caption.
#include "window/support/window_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;

TEST(Caption, ARunWithANameShowsItBeforeTheCaptionInEveryState) {
    struct Row {
        std::string name;
        std::string starting;
        std::string running;
        std::string noted;
        std::string unplugged;
    } const rows[] = {
        {"", "Kelvora", "Kelvora    Heat/Cool Module.",
         "Kelvora    Heat/Cool Module. - program step 1 of 2",
         "Kelvora    Heat/Cool Module. - disconnected, waiting for the module"},
        {"1-2", "1-2 - Kelvora", "1-2 - Kelvora    Heat/Cool Module.",
         "1-2 - Kelvora    Heat/Cool Module. - program step 1 of 2",
         "1-2 - Kelvora    Heat/Cool Module. - disconnected, waiting for the module"},
        {"oven.left_2", "oven.left_2 - Kelvora", "oven.left_2 - Kelvora    Heat/Cool Module.",
         "oven.left_2 - Kelvora    Heat/Cool Module. - program step 1 of 2",
         "oven.left_2 - Kelvora    Heat/Cool Module. - disconnected, waiting for the module"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowRig rig(ModuleWith(2));
        // As the program does: before the start-up.
        rig.Form.SetRunName(row.name);
        EXPECT_EQ(rig.Form.windowTitle().toStdString(), row.starting);
        rig.Create();
        EXPECT_EQ(rig.Form.windowTitle().toStdString(), row.running);
        rig.Form.SetCaptionNote("program step 1 of 2");
        EXPECT_EQ(rig.Form.windowTitle().toStdString(), row.noted);
        rig.Form.SetCaptionNote({});
        rig.Module.Unplug();
        rig.Loop.RunFor(2500);
        EXPECT_EQ(rig.Form.windowTitle().toStdString(), row.unplugged);
    }
}

} // namespace
} // namespace kelvora
