#pragma once

#include "cli/cli_options.h"

#include <QString>

namespace kelvora {

// Carries out the command against the Kelvora whose control socket is at
// `socketPath`, printing its result (or, with --json, one JSON object per
// result); returns the exit status: 0 done, 1 refused or failed.
int RunCliCommand(const CliOptions& options, const QString& socketPath);

} // namespace kelvora
