#pragma once

#include "cli/cli_output.h"

#include <QString>

namespace kelvora {

// http-url: the web page of the Kelvora whose control socket is at
// `socketPath`, with the token in the address's fragment, for a bookmark
// (with --json, {"url": ...}). 1 when that Kelvora serves no page or the
// token cannot be read.
int PrintHttpUrl(const QString& socketPath, CliOutput& output);

} // namespace kelvora
