// The control protocol is standard C++, so that the fuzz project builds it.
#include "remote/protocol/instrument_session.h"
#include <QObject>
