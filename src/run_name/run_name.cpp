/*
 * Checks a proposed run name against the permitted form and picks a run's name from its option,
 * port and attached modules.
 */
#include "run_name/run_name.h"

namespace kelvora {

namespace {

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool ValidRunName(std::string_view name) {
    // Emptiness is tested first because front() needs a character.
    if (name.empty() || name.size() > MaxRunNameLength || name.front() == '.')
        return false;
    for (const char c : name)
        if (!NameCharacter(c))
            return false;
    return true;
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
