#pragma once

namespace kelvora {

// `kelvora --list`: the attached modules on standard output, as text or
// JSON, and a line on standard error when there is none. Needs no display.
// 0, or 1 when udev cannot be reached.
int ListModules(int& argc, char** argv, bool json);

} // namespace kelvora
