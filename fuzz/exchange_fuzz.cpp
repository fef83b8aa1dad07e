// Whole exchanges against the virtual module under a script of replies,
// faults, stray bytes and late answers: each must end within its time, return
// one failure per failed call, and send exactly its own frames.
//
// Input: a flags byte (bit 0 the module has two channels, bit 1 heating and
// cooling, bit 2 the second channel answered the probe, bit 3 the second
// set-point parameter is on, bit 4 the clock starts just before it wraps),
// the upper set-point limit in tenths (16 bits, signed; the set points go out
// below it, as the run clamps them), then operations,
// each a byte whose low nibble is the operation and high nibble `p`:
//   0 reply: the next frame of line `p` (of Lines) gets a length byte's bytes
//   1 fault: call `p` fails; a byte: status 1-6 (low 3 bits), times (bits 3-4:
//     1, 2, 3, for ever); a byte: calls to let through first
//   2 stray bytes: a length byte's bytes reach the receive queue
//   3 conditions: p bit 0 clears the faults, bits 1-2 toggle a channel's
//     silence, bit 3 toggles channel 1's open sensor
//   4 reply latency: a byte, in 2 ms steps
//   5 ReadTemperatures   6 ReadLowerLimit   7 ReadUpperLimit
//   8 SendSetPoint: p bit 0 clear: 16 bits of tenths; set: 8 bytes of a double,
//     read as an entry reads a number (nothing beyond what a frame carries)
//   9 SendCloseDown   10 ProbeSecondChannel   11 DualChannel = p bit 0
#include "controller/command_frame.h"
#include "controller/text_conversion.h"
#include "support/byte_reader.h"
#include "support/fuzz_rig.h"
#include "support/limit_check.h"
#include "support/reading_check.h"
#include "support/require.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kelvora::fuzz {
namespace {

using Call = VirtualModule::Call;

constexpr const char* Lines[] = {"*X01", "#X01", "*R01", "*R02", "*P01", "#P01", "*P02", "#P02",
                                 "*Z02", "#Z02", "*X01", "*R01", "*P01", "*Z02", "#X01", "*R02"};
constexpr int MaxOperations = 32;
constexpr std::uint32_t LimitBoundMs = 2000;
constexpr std::uint32_t SetPointReplyBoundMs = 500;

struct Exchange {
    FuzzRig& Rig;
    std::uint32_t StartTick;
    std::size_t Failures;

    explicit Exchange(FuzzRig& rig)
        : Rig(rig), StartTick(rig.Clock.GetTickCount()), Failures(rig.Failures.size()) {
        Rig.Driver.Forget();
    }

    // Every failed call comes back once, with the text of its error box, and
    // nothing else does.
    void CheckFailuresAndTime(std::uint32_t boundMs, const char* name) const {
        const std::uint32_t elapsed = Rig.Clock.GetTickCount() - StartTick;
        Require(elapsed <= boundMs, "an exchange ends within its time",
                std::string(name) + " took " + std::to_string(elapsed) + " ms");
        Require(Rig.Failures.size() - Failures == static_cast<std::size_t>(Rig.Driver.Failures),
                "every failed call comes back once, and only those do", name);
        for (std::size_t i = Failures; i < Rig.Failures.size(); ++i)
            Require(Rig.Failures[i].Status != FT_OK && !Rig.Failures[i].Text().empty(),
                    "a failed call's box says what failed", name);
    }

    std::vector<std::string> Written() const {
        std::vector<std::string> frames;
        for (const auto& write : Rig.Driver.Writes)
            frames.push_back(write.Bytes);
        return frames;
    }
};

void ReadTemperatures(FuzzRig& rig) {
    ControllerState& state = rig.Ctl.State;
    const std::string before1 = state.LastReadingText;
    const std::string before2 = state.LastReadingText2;
    const std::size_t shown1 = rig.View.Channel1.size();
    const std::size_t shown2 = rig.View.Channel2.size();
    const bool dual = state.DualChannel != 0;
    const Exchange exchange(rig);

    const double result = rig.Do(rig.Ctl.ReadTemperatures());

    exchange.CheckFailuresAndTime(dual ? 400 : 200, "ReadTemperatures");
    Require(std::isfinite(result), "a reading is a finite number");
    Require(rig.Driver.Reads.size() == (dual ? 2u : 1u), "one read per channel");
    CheckChannelReading(
        {rig.Driver.Reads[0].Bytes,
         before1,
         state.LastReadingText,
         {rig.View.Channel1.begin() + static_cast<long>(shown1), rig.View.Channel1.end()},
         result},
        rig.View.Symbol);
    if (dual)
        CheckChannelReading(
            {rig.Driver.Reads[1].Bytes,
             before2,
             state.LastReadingText2,
             {rig.View.Channel2.begin() + static_cast<long>(shown2), rig.View.Channel2.end()},
             std::nullopt},
            rig.View.Symbol);
}

void ReadLimit(FuzzRig& rig, bool lower) {
    const Exchange exchange(rig);
    const LimitReply reply =
        lower ? rig.Do(rig.Ctl.ReadLowerLimit()) : rig.Do(rig.Ctl.ReadUpperLimit());
    exchange.CheckFailuresAndTime(LimitBoundMs, lower ? "ReadLowerLimit" : "ReadUpperLimit");
    const auto& writes = rig.Driver.Writes;
    Require(writes.size() == 1 && writes[0].Bytes == (lower ? "*R01\r" : "*R02\r"),
            "a limit read sends its one frame");
    Require(rig.Driver.Reads.size() <= 1, "a limit read reads at most once");
    if (rig.Driver.Reads.empty()) {
        Require(reply.Result == LimitReply::Outcome::NoReply,
                "a limit that was never read is no reply");
        return;
    }
    CheckLimitReply(rig.Driver.Reads[0].Bytes, lower, reply);
}

void SendSetPoint(FuzzRig& rig, std::int64_t tenths) {
    const ControllerState& state = rig.Ctl.State;
    const bool dual = state.DualChannel != 0;
    const bool second = state.SecondSetPointEnabled != 0;
    const std::size_t modulesFrames = rig.Module.Frames().size();
    const Exchange exchange(rig);

    rig.Do(rig.Ctl.SendSetPoint(tenths));

    // The frames for exactly the tenths given; each goes to channel 1 and
    // then, with two channels, to channel 2.
    const std::int64_t x = tenths;
    const SetPointParameters p = ComputeSetPointParameters(x, state.HeatCool != 0);
    std::vector<std::string> expected;
    for (const std::string& frame :
         {SetPointFrame(1, x < 0, p.P01), second ? SetPointFrame(2, x < 0, p.P02) : ""}) {
        if (frame.empty())
            continue;
        expected.push_back(frame);
        if (dual)
            expected.push_back("#" + frame.substr(1));
    }
    const std::size_t frames = expected.size();
    exchange.CheckFailuresAndTime(static_cast<std::uint32_t>(frames) * SetPointReplyBoundMs,
                                  "SendSetPoint");

    const std::vector<std::string> written = exchange.Written();
    std::string seen = "set point " + std::to_string(tenths) + " tenths, wrote";
    for (const std::string& frame : written)
        seen += " \"" + Escaped(frame) + "\"";
    Require(written == expected, "the set point sends exactly its frames, whatever comes back",
            seen);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string& frame = written[i];
        const std::string parameter = i < (dual ? 2u : 1u) ? "P01" : "P02";
        bool hex = true;
        for (std::size_t j = 6; j < 10; ++j)
            hex = hex &&
                  ((frame[j] >= '0' && frame[j] <= '9') || (frame[j] >= 'A' && frame[j] <= 'F'));
        Require(frame.size() == 11 && frame[0] == (dual && i % 2 ? '#' : '*') &&
                    frame.substr(1, 3) == parameter &&
                    frame.substr(4, 2) == (x < 0 ? "A0" : "20") && hex && frame[10] == '\r',
                "a set-point frame is channel, parameter, sign form, four hex digits, CR", seen);
    }
    // The module got every frame that was written without failing, whole.
    std::vector<std::string> delivered;
    for (const auto& write : exchange.Rig.Driver.Writes)
        if (write.Status == FT_OK)
            delivered.push_back(write.Bytes.substr(0, 10));
    std::vector<std::string> received;
    const auto& all = rig.Module.Frames();
    for (std::size_t i = modulesFrames; i < all.size(); ++i)
        received.push_back(all[i].Line);
    Require(received == delivered, "the module receives the frames that were written", seen);
}

void SendCloseDown(FuzzRig& rig) {
    const Exchange exchange(rig);
    rig.Do(rig.Ctl.SendCloseDown());
    exchange.CheckFailuresAndTime(200, "SendCloseDown");
    const std::vector<std::string> expected = rig.Ctl.State.DemoMode
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"*Z02\r", "#Z02\r"};
    Require(exchange.Written() == expected, "close-down sends *Z02 then #Z02, nothing else");
}

void ProbeSecondChannel(FuzzRig& rig) {
    const Exchange exchange(rig);
    rig.Do(rig.Ctl.ProbeSecondChannel());
    exchange.CheckFailuresAndTime(350, "ProbeSecondChannel");
    Require(exchange.Written() == std::vector<std::string>{"#X01\r"},
            "the probe sends its one frame");
    Require(rig.Driver.Reads.empty(), "the probe's reply is not read");
}

std::optional<std::int64_t> SetPointValue(ByteReader& input, bool raw) {
    if (!raw)
        return static_cast<std::int16_t>(input.Word());
    const std::string bytes = input.Bytes(sizeof(double));
    double value = 0.0;
    std::memcpy(&value, bytes.data(), bytes.size());
    // What an entry refuses never reaches the run.
    return SetPointFromValue(value).Tenths;
}

} // namespace
} // namespace kelvora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    using namespace kelvora::fuzz;
    ByteReader input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::int64_t upperLimit = static_cast<std::int16_t>(input.Word());

    ModuleModel::Settings settings;
    settings.Channels = flags & 1 ? 2 : 1;
    settings.HeatCool = flags & 2;
    std::map<std::string, std::vector<std::string>> queued;
    FuzzRig rig(settings, flags & 16 ? 0xFFFFFF00u : 1000u);
    rig.Module.Filter = ScriptedReplies(queued);
    rig.Connect();
    ControllerState& state = rig.Ctl.State;
    state.HeatCool = flags & 2 ? 1 : 0;
    state.DualChannel = flags & 4 ? 1 : 0;
    state.SecondSetPointEnabled = flags & 8 ? 1 : 0;
    state.LastReadingText = "-100.0";

    for (int operation = 0; operation < MaxOperations && !input.Empty(); ++operation) {
        const std::uint8_t code = input.Byte();
        const int p = code >> 4;
        switch (code & 15) {
        case 0:
            queued[Lines[p]].push_back(input.Bytes(input.Byte() & 31));
            break;
        case 1: {
            const std::uint8_t how = input.Byte();
            const int times[] = {1, 2, 3, -1};
            rig.Module.FailCall(static_cast<Call>(p % 12),
                                static_cast<FT_STATUS>(1 + (how & 7) % 6), times[(how >> 3) & 3],
                                input.Byte() & 15);
            break;
        }
        case 2:
            rig.Module.InjectBytes(input.Bytes(input.Byte() & 31));
            break;
        case 3:
            if (p & 1)
                rig.Module.ClearFaults();
            if (p & 2)
                rig.Module.Model.Channels[0].Silent = !rig.Module.Model.Channels[0].Silent;
            if (p & 4)
                rig.Module.Model.Channels[1].Silent = !rig.Module.Model.Channels[1].Silent;
            if (p & 8)
                rig.Module.Model.Channels[0].SensorOpen = !rig.Module.Model.Channels[0].SensorOpen;
            break;
        case 4:
            rig.Module.ReplyLatencyMs = 2u * input.Byte();
            break;
        case 5:
            ReadTemperatures(rig);
            break;
        case 6:
        case 7:
            ReadLimit(rig, (code & 15) == 6);
            break;
        case 8:
            if (const std::optional<std::int64_t> tenths = SetPointValue(input, p & 1))
                SendSetPoint(rig, std::min(*tenths, upperLimit));
            break;
        case 9:
            SendCloseDown(rig);
            break;
        case 10:
            ProbeSecondChannel(rig);
            break;
        case 11:
            state.DualChannel = p & 1;
            break;
        default:
            break;
        }
    }
    return 0;
}
