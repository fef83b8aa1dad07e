// The control protocol takes the run's values and never the run itself.
#include "run/run_snapshot.h"
#include "run/module_run.h"
