#pragma once
// Where the host program that runs plug-ins out of process lies: `ortle-plughost`, beside the
// desktop program's own executable (the build puts it there too).

#include <filesystem>
#include <optional>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

inline constexpr const char* kPluginHostProgram = "ortle-plughost";

// The host program beside `executable`, when that is an existing regular file (links followed);
// otherwise "The plugin helper is missing ({})." with the full path looked at.
base::Result<std::filesystem::path> plugin_host_beside(const std::filesystem::path& executable);

// The host program beside the running executable (/proc/self/exe); the system's sentence when
// the executable's path cannot be read.
base::Result<std::filesystem::path> plugin_host_path();

// The host for 32-bit plug-in files: none, since no 32-bit host is built on this platform, so
// such plug-ins are refused by their callers with their own sentences.
std::optional<std::filesystem::path> plugin_host_for();

}  // namespace ortle::desktop
