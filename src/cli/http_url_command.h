#pragma once

#include "cli/cli_options.h"

#include <QString>

namespace kelvora {

// http-url: the web page of the Kelvora whose control socket is at
// `socketPath`, with the token in the address's fragment, for a bookmark
// (with --json, {"url": ...}). 1 when that Kelvora serves no page or the
// token cannot be read.
int PrintHttpUrl(const CliOptions& options, const QString& socketPath);

} // namespace kelvora
