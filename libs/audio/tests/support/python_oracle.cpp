#include "python_oracle.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "programs.hpp"

namespace ortle::audio::testing {

namespace fs = std::filesystem;

std::optional<fs::path> scientific_python() {
    static const std::optional<fs::path> found = [] () -> std::optional<fs::path> {
        std::vector<fs::path> candidates;
        if (fs::exists("/usr/bin/python3")) candidates.emplace_back("/usr/bin/python3");
        if (auto on_path = base::testing::find_program("python3")) candidates.push_back(*on_path);
        for (const fs::path& python : candidates) {
            if (base::testing::program_output(python, {"-c", "import numpy, scipy.io.wavfile"})) return python;
        }
        return std::nullopt;
    }();
    return found;
}

int run_python_script(const fs::path& python, const fs::path& folder, std::string_view script) {
    const fs::path file = folder / "check.py";
    std::ofstream(file) << "import os, sys\nos.chdir(os.path.dirname(os.path.abspath(__file__)))\n" << script;
    return base::testing::run_program(python, {file});
}

}  // namespace ortle::audio::testing
