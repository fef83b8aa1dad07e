#include "controller/command_frame.h"
#include "controller/controller.h"
#include "controller/text_conversion.h"

namespace kelvora {

namespace {
// The limit reply is polled every 25 ms for at most 2 s.
constexpr std::uint32_t LimitPollMs = 25;
constexpr int LimitPollLimit = 2000 / LimitPollMs;
} // namespace

void Controller::PurgeBoth() {
    m_link.PurgeDeviceTx();
    m_link.PurgeDeviceRx();
}

void Controller::ProbeSecondChannel() {
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    m_link.WriteDeviceBuffer(5);
    m_wait.WaitWithMessages(350);
    m_link.GetDeviceQueueStatus();
    if (m_link.RxQueueCount >= 5) {
        State.DualChannel = 1;
        m_view.SwitchToTwoChannelLayout();
    } else {
        State.DualChannel = 0;
    }
    // The probe's reply is not read.
    PurgeBoth();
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

double Controller::ReadTemperatures() {
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "X01"));
    m_link.WriteDeviceBuffer(5);
    m_wait.WaitWithMessages(200);
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    const double result = ShowReading(delivered, State.LastReadingText, false);
    if (State.DualChannel)
        ReadChannel2();
    PurgeBoth();
    return result;
}

double Controller::ReadChannel2() {
    // Runs inside ReadTemperatures, whose purges surround it. A negative
    // channel-1 reply is ten bytes and only nine were read: drop its carriage
    // return so it does not become byte 0 of this reply.
    m_link.PurgeDeviceRx();
    m_link.PutTx(CommandFrame(Channel2, "X01"));
    m_link.WriteDeviceBuffer(5);
    m_wait.WaitWithMessages(200);
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    return ShowReading(delivered, State.LastReadingText2, true);
}

LimitReply Controller::ReadLimit(const char* command, bool withSign) {
    m_link.PutTx(CommandFrame(Channel1, command));
    PurgeBoth();
    m_link.WriteDeviceBuffer(5);
    FT_STATUS status = m_link.GetDeviceQueueStatus();
    m_wait.WaitWithMessages(LimitPollMs);
    for (int polls = 1; m_link.RxQueueCount < 9 && status == FT_OK && polls < LimitPollLimit;
         ++polls) {
        status = m_link.GetDeviceQueueStatus();
        m_wait.WaitWithMessages(LimitPollMs);
    }
    // A failing poll ends the wait too; the count is then the last one polled.
    if (m_link.RxQueueCount < 9) {
        // No reply within the bound.
        PurgeBoth();
        return LimitReply{};
    }
    const std::uint32_t delivered = m_link.ReadDeviceBuffer(9);
    const LimitReply reply = ParseLimitReply(m_link.RxBuffer.data(), delivered, withSign);
    // A malformed field leaves at once, without the final purge.
    if (reply.Result == LimitReply::Outcome::BadHex)
        return reply;
    PurgeBoth();
    return reply;
}

LimitReply Controller::ReadLowerLimit() {
    return ReadLimit("R01", true);
}

LimitReply Controller::ReadUpperLimit() {
    return ReadLimit("R02", false);
}

void Controller::SendCloseDown() {
    if (State.DemoMode)
        return;
    PurgeBoth();
    m_link.PutTx(CommandFrame(Channel1, "Z02"));
    m_link.WriteDeviceBuffer(5);
    m_wait.WaitWithMessages(100);
    // Channel 2 is told too, whether or not it answered the probe.
    m_link.TxBuffer[0] = Channel2;
    m_link.WriteDeviceBuffer(5);
    m_wait.WaitWithMessages(100);
    PurgeBoth();
}

} // namespace kelvora
