#pragma once
// Starting a child program with posix_spawn: always with an argument vector (never through a
// shell), in a process group of its own, with an empty signal mask and every descriptor of this
// process above 2 closed in the child, whatever this process (GTK, the thread pool, a pipe
// opened without O_CLOEXEC by a library) set for itself.

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::base {

// What one of the child's descriptors 0, 1 and 2 is.
struct ChildStream {
    enum class Kind { inherited, null, descriptor };
    Kind kind = Kind::inherited;
    int fd = -1;  // for `descriptor`: the descriptor of this process put in its place

    // This process's own descriptor of that number.
    static ChildStream inherited() { return {}; }
    // /dev/null, opened for reading as descriptor 0 and for writing as 1 and 2.
    static ChildStream null() { return {Kind::null, -1}; }
    // `fd` of this process (a pipe's end, say) duplicated onto it.
    static ChildStream of(int fd) { return {Kind::descriptor, fd}; }
};

// Which signals the child starts with their default action (a caught signal is reset by the
// exec anyway; these settings matter for the signals this process ignores).
enum class SignalDefaults {
    all,          // every signal
    broken_pipe,  // SIGPIPE only: the child keeps the other signals this process ignores
};

struct SpawnSpec {
    std::filesystem::path program;           // a path, used as it is (no search of PATH); argv[0]
    std::vector<std::string> args;           // argv[1…]
    std::array<ChildStream, 3> streams;      // descriptors 0, 1 and 2
    std::optional<std::filesystem::path> folder;            // none: this process's working folder
    std::optional<std::vector<std::string>> environment;    // exactly these "NAME=value"; none: this process's
    SignalDefaults signal_defaults = SignalDefaults::all;
};

// Starts the child and returns its pid without waiting; reaping it is the caller's. The
// sentence is the system's error text (os_error_text) when it cannot be started, a program or
// folder that is missing included.
Result<pid_t> spawn_child(const SpawnSpec& spec);

}  // namespace ortle::base
