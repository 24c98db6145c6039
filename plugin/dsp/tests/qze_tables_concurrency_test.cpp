// The engine tables built by whichever threads come first, all at once: every thread sees the
// same complete tables, and ThreadSanitizer sees no race. The tables are built once a process and
// never again, so each test runs in a process of its own, in which they start unbuilt.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "qze.h"
#include "qze_tables.h"

namespace {

// A fingerprint of every table, as a thread sees it.
uint64_t fingerprint() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void *data, size_t size) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    mix(qze_tables::sine, sizeof qze_tables::sine);
    mix(qze_tables::pitch_inc, sizeof qze_tables::pitch_inc);
    mix(qze_tables::cutoff, sizeof qze_tables::cutoff);
    mix(qze_tables::env_ticks, sizeof qze_tables::env_ticks);
    mix(qze_tables::env_coef, sizeof qze_tables::env_coef);
    mix(qze_tables::lfo_inc, sizeof qze_tables::lfo_inc);
    mix(qze_tables::saturation, sizeof qze_tables::saturation);
    mix(qze_tables::shapes, sizeof qze_tables::shapes);
    mix(qze_tables::wavetables, sizeof qze_tables::wavetables);
    return h;
}

// Runs `scenario` and ends the process, with status 0 if nothing in it failed; each failure is
// written to the error output.
[[noreturn]] void run_and_exit(void (*scenario)()) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        scenario();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult &r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        ++failures;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() != nullptr ? r.file_name() : "?", r.line_number(),
                     r.message());
    }
    std::exit(failures == 0 ? 0 : 1);
}

// Runs `scenario` in a process of its own and expects no failure there: GoogleTest's threadsafe
// death-test style starts this program again for the test alone, so the tables start unbuilt
// whatever test of the suite ran before in this process. That process's failures are shown here
// (GoogleTest prints its error output when it ends with another status).
void in_a_process_of_its_own(void (*scenario)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_and_exit(scenario), ::testing::ExitedWithCode(0), "");
}

void eight_threads_building_first() {
    ASSERT_EQ(qze_tables_complete(), 0) << "the tables must start unbuilt in this process";
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<uint64_t> seen(kThreads);
    std::vector<int> ready(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &start, &seen, &ready] {
            start.arrive_and_wait();
            // Different first entry points: the one-call build, the step-wise builders, and a
            // reader that waits on the completion flag.
            switch (t % 4) {
                case 0: ready[t] = qze_tables_ready(); break;
                case 1:
                    qze_tables_build_small();
                    while (!qze_tables_build_frame()) {
                    }
                    ready[t] = qze_tables_complete();
                    break;
                case 2:
                    while (!qze_tables_complete()) qze_tables_build_frame(), qze_tables_build_small();
                    ready[t] = 1;
                    break;
                default:
                    while (!qze_tables_complete()) std::this_thread::yield();
                    ready[t] = qze_tables_ready();
                    break;
            }
            seen[t] = fingerprint();
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_NE(ready[t], 0) << t;
        EXPECT_EQ(seen[t], seen[0]) << t;
    }
    // The tables the threads saw are the real ones: A440 steps 440 / 44100 of 2^32 a sample,
    // within the units a single-precision table entry carries.
    EXPECT_NEAR(static_cast<double>(qze_pitch_to_inc(17664)), 440.0 / 44100 * 4294967296.0, 2.0);
}

void instances_render_alone_on_their_threads() {
    ASSERT_EQ(qze_tables_complete(), 0) << "the tables must start unbuilt in this process";
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::vector<int32_t>> outputs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &start, &outputs] {
            std::vector<unsigned char> memory(qze_state_size() + 64);
            auto *e = reinterpret_cast<qze_engine_t *>((reinterpret_cast<uintptr_t>(memory.data()) + 63) & ~uintptr_t{63});
            start.arrive_and_wait();
            qze_tables_ready();
            qze_init(e);
            qze_patch_t p;
            qze_patch_init(&p);
            p.fx.rev_amount = 20000;
            qze_set_patch(e, &p);
            qze_note_on(e, 60, 100);
            std::vector<int32_t> out(256);
            for (int b = 0; b < 20; ++b) {
                qze_render(e, out.data());
                outputs[t].insert(outputs[t].end(), out.begin(), out.end());
            }
            (void)t;
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(outputs[t], outputs[0]) << t;
}

TEST(EngineTablesConcurrency, EightThreadsBuildingFirst) { in_a_process_of_its_own(eight_threads_building_first); }

TEST(EngineTablesConcurrency, InstancesRenderAloneOnTheirThreads) {
    in_a_process_of_its_own(instances_render_alone_on_their_threads);
}

}  // namespace
