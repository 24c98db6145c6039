#pragma once
// The host's command line. Options are the exact texts "--shm", "--scan", "--presets", "--out",
// "--kind" and "--class", found anywhere (the program's own path included), each by its first
// occurrence; its value is the next argument, whatever it is. Presets mode wins over scan mode,
// which wins over serve mode; with none of them the usage text, exit code 2.

#include <span>
#include <string>
#include <variant>

namespace ortle::plughost {

struct ServeMode {
    std::string exchange_path;
};
struct ScanMode {
    std::string plugin_path;
    std::string out_path;
};
struct PresetsMode {
    std::string plugin_path;
    std::string kind;      // "vst3" unless "--kind" has a value
    std::string class_id;  // empty unless "--class" has a value
    std::string out_path;
};
struct UsageMode {};

using HostMode = std::variant<UsageMode, ServeMode, ScanMode, PresetsMode>;

inline constexpr std::string_view usage_text = "usage: ortle-plughost --shm <exchange file>\n";

// The mode the arguments (element 0 the program's path) choose.
HostMode select_mode(std::span<const std::string> args);

// Runs the chosen mode and gives the process's exit code: 0, 2 (usage, or an exchange that does
// not open) or 3 (the orphan exit; a listing mode that could not write its result).
int host_main(int argc, char** argv);

}  // namespace ortle::plughost
