// The GYRE parameter descriptors built by whichever threads come first, all at once: every thread
// sees the same complete table, and ThreadSanitizer sees no race. The suite's one test runs in a
// process of its own (CTest runs each suite alone), so the table starts unbuilt; a second test
// here would find it built.

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qze.h"

namespace {

std::string describe(uint32_t index) {
    const qze_gyre_param_t *d = qze_gyre_param_info(index);
    if (d == nullptr) return "none";
    return std::string(d->name) + " " + std::to_string(d->min) + " " + std::to_string(d->max) + " " +
           std::to_string(d->def) + " " + std::to_string(d->flags);
}

TEST(GyreParamsConcurrency, EightThreadsAskingFirst) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread enters at a different index, and some through creating an instance.
            if (t % 3 == 0) {
                qze_gyre_config_t cfg;
                qze_gyre_default_config(&cfg);
                cfg.layer_ir_seconds = cfg.voice_ir_seconds = 0.01f;
                cfg.spectral = cfg.live_input = 0;
                cfg.voices = 1;
                qze_gyre_destroy(qze_gyre_create(&cfg));
            }
            for (uint32_t i = 0; i <= QZE_GYRE_PARAMS; ++i) {
                const uint32_t index = (i + 19u * static_cast<uint32_t>(t)) % (QZE_GYRE_PARAMS + 1);
                seen[static_cast<size_t>(t)].push_back(std::to_string(index) + ": " + describe(index));
            }
            std::sort(seen[static_cast<size_t>(t)].begin(), seen[static_cast<size_t>(t)].end());
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]) << t;
    EXPECT_EQ(describe(149).substr(0, 7), "L3 HISS");
}

}  // namespace
