#pragma once
// Starting outside programs: always with an argument vector (never through a shell), with the
// other open files of this process closed in the child.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

// The first executable file named `program` in the folders of `path_variable` (a PATH value,
// folders separated by ':'); a name holding '/' is taken as it is when it is executable.
std::optional<std::string> find_program(std::string_view program, std::string_view path_variable);

// Starts `path` with `args` (argv[1…]) and this process's environment, and returns without
// waiting; a thread of its own reaps the child when it ends. The sentence is the system's
// error text when the program cannot be started.
base::Result<void> launch_detached(const std::string& path, const std::vector<std::string>& args);

// Runs `path` with `args` and exactly the variables `environment` ("NAME=value"), and gives
// what it wrote to standard output when it ended with status 0. Output past `max_bytes`, a
// child still running after `timeout` (it is then killed) or any other status is a failure.
base::Result<std::string> run_and_read(const std::string& path, const std::vector<std::string>& args,
                                       const std::vector<std::string>& environment, std::size_t max_bytes,
                                       std::chrono::milliseconds timeout);

}  // namespace ortle::desktop
