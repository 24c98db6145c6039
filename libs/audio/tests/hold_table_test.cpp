/*
 * Exercises the table of automation holds from outside: small helpers build targets,
 * set_automation_hold writes them, and held_value and hold_count read them back. Tab tracks, audio
 * tracks, buses and the master are bounded by index and parameter, while track sends and audio
 * sends share sixty-four entries and are told apart by hold_key. A hold is either a value or an
 * explicit Off, and both count until they are released. The later tests cover a full set of sends,
 * clearing, the key layout and reads that must not allocate.
 */
#include "ortle/audio/engine/hold_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "alloc_counter.hpp"

namespace ortle::audio {
namespace {

// Neither number is checked here, so a test can also build targets outside the table, such as
// index 64 or parameter 2.
HoldTarget tab_target(std::uint32_t index, std::uint16_t parameter) {
    return {HoldKind::TabTrack, index, parameter};
}
HoldTarget audio_target(std::uint32_t index, std::uint16_t parameter) {
    return {HoldKind::AudioTrack, index, parameter};
}
HoldTarget bus_target(std::uint32_t index, std::uint16_t parameter) {
    return {HoldKind::Bus, index, parameter};
}
HoldTarget master_target() {
    return {HoldKind::Master, 0, 0};
}
// For a send the index is the source track and the parameter field carries the destination bus, so
// it may run up to 65535 instead of stopping at 1.
HoldTarget track_send(std::uint32_t track, std::uint16_t to_bus) { return {HoldKind::TrackSend, track, to_bus}; }
HoldTarget audio_send(std::uint32_t track, std::uint16_t to_bus) { return {HoldKind::AudioSend, track, to_bus}; }

// Names the target in a failure message, since most checks run inside loops. The kind appears as
// its enumerator's number, so bus_target(5, 1) ends in "/5/1".
std::string describe(HoldTarget t) {
    return std::to_string(static_cast<int>(t.kind)) + "/" + std::to_string(t.index) + "/" + std::to_string(t.parameter);
}

TEST(HoldTable, AFreshTableHoldsNothing) {
    HoldTable table;
    EXPECT_EQ(hold_count(table), 0u);
    for (HoldTarget t : {tab_target(0, 0), audio_target(127, 1), bus_target(63, 0), master_target(),
                         track_send(3, 2), audio_send(0, 0)}) {
        EXPECT_EQ(held_value(table, t).state, HoldState::None) << describe(t);
    }
}

// Each kind covers its index space and nothing beyond it.
TEST(HoldTable, TargetsInsideAndOutsideTheTable) {
    struct Case {
        HoldTarget target;
        bool stored;
    };
    // Both sides of the limits: tab tracks and buses end at index 63, audio tracks at 127, and
    // parameters 2 and 7 are refused. A send has no such range, so the largest 32-bit track with
    // the largest 16-bit bus is still stored.
    const Case cases[] = {
        {tab_target(0, kHoldVolume), true},
        {tab_target(63, kHoldPan), true},
        {tab_target(64, kHoldVolume), false},
        {audio_target(0, kHoldPan), true},
        {audio_target(127, kHoldPan), true},
        {audio_target(128, kHoldVolume), false},
        {bus_target(63, kHoldVolume), true},
        {bus_target(64, kHoldPan), false},
        {master_target(), true},
        {tab_target(0, 2), false},
        {audio_target(5, 2), false},
        {bus_target(0, 7), false},
        {track_send(4294967295u, 65535), true},
    };
    for (const Case& c : cases) {
        // A new table per case makes the expected count exactly 0 or 1.
        HoldTable table;
        EXPECT_EQ(set_automation_hold(table, c.target, HoldMode::Value, 0.5f), c.stored) << describe(c.target);
        EXPECT_EQ(hold_count(table), c.stored ? 1u : 0u) << describe(c.target);
        // A refused target must also read as None, so the return value, the count and the reading
        // have to agree.
        const HeldValue read = held_value(table, c.target);
        EXPECT_EQ(read.state, c.stored ? HoldState::Held : HoldState::None) << describe(c.target);
        if (c.stored) {
            EXPECT_EQ(read.value, 0.5f) << describe(c.target);
        }
    }
}

// Volume and pan of one index, and one index of every kind, are separate slots.
TEST(HoldTable, SlotsDoNotOverlap) {
    HoldTable table;
    // Neighbours differ in as little as one field. With a wrong stride, tab_target(5, 1) and
    // tab_target(6, 0) would meet: 5 + 1 and 6 + 0 are both 6.
    const HoldTarget targets[] = {tab_target(5, 0), tab_target(5, 1), audio_target(5, 0),  audio_target(5, 1),
                                  bus_target(5, 0), bus_target(5, 1), master_target(),     track_send(5, 1),
                                  audio_send(5, 1), tab_target(6, 0), audio_target(64, 0), track_send(5, 0)};
    float value = 1.0f;
    // The twelve targets get 1.0 to 12.0, and the writes finish before the first read. Two targets
    // sharing a slot would then show up as an overwritten value, and as a count below twelve.
    for (HoldTarget t : targets) ASSERT_TRUE(set_automation_hold(table, t, HoldMode::Value, value++)) << describe(t);
    EXPECT_EQ(hold_count(table), std::size(targets));
    value = 1.0f;
    for (HoldTarget t : targets) EXPECT_EQ(held_value(table, t).value, value++) << describe(t);
}

TEST(HoldTable, ModesAndTheCount) {
    // One call and what the table must report right after it. The steps build on each other, so
    // their order matters.
    struct Step {
        HoldMode mode;
        float value;
        HoldState read;
        float read_value;
        std::uint32_t count;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Off is a hold too: going from a value to Off keeps the count at 1, and Release brings it to
    // 0.
    const Step steps[] = {
        {HoldMode::Value, -6.0f, HoldState::Held, -6.0f, 1},
        {HoldMode::Value, 3.0f, HoldState::Held, 3.0f, 1},  // replacing a hold keeps the count
        {HoldMode::Off, 0.0f, HoldState::Off, 0.0f, 1},
        {HoldMode::Release, 0.0f, HoldState::None, 0.0f, 0},
        {HoldMode::Release, 0.0f, HoldState::None, 0.0f, 0},  // releasing twice changes nothing
        {HoldMode::Off, 0.0f, HoldState::Off, 0.0f, 1},
        {HoldMode::Release, 0.0f, HoldState::None, 0.0f, 0},
        // A NaN (whatever its bits) is held as −∞, so it never reads as one of the markers.
        {HoldMode::Value, std::bit_cast<float>(HoldTable::off_bits), HoldState::Held, -inf, 1},
        {HoldMode::Value, std::nanf(""), HoldState::Held, -inf, 1},
        {HoldMode::Value, inf, HoldState::Held, inf, 1},
    };
    // The same steps run on a bus slot and on a send, which is found by its key, so both ways of
    // addressing must behave alike.
    for (HoldTarget target : {bus_target(2, kHoldPan), track_send(2, 9)}) {
        HoldTable table;
        int i = 0;
        for (const Step& s : steps) {
            ASSERT_TRUE(set_automation_hold(table, target, s.mode, s.value)) << describe(target) << " step " << i;
            const HeldValue read = held_value(table, target);
            EXPECT_EQ(read.state, s.read) << describe(target) << " step " << i;
            // The value matters only while the state is Held; the zeros listed for Off and None
            // are not compared here.
            if (s.read == HoldState::Held) {
                EXPECT_EQ(read.value, s.read_value) << describe(target) << " step " << i;
            }
            EXPECT_EQ(hold_count(table), s.count) << describe(target) << " step " << i;
            ++i;
        }
    }
}

TEST(HoldTable, SixtyFourSendHoldsAndNoMore) {
    HoldTable table;
    // Track sends and audio sends draw on the same entries: 32 of each make 64.
    for (std::uint16_t b = 0; b < 32; ++b) {
        ASSERT_TRUE(set_automation_hold(table, track_send(1, b), HoldMode::Value, b));
        ASSERT_TRUE(set_automation_hold(table, audio_send(1, b), HoldMode::Off, 0.0f));
    }
    EXPECT_EQ(hold_count(table), 64u);
    // A new key needs a free entry, so this is refused and must leave no trace in the reading
    // below.
    EXPECT_FALSE(set_automation_hold(table, track_send(2, 0), HoldMode::Value, 1.0f));
    EXPECT_EQ(held_value(table, track_send(2, 0)).state, HoldState::None);
    // Changing a send that already holds needs no new entry.
    EXPECT_TRUE(set_automation_hold(table, track_send(1, 7), HoldMode::Off, 0.0f));
    // Releasing one that does not exist succeeds and changes nothing.
    EXPECT_TRUE(set_automation_hold(table, track_send(2, 0), HoldMode::Release, 0.0f));
    EXPECT_EQ(hold_count(table), 64u);

    // This was the 62nd of the 64 sends written, so the entry is freed among others still in use.
    // The new send takes the room, and the sends set earlier must still be found with their own
    // values.
    ASSERT_TRUE(set_automation_hold(table, audio_send(1, 30), HoldMode::Release, 0.0f));
    EXPECT_EQ(hold_count(table), 63u);
    EXPECT_EQ(held_value(table, audio_send(1, 30)).state, HoldState::None);
    ASSERT_TRUE(set_automation_hold(table, track_send(2, 0), HoldMode::Value, 1.0f));
    EXPECT_EQ(held_value(table, track_send(2, 0)).value, 1.0f);
    EXPECT_EQ(held_value(table, track_send(1, 5)).value, 5.0f);
    EXPECT_EQ(held_value(table, audio_send(1, 5)).state, HoldState::Off);
    EXPECT_EQ(hold_count(table), 64u);
}

TEST(HoldTable, ClearingReleasesEverything) {
    HoldTable table;
    for (HoldTarget t : {tab_target(1, 0), audio_target(2, 1), bus_target(3, 0), master_target(),
                         track_send(4, 5), audio_send(6, 7)}) {
        ASSERT_TRUE(set_automation_hold(table, t, HoldMode::Value, 2.0f));
    }
    clear_automation_holds(table);
    EXPECT_EQ(hold_count(table), 0u);
    for (HoldTarget t : {tab_target(1, 0), audio_target(2, 1), bus_target(3, 0), master_target(),
                         track_send(4, 5), audio_send(6, 7)}) {
        // Read through the slots themselves, not only the empty-table shortcut.
        ASSERT_TRUE(set_automation_hold(table, master_target(), HoldMode::Off, 0.0f));
        // The master was set to Off just above to make the table non-empty, so its own reading
        // would say nothing about the clearing.
        if (t.kind != HoldKind::Master) {
            EXPECT_EQ(held_value(table, t).state, HoldState::None) << describe(t);
        }
        ASSERT_TRUE(set_automation_hold(table, master_target(), HoldMode::Release, 0.0f));
    }
    // Every send entry is free again.
    for (std::uint16_t b = 0; b < 64; ++b) EXPECT_TRUE(set_automation_hold(table, audio_send(9, b), HoldMode::Off, 0.0f));
}

TEST(HoldTable, SendKeys) {
    EXPECT_EQ(hold_key(track_send(0, 0)), std::uint64_t{1} << 56);
    // The kind's tag sits from bit 56, the track from bit 16 and the bus in the low 16 bits. Track
    // 3 and bus 5 give 3 * 65536 + 5 = 196613 below the tag 2.
    EXPECT_EQ(hold_key(audio_send(3, 5)), (std::uint64_t{2} << 56) + (3u << 16) + 5);
    // The largest track fills bits 16 to 47, so it cannot run into the tag.
    EXPECT_EQ(hold_key(track_send(4294967295u, 65535)), (std::uint64_t{1} << 56) + (std::uint64_t{4294967295u} << 16) + 65535);
    // Targets that are not sends have the key 0, which no send can have because its tag is 1 or 2.
    EXPECT_EQ(hold_key(bus_target(1, 1)), 0u);
    EXPECT_EQ(hold_key(master_target()), 0u);
}

TEST(HoldTable, ReadingAllocatesNothing) {
    HoldTable table;
    ASSERT_TRUE(set_automation_hold(table, bus_target(3, kHoldPan), HoldMode::Value, 0.25f));
    ASSERT_TRUE(set_automation_hold(table, audio_send(2, 4), HoldMode::Off, 0.0f));
    float sum = 0.0f;
    // Created after the holds are set, so the count covers the reads alone.
    base::testing::AllocationCounter counter;
    // One target for each outcome: a held value, a send that is Off, an absent send, an index out
    // of range and an empty master.
    for (HoldTarget t :
         {bus_target(3, kHoldPan), audio_send(2, 4), track_send(2, 4), tab_target(70, 0), master_target()}) {
        sum += held_value(table, t).value;
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    // The sum equals the one held value, so the four other reads must add nothing to it.
    EXPECT_EQ(sum, 0.25f);
}

}  // namespace
}  // namespace ortle::audio
