/*
 * Looks for an interpreter that can import the modules named below and runs a script with it
 * through the shell; each call to either function repeats that search.
 */
#include "python_scripts.hpp"

#include <cstdlib>
#include <fstream>

#include "programs.hpp"

namespace ortle::project::testing {

namespace fs = std::filesystem;

namespace {

// The checks use only the standard library.
std::optional<fs::path> python() { return base::testing::python_with_modules("json, zipfile"); }

}  // namespace

bool have_python() { return python().has_value(); }

int run_python(const fs::path& folder, std::string_view script) {
    const auto found = python();
    // With no usable interpreter the result is -1 and no script is written.
    if (!found) return -1;
    const fs::path file = folder / "script.py";
    std::ofstream(file) << script;
    const std::string command = "cd '" + folder.string() + "' && '" + found->string() + "' script.py";
    return std::system(command.c_str());
}

}  // namespace ortle::project::testing
