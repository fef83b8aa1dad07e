/*
 * Translates raw D2XX line-setting codes into QSerialPort enums through pure switches that touch
 * no port, so SerialPortDriver can check all the values of a call before it applies the first one.
 */
#include "link/serial/port_settings.h"

#include "link/ft_status.h"

namespace kelvora {

namespace {
constexpr std::uint8_t StandardXon = 0x11;
constexpr std::uint8_t StandardXoff = 0x13;
} // namespace

// QSerialPort also has Data5 and Data6, but no code maps to them here, so a word length of 5 or 6
// is refused.
std::optional<QSerialPort::DataBits> DataBitsFor(std::uint8_t wordLength) {
    switch (wordLength) {
    case FT_BITS_7:
        return QSerialPort::Data7;
    case FT_BITS_8:
        return QSerialPort::Data8;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> StopBitsFor(std::uint8_t stopBits) {
    switch (stopBits) {
    case FT_STOP_BITS_1:
        return QSerialPort::OneStop;
    case FT_STOP_BITS_2:
        return QSerialPort::TwoStop;
    default:
        return std::nullopt;
    }
}

// Mapped by name because the numbers differ: odd parity is 1 in D2XX but 3 in QSerialPort, so a
// cast would pick the wrong mode.
std::optional<QSerialPort::Parity> ParityFor(std::uint8_t parity) {
    switch (parity) {
    case FT_PARITY_NONE:
        return QSerialPort::NoParity;
    case FT_PARITY_ODD:
        return QSerialPort::OddParity;
    case FT_PARITY_EVEN:
        return QSerialPort::EvenParity;
    case FT_PARITY_MARK:
        return QSerialPort::MarkParity;
    case FT_PARITY_SPACE:
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::FlowControl> FlowControlFor(std::uint16_t flow, std::uint8_t xon,
                                                       std::uint8_t xoff) {
    switch (flow) {
    case FT_FLOW_NONE:
        return QSerialPort::NoFlowControl;
    case FT_FLOW_RTS_CTS:
        return QSerialPort::HardwareControl;
    case FT_FLOW_XON_XOFF:
        // Both characters must match: 0x11 with 0x14 gives nothing, which FT_SetFlowControl turns
        // into FT_INVALID_PARAMETER. The other modes ignore xon and xoff, so any values pass
        // there.
        if (xon != StandardXon || xoff != StandardXoff)
            return std::nullopt;
        return QSerialPort::SoftwareControl;
    default:
        return std::nullopt;
    }
}

} // namespace kelvora
