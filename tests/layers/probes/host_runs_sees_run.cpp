// The runs of a host are read from their records, never from a run: no run
// in sight.
#include "host_runs/host_runs.h"
#include "run/module_run.h"
