#include "ortle/audio/engine/hold_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

// Every value a writer stores for target t is t × 1000 + k (k < 1000), so a reader can tell a
// value that belongs to another target, a torn one, or a marker read as a value.
float value_for(std::uint32_t target, std::uint32_t k) { return static_cast<float>(target * 1000 + k % 1000); }

TEST(HoldTableConcurrency, WritersAgainstAReader) {
    HoldTable table;
    // Slot targets, then more send targets than there are entries, so entries keep changing hands.
    std::vector<HoldTarget> targets = {{HoldKind::TabTrack, 5, kHoldPan}, {HoldKind::AudioTrack, 127, kHoldVolume},
                                       {HoldKind::Bus, 0, kHoldPan}, {HoldKind::Master, 0, 0}};
    for (std::uint32_t i = 0; i < 40; ++i) targets.push_back({HoldKind::TrackSend, i, static_cast<std::uint16_t>(i % 3)});
    for (std::uint32_t i = 0; i < 40; ++i) targets.push_back({HoldKind::AudioSend, i, static_cast<std::uint16_t>(i % 5)});

    std::atomic<bool> done{false};
    // The writers keep going until the reader has made enough passes beside them, however the
    // threads happen to be scheduled on a busy machine.
    std::atomic<std::uint64_t> passes{0};
    auto writer = [&](std::uint32_t seed) {
        std::uint32_t x = seed;
        for (int op = 0; op < 100000 || passes.load(std::memory_order_relaxed) < 200; ++op) {
            x = x * 1664525u + 1013904223u;
            const std::uint32_t t = (x >> 8) % targets.size();
            const std::uint32_t choice = (x >> 20) % 8;
            const HoldMode mode = choice < 4 ? HoldMode::Value : choice < 5 ? HoldMode::Off : HoldMode::Release;
            (void)set_automation_hold(table, targets[t], mode, value_for(t, x >> 4));
            if (op % 20000 == 19999) clear_automation_holds(table);
        }
    };
    std::uint64_t wrong = 0;
    std::uint64_t held = 0;
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            for (std::uint32_t t = 0; t < targets.size(); ++t) {
                const HeldValue v = held_value(table, targets[t]);
                if (v.state != HoldState::Held) continue;
                ++held;
                if (!std::isfinite(v.value) || static_cast<std::uint32_t>(v.value) / 1000 != t) ++wrong;
            }
            passes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread first(writer, 1u);
    std::thread second(writer, 2u);
    first.join();
    second.join();
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(held, 0u) << "the reader saw holds while they were being written";

    // With the writers gone the count is exact again.
    std::uint32_t holding = 0;
    for (const HoldTarget& t : targets) {
        // Any target that reads as held or off counts; none is counted twice.
        if (held_value(table, t).state != HoldState::None) ++holding;
    }
    EXPECT_EQ(hold_count(table), holding);
}

}  // namespace
}  // namespace ortle::audio
