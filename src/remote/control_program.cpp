// The PROGram commands over a ProgramRunner: where a program stands, and
// starting and stopping one.
#include "remote/run_instrument.h"

#include "program/program_file.h"
#include "program/program_runner.h"

#include <QDir>

namespace kelvora {

namespace {

ProgramReport::Phase ReportPhase(ProgramPhase phase) {
    switch (phase) {
    case ProgramPhase::Idle:
        return ProgramReport::Phase::Idle;
    case ProgramPhase::Armed:
        return ProgramReport::Phase::Waiting;
    case ProgramPhase::Running:
        return ProgramReport::Phase::Running;
    case ProgramPhase::Paused:
        return ProgramReport::Phase::Paused;
    }
    return ProgramReport::Phase::Idle;
}

ProgramReport::Kind ReportKind(StepKind kind) {
    switch (kind) {
    case StepKind::RampAtRate:
    case StepKind::RampOver:
        return ProgramReport::Kind::Ramp;
    case StepKind::Hold:
        return ProgramReport::Kind::Hold;
    case StepKind::Wait:
        return ProgramReport::Kind::Wait;
    }
    return ProgramReport::Kind::None;
}

// Whole seconds, a part of one counted as one.
std::int64_t Seconds(std::int64_t ms) {
    return (ms + 999) / 1000;
}

// A program a client sent: its name a file name alone, its text read as a
// file's. The reading, or why not.
ProgramReading ReadSentProgram(const ProgramRequest& request) {
    if (!IsProgramName(request.File))
        return {std::nullopt, "a program's name is a file name alone, without a path"};
    return ReadProgram(QByteArray::fromStdString(*request.Text), request.File);
}

// Starts the program read as `name`: a fault of the reading is the file's,
// a refusal of the runner `busy`.
std::optional<ScpiError> StartReading(ProgramRunner& runner, const ProgramReading& reading,
                                      const std::string& name, int busy) {
    if (!reading.Read)
        return MakeScpiError(scpi::ExecutionError, reading.Error);
    if (const std::string error = runner.Start(*reading.Read, name); !error.empty())
        return MakeScpiError(busy, error);
    return std::nullopt;
}

} // namespace

ProgramReport::Phase RunInstrument::ProgramPhase() const {
    return m_program == nullptr ? ProgramReport::Phase::Idle : ReportPhase(m_program->Phase());
}

ProgramReport RunInstrument::Program() const {
    ProgramReport report;
    if (m_program == nullptr)
        return report;
    // From the runner, which knows the time left to the millisecond; the
    // snapshot's place is told once a second.
    const ProgramStatus status = m_program->Status();
    report.Is = ReportPhase(status.Phase);
    if (report.Is == ProgramReport::Phase::Idle)
        return report;
    report.Step = static_cast<int>(status.Step);
    report.Steps = static_cast<int>(status.Steps);
    if (status.Left.StepMs)
        report.StepSecondsLeft = Seconds(*status.Left.StepMs);
    if (!status.Left.Waits)
        report.TotalSecondsLeft = Seconds(status.Left.ProgramMs);
    report.Name = status.FileName;
    if (status.Kind) {
        report.StepKind = ReportKind(*status.Kind);
        report.StepTarget = status.Target;
        report.StepText = status.StepText;
    }
    return report;
}

std::optional<ScpiError> RunInstrument::CheckProgram(const ProgramRequest& request) {
    if (m_program == nullptr)
        return MakeScpiError(scpi::ExecutionError, "this Kelvora runs no programs");
    if (!request.Text)
        return MakeScpiError(scpi::IllegalParameterValue, "no program was sent");
    const ProgramReading reading = ReadSentProgram(request);
    if (!reading.Read)
        return MakeScpiError(scpi::IllegalParameterValue, reading.Error);
    if (reading.Read->Steps.empty())
        return MakeScpiError(scpi::IllegalParameterValue,
                             request.File + ": the program has no steps");
    // Checked again when it runs: the limits may be read or change meanwhile.
    if (const std::optional<SetPointLimits>& limits = m_run.Snapshot().Limits)
        if (const std::string why = CheckProgramLimits(*reading.Read, request.File,
                                                       limits->Minimum(), limits->Maximum());
            !why.empty())
            return MakeScpiError(scpi::IllegalParameterValue, why);
    return std::nullopt;
}

std::optional<ScpiError> RunInstrument::RunProgram(const ProgramRequest& request) {
    if (m_program == nullptr)
        return MakeScpiError(scpi::ExecutionError, "this Kelvora runs no programs");
    // Another program under way is the state's fault, not the file's.
    const bool idle = m_program->Phase() == ProgramPhase::Idle;
    const int busy = idle ? scpi::ExecutionError : scpi::SettingsConflict;
    if (request.Text) {
        // Sent by the client: it names nothing of the file system, so a TCP
        // client may run it too, and hears no more of the program under way.
        if (!idle)
            return MakeScpiError(busy, "a program is already under way; stop it first");
        return StartReading(*m_program, ReadSentProgram(request), request.File, busy);
    }
    if (request.From == ClientReach::Network) {
        // One of the programs folder's by name, and told of nothing else:
        // not which file the program under way is, nor where the folder is.
        if (!IsProgramName(request.File))
            return MakeScpiError(scpi::IllegalParameterValue,
                                 "over TCP a program is named by its file in the programs "
                                 "folder alone, without a path");
        if (!idle)
            return MakeScpiError(busy, "a program is already under way; stop it first");
        return StartReading(*m_program, LoadNamedProgram(ProgramFolder(), request.File),
                            request.File, busy);
    }
    // A bare name is one of the programs folder's.
    const QString given = QString::fromStdString(request.File);
    const QString path =
        QDir::isAbsolutePath(given) ? given : QDir(ProgramFolder()).filePath(given);
    return StartReading(*m_program, LoadProgramFile(path), path.toStdString(), busy);
}

std::optional<ScpiError> RunInstrument::StopProgram() {
    if (m_program == nullptr)
        return MakeScpiError(scpi::ExecutionError, "this Kelvora runs no programs");
    if (m_program->Phase() == ProgramPhase::Idle)
        return MakeScpiError(scpi::SettingsConflict, "no program runs");
    m_program->Stop();
    return std::nullopt;
}

RampReport RunInstrument::Ramp() const {
    if (m_program == nullptr)
        return {};
    return {m_program->Ramp().On, m_program->Ramp().RatePerMinute, m_program->Ramping()};
}

std::optional<ScpiError> RunInstrument::ChangeRamp(std::optional<double> ratePerMinute,
                                                   std::optional<bool> on) {
    if (m_program == nullptr)
        return MakeScpiError(scpi::SettingsConflict, "set points cannot ramp here");
    SetPointRamp ramp = m_program->Ramp();
    if (ratePerMinute)
        ramp.RatePerMinute = *ratePerMinute;
    if (on)
        ramp.On = *on;
    if (const std::string why = m_program->SetRamp(ramp); !why.empty())
        return MakeScpiError(scpi::DataOutOfRange, why);
    return std::nullopt;
}

} // namespace kelvora
