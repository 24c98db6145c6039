#include "plugins/slots/slot_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ortle::desktop {
namespace {

using namespace std::chrono_literals;

TEST(SlotHealthWatch, TellsWhenALateStretchBeginsOnceASecondWhileItLastsAndWhenAHostStops) {
    struct Look {
        std::uint64_t late, stopped;
        std::chrono::milliseconds at;
        bool told;
    };
    const std::vector<Look> looks = {
        {5, 0, 0ms, false},     // the first look only takes the numbers
        {5, 0, 50ms, false},    // nothing new
        {6, 0, 100ms, true},    // a stretch begins
        {9, 0, 150ms, false},   // it goes on: told a second after its start at the earliest
        {12, 0, 1050ms, false},
        {14, 0, 1100ms, true},  // a second since the last word
        {14, 0, 1150ms, false}, // it ended
        {15, 0, 1200ms, true},  // a new one begins at once
        {15, 1, 1250ms, true},  // a host stopped
        {15, 1, 1300ms, false},
        {3, 0, 1350ms, false},  // slots went: lower sums are no news
        {4, 0, 1400ms, true},
    };
    SlotHealthTracker tracker;
    const auto start = std::chrono::steady_clock::time_point{};
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const Look& l = looks[i];
        EXPECT_EQ(tracker.look({l.late, l.stopped}, start + l.at), l.told) << "look " << i;
    }
}

TEST(SlotHealthWatch, ItsThreadTellsAStretchWithinAPeriodAndNothingAfterItEnds) {
    std::atomic<std::uint64_t> late{0};
    std::atomic<int> told{0};
    {
        SlotHealthWatch watch([&] { return SlotHealth{late.load(), 0}; }, [&] { told.fetch_add(1); }, 5ms);
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(told.load(), 0);
        late = 3;
        for (int i = 0; i < 400 && told.load() == 0; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(told.load(), 1);
    }
    const int after = told.load();
    late = 10;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(told.load(), after);
}

}  // namespace
}  // namespace ortle::desktop
