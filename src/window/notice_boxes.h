#pragma once

#include "run/run_observer.h"
#include "window/message_boxes.h"

namespace kelvora {

// The box a notice of the run is shown in.
inline BoxKind BoxFor(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Error:
        return BoxKind::Error;
    case NoticeKind::Information:
        return BoxKind::Information;
    case NoticeKind::Plain:
        return BoxKind::Plain;
    case NoticeKind::Exception:
        return BoxKind::Exception;
    }
    return BoxKind::Information;
}

} // namespace kelvora
