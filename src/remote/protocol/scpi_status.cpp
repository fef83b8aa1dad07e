/*
 * Keeps the status bits a connection reports. Conditions and errors latch into event registers,
 * enable masks pick which of those count, and StatusByte computes the summary afresh on each call,
 * clearing nothing.
 */
#include "remote/protocol/scpi_status.h"

namespace kelvora {

void ScpiRegister::SetCondition(std::uint16_t condition) {
    condition &= Used;
    // Only bits that were clear before latch: going from 0x02 to 0x12 adds 0x10. The old condition
    // is needed, so it is replaced afterwards.
    m_event |= condition & ~m_condition;
    m_condition = condition;
}

std::uint16_t ScpiRegister::TakeEvent() {
    const std::uint16_t event = m_event;
    m_event = 0;
    return event;
}

void ScpiStatus::RecordError(int code) {
    // Codes outside -499 to -100 set no bit.
    if (code <= -100 && code > -200)
        m_esr |= scpi::esr::CommandError;
    else if (code <= -200 && code > -300)
        m_esr |= scpi::esr::ExecutionError;
    else if (code <= -300 && code > -400)
        m_esr |= scpi::esr::DeviceError;
    else if (code <= -400 && code > -500)
        m_esr |= scpi::esr::QueryError;
}

std::uint8_t ScpiStatus::TakeEventStatus() {
    const std::uint8_t esr = m_esr;
    m_esr = 0;
    return esr;
}

std::uint8_t ScpiStatus::StatusByte(bool errorQueued, bool messageAvailable) const {
    std::uint8_t stb = 0;
    if (errorQueued)
        stb |= scpi::stb::ErrorAvailable;
    if (Questionable.Summary())
        stb |= scpi::stb::Questionable;
    if (messageAvailable)
        stb |= scpi::stb::MessageAvailable;
    if ((m_esr & m_ese) != 0)
        stb |= scpi::stb::EventStatus;
    if (Operation.Summary())
        stb |= scpi::stb::Operation;
    // Comes last because it sums up the bits set above.
    if ((stb & m_sre) != 0)
        stb |= scpi::stb::ServiceRequest;
    return stb;
}

void ScpiStatus::ClearEvents() {
    m_esr = 0;
    Operation.ClearEvent();
    Questionable.ClearEvent();
}

void ScpiStatus::Preset() {
    Operation.SetEnable(0);
    Questionable.SetEnable(0);
}

} // namespace kelvora
