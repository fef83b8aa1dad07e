#pragma once

#include <QLoggingCategory>

namespace kelvora {

// The recorder's own notes: where it records, and why it stopped.
Q_DECLARE_LOGGING_CATEGORY(RecordLog)

} // namespace kelvora
