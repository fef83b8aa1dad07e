#pragma once

#include "app/trend_entry.h"
#include "trend/trend_window_part.h"

namespace kelvora::test {

// The trend window made in the test's own process, as the loaded part makes it.
inline TrendEntry::Maker TrendInProcess() {
    return [](TrendHistory& history, QWidget& parent, QString&) {
        return std::make_unique<TrendWindowPart>(history, parent);
    };
}

} // namespace kelvora::test
