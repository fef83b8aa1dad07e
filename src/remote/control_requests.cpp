// What each command does, and the set-point requests' ends.
#include "remote/control_replies.h"
#include "remote/control_server.h"

#include "controller/text_conversion.h"
#include "run/run_log.h"

namespace kelvora {

ControlReply ControlServer::Execute(ControlConnection& from, const ControlCommand& command) {
    switch (command.Kind) {
    case CommandKind::Identify:
        return ControlReply::Text(IdentityReply(m_run.Caption(), m_version));
    case CommandKind::ReadTemperature:
        return ReadTemperature(command.Channel);
    case CommandKind::SetTemperature:
        // Asked from the event loop, not from inside this client's reading:
        // the Set action waits out its pause there.
        QMetaObject::invokeMethod(
            this, [this, id = from.Id(), value = command.Value] { RequestSetPoint(id, value); },
            Qt::QueuedConnection);
        return ControlReply::Later();
    case CommandKind::SetPointQuery:
        if (const std::optional<double> sent = m_run.LastSetPoint())
            return ControlReply::Text(FormatFixed1(*sent, "."));
        return ControlReply::Failed(MakeScpiError(scpi::DataStale, "no set point sent yet"));
    case CommandKind::LimitsQuery:
        return LimitsReply();
    case CommandKind::StateQuery:
        return ControlReply::Text(LinkStateToken(m_run.Link()));
    case CommandKind::NextError:
        return ControlReply::Text(ScpiErrorEntry(from.Errors().Pop()));
    case CommandKind::Watch:
        from.StartWatching();
        return ControlReply::Text(WatchHeader);
    case CommandKind::AlarmQuery:
        return ControlReply::Text(AlarmsReply(ActiveAlarms()));
    case CommandKind::ProgramRun:
    case CommandKind::ProgramStop:
    case CommandKind::ProgramStatusQuery:
        return ProgramCommand(command);
    }
    return ControlReply::Failed(MakeScpiError(scpi::UndefinedHeader));
}

ControlReply ControlServer::ReadTemperature(int channel) const {
    if (const std::optional<Reading> reading = m_run.LastReading(channel))
        return ControlReply::Text(ReadingText(*reading));
    if (channel == 2 && m_channels == 1)
        return ControlReply::Failed(
            MakeScpiError(scpi::HardwareMissing, "the module has one channel"));
    return ControlReply::Failed(
        MakeScpiError(scpi::DataStale, "no reading of channel " + std::to_string(channel) +
                                           " (the module is " + LinkStateName(m_run.Link()) + ")"));
}

ControlReply ControlServer::LimitsReply() const {
    if (!m_limitsKnown)
        return ControlReply::Failed(
            MakeScpiError(scpi::DataStale, "the module's limits have not been read yet"));
    const ControllerState& state = m_run.ModuleState();
    return ControlReply::Text(FormatFixed1(state.SetPointMin, ".") + "," +
                              FormatFixed1(state.SetPointMax, "."));
}

void ControlServer::RequestSetPoint(std::uint64_t id, const std::string& value) {
    ++m_asking;
    const ModuleRun::Answer answer = m_run.RequestSetPoint(value, ".");
    --m_asking;
    std::optional<ControlReply> reply;
    if (!answer.Accepted) {
        // A text the run cannot read is the client's mistake; a run that
        // cannot set now is not.
        const bool readable = ParseSetPointText(value, ".").has_value();
        reply = ControlReply::Failed(MakeScpiError(
            readable ? scpi::ExecutionError : scpi::IllegalParameterValue, answer.Error));
    } else if (const auto early = m_early.find(answer.Ticket); early != m_early.end()) {
        reply = early->second;
    } else {
        m_waiting[answer.Ticket] = id;
    }
    if (m_asking == 0)
        m_early.clear();
    if (reply) {
        if (ControlConnection* connection = Find(id))
            connection->Complete(*reply);
    }
}

void ControlServer::Ended(std::uint64_t ticket, const ControlReply& reply) {
    const auto waiting = m_waiting.find(ticket);
    if (waiting == m_waiting.end()) {
        // Ours, not yet known as ours; or someone else's (the window's).
        if (m_asking > 0)
            m_early.emplace(ticket, reply);
        return;
    }
    const std::uint64_t id = waiting->second;
    m_waiting.erase(waiting);
    if (ControlConnection* connection = Find(id))
        connection->Complete(reply);
}

void ControlServer::OnSetPointDone(const SetPoint& point, bool delivered) {
    if (point.Ticket == 0)
        return; // the start-up's or the reconnect's own
    Ended(point.Ticket,
          delivered ? ControlReply::Text(FormatFixed1(point.Value, "."))
                    : ControlReply::Failed(MakeScpiError(
                          scpi::HardwareError, "the module went away while the set point was "
                                               "sent; it goes out again when the module is back")));
}

void ControlServer::OnSetPointDropped(std::uint64_t ticket, const std::string& reason) {
    Ended(ticket, ControlReply::Failed(MakeScpiError(scpi::ExecutionError, "not sent: " + reason)));
}

} // namespace kelvora
