/*
 * Finds outside programs and runs them through the shell. The runners build their command with the
 * same quoting, so spaces and shell characters in a path reach the program unchanged. The Python
 * lookup builds on the PATH search and remembers its answers for the life of the process.
 */
#include "programs.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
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
        // Nothing can be escaped inside single quotes, so it's becomes 'it'\''s'.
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
        // An empty PATH entry, which a shell reads as the current folder, is passed over.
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
    // A null pipe means the shell could not be started; a program that is not found shows up
    // later, as the shell's non-zero status.
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    // Closing waits for the program, so the pipe is read to its end first. A failing status
    // discards what was already read.
    if (::pclose(pipe) != 0) return std::nullopt;
    return output;
}

std::optional<fs::path> python_with_modules(std::string_view modules) {
    static std::mutex lock;
    static std::map<std::string, std::optional<fs::path>, std::less<>> found;
    // Held during the probes too, so two threads asking for the same list do not both start
    // Python.
    const std::lock_guard<std::mutex> held(lock);
    if (const auto known = found.find(modules); known != found.end()) return known->second;
    std::vector<fs::path> candidates;
    if (auto on_path = find_program("python3")) candidates.push_back(*on_path);
    candidates.emplace_back("/usr/bin/python3");
    std::optional<fs::path> answer;
    for (const fs::path& python : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(python, ec)) continue;
        const std::string probe = "import " + std::string(modules);
        // The redirection is added after quoting, so the shell acts on it; it hides the traceback
        // of a failed import.
        if (std::system((command_line(python, {"-c", probe}) + " >/dev/null 2>&1").c_str()) == 0) {
            answer = python;
            break;
        }
    }
    // A miss is stored as well, so an unsuccessful search is not repeated.
    found.emplace(std::string(modules), answer);
    return answer;
}

}  // namespace ortle::base::testing
