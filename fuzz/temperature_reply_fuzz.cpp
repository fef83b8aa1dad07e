// Temperature replies of any bytes and length on one or two channels, read
// through the controller from the virtual module, and parsed directly.
//
// Input: a flags byte (bit 0 two channels, bits 1-2 the decimal symbol, bits
// 3-4 the stale reply left in the buffers), a byte choosing each channel's
// stored text at the start, then rounds of: a byte (bits 0-1 which read
// fails: 1 channel 1, 2 channel 2; bits 2-4 its status), then channel 1's
// and channel 2's reply, each a length byte (low 5 bits) and the bytes.
#include "controller/reply_parsing.h"
#include "support/byte_reader.h"
#include "support/fuzz_rig.h"
#include "support/reading_check.h"
#include "support/require.h"

#include <memory>

namespace kelvora::fuzz {
namespace {

using Call = VirtualModule::Call;
using Replies = std::map<std::string, std::vector<std::string>>;

constexpr const char* Symbols[] = {".", ",", "\xD9\xAB", "."};
// Valid replies of other readings, put where a parser that looked past the
// delivered count would find them.
constexpr const char* Leftovers[] = {"X01077.7\r", "X01-088.8\r", "X01?????\r", "X01-000.1\r"};
// What a channel may have stored: the start-up's text, nothing, an open
// sensor, an earlier reading.
constexpr const char* StartTexts[] = {"-100.0", "", "?????", "021.0"};

constexpr int MaxRounds = 8;

// The parser alone: it reads no byte past the count (the buffer is exactly
// that long, so the address sanitizer stops any such read) and what lies
// past the count in a longer buffer changes nothing.
void CheckParser(const std::string& reply, const std::string& leftover) {
    const auto count = static_cast<std::uint32_t>(reply.size());
    const auto exact = std::make_unique<std::uint8_t[]>(reply.size());
    std::copy(reply.begin(), reply.end(), exact.get());
    const TemperatureReply alone = ParseTemperatureReply(exact.get(), count);

    std::uint8_t padded[32];
    for (std::size_t i = 0; i < sizeof padded; ++i)
        padded[i] =
            static_cast<std::uint8_t>(i < reply.size() ? reply[i] : leftover[i % leftover.size()]);
    const TemperatureReply beside = ParseTemperatureReply(padded, count);
    Require(alone.SensorOpen == beside.SensorOpen && alone.ValueText == beside.ValueText,
            "bytes past the delivered count do not matter", "reply \"" + Escaped(reply) + "\"");
}

struct Run {
    explicit Run(std::uint8_t flags, std::uint8_t starts, const std::string& leftover)
        : Rig(Settings()) {
        Rig.Module.Filter = ScriptedReplies(Queued);
        Rig.Connect();
        Rig.Ctl.State.DualChannel = flags & 1;
        Rig.Ctl.State.LastReadingText = StartTexts[starts & 3];
        Rig.Ctl.State.LastReadingText2 = StartTexts[(starts >> 4) & 3];
        Rig.View.Symbol = Symbols[(flags >> 1) & 3];
        if (!leftover.empty()) {
            // A read takes at most nine bytes; the rest of the buffer is never in reach.
            for (std::size_t i = 0; i < 64; ++i)
                Rig.Link.RxBuffer[i] = static_cast<std::uint8_t>(leftover[i % leftover.size()]);
            Rig.Driver.Scribble = leftover;
        }
    }

    static ModuleModel::Settings Settings() {
        ModuleModel::Settings settings;
        settings.Channels = 2;
        return settings;
    }

    Replies Queued;
    FuzzRig Rig;
    double Result = 0.0;
};

// One ReadTemperatures on a run, checked against what each channel's read delivered.
void ReadAndCheck(Run& run, const std::string& reply1, const std::string& reply2,
                  std::uint8_t failure) {
    FuzzRig& rig = run.Rig;
    ControllerState& state = rig.Ctl.State;
    rig.Module.ClearFaults();
    const int failingRead = failure & 3;
    if (failingRead == 1 || failingRead == 2)
        rig.Module.FailCall(Call::Read, static_cast<FT_STATUS>(1 + (failure >> 2) % 6), 1,
                            failingRead - 1);
    run.Queued["*X01"] = {reply1};
    run.Queued["#X01"] = {reply2};

    const std::string before1 = state.LastReadingText;
    const std::string before2 = state.LastReadingText2;
    const std::size_t shown1 = rig.View.Channel1.size();
    const std::size_t shown2 = rig.View.Channel2.size();
    rig.Forget();

    run.Result = rig.Do(rig.Ctl.ReadTemperatures());

    const bool dual = state.DualChannel != 0;
    Require(rig.Driver.Reads.size() == (dual ? 2u : 1u), "one read per channel");
    // A channel's read gets the start of its own reply, never what is left
    // of the other channel's (a failed read gets nothing).
    for (std::size_t channel = 0; channel < rig.Driver.Reads.size(); ++channel) {
        const std::string& reply = channel == 0 ? reply1 : reply2;
        const bool failed = failingRead == static_cast<int>(channel) + 1;
        Require(rig.Driver.Reads[channel].Bytes == (failed ? "" : reply.substr(0, 9)),
                "each channel reads its own reply",
                "channel " + std::to_string(channel + 1) + " read \"" +
                    Escaped(rig.Driver.Reads[channel].Bytes) + "\"");
    }
    Require(static_cast<int>(rig.Failures.size()) == rig.Driver.Failures,
            "every failed call comes back once, and only those do");
    CheckChannelReading(
        {rig.Driver.Reads[0].Bytes,
         before1,
         state.LastReadingText,
         {rig.View.Channel1.begin() + static_cast<long>(shown1), rig.View.Channel1.end()},
         run.Result},
        rig.View.Symbol);
    if (dual) {
        CheckChannelReading(
            {rig.Driver.Reads[1].Bytes,
             before2,
             state.LastReadingText2,
             {rig.View.Channel2.begin() + static_cast<long>(shown2), rig.View.Channel2.end()},
             std::nullopt},
            rig.View.Symbol);
    } else {
        Require(state.LastReadingText2 == before2 && rig.View.Channel2.size() == shown2,
                "a one-channel exchange leaves channel 2 alone");
    }
}

} // namespace
} // namespace kelvora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    using namespace kelvora::fuzz;
    ByteReader input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::uint8_t starts = input.Byte();
    const std::string leftover = Leftovers[(flags >> 3) & 3];

    // The same replies into a clean link and into one whose buffers hold
    // another reply past whatever each read delivers.
    Run clean(flags, starts, {});
    Run stale(flags, starts, leftover);
    for (int round = 0; round < MaxRounds && !input.Empty(); ++round) {
        const std::uint8_t failure = input.Byte();
        const std::string reply1 = input.Bytes(input.Byte() & 31);
        const std::string reply2 = input.Bytes(input.Byte() & 31);
        CheckParser(reply1, leftover);
        CheckParser(reply2, leftover);

        ReadAndCheck(clean, reply1, reply2, failure);
        ReadAndCheck(stale, reply1, reply2, failure);
        const ControllerState& a = clean.Rig.Ctl.State;
        const ControllerState& b = stale.Rig.Ctl.State;
        Require(clean.Result == stale.Result && a.LastReadingText == b.LastReadingText &&
                    a.LastReadingText2 == b.LastReadingText2 &&
                    clean.Rig.View.Channel1 == stale.Rig.View.Channel1 &&
                    clean.Rig.View.Channel2 == stale.Rig.View.Channel2,
                "a stale reply in the buffers past the delivered bytes changes nothing",
                "replies \"" + Escaped(reply1) + "\", \"" + Escaped(reply2) + "\"");
    }
    return 0;
}
