#pragma once

#include <QLoggingCategory>

namespace kelvora {

// The control server's record: where it listens, clients coming, going and
// dropped with the reason. "kelvora.remote.info=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(RemoteLog)

} // namespace kelvora
