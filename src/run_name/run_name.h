#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

// The longest run name.
inline constexpr std::size_t MaxRunNameLength = 64;

// What a run name may be, as the sentences that refuse one say it.
inline constexpr char RunNameForm[] =
    "1 to 64 letters, digits, -, _ and . (not first), other than control";

// A run's name names its control socket's folder, its MQTT topics and the
// file of its saved program, so it must suit all three: 1 to 64 ASCII
// letters, digits, '-', '_' and '.', not beginning with '.' (so never "." or
// ".." or a hidden file), and not "control" or "control." and more, which
// are the files of the run without a name in the same folder. A USB port's
// name ("1-2.3") is one.
bool ValidRunName(std::string_view name);

// Where a run's name came from.
enum class RunNameSource {
    // The run has no name: the places of a Kelvora with a single module.
    None,
    // --name.
    Given,
    // The USB port of its module.
    Port,
};

struct RunName {
    // Empty when the source is None.
    std::string Text;
    RunNameSource Source = RunNameSource::None;
};

// What decides a run's name.
struct RunNameFacts {
    // --name; empty when not given.
    std::string NameOption;
    // The USB port of the run's module ("1-2"), when known.
    std::string Port;
    // --port named that port, or the operator chose it among several.
    bool PortChosen = false;
    // Modules attached when the run began.
    std::size_t ModulesAttached = 0;
};

// The one rule for a run's name: --name when given; else the module's port
// when the port was chosen or several modules are attached, so that runs side
// by side never share a socket, topics or saved program; else none, as for a
// single module.
RunName ChooseRunName(const RunNameFacts& facts);

} // namespace kelvora
