#include "controller/command_frame.h"
#include "controller/controller.h"
#include "controller/text_conversion.h"

namespace kelvora {

namespace {
// The limit reply is polled every 25 ms for at most 2 s.
constexpr std::uint32_t LimitPollMs = 25;
constexpr int LimitPollLimit = 2000 / LimitPollMs;
} // namespace

// Every driver call may show an error box; the exchange goes on once it has
// been seen (co_await Seen()).

Task<> Controller::PurgeBoth() {
    m_link.PurgeDeviceTx();
    co_await Seen();
    m_link.PurgeDeviceRx();
    co_await Seen();
}

Task<> Controller::ProbeSecondChannel() {
    co_await PurgeBoth();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    co_await Wait(350);
    m_link.GetDeviceQueueStatus();
    co_await Seen();
    if (m_link.RxQueueCount >= 5) {
        State.DualChannel = 1;
        m_view.SwitchToTwoChannelLayout();
    } else {
        State.DualChannel = 0;
    }
    // The probe's reply is not read.
    co_await PurgeBoth();
}

double Controller::ShowReading(std::uint32_t delivered, std::string& last, bool channel2) {
    const TemperatureReply reply = ParseTemperatureReply(m_link.RxBuffer.data(), delivered);
    if (reply.ValueText)
        last = *reply.ValueText;

    Reading reading;
    reading.Channel = channel2 ? 2 : 1;
    reading.Fresh = reply.ValueText.has_value() || reply.SensorOpen;
    // An open sensor in this reply, or a stored open-sensor text to fall back on.
    if (reply.SensorOpen || (!last.empty() && last.front() == '?')) {
        reading.SensorOpen = true;
        reading.Celsius = OpenSensorReading;
        m_view.ShowReading(reading);
        return OpenSensorReading;
    }
    const std::optional<double> value = LenientDecimal(last);
    if (!value)
        return SilentReading; // nothing valid has ever come: the display stays
    reading.Celsius = *value;
    m_view.ShowReading(reading);
    return *value;
}

Task<double> Controller::ReadTemperatures() {
    co_await PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "X01"));
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    co_await Wait(200);
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    co_await Seen();
    const double result = ShowReading(delivered, State.LastReadingText, false);
    if (State.DualChannel)
        co_await ReadChannel2();
    co_await PurgeBoth();
    co_return result;
}

Task<double> Controller::ReadChannel2() {
    // Runs inside ReadTemperatures, whose purges surround it. A negative
    // channel-1 reply is ten bytes and only nine were read: drop its carriage
    // return so it does not become byte 0 of this reply.
    m_link.PurgeDeviceRx();
    co_await Seen();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    co_await Wait(200);
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    co_await Seen();
    co_return ShowReading(delivered, State.LastReadingText2, true);
}

Task<LimitReply> Controller::ReadLimit(const char* command, bool withSign) {
    m_link.PutTx(CommandFrame(Channel1, command));
    co_await PurgeBoth();
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    FT_STATUS status = m_link.GetDeviceQueueStatus();
    co_await Seen();
    co_await Wait(LimitPollMs);
    for (int polls = 1; m_link.RxQueueCount < 9 && status == FT_OK && polls < LimitPollLimit;
         ++polls) {
        status = m_link.GetDeviceQueueStatus();
        co_await Seen();
        co_await Wait(LimitPollMs);
    }
    // A failing poll ends the wait too; the count is then the last one polled.
    if (m_link.RxQueueCount < 9) {
        // No reply within the bound.
        co_await PurgeBoth();
        co_return LimitReply{};
    }
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    co_await Seen();
    const LimitReply reply = ParseLimitReply(m_link.RxBuffer.data(), delivered, withSign);
    // A malformed field leaves at once, without the final purge.
    if (reply.Result == LimitReply::Outcome::BadHex)
        co_return reply;
    co_await PurgeBoth();
    co_return reply;
}

Task<LimitReply> Controller::ReadLowerLimit() {
    return ReadLimit("R01", true);
}

Task<LimitReply> Controller::ReadUpperLimit() {
    return ReadLimit("R02", false);
}

Task<> Controller::SendCloseDown() {
    if (State.DemoMode)
        co_return;
    co_await PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "Z02"));
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    co_await Wait(100);
    // Channel 2 is told too, whether or not it answered the probe.
    m_link.TxBuffer[0] = Channel2;
    m_link.WriteDeviceBuffer(5);
    co_await Seen();
    co_await Wait(100);
    co_await PurgeBoth();
}

} // namespace kelvora
