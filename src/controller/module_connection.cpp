#include "controller/controller.h"
#include "controller/product.h"

#include <algorithm>

namespace kelvora {

namespace {

const std::string CaptionPrefix = std::string(ApplicationTitle) + "    ";
constexpr char NotFoundNotice[] =
    "Temperature Controller Module not found. Check USB connection and restart";

// Upper case for the ASCII letters a-z only; every other byte stays.
std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

} // namespace

Task<> Controller::ConnectModule() {
    co_await IdentifyModule();
    const bool opened = co_await OpenModule();
    if (!opened) {
        State.DemoMode = 1;
        m_view.ShowPlainBox(NotFoundNotice);
        co_await Seen();
        m_view.SetCaption(CaptionPrefix + "DEMO MODE");
        co_return;
    }
    co_await ConfigurePort();
}

Task<> Controller::IdentifyModule() {
    m_described = false;
    // Without a description the heat-only encoding, said so once it opens.
    State.HeatCool = 0;
    m_link.GetFTDeviceCount();
    co_await Seen();
    if (m_link.DeviceCount == 0)
        co_return;
    // The model always comes from device 0, whichever device opens below.
    m_link.GetFTDeviceDescription(0);
    co_await Seen();
    const std::string& description = m_link.DeviceDescription;
    m_described = !description.empty();
    const std::string upper = AsciiUpper(description);
    if (upper.find("HEAT") != std::string::npos && upper.find("COOL") != std::string::npos) {
        State.HeatCool = 1;
        m_view.SetCaption(CaptionPrefix + description + ".");
    } else {
        State.HeatCool = 0;
        m_view.SetCaption(CaptionPrefix + description);
    }
}

Task<bool> Controller::OpenModule() {
    m_openStatus = m_link.Open_USB_Device_By_Serial_Number(ModuleSerialNumber);
    const bool opened = m_openStatus == FT_OK;
    co_await Seen();
    if (opened && !m_described)
        m_view.SetCaption(CaptionPrefix + UnknownModel);
    co_return opened;
}

std::string Controller::ModelName() const {
    return m_described ? m_link.DeviceDescription : UnknownModel;
}

Task<> Controller::ConfigurePort() {
    // Each failure shows its own error box; the set-up goes on regardless.
    m_link.FlowControl = FT_FLOW_NONE;
    m_link.XonChar = 0x11;
    m_link.XoffChar = 0x13;
    m_link.SetDeviceFlowControl();
    co_await Seen();
    m_link.WordLength = FT_BITS_8;
    m_link.StopBits = FT_STOP_BITS_1;
    m_link.Parity = FT_PARITY_NONE;
    m_link.SetDeviceDataCharacteristics();
    co_await Seen();
    m_link.BaudRate = 9600;
    m_link.SetDeviceBaudRate();
    co_await Seen();
    m_link.PurgeDeviceRx();
    co_await Seen();
    m_link.PurgeDeviceTx();
    co_await Seen();
    m_link.SetDeviceTimeouts(200, 200);
    co_await Seen();
}

} // namespace kelvora
