#include "controller/command_frame.h"
#include "controller/controller.h"
#include "controller/text_conversion.h"

namespace kelvora {

namespace {
// The limit reply is polled every 25 ms for at most 2 s.
constexpr std::uint32_t LimitPollMs = 25;
constexpr int LimitPollLimit = 2000 / LimitPollMs;
} // namespace

// A failing driver call is noted by the link and the exchange goes on; the
// public exchanges return what failed with their result (Finished).

void Controller::PurgeBoth() {
    m_link.PurgeDeviceTx();
    m_link.PurgeDeviceRx();
}

Task<ExchangeResult<>> Controller::ProbeSecondChannel() {
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    co_await m_link.WriteDeviceBuffer(5);
    co_await Wait(350);
    m_link.GetDeviceQueueStatus();
    if (m_link.RxQueueCount >= 5) {
        State.DualChannel = 1;
        m_view.SwitchToTwoChannelLayout();
    } else {
        State.DualChannel = 0;
    }
    // The probe's reply is not read.
    PurgeBoth();
    co_return Finished();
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

Task<ExchangeResult<double>> Controller::ReadTemperatures() {
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "X01"));
    co_await m_link.WriteDeviceBuffer(5);
    co_await Wait(200);
    const std::uint32_t delivered = co_await m_link.ReadDeviceBuffer(9);
    const double result = ShowReading(delivered, State.LastReadingText, false);
    if (State.DualChannel)
        co_await ReadChannel2();
    PurgeBoth();
    co_return Finished(result);
}

Task<double> Controller::ReadChannel2() {
    // Runs inside ReadTemperatures, whose purges surround it. A negative
    // channel-1 reply is ten bytes and only nine were read: drop its carriage
    // return so it does not become byte 0 of this reply.
    m_link.PurgeDeviceRx();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    co_await m_link.WriteDeviceBuffer(5);
    co_await Wait(200);
    const std::uint32_t delivered = co_await m_link.ReadDeviceBuffer(9);
    co_return ShowReading(delivered, State.LastReadingText2, true);
}

Task<LimitReply> Controller::ReadLimit(const char* command, bool withSign) {
    m_link.PutTx(CommandFrame(Channel1, command));
    PurgeBoth();
    co_await m_link.WriteDeviceBuffer(5);
    FT_STATUS status = m_link.GetDeviceQueueStatus();
    co_await Wait(LimitPollMs);
    for (int polls = 1; m_link.RxQueueCount < 9 && status == FT_OK && polls < LimitPollLimit;
         ++polls) {
        status = m_link.GetDeviceQueueStatus();
        co_await Wait(LimitPollMs);
    }
    // A failing poll ends the wait too; the count is then the last one polled.
    if (m_link.RxQueueCount < 9) {
        // No reply within the bound.
        PurgeBoth();
        co_return LimitReply{};
    }
    const std::uint32_t delivered = co_await m_link.ReadDeviceBuffer(9);
    const LimitReply reply = ParseLimitReply(m_link.RxBuffer.data(), delivered, withSign);
    // A malformed field leaves at once, without the final purge.
    if (reply.Result == LimitReply::Outcome::BadHex)
        co_return reply;
    PurgeBoth();
    co_return reply;
}

Task<ExchangeResult<LimitReply>> Controller::ReadLowerLimit() {
    const LimitReply reply = co_await ReadLimit("R01", true);
    co_return Finished(reply);
}

Task<ExchangeResult<LimitReply>> Controller::ReadUpperLimit() {
    const LimitReply reply = co_await ReadLimit("R02", false);
    co_return Finished(reply);
}

Task<ExchangeResult<>> Controller::SendCloseDown() {
    if (State.DemoMode)
        co_return Finished();
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "Z02"));
    co_await m_link.WriteDeviceBuffer(5);
    co_await Wait(100);
    // Channel 2 is told too, whether or not it answered the probe.
    m_link.TxBuffer[0] = Channel2;
    co_await m_link.WriteDeviceBuffer(5);
    co_await Wait(100);
    PurgeBoth();
    co_return Finished();
}

} // namespace kelvora
