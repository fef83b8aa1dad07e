// An observer may not see the program entry that wires it.
#include "app/run_parts.h"
#include "record/run_recorder.h"
