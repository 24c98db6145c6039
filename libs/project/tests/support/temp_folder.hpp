#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace ortle::project::testing {

struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Whether python3 can be run.
bool have_python();

// Runs a Python 3 script with the folder as its working folder; returns its exit status.
int run_python(const std::filesystem::path& folder, std::string_view script);

// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

}  // namespace ortle::project::testing
