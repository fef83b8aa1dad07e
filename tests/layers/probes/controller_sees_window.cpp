// The controller may not see the window.
#include "controller/controller.h"
#include "window/tform1.h"
