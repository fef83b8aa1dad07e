/*
 * Defines the web server's log category, which by default passes messages from info level up.
 */
#include "web/web_log.h"

namespace kelvora {

Q_LOGGING_CATEGORY(WebLog, "kelvora.web", QtInfoMsg)

} // namespace kelvora
