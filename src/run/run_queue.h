#pragma once

#include "run/run_types.h"
#include "sequence/task.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora {

// What waits for the job in progress to end, and the rules of the polling
// period. The run takes its next job from here (ModuleRun::Dispatch).
struct RunQueue {
    struct StartUp {
        // Without a module, wait for one instead of entering demo mode.
        bool WaitForModule = false;
    };
    // A request's ticket and who is told how it ended.
    struct Asker {
        std::uint64_t Ticket = 0;
        RequestDone Done;
    };
    struct Set {
        std::int64_t Tenths = 0;
        Asker By;
    };
    struct ProgramSet {
        std::int64_t Tenths = 0;
        Asker By;
    };
    struct Close {
        std::vector<Asker> By;
    };

    std::optional<StartUp> Start;
    // An operator's Set goes before a program's; a later one of either
    // kind takes the place of the one waiting.
    std::optional<Set> WaitingSet;
    std::optional<ProgramSet> WaitingProgramSet;
    std::optional<Close> CloseAsked;
    // A polling tick met a program's set point going out: the poll runs
    // right after it.
    bool PollDue = false;
    // The module may be back: acted on once the run waits for it.
    bool ReconnectDue = false;
    // A program's set point went out since the last poll began: the next
    // waits for the next poll.
    bool ProgramSentThisPeriod = false;

    // A request waits to begin.
    bool Waiting() const { return Start || WaitingSet || WaitingProgramSet || CloseAsked; }
};

// The job in progress: one at a time.
struct RunJob {
    enum class Kind { StartUp, Poll, Set, ProgramSet, Close, Reconnect };
    Kind What = Kind::Poll;
    Task<> Work;
    // Failures are logged, not shown: the look for a module that may not be
    // there yet.
    bool Quiet = false;
    // The module went during the job: its later failures are not shown, it
    // stops at its next step, and the run waits for the module once it has
    // ended.
    bool ModuleWent = false;
    // When the loss this job met was told (the run shows it once the job
    // has ended).
    std::optional<std::int64_t> LostSinceUtcMs;
};

} // namespace kelvora
