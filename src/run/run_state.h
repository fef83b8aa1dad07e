#pragma once

#include "run/run_queue.h"
#include "run/run_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvora {

// The steps of a start-up, at program start and when the module comes back.
// The run goes from one to the next and stops between two of them when a
// close is asked for or the module has gone.
enum class StartUpStep {
    // Finds the module and opens it (or enters demo mode).
    Open,
    // A module back after its loss was told: the link is back.
    LinkBack,
    // Asks whether a second channel answers.
    Probe,
    // The first reading: a silent controller ends here.
    FirstReading,
    PauseBeforeLowerLimit,
    LowerLimit,
    PauseBeforeUpperLimit,
    UpperLimit,
    // A limit reply was malformed: its box, then the start-up has failed.
    BadLimit,
    // Both limits read: told.
    Limits,
    PauseBeforeSetPoint,
    FirstSetPoint,
    // Where a start-up ends: running, the controller silent, a bad limit, or
    // nothing more to do (demo mode, no module there).
    Running,
    NotResponding,
    StartUpFailed,
    Ended,
};

// What a start-up carries from one step to the next.
struct StartUpProgress {
    enum class Opening {
        // At program start: without a module, demo mode.
        OrDemo,
        // At program start: without a module, wait for one.
        OrWait,
        // The module is back: open it again, or wait on.
        Again,
    };
    Opening How = Opening::OrDemo;
    // The limits as read so far, in tenths.
    std::int32_t LowerTenths = 0;
    std::int32_t UpperTenths = 0;
    // A limit reply's fault, for its box.
    std::string BadLimit;
};

// Where a run stands, each state with the data it alone has. The link state
// observers see (LinkState) and "lost" and "closed" are functions of it.
namespace run_state {

// Not started yet.
struct Idle {};
// Connecting and starting up, at program start or when the module is back.
struct Starting {
    // A return from a loss that was told, until the link is back.
    std::optional<std::int64_t> LostSinceUtcMs;
};
struct Running {};
struct NotResponding {};
struct StartUpFailed {};
// The module has gone, or was never there when the run waits for one; the
// run waits for it. It is told as lost (with when) only when it had been there.
struct Lost {
    std::optional<std::int64_t> SinceUtcMs;
};
struct Demo {};
// The close-down is under way, from the state the run was in; the closes
// asked for end with it.
struct Closing {
    LinkState Was = LinkState::Starting;
    std::optional<std::int64_t> LostSinceUtcMs;
    std::vector<RunQueue::Asker> By;
};
struct Closed {
    std::optional<std::int64_t> LostSinceUtcMs;
};

} // namespace run_state

using RunState = std::variant<run_state::Idle, run_state::Starting, run_state::Running,
                              run_state::NotResponding, run_state::StartUpFailed, run_state::Lost,
                              run_state::Demo, run_state::Closing, run_state::Closed>;

// The link state a run in `state` shows.
LinkState LinkOf(const RunState& state);
// Since when the module has been away, when its loss was told and it is not
// back yet.
std::optional<std::int64_t> LostSinceOf(const RunState& state);

} // namespace kelvora
