// The exchange: messages in order, holding at *WAI and *OPC?, outcomes, and
// the register conditions.
#include "remote/protocol/instrument_session.h"

#include "remote/protocol/scpi_message.h"
#include "remote/protocol/scpi_response.h"

namespace kelvora {

// The registers are brought up to date before any message is fed, so a condition that already
// holds when the client connects does not wait for the next change.
InstrumentSession::InstrumentSession(InstrumentModel& model, const RunSnapshot& now,
                                     SessionOutput& output, ClientReach reach)
    : m_model(model), m_now(now), m_reach(reach), m_output(output),
      m_judge(model.DefaultTolerance()) {
    // A set point sent before the client came counts from now on.
    if (const std::optional<double> celsius = m_now.SetPointCelsius())
        m_judge.OnSetPoint(*celsius);
    UpdateConditions();
}

void InstrumentSession::Feed(std::string_view line) {
    // Once watching has begun, further lines are dropped without an error.
    if (m_watching)
        return;
    // The queue grows only while the session is held or when a line arrives from inside a running
    // call. With 64 messages waiting, the 65th is reported as -363 and dropped; the 64 before it
    // keep their places.
    if (m_waiting.size() >= MaxWaitingMessages) {
        PushError(MakeScpiError(scpi::InputBufferOverrun,
                                "more than " + std::to_string(MaxWaitingMessages) +
                                    " messages wait behind *WAI or *OPC?; this one is lost"));
        return;
    }
    m_waiting.emplace_back(line);
    Run();
}

void InstrumentSession::Run() {
    // Once, even when a line comes in from inside a response.
    if (m_running)
        return;
    m_running = true;
    // After a hold, m_inMessage is still true, so the loop skips Begin and goes on at m_next in
    // the same message.
    while (!m_held && !m_watching) {
        if (!m_inMessage) {
            if (m_waiting.empty())
                break;
            Begin(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        while (m_next < m_units.size()) {
            const Step step = Carry(m_units[m_next]);
            // m_next stays on this unit, so it is carried out again on release. In "SOUR:TEMP
            // 25;*OPC?" the hold leaves m_next at 1, and the last outcome runs unit 1 again.
            if (step == Step::Hold) {
                m_held = true;
                break;
            }
            if (step == Step::Abandon) {
                // Skips the remaining units only; responses gathered before the error still go out
                // through Finish.
                m_next = m_units.size();
                break;
            }
            ++m_next;
            if (step == Step::Watch) {
                // Responses of earlier units must go out before BeginWatch hands the connection to
                // the watch stream. Units after this one are not carried out.
                Finish();
                m_watching = true;
                m_waiting.clear();
                m_output.BeginWatch();
                break;
            }
        }
        if (!m_held && m_inMessage)
            Finish();
    }
    m_running = false;
}

// The units are copied because the split gives views into `line`, which is gone on return, while a
// held message lives on. A fresh path makes the first header start at the root.
void InstrumentSession::Begin(std::string line) {
    m_units.clear();
    for (const std::string_view unit : SplitProgramMessage(line))
        m_units.emplace_back(unit);
    m_next = 0;
    m_responses.clear();
    m_path = ScpiHeaderPath();
    m_inMessage = true;
    UpdateConditions();
}

void InstrumentSession::Finish() {
    if (!m_inMessage)
        return;
    m_inMessage = false;
    if (m_responses.empty())
        return;
    // Responses "1" and "0" go out as "1;0"; a message without responses sends no line at all.
    std::string line;
    for (const std::string& response : m_responses)
        line += (line.empty() ? "" : ";") + response;
    m_responses.clear();
    m_output.Respond(line);
}

InstrumentSession::Step InstrumentSession::Carry(std::string_view text) {
    const ScpiUnitParse parsed = ParseProgramUnit(text);
    if (parsed.Error)
        return Fail(*parsed.Error);
    const ScpiHeaderLookup found = m_path.Find(*parsed.Unit);
    if (found.Error)
        return Fail(*found.Error);
    return Execute(*found.Header, *parsed.Unit);
}

InstrumentSession::Step InstrumentSession::Fail(const ScpiError& error) {
    PushError(error);
    // Codes -100 to -199 are command errors: -113 gives up the message, while -222 lets the next
    // unit run.
    return error.Code <= -100 && error.Code > -200 ? Step::Abandon : Step::Next;
}

void InstrumentSession::PushError(const ScpiError& error) {
    m_errors.Push(error);
    m_status.RecordError(error.Code);
}

// Called once for each pending set point; the count is unsigned and must be above zero here. The
// error is queued before a held message goes on, so a SYST:ERR? behind *WAI can already read it.
void InstrumentSession::SetPointEnded(const RequestOutcome& outcome) {
    --m_pending;
    switch (outcome.Result) {
    case RequestResult::Sent:
        if (outcome.Point && outcome.Point->Clamped())
            PushError(MakeScpiError(scpi::DataOutOfRange,
                                    "clamped to " + ScpiTenths(outcome.Point->Tenths)));
        break;
    case RequestResult::Refused:
        PushError(RefusalError(outcome.Reason, outcome.Text));
        break;
    case RequestResult::Dropped:
        PushError(MakeScpiError(scpi::ExecutionError, "not sent: " + outcome.Text));
        break;
    }
    if (m_pending == 0)
        OperationsEnded();
    m_output.OperationEnded();
}

void InstrumentSession::OperationsEnded() {
    // The event is raised before Run, so the rest of a held message sees it. m_held has to be
    // cleared first too, or Run's loop would not start.
    if (m_opcArmed) {
        m_opcArmed = false;
        m_status.RaiseEvent(scpi::esr::OperationComplete);
    }
    if (m_held) {
        m_held = false;
        Run();
    }
}

void InstrumentSession::OnModelChanged() {
    UpdateConditions();
}

void InstrumentSession::OnReadingTaken(const std::optional<Reading>& channel1, MonotonicTime at) {
    // The model's default may have changed since the last call, so the criteria are renewed before
    // the reading is judged.
    m_judge.SetCriteria(CurrentTolerance());
    // A display that fell back on its last text measured nothing.
    m_judge.OnReading(channel1 && channel1->Measured() ? std::optional<double>(channel1->Celsius)
                                                       : std::nullopt,
                      at);
    UpdateConditions();
}

void InstrumentSession::OnSetPointSent(double celsius) {
    m_judge.OnSetPoint(celsius);
    UpdateConditions();
}

void InstrumentSession::OnLinkLost() {
    m_judge.OnLinkLost();
    UpdateConditions();
}

SettleCriteria InstrumentSession::CurrentTolerance() const {
    return m_tolerance ? *m_tolerance : m_model.DefaultTolerance();
}

// Both conditions are built from zero and set whole, so a bit falls as soon as none of its causes
// holds.
void InstrumentSession::UpdateConditions() {
    m_judge.SetCriteria(CurrentTolerance());

    std::uint16_t operation = 0;
    if (m_judge.Settling() || m_model.Ramp().Ramping)
        operation |= scpi::operation::Settling;
    const ProgramReport::Phase phase = m_model.ProgramPhase();
    if (phase == ProgramReport::Phase::Running || phase == ProgramReport::Phase::Waiting)
        operation |= scpi::operation::Program;
    m_status.Operation.SetCondition(operation);

    std::uint16_t questionable = 0;
    bool temperature = m_now.SensorOpen(1) || m_now.SensorOpen(2);
    // HIGHn, LOWn and OPENn are the temperatures' alarms.
    for (const ActiveAlarm& alarm : m_now.Alarms)
        temperature = temperature || alarm.Token.starts_with("HIGH") ||
                      alarm.Token.starts_with("LOW") || alarm.Token.starts_with("OPEN");
    if (temperature)
        questionable |= scpi::questionable::Temperature;
    if (m_now.Link == LinkState::Disconnected || m_now.Link == LinkState::NotResponding)
        questionable |= scpi::questionable::Module;
    m_status.Questionable.SetCondition(questionable);
}

} // namespace kelvora
