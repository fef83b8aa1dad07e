#pragma once

#include <cstdint>

namespace kelvora {

namespace scpi {
// The standard event status register (*ESR?, *ESE).
namespace esr {
inline constexpr std::uint8_t OperationComplete = 0x01;
inline constexpr std::uint8_t QueryError = 0x04;
inline constexpr std::uint8_t DeviceError = 0x08;
inline constexpr std::uint8_t ExecutionError = 0x10;
inline constexpr std::uint8_t CommandError = 0x20;
} // namespace esr
// The status byte (*STB?, *SRE).
namespace stb {
inline constexpr std::uint8_t ErrorAvailable = 0x04;
inline constexpr std::uint8_t Questionable = 0x08;
inline constexpr std::uint8_t MessageAvailable = 0x10;
inline constexpr std::uint8_t EventStatus = 0x20;
inline constexpr std::uint8_t ServiceRequest = 0x40;
inline constexpr std::uint8_t Operation = 0x80;
} // namespace stb
// STATus:OPERation.
namespace operation {
// The set point last sent has not settled yet.
inline constexpr std::uint16_t Settling = 1u << 1;
// A set-point program is under way (started, not paused).
inline constexpr std::uint16_t Program = 1u << 14;
} // namespace operation
// STATus:QUEStionable.
namespace questionable {
// A sensor reads open, or a high or low alarm is active.
inline constexpr std::uint16_t Temperature = 1u << 4;
// Device-defined: the module is lost (gone from USB) or silent (its
// controller does not answer).
inline constexpr std::uint16_t Module = 1u << 9;
} // namespace questionable
} // namespace scpi

// One SCPI status register: its condition, the event register that latches
// the condition's rising bits (positive transitions only) until read, and
// the enable mask that chooses which event bits reach the status byte.
class ScpiRegister {
public:
    // Bit 15 is never used.
    static constexpr std::uint16_t Used = 0x7FFF;

    void SetCondition(std::uint16_t condition);
    // Event bits raised directly, without a condition.
    void Raise(std::uint16_t bits) { m_event |= bits & Used; }
    std::uint16_t Condition() const { return m_condition; }
    // Reading the event register clears it.
    std::uint16_t TakeEvent();
    void ClearEvent() { m_event = 0; }
    std::uint16_t Enable() const { return m_enable; }
    void SetEnable(std::uint16_t mask) { m_enable = mask & Used; }
    // The summary bit: an enabled event bit is set.
    bool Summary() const { return (m_event & m_enable) != 0; }

private:
    std::uint16_t m_condition = 0;
    std::uint16_t m_event = 0;
    std::uint16_t m_enable = 0;
};

// A connection's status reporting (IEEE 488.2 and SCPI): the standard event
// status register and its enable mask, the service request enable mask, and
// the OPERation and QUEStionable registers, summed up in the status byte.
class ScpiStatus {
public:
    ScpiRegister Operation;
    ScpiRegister Questionable;

    // An error entered into the queue: the event bit of its class (-100s
    // command, -200s execution, -300s device, -400s query).
    void RecordError(int code);
    void RaiseEvent(std::uint8_t bits) { m_esr |= bits; }
    // *ESR?: reading clears it.
    std::uint8_t TakeEventStatus();
    std::uint8_t EventEnable() const { return m_ese; }
    void SetEventEnable(std::uint8_t mask) { m_ese = mask; }
    std::uint8_t ServiceEnable() const { return m_sre; }
    // Bit 6 cannot be enabled.
    void SetServiceEnable(std::uint8_t mask) { m_sre = mask & ~scpi::stb::ServiceRequest; }
    // *STB?: the summaries, with bit 6 set when an enabled one is.
    std::uint8_t StatusByte(bool errorQueued, bool messageAvailable) const;
    // *CLS: the event registers cleared; conditions and masks stay.
    void ClearEvents();
    // STATus:PRESet: the OPERation and QUEStionable enable masks cleared.
    void Preset();

private:
    std::uint8_t m_esr = 0;
    std::uint8_t m_ese = 0;
    std::uint8_t m_sre = 0;
};

} // namespace kelvora
