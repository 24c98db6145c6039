// Patch prints on several threads at once, beside a live instance rendering: each print is the
// same as one made alone, and ThreadSanitizer sees no race.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "qze.h"

namespace {

TEST(PrintConcurrency, PrintsBesideALiveInstance) {
    // Checked before any thread starts, so that the threads below all begin with the tables ready.
    ASSERT_NE(qze_tables_ready(), 0);
    qze_patch_t p;
    qze_patch_init(&p);
    p.osc[1].flags = OSC_ON;
    p.fx.bbd_mix = 12000;
    p.fx.ens_mode = QZE_ENS_II;
    // 0.45 * 22050 is 9922.5, and the print cuts the fraction off.
    constexpr int kCount = 9922;  // 0.45 s at 22050 Hz
    std::vector<float> alone_l(kCount), alone_r(kCount);
    ASSERT_EQ(qze_print_patch(&p, 57, 100, 0.3f, 0.45f, 22050.0f, alone_l.data(), alone_r.data()), kCount);

    constexpr int kThreads = 4;
    // Counts the four printing threads and the live one, so that none gets going before all five
    // are there.
    std::latch start(kThreads + 1);
    std::atomic<bool> printing{true};
    std::vector<std::vector<float>> left(kThreads, std::vector<float>(kCount)), right = left;
    std::vector<int> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own elements, and the patch is only read.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            counts[t] = qze_print_patch(&p, 57, 100, 0.3f, 0.45f, 22050.0f, left[t].data(), right[t].data());
        });
    }
    std::thread live([&] {
        auto *e = static_cast<qze_engine_t *>(std::calloc(1, qze_state_size()));
        qze_init(e);
        qze_set_patch(e, &p);
        std::vector<int32_t> out(256);
        start.arrive_and_wait();
        // Renders as long as any print is running, and at least 50 blocks even if the prints
        // finish first.
        for (int b = 0; printing.load() || b < 50; ++b) {
            if (b % 40 == 0) qze_note_on(e, 40 + b % 30, 90);
            qze_render(e, out.data());
        }
        std::free(e);
    });
    for (auto &t : threads) t.join();
    // The flag may be cleared only after the prints are joined, and before the live thread is:
    // that thread loops until it sees the change, so joining it first would never return.
    printing = false;
    live.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(counts[t], kCount);
        // Exact equality, with no tolerance: any state shared between prints that altered a sample
        // would show.
        EXPECT_EQ(left[t], alone_l) << t;
        EXPECT_EQ(right[t], alone_r) << t;
    }
}

}  // namespace
