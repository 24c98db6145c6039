#pragma once
// Python 3 with numpy and scipy as an outside reference for the engine's files and numbers.

#include <filesystem>
#include <optional>
#include <string_view>

namespace ortle::audio::testing {

// A Python 3 that can import numpy and scipy: the system's /usr/bin/python3 first (a python3
// earlier on PATH may lack the Debian packages), then python3 on PATH; none when neither can.
std::optional<std::filesystem::path> scientific_python();

// Writes the script into the folder and runs it there (os and sys imported, the folder current); its exit status (0: its checks held).
int run_python_script(const std::filesystem::path& python, const std::filesystem::path& folder,
                      std::string_view script);

}  // namespace ortle::audio::testing
