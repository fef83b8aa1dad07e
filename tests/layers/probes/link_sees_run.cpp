// The driver layer may not see the run above it.
#include "link/usb_link.h"
#include "run/module_run.h"
