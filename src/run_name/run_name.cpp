#include "run_name/run_name.h"

namespace kelvora {

namespace {

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool ValidRunName(std::string_view name) {
    if (name.empty() || name.size() > MaxRunNameLength || name.front() == '.')
        return false;
    for (const char c : name)
        if (!NameCharacter(c))
            return false;
    // The run without a name keeps its socket and records as control and
    // control.* in the folder where the named runs have their folders.
    return name != "control" && !name.starts_with("control.");
}

RunName ChooseRunName(const RunNameFacts& facts) {
    if (!facts.NameOption.empty())
        return {facts.NameOption, RunNameSource::Given};
    // Port "1-2" with one module attached and no choice made gives no name.
    if (!facts.Port.empty() && (facts.PortChosen || facts.ModulesAttached > 1))
        return {facts.Port, RunNameSource::Port};
    return {};
}

} // namespace kelvora
