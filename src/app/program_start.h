#pragma once

#include "program/program_runner.h"
#include "program/program_state_file.h"

#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// What to do with a program an earlier run left unfinished.
enum class LeftProgramChoice {
    // Take it up where it should be by now.
    Resume,
    // End it: its end action applies.
    Stop,
    // Leave it saved, send nothing.
    Leave,
};

struct ProgramStartUp {
    // A sentence for the operator when something could not be done (a bad
    // --program file, an unusable state file); nothing was started then.
    std::string Problem;
    // What was done, for the operator.
    std::string Note;
};

// At start-up: starts the program in `programFile` (which replaces one an
// earlier run left), or, without one, gives a program left unfinished in
// `left`, to be decided about (TakeUpLeftProgram) when the operator has
// answered. Whatever starts waits for the run to be running.
ProgramStartUp StartProgramAtStartUp(ProgramRunner& runner, const ProgramStateFile* state,
                                     const QString& programFile,
                                     std::optional<SavedProgram>& left);
// Does what was chosen about a program an earlier run left unfinished.
ProgramStartUp TakeUpLeftProgram(ProgramRunner& runner, const SavedProgram& left,
                                 LeftProgramChoice choice);

// The saved program in a sentence: "heat.json, at step 2 of 4 when Kelvora
// ended (2026-03-02 08:15 UTC)".
std::string DescribeLeftProgram(const SavedProgram& saved);

} // namespace kelvora
