/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction, with
 * helpers that run a Python script in a folder and read a file back as raw bytes.
 */
#include "temp_folder.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ortle::project::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp overwrites the X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "ortle_project_XXXXXX").string();
    path = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

int run_python(const fs::path& folder, std::string_view script) {
    const fs::path file = folder / "script.py";
    std::ofstream(file) << script;
    const std::string command = "cd '" + folder.string() + "' && python3 script.py";
    return std::system(command.c_str());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace ortle::project::testing
