/*
 * Follows a failure from the thread that reports it to the handling installed at that moment.
 * Recording swaps in a handler that stores what it is given; one test reports directly, from an
 * unnamed std::thread and through an exception that escapes a named thread, then reads the list.
 * The other test keeps the default handling and lets a failed check end a child process.
 */
#include "ortle/base/fatal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ortle/base/thread.hpp"

using namespace ortle::base;

namespace {

struct Seen {
    std::string message;  // "(none)" for no text
    std::string file;
    std::uint32_t line = 0;
    std::string thread;
};

// Installs a recording handling for the test's length and puts the earlier one back after.
struct Recording {
    std::vector<Seen> seen;
    FatalHandling previous;
    Recording() {
        // The handler keeps this, so a Recording must stay at its address and outlive each thread
        // that may report.
        previous = replace_fatal_handling([this](const FatalFailure& f) {
            // The handler runs on the reporting thread, so asking for the name here gives that
            // thread's name.
            const char* name = this_thread_name();
            seen.push_back({f.message ? std::string(*f.message) : "(none)", std::string(f.file), f.line,
                            name ? name : "unnamed"});
            report_failure(FatalFailure{"inside", "nested.cpp", 1});  // only printed, never recorded
        });
    }
    ~Recording() { replace_fatal_handling(std::move(previous)); }
};

}  // namespace

TEST(Fatal, ReportedFailuresReachTheInstalledHandlingWithTheirThreadsName) {
    Recording r;
    name_this_thread("a name longer than the system keeps");
    report_failure(FatalFailure{"first", "a.cpp", 3});
    report_failure(FatalFailure{std::nullopt, "b.cpp", 4});
    // Each thread is joined before the next report, which is why seen needs no lock.
    std::thread([] { report_failure(FatalFailure{"plain", "c.cpp", 5}); }).join();
    auto named = start_thread("worker", [] { throw std::runtime_error("escaped"); });
    ASSERT_TRUE(named);
    // The escaped exception is told twice: as the join's error and as the fourth recorded failure.
    EXPECT_FALSE(named->join());
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_EQ(r.seen[0].message, "first");
    EXPECT_EQ(r.seen[0].file, "a.cpp");
    EXPECT_EQ(r.seen[0].line, 3u);
    EXPECT_EQ(r.seen[0].thread, "a name longer t");  // cut to the system's 15 bytes
    EXPECT_EQ(r.seen[1].message, "(none)");
    EXPECT_EQ(r.seen[2].thread, "unnamed");
    EXPECT_EQ(r.seen[3].message, "escaped");
    EXPECT_EQ(r.seen[3].thread, "worker");
}

TEST(Fatal, AFailedCheckIsPrintedByTheDefaultHandlingAndEndsTheProcessWithSigabrt) {
    // EXPECT_EXIT runs the check in a child process, so the abort does not end the test run.
    EXPECT_EXIT(ORTLE_CHECK(1 + 1 == 3), ::testing::KilledBySignal(SIGABRT),
                "Tunvale: check failed: 1 \\+ 1 == 3 \\(.*fatal_test.cpp:[0-9]+, thread ");
}
