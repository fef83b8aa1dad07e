/*
 * Exercises the virtual module through its FT_ calls, the way a driver's user would. A frame is
 * written, the virtual clock is moved by hand, and the reply is read from the queue, so no test
 * waits in real time. The tests also reach into the module's model, to set what it should report
 * and to see what a command changed. A last test works without the fixture, since it needs its own
 * list of devices.
 */
#include "sim/virtual_clock.h"
#include "sim/virtual_module.h"
#include "support/transfer_at_once.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Call = VirtualModule::Call;
using test::ReadAtOnce;
using test::WriteAtOnce;

struct ModuleFixture : ::testing::Test {
    // This is 256 ticks before 2^32. Ask advances 200, so a test's second Ask ends at 400 and has
    // crossed the wrap.
    VirtualClock clock{0xFFFFFF00u}; // close to the wrap, which must do no harm
    // Built from clock, so it has to stay declared after it.
    VirtualModule module{clock, {}};
    FT_HANDLE handle = 0;

    // A failed ASSERT here keeps the test body from running, so tests can rely on an open handle.
    void SetUp() override {
        ASSERT_EQ(module.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    }

    // The ASSERT leaves only this helper when a write fails; the calling test carries on and fails
    // at the end.
    void Send(const std::string& frame) {
        ASSERT_EQ(
            WriteAtOnce(module, handle, frame.data(), static_cast<std::uint32_t>(frame.size()))
                .Status,
            FT_OK);
    }
    std::uint32_t Queued() {
        std::uint32_t count = 0;
        EXPECT_EQ(module.FT_GetQueueStatus(handle, &count), FT_OK);
        return count;
    }
    std::string ReadAll() {
        char buffer[64] = {};
        // Takes at most 64 bytes. The string is cut by the count moved, not at a zero byte, and no
        // reply gives an empty string with FT_OK.
        const FtTransferEnd end = ReadAtOnce(module, handle, buffer, sizeof buffer);
        EXPECT_EQ(end.Status, FT_OK);
        return std::string(buffer, end.Moved);
    }
    std::string Ask(const std::string& frame) {
        Send(frame);
        // The 200 ms must cover the module's ReplyLatencyMs, or the read would come before the
        // reply.
        clock.Advance(200);
        return ReadAll();
    }
};

TEST_F(ModuleFixture, AnswersEachCommandInTheModulesFormat) {
    module.Model.Channels[0].Temperature = 25.3;
    module.Model.Channels[1].Temperature = -12.5;
    module.Model.Config.LowerLimitTenths = -2000;
    module.Model.Config.UpperLimitTenths = 1200;
    EXPECT_EQ(Ask("*X01\r"), "X01025.3\r");
    EXPECT_EQ(Ask("#X01\r"), "X01-012.5\r");
    // Limits come back as a sign mark and four hex digits of tenths: -2000 is A and 07D0, 1200 is
    // 2 and 04B0. The P frames below use the same form, so 2 with 00C8 stores 200 and A with 0064
    // stores -100.
    EXPECT_EQ(Ask("*R01\r"), "R01A007D0\r");
    EXPECT_EQ(Ask("*R02\r"), "R022004B0\r");
    EXPECT_EQ(Ask("*P012000C8\r"), "P01\r");
    EXPECT_EQ(Ask("*P02A00064\r"), "P02\r");
    EXPECT_EQ(module.Model.Channels[0].P01, 200);
    EXPECT_EQ(module.Model.Channels[0].P02, -100);
    EXPECT_EQ(Ask("*Z02\r"), "Z02\r");
    EXPECT_TRUE(module.Model.Channels[0].ClosedDown);
    module.Model.Channels[0].SensorOpen = true;
    EXPECT_EQ(Ask("*X01\r")[3], '?');
    EXPECT_EQ(Ask("*Q99\r"), "");
    EXPECT_EQ(module.FrameLines().front(), "*X01");
}

TEST_F(ModuleFixture, RepliesArriveAfterTheLatency) {
    Send("*X01\r");
    EXPECT_EQ(Queued(), 0u);
    clock.Advance(module.ReplyLatencyMs);
    // Nine bytes are the echoed X01, five characters of temperature such as 025.3, and the
    // carriage return.
    EXPECT_EQ(Queued(), 9u);
}

TEST_F(ModuleFixture, AOneChannelModuleIgnoresChannelTwo) {
    module.Model.Config.Channels = 1;
    EXPECT_EQ(Ask("#X01\r"), "");
    EXPECT_EQ(Ask("#Z02\r"), "");
}

TEST_F(ModuleFixture, PurgeDropsWhatArrivedButNotWhatIsOnItsWay) {
    Send("*X01\r");
    // By now the X01 reply has arrived, while the R01 reply, asked for with no time passing before
    // the purge, is still under way. A latency above 10 ms would break this timing.
    clock.Advance(10);
    Send("*R01\r");
    ASSERT_EQ(module.FT_Purge(handle, FT_PURGE_RX), FT_OK);
    clock.Advance(10);
    EXPECT_EQ(ReadAll().substr(0, 3), "R01");
}

TEST_F(ModuleFixture, FaultsFailTheChosenCallsOnly) {
    // Two failures after one call let through: write 1 passes, 2 and 3 fail, 4 passes. A failed
    // write brings the module no frame, hence two frame lines at the end.
    module.FailCall(Call::Write, FT_IO_ERROR, 2, 1);
    EXPECT_EQ(WriteAtOnce(module, handle, "*X01\r", 5).Status, FT_OK);
    const FtTransferEnd failed = WriteAtOnce(module, handle, "*X01\r", 5);
    EXPECT_EQ(failed.Status, FT_IO_ERROR);
    EXPECT_EQ(failed.Moved, 0u);
    EXPECT_EQ(WriteAtOnce(module, handle, "*X01\r", 5).Status, FT_IO_ERROR);
    EXPECT_EQ(WriteAtOnce(module, handle, "*X01\r", 5).Status, FT_OK);
    EXPECT_EQ(module.FrameLines().size(), 2u);
    EXPECT_EQ(module.FT_Purge(0, FT_PURGE_RX), FT_INVALID_HANDLE);
}

TEST_F(ModuleFixture, FilterAndInjectedBytesReachTheQueue) {
    module.Filter = [](const std::string&, std::string reply) { return reply.substr(0, 3); };
    EXPECT_EQ(Ask("*X01\r"), "X01");
    // The length is given because the bytes include a zero, at which a plain literal would end
    // after one byte. They are queued without the clock moving.
    module.InjectBytes(std::string("\xff\0z", 3));
    EXPECT_EQ(Queued(), 3u);
}

TEST_F(ModuleFixture, TemperaturesFollowTheSetPointWhenAsked) {
    module.Model.Config.FollowSetPoint = true;
    Send("*P012000C8\r"); // 20.0 on a heat-and-cool module
    module.Model.Channels[0].Temperature = 10.0;
    clock.Advance(120'000);
    // The count is not needed; the call gives the module a turn after the clock has moved, before
    // Temperature is read as a plain field.
    Queued();
    EXPECT_NEAR(module.Model.Channels[0].Temperature, 20.0, 0.5);
}

TEST(VirtualModuleDevices, ListsDescriptionsAndOpensOnlyTheModule) {
    VirtualClock clock;
    VirtualModule module{clock, {}, {{"Other", "A1"}, {"Heater", "S9040401"}}};
    module.ModuleIndex = 1;
    std::uint32_t count = 0;
    EXPECT_EQ(module.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 2u);
    char name[FT_MAX_STRING] = {};
    // With FT_LIST_BY_INDEX the first argument is the index itself, cast to a pointer, not the
    // address of one.
    EXPECT_EQ(module.FT_ListDevices(reinterpret_cast<void*>(std::uintptr_t{1}), name,
                                    FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_OK);
    EXPECT_STREQ(name, "Heater");
    EXPECT_EQ(module.FT_ListDevices(nullptr, name, 0), FT_INVALID_PARAMETER);
    FT_HANDLE handle = 0;
    // A1 is listed, but ModuleIndex makes the second device the module, so opening it fails and
    // leaves the handle at 0.
    EXPECT_EQ(module.FT_OpenEx("A1", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(module.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    EXPECT_NE(handle, 0u);
}

} // namespace
} // namespace kelvora
