#pragma once

#include <QString>

#include <optional>

namespace kelvora {

// The windows beyond the main one that `--show` (the desktop's actions)
// opens, in a running Kelvora or in the one it starts.
enum class SummonedWindow { Trend, Alarms, Programs };

// "trend", "alarms", "programs"; nothing for anything else.
std::optional<SummonedWindow> SummonedWindowNamed(const QString& name);
QString SummonedWindowName(SummonedWindow window);

} // namespace kelvora
