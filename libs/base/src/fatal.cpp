/*
 * Reports an unrecoverable failure through a replaceable handler, print_failure() at first, and
 * then aborts. fatal() calls report_failure(), which copies the installed handler under the mutex
 * and runs the copy outside the lock. An empty handler, a busy mutex or a throwing handler leads
 * to the plain line on stderr. Thread names live in thread-local buffers, so printing one takes no
 * lock.
 */
#include "ortle/base/fatal.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "ortle/base/thread.hpp"

namespace ortle::base {

namespace {

constexpr std::size_t kNameBytes = 16;
thread_local char this_name[kNameBytes] = {};
thread_local bool in_handling = false;

void print_failure(const FatalFailure& failure) {
    const std::string_view text = failure.message.value_or("(no message)");
    const char* name = this_thread_name();
    std::fprintf(stderr, "Tunvale: %.*s (%.*s:%u, thread %s)\n", static_cast<int>(text.size()), text.data(),
                 static_cast<int>(failure.file.size()), failure.file.data(), static_cast<unsigned>(failure.line),
                 name != nullptr ? name : "unnamed");
}

std::mutex& handling_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold handling_mutex() while they use this reference.
FatalHandling& handling() {
    static FatalHandling installed = print_failure;
    return installed;
}

}  // namespace

FatalHandling replace_fatal_handling(FatalHandling next) {
    std::lock_guard lock(handling_mutex());
    return std::exchange(handling(), std::move(next));
}

void report_failure(const FatalFailure& failure) {
    // A handler that itself reports a failure comes back here on the same thread; printing
    // directly ends the recursion.
    if (in_handling) {
        print_failure(failure);
        return;
    }
    FatalHandling current;
    {
        // Reporting must not wait: while another thread holds the mutex, `current` stays empty and
        // the failure is printed instead.
        std::unique_lock lock(handling_mutex(), std::try_to_lock);
        if (lock.owns_lock()) current = handling();
    }
    if (!current) {
        print_failure(failure);
        return;
    }
    in_handling = true;
    try {
        current(failure);
    } catch (...) {
        print_failure(failure);
    }
    in_handling = false;
}

void fatal(std::optional<std::string_view> message, const char* file, std::uint32_t line) {
    report_failure(FatalFailure{message, file, line});
    // The failure has been reported: the abort ends the process without a signal report.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

const char* this_thread_name() { return this_name[0] != '\0' ? this_name : nullptr; }

void name_this_thread(std::string_view name) {
    const std::string cut = thread_name_for_system(name);
    // At most 15 bytes are kept, which leaves room for the NUL.
    const std::size_t n = std::min(cut.size(), kNameBytes - 1);
    std::memcpy(this_name, cut.data(), n);
    this_name[n] = '\0';
}

}  // namespace ortle::base
