// A layer sees its own headers.
#include "link/usb_link.h"
