#include "sim/pty/pty_module_options.h"

#include <charconv>

namespace kelvora {

const char PtyModuleUsage[] =
    "Usage: kelvora-virtual-module [--channels 1|2] [--heater] [--log FILE]\n"
    "                              [--vanish-after N] [--silent]\n"
    "Opens a pseudo-terminal, prints its path and answers the module's frames on it.\n"
    "  --channels 1|2    channels the module has (default 2)\n"
    "  --heater          the heat-only model (default heat-and-cool)\n"
    "  --log FILE        one line per received frame: milliseconds since start, frame\n"
    "  --vanish-after N  close the terminal when the N-th frame comes, unanswered\n"
    "  --silent          answer nothing\n";

namespace {

bool ParseCount(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && stop == end;
}

} // namespace

std::optional<PtyModuleOptions> ParsePtyModuleOptions(const std::vector<std::string>& args,
                                                      std::string& error) {
    PtyModuleOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--heater") {
            options.HeatCool = false;
        } else if (arg == "--silent") {
            options.Silent = true;
        } else if (arg == "--channels" && hasValue) {
            const std::string& value = args[++i];
            if (value != "1" && value != "2") {
                error = "--channels takes 1 or 2, not " + value;
                return std::nullopt;
            }
            options.Channels = value == "1" ? 1 : 2;
        } else if (arg == "--log" && hasValue) {
            options.LogPath = args[++i];
        } else if (arg == "--vanish-after" && hasValue) {
            const std::string& value = args[++i];
            if (!ParseCount(value, options.VanishAfter) || options.VanishAfter < 1) {
                error = "--vanish-after takes a frame count of 1 or more, not " + value;
                return std::nullopt;
            }
        } else if (arg == "--channels" || arg == "--log" || arg == "--vanish-after") {
            error = arg + " needs a value";
            return std::nullopt;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return options;
}

} // namespace kelvora
