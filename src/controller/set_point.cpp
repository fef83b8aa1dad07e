#include "controller/command_frame.h"
#include "controller/controller.h"

namespace kelvora {

void Controller::WaitForSetPointReply() {
    // Up to five 100 ms polls for 4 reply bytes; a failing poll ends the wait.
    FT_STATUS status = m_link.GetDeviceQueueStatus();
    for (int polls = 0; m_link.RxQueueCount < 4 && polls < 5 && status == FT_OK; ++polls) {
        status = m_link.GetDeviceQueueStatus();
        m_wait.WaitWithMessages(100);
    }
    // The reply is read whatever came and not examined.
    m_link.ReadDeviceBuffer(4);
}

void Controller::ExchangeSetPointFrame() {
    m_link.WriteDeviceBuffer(11);
    WaitForSetPointReply();
    if (State.DualChannel) {
        m_link.TxBuffer[0] = Channel2;
        m_link.WriteDeviceBuffer(11);
        WaitForSetPointReply();
    }
}

void Controller::SendSetPoint(double x) {
    PurgeBoth();
    if (x > State.SetPointMax)
        x = State.SetPointMax;
    const SetPointParameters p = ComputeSetPointParameters(x, State.HeatCool != 0);
    // For x from 0 up to 5 P01 may be negative; its sign form still follows x.
    m_link.PutTx(SetPointFrame(1, x < 0, p.P01));
    ExchangeSetPointFrame();
    if (!State.SecondSetPointEnabled)
        return;
    m_link.PutTx(SetPointFrame(2, x < 0, p.P02));
    ExchangeSetPointFrame();
    m_link.PurgeDeviceRx();
}

} // namespace kelvora
