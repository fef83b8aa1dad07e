#pragma once

#include "run/run_types.h"
#include "sequence/task.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kelvora {

// What waits for the job in progress to end, and the rules of the polling
// period. The run takes its next job from here (ModuleRun::Dispatch).
struct RunQueue {
    // A request's ticket and who is told how it ended.
    struct Asker {
        std::uint64_t Ticket = 0;
        RequestDone Done;
    };
    // A set point asked for, an operator's or a program's.
    struct Set {
        std::int64_t Tenths = 0;
        Asker By;
    };

    // The start asked for: true when, without a module, it waits for one
    // instead of entering demo mode.
    std::optional<bool> Start;
    // An operator's Set goes before a program's; a later one of either
    // kind takes the place of the one waiting.
    std::optional<Set> WaitingSet;
    std::optional<Set> WaitingProgramSet;
    // The closes asked for, to end together.
    std::optional<std::vector<Asker>> CloseAsked;
    // A polling tick met a program's set point going out: the poll runs
    // right after it.
    bool PollDue = false;
    // The module may be back: acted on once the run waits for it.
    bool ReconnectDue = false;
    // A program's set point went out since the last poll began: the next
    // waits for the next poll.
    bool ProgramSentThisPeriod = false;

};

// The job in progress: one at a time.
struct RunJob {
    Task<> Work;
    // A program's set point: a polling tick that meets it runs right after.
    bool ProgramSet = false;
    // Failures are logged, not shown: the look for a module that may not be
    // there yet.
    bool Quiet = false;
    // The module went during the job: its later failures are not shown, it
    // stops at its next step, and the run waits for the module once it has
    // ended.
    bool ModuleWent = false;
};

// The close-down under way, from the state the run was in (which observers
// go on seeing until it has ended); the closes asked for end with it.
struct RunClosing {
    LinkState Was = LinkState::Starting;
    std::vector<RunQueue::Asker> By;
};

// Where a run stands: a state as observers see it (starting, running, not
// responding, start-up failed, disconnected: waiting for the module, demo,
// closed), or a close under way. "Lost" and "closed" are functions of it. A
// loss once told is the snapshot's LostSinceUtcMs until the module is back,
// whatever the state meanwhile (lost, starting again, closing).
using RunState = std::variant<LinkState, RunClosing>;

inline LinkState LinkOf(const RunState& state) {
    const auto* closing = std::get_if<RunClosing>(&state);
    return closing != nullptr ? closing->Was : std::get<LinkState>(state);
}

} // namespace kelvora
