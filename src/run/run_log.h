#pragma once

#include "run/run_observer.h"

#include <QLoggingCategory>

namespace kelvora {

// The run's own record: state changes, what was not shown and why, the
// close-down that could not go out. "kelvora.run.info=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(RunLog)
// Each reading shown, "channel 1: 21.5°C", for following the program from
// outside: QT_LOGGING_RULES="kelvora.readings.debug=true". Off by default.
Q_DECLARE_LOGGING_CATEGORY(ReadingsLog)

// "running", "disconnected", ...: the state in words for logs and sentences.
const char* LinkStateName(LinkState state);
// "RUNNING", "NOT_RESPONDING", "DISCONNECTED", "DEMO", ...: the state as one
// token for scripts and brokers.
const char* LinkStateToken(LinkState state);

} // namespace kelvora
