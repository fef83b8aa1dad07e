#pragma once

#include "remote/protocol/instrument_model.h"
#include "remote/protocol/scpi_error_queue.h"
#include "remote/protocol/scpi_headers.h"
#include "remote/protocol/scpi_status.h"
#include "remote/protocol/settle_judge.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// Where a session's output goes: its connection. Neither call may call back
// into the session or destroy it.
class SessionOutput {
public:
    virtual ~SessionOutput() = default;
    // One response message: a line, without its line end.
    virtual void Respond(const std::string& line) = 0;
    // SYSTem:WATCH: from now on the connection carries the watch stream, and
    // the session takes no more messages.
    virtual void BeginWatch() = 0;
    // One of the session's set points has ended: a session held at *WAI or
    // *OPC? may have gone on, and may take more lines.
    virtual void OperationEnded() {}
};

// One client's side of IEEE 488.2 message exchange: it carries out program
// messages (one line each) against the run's snapshot and an
// InstrumentModel. Commands give no output; each query gives one response,
// and the responses of one message go out joined by ";" as one line once the
// message has been carried out. Errors go to the session's error queue and
// status registers, never to the output.
//
// Nothing blocks: a session is a state machine fed with lines, outcomes and
// the run's changes. At *WAI or *OPC? with set points of this session
// still under way it is held: it stops inside the message, keeps the lines
// fed meanwhile, and goes on when the last outcome comes. It may be
// destroyed at any time outside its own calls, operations pending or not.
class InstrumentSession {
public:
    static constexpr std::size_t ErrorQueueCapacity = 20;
    // Messages kept while held; the server stops reading before that.
    static constexpr std::size_t MaxWaitingMessages = 64;

    // `now` is the run's snapshot, which its owner keeps up to date: the
    // session reads it as it carries out each message. It, the model and the
    // output must outlive the session; `reach` says whose it is.
    InstrumentSession(InstrumentModel& model, const RunSnapshot& now, SessionOutput& output,
                      ClientReach reach = ClientReach::Local);
    // A snapshot that would be gone once the call returns cannot be read.
    InstrumentSession(InstrumentModel& model, const RunSnapshot&& now, SessionOutput& output,
                      ClientReach reach = ClientReach::Local) = delete;
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    // A program message: one line without its end, as ControlLineReader cuts
    // it (its blocks whole). Carried out at once, or kept while the session
    // is held.
    void Feed(std::string_view line);

    // The snapshot or the model's state may have changed (link, readings,
    // alarms, program, the default tolerance): the register conditions are
    // read again, and bits that rise set their event bits.
    void OnModelChanged();

    // What the settled judgement counts on, as it happens: channel 1's
    // reading of every exchange (none, or one not fresh, breaks the run),
    // every set point sent by anyone, and each loss of the link.
    void OnReadingTaken(const std::optional<Reading>& channel1, MonotonicTime at);
    void OnSetPointSent(double celsius);
    void OnLinkLost();

    // Waiting at *WAI or *OPC? for this session's operations; the server
    // should stop reading the client's bytes meanwhile.
    bool Held() const { return m_held; }
    bool Watching() const { return m_watching; }
    // Set points this session started whose outcome has not come.
    std::size_t PendingOperations() const { return m_pending; }
    const ScpiErrorQueue& Errors() const { return m_errors; }
    // An error the server found (a line too long, say) into the queue.
    void PushError(const ScpiError& error);

private:
    // What carrying out one unit leads to.
    enum class Step {
        Next,
        // A command error: the rest of the message is not carried out.
        Abandon,
        // *WAI or *OPC? with operations pending: this unit again later.
        Hold,
        // SYSTem:WATCH: the message ends, and the session with it.
        Watch,
    };

    // Carries out messages until one holds or none is left.
    void Run();
    void Begin(std::string line);
    void Finish();
    Step Carry(std::string_view text);
    // instrument_commands.cpp
    Step Execute(const ScpiHeader& header, const ScpiUnit& unit);
    Step Enable(ScpiCommand command, const ScpiUnit& unit);
    Step Measure(const ScpiHeader& header, const ScpiUnit& unit);
    Step SetPoint(const ScpiUnit& unit);
    Step SetPointQuery(const ScpiUnit& unit);
    Step Tolerance(const ScpiUnit& unit);
    Step Ramp(ScpiCommand command, const ScpiUnit& unit);
    Step Program(ScpiCommand command, const ScpiUnit& unit);
    Step DefineProgram(const ScpiUnit& unit);
    Step Reset();
    // alarm_commands.cpp
    static bool IsAlarmSetting(ScpiCommand command);
    Step Alarm(const ScpiHeader& header, const ScpiUnit& unit);
    // A unit's error: into the queue; Abandon for a command error.
    Step Fail(const ScpiError& error);
    // The error for a set point the run refused.
    static ScpiError RefusalError(Refusal reason, const std::string& text);
    void Respond(std::string response) { m_responses.push_back(std::move(response)); }

    // The registers' conditions and the judge's criteria from the model.
    void UpdateConditions();
    SettleCriteria CurrentTolerance() const;
    // How one of its set points ended, as the run tells it: sent (clamped or
    // not), refused or dropped.
    void SetPointEnded(const RequestOutcome& outcome);
    void OperationsEnded();

    InstrumentModel& m_model;
    const RunSnapshot& m_now;
    ClientReach m_reach;
    SessionOutput& m_output;
    ScpiErrorQueue m_errors{ErrorQueueCapacity};
    ScpiStatus m_status;
    SettleJudge m_judge;
    // The tolerance the client set; the model's default until then.
    std::optional<SettleCriteria> m_tolerance;
    std::size_t m_pending = 0;
    // *OPC came with operations pending: OPC is set when they have ended.
    bool m_opcArmed = false;

    // The message being carried out: its units, the next one, the responses
    // so far and the header path.
    std::vector<std::string> m_units;
    std::size_t m_next = 0;
    bool m_inMessage = false;
    std::vector<std::string> m_responses;
    ScpiHeaderPath m_path;
    // The program this client sent with PROGram:DEFine, for PROGram:RUN
    // without a file.
    std::optional<ProgramRequest> m_defined;
    // Lines fed while held, in order.
    std::deque<std::string> m_waiting;
    bool m_held = false;
    bool m_running = false;
    bool m_watching = false;
    // The outcomes of its set points reach it only while it lives.
    RequesterLife m_life;
};

} // namespace kelvora
