/*
 * Defines the server's log category, with debug messages off by default.
 */
#include "remote/remote_log.h"

namespace kelvora {

Q_LOGGING_CATEGORY(RemoteLog, "kelvora.remote", QtInfoMsg)

} // namespace kelvora
