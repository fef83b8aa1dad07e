// The control protocol sees a reading of the controller's and nothing more.
#include "controller/reading.h"
#include "controller/controller.h"
