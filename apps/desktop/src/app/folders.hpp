#pragma once
// The user's folders the program keeps its files in, from the environment.

#include <filesystem>
#include <functional>

namespace ortle::desktop {

// Reads one environment variable (nullptr: not set).
using EnvironmentReader = std::function<const char*(const char*)>;

// The local data folder: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state when
// $HOME is absolute, else the per-user runtime folder ($XDG_RUNTIME_DIR/tunvale), else a folder
// named for the user inside the system's temporary folder. Only computes the path.
std::filesystem::path local_data_folder(const EnvironmentReader& environment);

}  // namespace ortle::desktop
