#include "python_scripts.hpp"

#include <cstdlib>
#include <fstream>

namespace ortle::project::testing {

namespace fs = std::filesystem;

bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

int run_python(const fs::path& folder, std::string_view script) {
    const fs::path file = folder / "script.py";
    std::ofstream(file) << script;
    const std::string command = "cd '" + folder.string() + "' && python3 script.py";
    return std::system(command.c_str());
}

}  // namespace ortle::project::testing
