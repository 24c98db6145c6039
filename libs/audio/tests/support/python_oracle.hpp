#pragma once
// Python checks written inline in a test: the script goes into the test's folder and runs there
// with the python3 that has numpy and scipy (python_with_scipy, dsp_oracles.hpp).

#include <filesystem>
#include <string_view>

namespace ortle::audio::testing {

// Writes the script into the folder and runs it there (os and sys imported, the folder current);
// its exit status (0: its checks held).
int run_python_script(const std::filesystem::path& python, const std::filesystem::path& folder,
                      std::string_view script);

}  // namespace ortle::audio::testing
