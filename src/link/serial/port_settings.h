#pragma once

#include <QSerialPort>

#include <cstdint>
#include <optional>

namespace kelvora {

// The D2XX port settings in QSerialPort's terms. Nothing means the value has
// no equivalent on a Linux tty, which the driver reports as a bad parameter.
std::optional<QSerialPort::DataBits> DataBitsFor(std::uint8_t wordLength);
std::optional<QSerialPort::StopBits> StopBitsFor(std::uint8_t stopBits);
std::optional<QSerialPort::Parity> ParityFor(std::uint8_t parity);
// XON/XOFF works with the tty's standard characters (DC1/DC3) only: QSerialPort
// rewrites the whole termios on every change, so other characters would not stay.
// The termios has no DTR/DSR handshake.
std::optional<QSerialPort::FlowControl> FlowControlFor(std::uint16_t flow, std::uint8_t xon,
                                                       std::uint8_t xoff);

} // namespace kelvora
