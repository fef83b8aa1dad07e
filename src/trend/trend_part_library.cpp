// The trend window as a part loaded at run time (parts/trend_part.h), with
// its chart library.
#include "parts/part_library.h"
#include "trend/trend_window_part.h"

extern "C" const char kelvora_part_version[] = KELVORA_VERSION;

extern "C" {
kelvora::TrendPart* kelvora_make_trend_part(kelvora::TrendHistory& live, QWidget& parent) {
    return new kelvora::TrendWindowPart(live, parent);
}
}
