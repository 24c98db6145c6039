#include "programs.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace ortle::base::testing {

namespace fs = std::filesystem;

namespace {

// The text in single quotes, each quote in it closed, escaped and reopened.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::optional<fs::path> find_program(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream dirs{std::string(path)};
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = fs::path(dir) / program;
        std::error_code ec;
        if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

namespace {

std::string command_line(const fs::path& program, const std::vector<fs::path>& arguments) {
    std::string command = shell_quoted(program.string());
    for (const fs::path& argument : arguments) command += " " + shell_quoted(argument.string());
    return command;
}

}  // namespace

int run_program(const fs::path& program, const std::vector<fs::path>& arguments) {
    return std::system(command_line(program, arguments).c_str());
}

std::optional<std::string> program_output(const fs::path& program, const std::vector<fs::path>& arguments) {
    FILE* pipe = ::popen(command_line(program, arguments).c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return output;
}

}  // namespace ortle::base::testing
