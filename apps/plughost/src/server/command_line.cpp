#include "server/command_line.hpp"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "scan/scan_modes.hpp"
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
    // The listing modes end with the desktop program that started them: a listing nobody waits
    // for is of no use, and a plug-in that hangs must not outlive its caller.
    // Once the answer is written (or could not be), the process ends at once: the plug-ins it
    // loaded have been unloaded, and what their exit handlers would still run (static destructors
    // that crash or hang, memory they never freed) has no say in a listing already written.
    const int parent = static_cast<int>(::getppid());
    if (const auto* scan = std::get_if<ScanMode>(&mode)) {
        if (!die_with_parent(parent)) ::_exit(3);
        ::_exit(run_scan_mode(scan->plugin_path, scan->out_path));
    }
    if (const auto* presets = std::get_if<PresetsMode>(&mode)) {
        if (!die_with_parent(parent)) ::_exit(3);
        ::_exit(run_presets_mode(presets->plugin_path, presets->kind, presets->class_id, presets->out_path));
    }
    say(std::string(usage_text));
    return 2;
}

}  // namespace ortle::plughost
