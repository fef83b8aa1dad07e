/*
 * Defines the category; QtInfoMsg keeps its debug messages off by default.
 */
#include "record/record_log.h"

namespace kelvora {

Q_LOGGING_CATEGORY(RecordLog, "kelvora.record", QtInfoMsg)

} // namespace kelvora
