#pragma once
// Outside programs that tests run to check files with another reader or writer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::base::testing {

// The first regular file called `program` in a folder of PATH; none when PATH has none.
std::optional<std::filesystem::path> find_program(std::string_view program);

// Runs the program with the arguments (each quoted for the shell) and returns its exit status.
int run_program(const std::filesystem::path& program, const std::vector<std::filesystem::path>& arguments);

// Runs the program the same way and returns what it wrote to its standard output (its standard
// error goes to the test's); none when it could not be run or ended with a status other than 0.
std::optional<std::string> program_output(const std::filesystem::path& program,
                                          const std::vector<std::filesystem::path>& arguments);

// The first python3 that imports every module of the comma-separated list ("numpy, scipy.signal"):
// the one on PATH, then Debian's own /usr/bin/python3 (a PATH python from a version manager often
// lacks the distribution's packages). None when neither does. Found once per list.
std::optional<std::filesystem::path> python_with_modules(std::string_view modules);

}  // namespace ortle::base::testing
