/*
 * Turns the command line into a PtyModuleOptions, or into an error text and no options. Each
 * argument is offered first to ParseModuleOption, which handles what describes the module itself;
 * what it declines is matched against the program-wide options. The same function also parses the
 * words inside --replug-with, so both places accept the same module options under the same checks.
 * Rules that involve two options wait until all arguments are read, so their order on the command
 * line does not matter.
 */
#include "sim/pty/pty_module_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kelvora {

const char PtyModuleUsage[] =
    "Usage: kelvora-virtual-module [--channels 1|2] [--heater] [--limits LOWER:UPPER]\n"
    "                              [--silent] [--vanish-after N] [--log FILE]\n"
    "                              [--link PATH] [--replug-after SECONDS]\n"
    "                              [--replug-with \"OPTIONS\"]\n"
    "Opens a pseudo-terminal, prints its path and answers the module's frames on it.\n"
    "  --channels 1|2         channels the module has (default 2)\n"
    "  --heater               the heat-only model (default heat-and-cool)\n"
    "  --limits LOWER:UPPER   set-point limits in degrees, at most one decimal\n"
    "                         (default -20.0:100.0)\n"
    "  --silent               answer nothing\n"
    "  --vanish-after N       close the terminal when the N-th frame comes, unanswered,\n"
    "                         as on unplugging; then end, unless --replug-after\n"
    "  --log FILE             one line per received frame: milliseconds since start,\n"
    "                         frame; kept across comebacks\n"
    "  --link PATH            keep a symbolic link at PATH to the current terminal;\n"
    "                         gone while the module is\n"
    "  --replug-after SECONDS after vanishing, stay gone this long (such as 1.5), then\n"
    "                         come back on a new terminal, print its path and answer\n"
    "  --replug-with OPTIONS  the returning module's options, blank-separated, on the\n"
    "                         defaults: --channels, --heater, --limits, --silent,\n"
    "                         --vanish-after. Without it the module returns as it was\n"
    "                         but does not vanish again.\n"
    "  -h, --help             this text (alone on the command line)\n"
    "A returning module starts afresh, as after a power cycle. It ends on SIGTERM or\n"
    "SIGINT.\n";

namespace {

// The whole text must be the number: "12x" stops at the x and fails, as does an empty text.
// Negative numbers pass, so the caller checks the range.
bool ParseCount(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end;
}

// Past any value an option takes; a longer number saturates here, so the
// caller's range check refuses it without overflow.
constexpr std::int64_t Huge = 1'000'000'000'000'000;

// A decimal number with at most `decimals` digits after the point, in units
// of the last of them: "-12.5" with one decimal is -125.
std::optional<std::int64_t> ParseScaled(std::string_view text, std::size_t decimals,
                                        bool allowMinus) {
    const bool negative = allowMinus && !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    // Without a point, find returns npos and substr takes the whole text.
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Digits are required on both sides of a point, so "5." and ".5" are refused. Too many
    // decimals are refused too, not rounded.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()) ||
        fraction.size() > decimals)
        return std::nullopt;
    std::string digits(whole);
    digits += fraction;
    // Padding with zeros brings the digits to the fixed unit: "1.5" with three decimals becomes
    // "1500". A text with fewer decimals therefore needs no separate scaling.
    digits.append(decimals - fraction.size(), '0');
    std::int64_t value = 0;
    for (const char c : digits) {
        // This also catches a second point, which would have ended up in the fraction, and a minus
        // sign where none is allowed.
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping in every round keeps the next multiplication near 10^16 at most, well inside 64
        // bits, however many digits follow.
        value = std::min(value * 10 + (c - '0'), Huge);
    }
    return negative ? -value : value;
}

// Degrees with at most one decimal, as the limit frames carry them: four
// hex digits of tenths and a sign.
bool ParseLimit(const std::string& text, std::int32_t& tenths, std::string& error) {
    const auto value = ParseScaled(text, 1, true);
    if (!value) {
        error = "--limits: " + text + " is not a temperature in degrees with at most one decimal";
        return false;
    }
    // 0xFFFF is 65535 tenths, the largest magnitude four hex digits hold. The check also makes the
    // narrowing cast below lossless.
    if (*value < -0xFFFF || *value > 0xFFFF) {
        error = "--limits: " + text + " is outside -6553.5 to 6553.5";
        return false;
    }
    tenths = static_cast<std::int32_t>(*value);
    return true;
}

bool ParseLimits(const std::string& text, ModuleOptions& module, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--limits takes LOWER:UPPER in degrees, such as -199.9:15.0, not " + text;
        return false;
    }
    const std::string lowerText = text.substr(0, colon);
    const std::string upperText = text.substr(colon + 1);
    std::int32_t lower = 0, upper = 0;
    // The lower limit is parsed first, so when both are bad the error names the lower one.
    if (!ParseLimit(lowerText, lower, error) || !ParseLimit(upperText, upper, error))
        return false;
    // Equal limits are accepted.
    if (lower > upper) {
        error = "--limits: the lower limit " + lowerText + " is above the upper limit " + upperText;
        return false;
    }
    // Stored only after both limits have passed, so a refused pair leaves the module's earlier
    // limits unchanged.
    module.LowerLimitTenths = lower;
    module.UpperLimitTenths = upper;
    return true;
}

bool ParseReplugAfter(const std::string& text, std::chrono::milliseconds& out, std::string& error) {
    // One day in milliseconds, the unit ParseScaled returns for three decimals: "1.5" gives 1500.
    constexpr std::int64_t MaxMs = 86'400'000;
    const auto ms = ParseScaled(text, 3, false);
    // Zero must be refused because a zero ReplugAfter is how the rest of the program recognises
    // that no comeback was asked for.
    if (!ms || *ms <= 0 || *ms > MaxMs) {
        error = "--replug-after takes seconds above 0 and up to 86400, with at most three "
                "decimals (such as 1.5), not " +
                text;
        return false;
    }
    out = std::chrono::milliseconds(*ms);
    return true;
}

// Yes means the option was consumed along with its value. No means the word is not a module
// option, with the index and the error text untouched, so the caller can still try it elsewhere.
// Failed means it was recognised but unusable, and the error text says why.
enum class Taken { Yes, No, Failed };

// One of the module's own options at args[i], with i moved past its value.
Taken ParseModuleOption(const std::vector<std::string>& args, std::size_t& i, ModuleOptions& module,
                        std::string& error) {
    const std::string& arg = args[i];
    if (arg == "--heater") {
        module.HeatCool = false;
        return Taken::Yes;
    }
    if (arg == "--silent") {
        module.Silent = true;
        return Taken::Yes;
    }
    // Names that take a value are sorted out here, so an unknown word is declined before anything
    // is said about a missing value.
    if (arg != "--channels" && arg != "--vanish-after" && arg != "--limits")
        return Taken::No;
    if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return Taken::Failed;
    }
    // The index ends on the value, and the caller's loop increment then steps to the next option.
    // The reference to the option name still points at the earlier element.
    const std::string& value = args[++i];
    if (arg == "--channels") {
        if (value != "1" && value != "2") {
            error = "--channels takes 1 or 2, not " + value;
            return Taken::Failed;
        }
        module.Channels = value == "1" ? 1 : 2;
    } else if (arg == "--vanish-after") {
        // ParseCount accepts 0 and negatives, but 0 is the setting for a module that does not
        // vanish, so the option insists on at least 1.
        if (!ParseCount(value, module.VanishAfter) || module.VanishAfter < 1) {
            error = "--vanish-after takes a frame count of 1 or more, not " + value;
            return Taken::Failed;
        }
    } else if (!ParseLimits(value, module, error)) {
        return Taken::Failed;
    }
    return Taken::Yes;
}

bool IsProgramOption(const std::string& arg) {
    return arg == "--log" || arg == "--link" || arg == "--replug-after" || arg == "--replug-with";
}

// Splits the list at blanks, with no quoting, and parses the words onto a default ModuleOptions
// rather than onto the first module's settings. After "--channels 1 --heater" on the command line,
// a list of just "--silent" returns a silent module with the default channels and model.
std::optional<ModuleOptions> ParseReturningModule(const std::string& list, std::string& error) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        const std::size_t begin = list.find_first_not_of(" \t\n", at);
        if (begin == std::string::npos)
            break;
        // After the last word this is npos: substr then takes the rest of the list, and the next
        // search finds nothing and ends the loop.
        at = list.find_first_of(" \t\n", begin);
        words.push_back(list.substr(begin, at - begin));
    }
    ModuleOptions module;
    for (std::size_t i = 0; i < words.size(); ++i) {
        switch (ParseModuleOption(words, i, module, error)) {
        case Taken::Yes:
            continue;
        case Taken::Failed:
            // The prefix tells the user which of the two option lists holds the mistake, since the
            // same option may stand in both.
            error = "in --replug-with: " + error;
            return std::nullopt;
        case Taken::No:
            // A program-wide option gets its own message, because calling it unknown would mislead
            // a user who knows it from the command line.
            error = IsProgramOption(words[i])
                        ? words[i] + " applies to the whole program, not inside --replug-with"
                        : "unknown option " + words[i] + " in --replug-with";
            return std::nullopt;
        }
    }
    return module;
}

} // namespace

std::optional<PtyModuleOptions> ParsePtyModuleOptions(const std::vector<std::string>& args,
                                                      std::string& error) {
    PtyModuleOptions options;
    std::optional<ModuleOptions> replugWith;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Taken taken = ParseModuleOption(args, i, options.Module, error);
        if (taken == Taken::Failed)
            return std::nullopt;
        if (taken == Taken::Yes)
            continue;
        const std::string& arg = args[i];
        if (!IsProgramOption(arg)) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        // Whatever follows counts as the value, even if it looks like an option: "--log --silent"
        // logs to a file named "--silent".
        if (i + 1 >= args.size() || (arg == "--link" && args[i + 1].empty())) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (arg == "--log") {
            options.LogPath = value;
        } else if (arg == "--link") {
            options.LinkPath = value;
        } else if (arg == "--replug-after") {
            if (!ParseReplugAfter(value, options.ReplugAfter, error))
                return std::nullopt;
        } else if (replugWith = ParseReturningModule(value, error); !replugWith) {
            return std::nullopt;
        }
    }
    // Checked after the loop so that --replug-with may come before --replug-after.
    if (replugWith && options.ReplugAfter.count() == 0) {
        error = "--replug-with needs --replug-after";
        return std::nullopt;
    }
    if (replugWith) {
        options.Returning = *replugWith;
    } else {
        // Copied once the loop is done, so module options given after --replug-after are carried
        // over too.
        options.Returning = options.Module;
        // Without this, a module started with --vanish-after 3 would vanish again at the third
        // frame of its next life, and so on in every life after it.
        options.Returning.VanishAfter = 0;
    }
    return options;
}

} // namespace kelvora
