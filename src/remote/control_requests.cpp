// What each command does, and the set-point requests' ends.
#include "remote/control_replies.h"
#include "remote/control_server.h"

#include "controller/text_conversion.h"
#include "run/run_log.h"

namespace kelvora {

// Answers a command at once where it can, mostly from the run's snapshot. Setting a temperature
// returns Later instead, and its real reply goes out through OnRequestEnded. Each case returns, so
// the error after the switch is reached only by a kind that has no case here.
ControlReply ControlServer::Execute(ControlConnection& from, const ControlCommand& command) {
    switch (command.Kind) {
    case CommandKind::Identify:
        return ControlReply::Text(IdentityReply(m_run.Snapshot().Caption, m_version));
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
        // The snapshot holds no set point until there is one to report, and that is answered as an
        // error rather than as a made-up number.
        if (const std::optional<std::int64_t> sent = m_run.Snapshot().SetPointTenths)
            return ControlReply::Text(FormatTenths(*sent, "."));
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
        return ControlReply::Text(AlarmsReply(ActiveAlarmTokens()));
    case CommandKind::ProgramRun:
    case CommandKind::ProgramStop:
    case CommandKind::ProgramStatusQuery:
        return ProgramCommand(command);
    }
    return ControlReply::Failed(MakeScpiError(scpi::UndefinedHeader));
}

ControlReply ControlServer::ReadTemperature(int channel) const {
    const RunSnapshot& now = m_run.Snapshot();
    // A reading in hand is returned whatever the link's state; the reasons below are looked for
    // only when there is none.
    if (const std::optional<TimedReading>& reading = now.ReadingOf(channel))
        return ControlReply::Text(ReadingText(reading->Value));
    // Channel 2 of a one-channel module can never have a reading, so it gets an error of its own.
    // In the other cases a reading may still come, and the text names the link's state to explain
    // the wait.
    if (channel == 2 && now.Channels == 1)
        return ControlReply::Failed(
            MakeScpiError(scpi::HardwareMissing, "the module has one channel"));
    return ControlReply::Failed(
        MakeScpiError(scpi::DataStale, "no reading of channel " + std::to_string(channel) +
                                           " (the module is " + LinkStateName(m_run.Link()) + ")"));
}

ControlReply ControlServer::LimitsReply() const {
    const std::optional<SetPointLimits>& limits = m_run.Snapshot().Limits;
    if (!limits)
        return ControlReply::Failed(
            MakeScpiError(scpi::DataStale, "the module's limits have not been read yet"));
    // Minimum first, then maximum. The decimal point is given as "." because a comma separates the
    // two.
    return ControlReply::Text(FormatTenths(limits->MinimumTenths, ".") + "," +
                              FormatTenths(limits->MaximumTenths, "."));
}

void ControlServer::RequestSetPoint(std::uint64_t id, const std::string& value) {
    // The reply follows when the request has ended (OnRequestEnded).
    m_waiting[m_run.RequestSetPoint(value, ".")] = id;
}

void ControlServer::OnRequestEnded(const RequestOutcome& outcome) {
    const auto waiting = m_waiting.find(outcome.Ticket);
    if (waiting == m_waiting.end())
        return; // someone else's (the window's)
    const std::uint64_t id = waiting->second;
    // Removed before the client is looked up, so that the entry goes even when the client has
    // left, and a ticket is answered only once.
    m_waiting.erase(waiting);
    ControlConnection* connection = Find(id);
    if (connection == nullptr)
        return; // the client has gone: nothing of it reaches anyone else
    switch (outcome.Result) {
    case RequestResult::Sent:
        // Replies with the set point as the run holds it, in tenths, not with the text the client
        // sent. A Sent outcome must therefore carry its Point, which is read here without a check.
        connection->Complete(ControlReply::Text(FormatTenths(outcome.Point->Tenths, ".")));
        return;
    case RequestResult::Refused:
        // A value the run cannot read is the client's mistake; a run that
        // cannot set now is not.
        connection->Complete(ControlReply::Failed(MakeScpiError(
            outcome.Reason == Refusal::InvalidValue ? scpi::IllegalParameterValue
                                                    : scpi::ExecutionError,
            outcome.Text)));
        return;
    case RequestResult::Dropped:
        // Whether there is a Point tells the two kinds of drop apart. With one, the request had
        // become a set point and the fault lies with the module; without one it never got that
        // far, and the outcome's own text gives the reason.
        connection->Complete(ControlReply::Failed(
            outcome.Point
                ? MakeScpiError(scpi::HardwareError,
                                "the module went away while the set point was sent; it goes "
                                "out again when the module is back")
                : MakeScpiError(scpi::ExecutionError, "not sent: " + outcome.Text)));
        return;
    }
}

// Copies the tokens in the snapshot's order; with no active alarm the list is empty, and
// AlarmsReply is left to word that.
std::vector<std::string> ControlServer::ActiveAlarmTokens() const {
    std::vector<std::string> tokens;
    for (const ActiveAlarm& alarm : m_run.Snapshot().Alarms)
        tokens.push_back(alarm.Token);
    return tokens;
}

} // namespace kelvora
