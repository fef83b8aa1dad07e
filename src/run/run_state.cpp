/*
 * Reads off a run's state variant what observers are shown: the link state and, where the state
 * carries it, the time the module was lost.
 */
#include "run/run_state.h"

namespace kelvora {

namespace {
// Joins the lambdas' call operators into one visitor, so std::visit picks the lambda by the
// alternative's type. With no catch-all lambda, an alternative left without a case fails to
// compile.
template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

LinkState LinkOf(const RunState& state) {
    using namespace run_state;
    // Several states can look alike from outside: Idle shows as Starting, and a run closing from
    // Running still shows Running until it is Closed.
    return std::visit(Overloaded{
                          [](const Idle&) { return LinkState::Starting; },
                          [](const Starting&) { return LinkState::Starting; },
                          [](const Running&) { return LinkState::Running; },
                          [](const NotResponding&) { return LinkState::NotResponding; },
                          [](const StartUpFailed&) { return LinkState::StartUpFailed; },
                          [](const Lost&) { return LinkState::Disconnected; },
                          [](const Demo&) { return LinkState::Demo; },
                          [](const Closing& closing) { return closing.Was; },
                          [](const Closed&) { return LinkState::Closed; },
                      },
                      state);
}

std::optional<std::int64_t> LostSinceOf(const RunState& state) {
    using namespace run_state;
    if (const auto* starting = std::get_if<Starting>(&state))
        return starting->LostSinceUtcMs;
    if (const auto* lost = std::get_if<Lost>(&state))
        return lost->SinceUtcMs;
    if (const auto* closing = std::get_if<Closing>(&state))
        return closing->LostSinceUtcMs;
    if (const auto* closed = std::get_if<Closed>(&state))
        return closed->LostSinceUtcMs;
    // Idle, Running, NotResponding, StartUpFailed and Demo carry no time of loss.
    return std::nullopt;
}

} // namespace kelvora
