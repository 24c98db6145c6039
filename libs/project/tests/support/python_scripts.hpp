#pragma once
// Python 3 scripts that tests run in a folder to check files with another reader.

#include <filesystem>
#include <string>
#include <string_view>

namespace ortle::project::testing {

// Whether python3 can be run.
bool have_python();

// Runs a Python 3 script with the folder as its working folder; returns its exit status.
int run_python(const std::filesystem::path& folder, std::string_view script);

}  // namespace ortle::project::testing
