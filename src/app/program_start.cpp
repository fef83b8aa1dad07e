/*
 * Decides at start-up between a program file given by the operator and a program saved by an
 * earlier run. A given file is started at once; a saved program is only handed back through
 * leftOver, and the caller passes it to TakeUpLeftProgram once a choice is made. An empty Problem
 * means success in both functions.
 */
#include "app/program_start.h"

#include "program/program_file.h"

namespace kelvora {

std::string DescribeLeftProgram(const SavedProgram& saved) {
    // Steps are counted from 0 inside and from 1 for the reader: Step 1 of 4 reads "at step 2 of
    // 4".
    return saved.FileName + ", at step " + std::to_string(saved.Position.Step + 1) + " of " +
           std::to_string(saved.Steps.Steps.size()) + (saved.Paused ? " (paused)" : "") +
           " when Kelvora ended (" +
           saved.SavedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() +
           " UTC)";
}

ProgramStartUp StartProgramAtStartUp(ProgramRunner& runner, const ProgramStateFile* state,
                                     const QString& programFile,
                                     std::optional<SavedProgram>& leftOver) {
    ProgramStartUp result;
    leftOver.reset();
    // Loaded before anything starts, so that the note can still describe the program being
    // replaced.
    std::string stateError;
    const std::optional<SavedProgram> left =
        state != nullptr ? state->Load(stateError) : std::nullopt;
    // With a file given, leftOver stays empty on each path, so the operator is not asked about the
    // old program as well.
    if (!programFile.isEmpty()) {
        const ProgramReading reading = LoadProgramFile(programFile);
        if (!reading.Read) {
            result.Problem = reading.Error;
            return result;
        }
        result.Problem = runner.Start(*reading.Read, programFile.toStdString());
        if (result.Problem.empty() && left)
            result.Note = "the unfinished program " + DescribeLeftProgram(*left) +
                          " is replaced by " + programFile.toStdString();
        return result;
    }
    if (!stateError.empty()) {
        result.Problem = "an unfinished program cannot be taken up: " + stateError;
        return result;
    }
    leftOver = left;
    return result;
}

ProgramStartUp TakeUpLeftProgram(ProgramRunner& runner, const SavedProgram& left,
                                 LeftProgramChoice choice) {
    ProgramStartUp result;
    switch (choice) {
    case LeftProgramChoice::Resume:
        result.Problem = runner.ResumeSaved(left);
        result.Note = "taking up the program " + DescribeLeftProgram(left);
        break;
    case LeftProgramChoice::Stop:
        result.Problem = runner.StopSaved(left);
        result.Note = "stopping the program " + DescribeLeftProgram(left) + "; at the end " +
                      DescribeEnd(left.Steps);
        break;
    case LeftProgramChoice::Leave:
        // The runner is not called here, so the saved state stays for a later run.
        result.Note = "the program " + DescribeLeftProgram(left) +
                      " stays unfinished and nothing of it is sent; start with "
                      "--resume-program to take it up where it should be by then";
        break;
    }
    return result;
}

} // namespace kelvora
