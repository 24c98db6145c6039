#pragma once
// Starting outside programs: always with an argument vector (never through a shell), with the
// other open files of this process closed in the child.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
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

// The texts' C strings followed by a null pointer, for argv and envp (the texts must outlive them).
std::vector<char*> c_string_pointers(std::vector<std::string>& texts);

// ---- children that end with this program

// A program started by `start_child`: in a process group of its own, its standard input, output
// and error on /dev/null, and set to be killed (SIGKILL) when the thread that started it ends. All
// children are started from one thread that lives as long as the program, so that signal comes
// only when the program itself ends, even after a crash. Destroying a child that still runs kills
// its group and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // None while it runs; its waitpid status once it has ended (the child is then reaped). The
    // sentence when the system cannot say.
    base::Result<std::optional<int>> try_wait();
    // Kills the child's process group and waits for the child; failures are ignored. Does
    // nothing once the child has been reaped.
    void terminate_and_reap();

private:
    pid_t pid_;
    bool reaped_ = false;
};

struct ChildSpec {
    std::string program;                   // a path, used as it is
    std::vector<std::string> arguments;    // argv[1…]
    std::string working_folder;            // empty: this process's
    std::vector<std::string> environment;  // exactly these "NAME=value" texts
};

// Starts the child (fork and execve; never a shell). The sentence is the system's error text
// when the program cannot be started.
base::Result<std::unique_ptr<ChildProcess>> start_child(const ChildSpec& spec);

// This process's environment as "NAME=value" texts, with `name` set to `value` (replacing it).
std::vector<std::string> environment_with(std::string_view name, std::string_view value);

}  // namespace ortle::desktop
