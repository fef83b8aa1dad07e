// A day of two-channel polling on the virtual clock, with random faults and a
// Set every few minutes.
#include "window/support/window_rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;
using Call = VirtualModule::Call;
using Lines = std::vector<std::string>;

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

// Set points the operator types, with the frames each sends to this module
// (heat and cool, limits -20.0 to 100.0, two channels), clamped as the window
// clamps them.
struct TypedSet {
    const char* Text;
    Lines Frames;
};
const TypedSet TypedSets[] = {
    {"-30.0", {"*P01A000FA", "#P01A000FA", "*P02A000C8", "#P02A000C8"}},
    {"-0.5", {"*P01A00037", "#P01A00037", "*P02A00005", "#P02A00005"}},
    {"4.9", {"*P01200001", "#P01200001", "*P02200031", "#P02200031"}},
    {"5.3", {"*P01200035", "#P01200035", "*P02200021", "#P02200021"}},
    {"24.9", {"*P012000F9", "#P012000F9", "*P022000E5", "#P022000E5"}},
    {"25.0", {"*P012000FA", "#P012000FA", "*P022000E6", "#P022000E6"}},
    {"27.5", {"*P01200113", "#P01200113", "*P02200064", "#P02200064"}},
    {"31.2", {"*P01200138", "#P01200138", "*P02200064", "#P02200064"}},
    {"100.0", {"*P012003E8", "#P012003E8", "*P02200064", "#P02200064"}},
    {"150.0", {"*P012003E8", "#P012003E8", "*P02200064", "#P02200064"}},
};

TEST(Soak, ADayOfPollingWithFaultsSendsOnlyTypedSetPointsAndClosesDown) {
    WindowRig rig(ModuleWith(2));
    std::mt19937 random(20261214);
    // The operator takes up to 4 s to close a box that holds the run.
    rig.Boxes.OnHeld = [&](const test::ShownBox&, std::function<void()> dismiss) {
        rig.Loop.At(random() % 4000, std::move(dismiss));
    };
    rig.Create();
    ASSERT_TRUE(rig.Form.Timer2.Enabled());
    rig.Module.ClearFrames();

    const Call calls[] = {Call::PurgeRx, Call::PurgeTx, Call::GetQueueStatus, Call::Write,
                          Call::Read};
    const char* garbage[] = {"\xff\xfe", "X01", "X01ab.cd\r", "Q", "X01-", "R01A0", "\r\n"};
    auto faultForAMinute = [&](bool duringSet) {
        rig.Module.ClearFaults();
        rig.Module.Filter = nullptr;
        for (auto& channel : rig.Module.Model.Channels)
            channel.Silent = false;
        switch (random() % 8) {
        case 0:
            rig.Module.Model.Channels[random() % 2].Silent = true;
            break;
        case 1: {
            const std::size_t keep = random() % 9;
            rig.Module.Filter = [keep](const std::string&, std::string reply) {
                return reply.substr(0, keep);
            };
            break;
        }
        case 2:
            rig.Module.InjectBytes(garbage[random() % std::size(garbage)]);
            break;
        case 3: {
            // A failing write would drop a frame of the Set itself; that is
            // reported, but this check wants whole Sets.
            const Call call = calls[random() % (duringSet ? 3 : std::size(calls))];
            rig.Module.FailCall(call, static_cast<FT_STATUS>(1 + random() % 6),
                                1 + static_cast<int>(random() % 3),
                                static_cast<int>(random() % 20));
            break;
        }
        default:
            break; // mostly a healthy module
        }
    };

    const std::uint64_t day = 24ull * 60 * 60 * 1000;
    long residentAfterAnHour = 0;
    int sets = 0;
    while (rig.Loop.Now() < day) {
        // A few minutes of polling under one kind of fault.
        for (int minute = 0; minute < 3; ++minute) {
            faultForAMinute(false);
            rig.Loop.RunFor(60'000);
        }
        // Polling alone never sends a set point.
        for (const auto& line : rig.Module.FrameLines())
            ASSERT_TRUE(line == "*X01" || line == "#X01") << line;
        rig.Module.ClearFrames();
        rig.Boxes.Shown.clear();
        if (residentAfterAnHour == 0 && rig.Loop.Now() >= 3'600'000)
            residentAfterAnHour = ResidentKilobytes();

        // The operator types a set point, now and then not a number.
        const TypedSet& typed = TypedSets[random() % std::size(TypedSets)];
        const bool valid = random() % 6 != 0;
        rig.Form.Edit1->setText(valid ? QString::fromLatin1(typed.Text) : QStringLiteral("2O.5"));
        faultForAMinute(true);
        rig.Form.Button1->click();
        rig.Settle();
        Lines setFrames;
        for (const auto& line : rig.Module.FrameLines())
            if (line.size() > 1 && line[1] == 'P')
                setFrames.push_back(line);
        SCOPED_TRACE("Set at " + std::to_string(rig.Loop.Now()) + " ms of " + typed.Text);
        EXPECT_EQ(setFrames, valid ? typed.Frames : Lines{});
        sets += valid ? 1 : 0;
        rig.Module.ClearFrames();
        ASSERT_TRUE(rig.Form.Timer2.Enabled());
    }

    rig.Module.ClearFaults();
    rig.Module.Filter = nullptr;
    rig.Module.ClearFrames();
    rig.Form.close();
    rig.Settle();
    EXPECT_EQ(rig.Lines(), (Lines{"*Z02", "#Z02"}));
    EXPECT_GT(sets, 100);
    // Memory settles within the first hour; a day later it has not grown.
    // (AddressSanitizer holds freed blocks back for a while, which resident
    // memory would count; its leak check covers that build instead.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(ResidentKilobytes() - residentAfterAnHour, 2048);
#endif
    RecordProperty("sets", sets);
}

} // namespace
} // namespace kelvora
