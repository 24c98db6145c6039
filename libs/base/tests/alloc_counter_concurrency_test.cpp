/*
 * Runs six threads that allocate side by side and checks that an AllocationCounter sees just the
 * blocks of the thread it was made on. Counted threads send their verdict as text through a
 * channel, which the main thread reads after joining them all.
 */
#include "alloc_counter.hpp"

#include "ortle/base/channel.hpp"
#include "ortle/base/thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

using testing::AllocationCounter;

// The empty asm takes the pointer as an input and claims to touch memory, so the compiler cannot
// drop the allocation as unused.
void keep(void* block) { asm volatile("" : : "g"(block) : "memory"); }

// Each thread counts only its own allocations while the others allocate at the same time, and a
// thread with no counter of its own is not counted by anyone.
TEST(AllocationCounterConcurrency, EachThreadCountsOnlyItsOwnAllocations) {
    constexpr int threads = 6;
    auto [counts_tx, counts_rx] = channel<std::string>();
    std::vector<Thread> started;
    for (int t = 0; t < threads; ++t) {
        // Threads 2 and 5 go without a counter and only add noise, which leaves the four reports
        // expected below.
        const bool counted = t % 3 != 2;
        auto thread = start_thread("test-alloc", [counts = counts_tx, t, counted] {
            // A different number for each thread, 100 to 600, so that a mixed-up count shows.
            const int blocks = 100 * (t + 1);
            std::unique_ptr<AllocationCounter> counter;
            if (counted) counter = std::make_unique<AllocationCounter>();
            for (int i = 0; i < blocks; ++i) {
                auto p = std::make_unique<long>(i);
                keep(p.get());
            }
            if (!counted) return;
            // Both counts are read before the report is built, since its strings may allocate too.
            const auto allocations = counter->allocations();
            const auto frees = counter->frees();
            (void)counts.send(std::to_string(t) + ": " + std::to_string(allocations) + "/" + std::to_string(frees) +
                              (allocations == static_cast<std::uint64_t>(blocks) &&
                                       frees == static_cast<std::uint64_t>(blocks)
                                   ? " ok"
                                   : " wrong"));
        });
        ASSERT_TRUE(thread) << thread.error();
        started.push_back(std::move(*thread));
    }
    // Made after the threads were started, because starting them allocates on this thread.
    AllocationCounter mine;
    { auto gone = std::move(counts_tx); }
    for (Thread& t : started) EXPECT_TRUE(t.join());
    const auto main_allocations = mine.allocations();
    int reports = 0;
    while (auto report = counts_rx.receive()) {
        EXPECT_EQ(report->substr(report->size() - 3), " ok") << *report;
        ++reports;
    }
    EXPECT_EQ(reports, 4);
    EXPECT_EQ(main_allocations, 0u) << "the other threads' blocks are not this thread's";
}

}  // namespace
}  // namespace ortle::base
