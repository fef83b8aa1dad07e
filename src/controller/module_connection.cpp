/*
 * Finds the USB module, opens it and sets up its serial port, keeping the window caption in step
 * with the model found. ConnectModule runs Identify, Open and Configure as one exchange, while
 * IdentifyModule, OpenModule and ConfigurePort run one step each. Identify has to come before
 * Open, because Open and ModelName rely on the m_described flag it sets.
 */
#include "controller/controller.h"
#include "controller/product.h"

#include <algorithm>

namespace kelvora {

namespace {

const std::string CaptionPrefix = std::string(ApplicationTitle) + "    ";

// Upper case for the ASCII letters a-z only; every other byte stays.
std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

} // namespace

ExchangeResult<bool> Controller::ConnectModule() {
    Identify();
    const bool opened = Open();
    if (!opened) {
        // The port stays unconfigured on this path, and the caption is left to ShowDemoMode.
        State.DemoMode = 1;
        return Finished(false);
    }
    Configure();
    return Finished(true);
}

void Controller::ShowDemoMode() {
    m_view.SetCaption(CaptionPrefix + "DEMO MODE");
}

ExchangeResult<> Controller::IdentifyModule() {
    Identify();
    return Finished();
}

ExchangeResult<bool> Controller::OpenModule() {
    const bool opened = Open();
    return Finished(opened);
}

bool Controller::Open() {
    m_openStatus = m_link.Open_USB_Device_By_Serial_Number(ModuleSerialNumber);
    const bool opened = m_openStatus == FT_OK;
    if (opened && !m_described)
        m_view.SetCaption(CaptionPrefix + UnknownModel);
    return opened;
}

std::string Controller::ModelName() const {
    return m_described ? m_link.DeviceDescription : UnknownModel;
}

ExchangeResult<> Controller::ConfigurePort() {
    Configure();
    return Finished();
}

void Controller::Identify() {
    m_described = false;
    // Without a description the heat-only encoding, said so once it opens.
    State.HeatCool = 0;
    m_link.GetFTDeviceCount();
    if (m_link.DeviceCount == 0)
        return;
    // The model always comes from device 0, whichever device opens below.
    m_link.GetFTDeviceDescription(0);
    const std::string& description = m_link.DeviceDescription;
    m_described = !description.empty();
    const std::string upper = AsciiUpper(description);
    // Both words must appear, in either order and any ASCII case: "Heat/Cool" sets the flag,
    // "Heater" does not.
    if (upper.find("HEAT") != std::string::npos && upper.find("COOL") != std::string::npos) {
        State.HeatCool = 1;
        m_view.SetCaption(CaptionPrefix + description + ".");
    } else {
        State.HeatCool = 0;
        m_view.SetCaption(CaptionPrefix + description);
    }
}

void Controller::Configure() {
    // A failure does not stop the set-up: each is returned, in order.
    m_link.FlowControl = FT_FLOW_NONE;
    m_link.XonChar = 0x11;
    m_link.XoffChar = 0x13;
    // Each setter call follows the m_link fields it applies, so the assignments must stay ahead of
    // it.
    m_link.SetDeviceFlowControl();
    m_link.WordLength = FT_BITS_8;
    m_link.StopBits = FT_STOP_BITS_1;
    m_link.Parity = FT_PARITY_NONE;
    m_link.SetDeviceDataCharacteristics();
    m_link.BaudRate = 9600;
    m_link.SetDeviceBaudRate();
    m_link.PurgeDeviceRx();
    m_link.PurgeDeviceTx();
    m_link.SetDeviceTimeouts(200, 200);
}

} // namespace kelvora
