#pragma once
// Fatal failures: a failed check or `fatal` ends the program, an exception escaping a thread's
// body or a command ends only that piece of work. Both go through one process-wide handling,
// which prints the failure on the error output until the program installs its own (the crash
// reports); a handling that is replaced is handed to its successor, which calls it in turn.
//
// Every thread started through base::start_thread knows its own name (the main thread is named
// by `name_this_thread("main")`): Linux threads inherit the process name, so the system's name
// cannot tell an unnamed thread from the main one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace ortle::base {

struct FatalFailure {
    std::optional<std::string_view> message;  // none: the failure carries no text
    std::string_view file;
    std::uint32_t line = 0;
};

using FatalHandling = std::function<void(const FatalFailure&)>;

// Installs `next` and gives back the handling it replaces (the default one the first time).
FatalHandling replace_fatal_handling(FatalHandling next);

// Runs the installed handling on this thread; the program goes on afterwards. A failure raised
// while this thread is already inside the handling gets only the default printing.
void report_failure(const FatalFailure& failure);

// Reports the failure at the caller's file and line, then ends the process with SIGABRT
// (without a second report). The builtins stand in for std::source_location, which clang's
// use of libstdc++ 12 lacks.
[[noreturn]] void fatal(std::optional<std::string_view> message, const char* file = __builtin_FILE(),
                        std::uint32_t line = __builtin_LINE());

// The name this thread was given through start_thread or name_this_thread; nullptr when none.
// Safe to call from a signal handler.
const char* this_thread_name();

// Gives the calling thread a name for this_thread_name (cut as thread_name_for_system cuts).
void name_this_thread(std::string_view name);

}  // namespace ortle::base

// Ends the program through `fatal` when the condition is false.
#define ORTLE_CHECK(condition)                                                      \
    do {                                                                            \
        if (!(condition)) ::ortle::base::fatal("check failed: " #condition);        \
    } while (false)
