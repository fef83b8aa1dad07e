#pragma once

#include <QLoggingCategory>

namespace kelvora {

// The web server's own record: where it listens, clients refused or
// dropped and why. Never a token.
Q_DECLARE_LOGGING_CATEGORY(WebLog)

} // namespace kelvora
