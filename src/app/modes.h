#pragma once

#include "app/options.h"

namespace kelvora {

// The program with its window, until the window closes.
int RunWindowed(int& argc, char** argv, const Options& options);
// The program without a window or display, until a signal ends it.
int RunHeadless(int& argc, char** argv, const Options& options);

} // namespace kelvora
