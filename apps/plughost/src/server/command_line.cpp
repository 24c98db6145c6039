#include "server/command_line.hpp"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "ortle/base/debug.hpp"
#include "server/serve.hpp"

namespace ortle::plughost {

namespace {

// The argument after the first occurrence of `option`, none when it is absent or last.
std::optional<std::string> value_of(std::span<const std::string> args, std::string_view option) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void say(const std::string& text) {
    [[maybe_unused]] const auto written = ::write(2, text.data(), text.size());
}

}  // namespace

HostMode select_mode(std::span<const std::string> args) {
    const auto out = value_of(args, "--out");
    if (const auto presets = value_of(args, "--presets"); presets && out) {
        return PresetsMode{*presets, value_of(args, "--kind").value_or("vst3"), value_of(args, "--class").value_or(""), *out};
    }
    if (const auto scan = value_of(args, "--scan"); scan && out) return ScanMode{*scan, *out};
    if (const auto shm = value_of(args, "--shm")) return ServeMode{*shm};
    return UsageMode{};
}

int host_main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const HostMode mode = select_mode(args);
    if (const auto* serve = std::get_if<ServeMode>(&mode)) return serve_exchange(serve->exchange_path);
    // The listing modes are not built yet: they say what they were asked and fail as a listing
    // that could not write its result file does.
    if (const auto* scan = std::get_if<ScanMode>(&mode)) {
        say("ortle-plughost: scan mode isn't built yet (plugin " + base::debug_str(scan->plugin_path) + ", out " +
            base::debug_str(scan->out_path) + ")\n");
        return 3;
    }
    if (const auto* presets = std::get_if<PresetsMode>(&mode)) {
        say("ortle-plughost: presets mode isn't built yet (plugin " + base::debug_str(presets->plugin_path) + ", kind " +
            base::debug_str(presets->kind) + ", class " + base::debug_str(presets->class_id) + ", out " +
            base::debug_str(presets->out_path) + ")\n");
        return 3;
    }
    say(std::string(usage_text));
    return 2;
}

}  // namespace ortle::plughost
