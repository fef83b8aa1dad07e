// The PROGram commands: start, stop and the status of a set-point program.
#include "remote/control_server.h"

#include "program/program_file.h"
#include "program/program_runner.h"

#include <QDir>

namespace kelvora {

namespace {

std::string PhaseToken(ProgramPhase phase) {
    switch (phase) {
    case ProgramPhase::Idle:
        return "IDLE";
    case ProgramPhase::Armed:
        return "WAITING";
    case ProgramPhase::Running:
        return "RUNNING";
    case ProgramPhase::Paused:
        return "PAUSED";
    }
    return "IDLE";
}

// <phase>,<step>,<steps>,<s left in the step>,<s left in all>; -1 where a
// wait makes the time unknown.
std::string StatusLine(const ProgramStatus& status) {
    if (status.Phase == ProgramPhase::Idle)
        return "IDLE,0,0,0,0";
    const auto seconds = [](std::int64_t ms) { return std::to_string((ms + 999) / 1000); };
    return PhaseToken(status.Phase) + "," + std::to_string(status.Step) + "," +
           std::to_string(status.Steps) + "," +
           (status.Left.StepMs ? seconds(*status.Left.StepMs) : std::string("-1")) + "," +
           (status.Left.Waits ? std::string("-1") : seconds(status.Left.ProgramMs));
}

} // namespace

ControlReply ControlServer::ProgramCommand(const ControlCommand& command) {
    if (m_program == nullptr)
        return ControlReply::Failed(
            MakeScpiError(scpi::ExecutionError, "this Kelvora runs no programs"));
    switch (command.Kind) {
    case CommandKind::ProgramRun: {
        // A bare name is one of the programs folder's.
        const QString given = QString::fromStdString(command.Value);
        const QString path =
            QDir::isAbsolutePath(given) ? given : QDir(ProgramFolder()).filePath(given);
        const ProgramReading reading = LoadProgramFile(path);
        if (!reading.Read)
            return ControlReply::Failed(MakeScpiError(scpi::ExecutionError, reading.Error));
        if (const std::string error = m_program->Start(*reading.Read, path.toStdString());
            !error.empty())
            return ControlReply::Failed(MakeScpiError(scpi::ExecutionError, error));
        break;
    }
    case CommandKind::ProgramStop:
        if (m_program->Phase() == ProgramPhase::Idle)
            return ControlReply::Failed(MakeScpiError(scpi::ExecutionError, "no program runs"));
        m_program->Stop();
        break;
    default:
        break;
    }
    return ControlReply::Text(StatusLine(m_program->Status()));
}

} // namespace kelvora
