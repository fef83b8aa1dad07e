#include "controller/command_frame.h"
#include "controller/controller.h"

namespace kelvora {

Task<> Controller::WaitForSetPointReply() {
    // Up to five 100 ms polls for 4 reply bytes; a failing poll ends the wait.
    FT_STATUS status = m_link.GetDeviceQueueStatus();
    for (int polls = 0; m_link.RxQueueCount < 4 && polls < 5 && status == FT_OK; ++polls) {
        status = m_link.GetDeviceQueueStatus();
        co_await Wait(100);
    }
    // The reply is read whatever came and not examined.
    co_await m_link.ReadDeviceBuffer(4);
}

Task<> Controller::ExchangeSetPointFrame() {
    co_await m_link.WriteDeviceBuffer(11);
    co_await WaitForSetPointReply();
    if (State.DualChannel) {
        m_link.TxBuffer[0] = Channel2;
        co_await m_link.WriteDeviceBuffer(11);
        co_await WaitForSetPointReply();
    }
}

Task<> Controller::SendSetPointFrames(std::int64_t tenths) {
    PurgeBoth();
    const SetPointParameters p = ComputeSetPointParameters(tenths, State.HeatCool != 0);
    // For x from 0 up to 5 P01 may be negative; its sign form still follows x.
    m_link.PutTx(SetPointFrame(1, tenths < 0, p.P01));
    co_await ExchangeSetPointFrame();
    if (!State.SecondSetPointEnabled)
        co_return;
    m_link.PutTx(SetPointFrame(2, tenths < 0, p.P02));
    co_await ExchangeSetPointFrame();
    m_link.PurgeDeviceRx();
}

Task<ExchangeResult<>> Controller::SendSetPoint(std::int64_t tenths) {
    co_await SendSetPointFrames(tenths);
    co_return Finished();
}

} // namespace kelvora
