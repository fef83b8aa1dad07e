/*
 * Defines the run's two logging categories and maps each link state to fixed text, once in words
 * for people and once as a token for scripts.
 */
#include "run/run_log.h"

namespace kelvora {

// QtInfoMsg is the lowest level enabled by default, so debug messages stay silent until a logging
// rule turns them on.
Q_LOGGING_CATEGORY(RunLog, "kelvora.run", QtInfoMsg)
Q_LOGGING_CATEGORY(ReadingsLog, "kelvora.readings", QtInfoMsg)

const char* LinkStateName(LinkState state) {
    switch (state) {
    case LinkState::Starting:
        return "starting";
    case LinkState::Running:
        return "running";
    case LinkState::NotResponding:
        return "not responding";
    case LinkState::StartUpFailed:
        return "start-up failed";
    case LinkState::Disconnected:
        return "disconnected";
    case LinkState::Demo:
        return "demo";
    case LinkState::Closed:
        return "closed";
    }
    return "unknown";
}

// Scripts may compare these strings exactly, so changing one can break them.
const char* LinkStateToken(LinkState state) {
    switch (state) {
    case LinkState::Starting:
        return "STARTING";
    case LinkState::Running:
        return "RUNNING";
    case LinkState::NotResponding:
        return "NOT_RESPONDING";
    case LinkState::StartUpFailed:
        return "START_UP_FAILED";
    case LinkState::Disconnected:
        return "DISCONNECTED";
    case LinkState::Demo:
        return "DEMO";
    case LinkState::Closed:
        return "CLOSED";
    }
    return "UNKNOWN";
}

} // namespace kelvora
