/*
 * Writes the script to check.py and returns what running that file with the given python returns.
 */
#include "python_oracle.hpp"

#include <fstream>

#include "programs.hpp"

namespace ortle::audio::testing {

int run_python_script(const std::filesystem::path& python, const std::filesystem::path& folder,
                      std::string_view script) {
    const std::filesystem::path file = folder / "check.py";
    // The temporary stream closes at the semicolon, so the file is complete before python opens
    // it.
    std::ofstream(file) << "import os, sys\nos.chdir(os.path.dirname(os.path.abspath(__file__)))\n" << script;
    return base::testing::run_program(python, {file});
}

}  // namespace ortle::audio::testing
