// The run may not see the observers that follow it.
#include "remote/control_server.h"
#include "run/module_run.h"
