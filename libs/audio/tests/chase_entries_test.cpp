/*
 * Checks that track_chase_entries filters raw 8-byte entries by track and turns the matches into
 * ChaseRecords.
 */
#include "ortle/audio/engine/chase_entries.hpp"

#include <gtest/gtest.h>

namespace ortle::audio {
namespace {

TEST(ChaseEntries, KeepsOneTracksEntriesInOrder) {
    const std::vector<ChaseEntry> entries = {
        {1, 0, 3, 0, 0xB0, 7, 100, 0},  // track 1, channel 3, controller 7 = 100
        {2, 0, 0, 0, 0xC0, 5, 0, 0},    // track 2
        {1, 0, 9, 0, 0xE0, 0, 64, 0},   // track 1, channel 9, pitch bend
        {1, 1, 9, 0, 0xE0, 0, 64, 0},   // track 257
    };
    // The track is bytes 0 and 1, low byte first: 1, 1 is 257. The record's middle word is status
    // + 256 × first data byte.
    EXPECT_EQ(track_chase_entries(entries, 1),
              (std::vector<ChaseRecord>{{3, 0x07B0, 100}, {9, 0x00E0, 64}}));
    EXPECT_EQ(track_chase_entries(entries, 257), (std::vector<ChaseRecord>{{9, 0x00E0, 64}}));
    EXPECT_TRUE(track_chase_entries(entries, 4).empty());
    EXPECT_TRUE(track_chase_entries({}, 1).empty());
}

}  // namespace
}  // namespace ortle::audio
