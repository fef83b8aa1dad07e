#pragma once

#include <QLoggingCategory>

namespace kelvora {

// "kelvora.alarm": alarms in a run without a window, bad alarm settings.
Q_DECLARE_LOGGING_CATEGORY(AlarmLog)

} // namespace kelvora
