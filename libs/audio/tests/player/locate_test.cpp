/*
 * Checks how a song player is moved to a tick, and how it is started from a song tick or for a
 * launch. Each test calls the function under test on a PlayerRig's player, then reads the calls
 * kept by the recording rack, the transport fields and the hooks' counters. The first test indexes
 * into the recorded messages, so it depends on their order: notes off, channel reset, chase. A
 * quarter is 960 ticks, which makes a 4/4 bar 3840 and one of its 16 spaces 240. Transport
 * positions count played ticks with repeats unrolled, while a start is requested by song tick.
 */
#include "ortle/audio/player/locate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "alloc_counter.hpp"
#include "player_rig.hpp"
#include "song_builder.hpp"

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::kBarCloseRepeat;
using core::testing::SongBuilder;
using testing::play_frames;
using testing::PlayerRig;
using testing::RackCall;
using testing::RackMessage;

// Two bars of 4/4 at 120 BPM; two guitars, a pan change of track 0 at space 4 and notes there.
core::Song two_guitars() {
    // Space 2 is tick 480 and space 4 is tick 960. Tick 600 therefore falls between track 1's
    // reverb and track 0's pan change, and tick 960 hits that pan change together with a note on
    // each track. Moving an event here changes what the tests below expect.
    SongBuilder builder;
    builder.bars(2, 16).guitar().guitar().tempo(120);
    builder.fret(0, 0, 0, 3).fret(0, 4, 2, 5).fret(1, 4, 1, 7).fret(1, 8, 1, 9);
    builder.effect(0, 4, EffectKind::Pan, 30).effect(1, 2, EffectKind::Reverb, 40);
    builder.track_at(0).volume = 80;
    return builder.build();
}

TEST(Locate, ResetBurstChaseAndVolumes) {
    PlayerRig rig(two_guitars());
    rig.player.mixer.volume_override[0] = 40;   // 40 × 100 / 80 = 50
    rig.player.mixer.level_offset_db[1] = -8;  // 100 × 10^(−8/40) = 63.1 → 63
    rig.player.mixer.pan_override[1] = 99;
    locate(rig.player, 600, rig.rack);
    const auto& m = rig.rack.messages;
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].call, RackCall::NotesOff);
    EXPECT_TRUE(m[0].hard);
    EXPECT_EQ(rig.hooks.delay_clears, 1);

    // 16 channels × (six controllers, then the bend centred), to every source.
    ASSERT_GE(m.size(), 1u + 16 * 7);
    // The rack's first message is the notes off, so the seven messages of a channel begin at 1 + 7
    // × channel: channel 2 occupies indices 15 to 21.
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const RackMessage* burst = &m[1 + channel * 7];
        // In MIDI terms, 101 and 100 at 0 select the pitch bend range, 6 and 38 set it to 24
        // semitones and 0 cents, and 101 and 100 at 127 deselect it. Without the closing pair, a
        // later data entry on controller 6 would still alter the range.
        const std::uint8_t expected[6][2] = {{101, 0}, {100, 0}, {6, 24}, {38, 0}, {101, 127}, {100, 127}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(burst[i].slot, std::nullopt);
            EXPECT_EQ(burst[i].channel, channel);
            EXPECT_EQ(burst[i].status, kControlStatus);
            EXPECT_EQ(burst[i].data1, expected[i][0]);
            EXPECT_EQ(burst[i].data2, expected[i][1]);
        }
        // The bend is 14 bits with the low seven first: 64 × 128 + 0 = 8192, the centre. A bend
        // left over from the old position would otherwise detune the notes that follow.
        EXPECT_EQ(burst[6].status, kPitchBendStatus);
        EXPECT_EQ(burst[6].data1, 0);
        EXPECT_EQ(burst[6].data2, 64);
    }
    // The chase: every setting in force at 600 (the opening state, track 1's reverb at space 2;
    // track 0's pan change at space 4 is not yet in force), track 1's pan replaced by its override.
    const std::size_t chase_start = 1 + 16 * 7;
    // Asking just past 600 makes a setting that lies exactly on the tick count as already in
    // force.
    std::vector<ControllerState> chased = controller_state_at(rig.pair().main, 600 + 1e-9);
    std::size_t pans = 0;
    for (std::size_t i = chase_start; i < m.size(); ++i) {
        if (m[i].status == kControlStatus && m[i].data1 == 10) {
            ++pans;
            // Chase messages must name a slot, unlike the reset burst, because the slot is
            // dereferenced here. Track 0 stays at the centre value 64, since its change to 30
            // comes only at tick 960.
            EXPECT_EQ(m[i].data2, *m[i].slot == 1 ? 99 : 64) << i;
        }
        if (m[i].status == kControlStatus && m[i].data1 == 91 && m[i].slot == RackSlot{1}) {
            EXPECT_EQ(m[i].data2, 40);
        }
    }
    // The number of pans must match the chased state: an override replaces the value of a message
    // and neither adds nor drops one.
    EXPECT_EQ(pans, static_cast<std::size_t>(std::count_if(chased.begin(), chased.end(), [](const ControllerState& s) {
                  return s.kind == kEventPan;
              })));
    // Channel volumes last: each part on each of its channels, once.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> volumes;
    for (const RackMessage& v : rig.rack.controllers(7)) {
        volumes.emplace_back(*v.slot, v.data2);
    }
    // The expected values follow from the mixer settings above, 50 for part 0 and 63 for part 1,
    // repeated for each channel a part owns. The comparison also fixes the order, part by part,
    // and would catch a volume sent twice.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> expected;
    for (std::uint16_t part = 0; part < 2; ++part) {
        const PartChannels& channels = rig.pair().main.part_channels[part];
        for (std::uint8_t i = 0; i < channels.count; ++i) expected.emplace_back(part, part == 0 ? 50 : 63);
    }
    EXPECT_EQ(volumes, expected);
    // Locating moves both the position and the start tick but does not start playback.
    EXPECT_EQ(rig.player.transport.position, 600.0);
    EXPECT_EQ(rig.player.transport.start_tick, 600.0);
    EXPECT_FALSE(rig.player.transport.playing);
}

TEST(Locate, PlacesWithinTheSong) {
    struct Case {
        double tick;
        double position;
    };
    // Two bars end at 7680, which is itself a valid place; later ticks are pulled back to it and
    // negative ones up to 0. NaN also becomes 0, so it cannot reach the transport.
    const Case cases[] = {{-50, 0}, {7680, 7680}, {99999, 7680}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        PlayerRig rig(two_guitars());
        locate(rig.player, c.tick, rig.rack);
        EXPECT_EQ(rig.player.transport.position, c.position) << c.tick;
        EXPECT_EQ(rig.player.transport.start_tick, c.position) << c.tick;
    }
    // Without a pair: silence and nothing else.
    SongPlayer player = new_song_player(48000);
    // The position of 5 is set beforehand to show that, without a pair, the requested 100 is not
    // stored.
    testing::RecordingRack rack;
    player.transport.position = 5;
    locate(player, 100, rack);
    ASSERT_EQ(rack.messages.size(), 1u);
    EXPECT_EQ(rack.messages[0].call, RackCall::NotesOff);
    EXPECT_EQ(player.transport.position, 5.0);
}

// A setting exactly at the located tick is chased and not sent again; a note there is played.
TEST(Locate, SettingsAtTheTickAreChasedOnce) {
    PlayerRig rig(two_guitars());
    locate(rig.player, 960, rig.rack);
    // Locating leaves the transport stopped, so the test sets the flag itself and playback
    // continues from the located state.
    rig.player.transport.playing = true;
    const auto chased_pans = rig.rack.controllers(10);
    EXPECT_TRUE(std::any_of(chased_pans.begin(), chased_pans.end(),
                            [](const RackMessage& m) { return m.slot == RackSlot{0} && m.data2 == 30; }));
    // The chase has already sent the pan of 30. Clearing the rack leaves only what playback sends,
    // so a second pan for the same tick would show up below.
    rig.rack.clear();
    play_frames(rig.player, rig.rack, 64);
    EXPECT_TRUE(rig.rack.controllers(10).empty());
    std::set<std::uint16_t> started;
    for (const RackMessage& m : rig.rack.notes_on()) started.insert(*m.slot);
    EXPECT_EQ(started, (std::set<std::uint16_t>{0, 1}));
}

TEST(Locate, ReArmsLanesAndHolds) {
    // The single lane holds the volume at 64, a value playback copies into lane_values. After the
    // locate that entry must be NaN again, so the old value no longer counts as in force.
    PlayerRig rig(two_guitars(), {{{0, std::nullopt, "volume", 64, false}}});
    start_playback(rig.player, 0, {}, rig.rack);
    play_frames(rig.player, rig.rack, 128);
    EXPECT_EQ(rig.player.lane_values[0], 64.0f);
    // This entry is written by hand so that the locate has something to reset; without it, None
    // could simply be the initial state.
    rig.player.hold_cache[3][1] = {HoldCacheState::Off, 0};
    locate(rig.player, 100, rig.rack);
    EXPECT_TRUE(std::isnan(rig.player.lane_values[0]));
    EXPECT_EQ(rig.player.hold_cache[3][1].state, HoldCacheState::None);
    EXPECT_EQ(rig.player.metronome_cursor, 1u);  // the click at 0 lies before 100
}

TEST(StartPlayback, WhereItStarts) {
    // Bar 0 repeats once: played ticks 0..3840 and 3840..7680 are song bar 0, bar 1 follows.
    SongBuilder builder;
    builder.bars(2, 16).bar_marks(0, kBarCloseRepeat, 1).guitar();
    const core::Song song = builder.build();
    struct Case {
        const char* name;
        double song_tick;
        bool loop;
        double expected;
    };
    // Song tick 4000 lies 160 into bar 1, which is first played at 7680, giving 7840. Tick 9000 is
    // beyond the song's 7680 and maps to the played end, 3 × 3840 = 11520. With the loop 500 to
    // 2000 active, a start outside it moves to 500.
    const Case cases[] = {
        {"the first time a song tick plays", 1000, false, 1000},
        {"bar 1", 4000, false, 7840},
        {"before the song", -5, false, 0},
        {"a place the song never plays", 9000, false, 11520},
        {"inside the loop", 1000, true, 1000},
        {"before the loop", 100, true, 500},
        {"after the loop", 3000, true, 500},
    };
    for (const Case& c : cases) {
        PlayerRig rig(song);
        rig.player.transport.loop_active = c.loop;
        rig.player.transport.loop_start = 500;
        rig.player.transport.loop_end = 2000;
        // A loop count and a count-in click left from an earlier run must both be gone after the
        // start.
        rig.status->loop_count = 3;
        rig.player.count_in.add({1, 1});
        start_playback(rig.player, c.song_tick, PlaySubset::of(std::vector<std::uint16_t>{0}), rig.rack);
        EXPECT_EQ(rig.player.transport.start_tick, c.expected) << c.name;
        EXPECT_EQ(rig.player.transport.position, c.expected) << c.name;
        EXPECT_TRUE(rig.player.transport.playing) << c.name;
        EXPECT_EQ(rig.status->loop_count.load(), 0u) << c.name;
        EXPECT_EQ(rig.player.count_in.size(), 0u) << c.name;
        EXPECT_TRUE(rig.player.transport.subset.present) << c.name;
    }
    // The place the song never plays ends playback in the first segment.
    PlayerRig rig(song);
    // The start itself succeeds and sets the playing flag, as the table above shows; only the
    // first segment finds nothing left to play and clears it.
    start_playback(rig.player, 9000, {}, rig.rack);
    play_segment(rig.player, rig.rack, 64);
    EXPECT_FALSE(rig.player.transport.playing);
    // Without a pair nothing starts and the subset is dropped.
    SongPlayer player = new_song_player(48000);
    // The subset is passed in so that its absence afterwards proves it was discarded, not merely
    // never given.
    start_playback(player, 0, PlaySubset::of(std::vector<std::uint16_t>{1}), rig.rack);
    EXPECT_FALSE(player.transport.playing);
    EXPECT_FALSE(player.transport.subset.present);
}

TEST(StartForLaunch, StartsWhereTheTransportStands) {
    SongBuilder builder;
    builder.bars(4, 16).bar_marks(0, kBarCloseRepeat, 1).guitar();
    PlayerRig rig(builder.build());
    rig.player.transport.position = 5000;  // the second playing of bar 0: song tick 1160
    rig.player.transport.count_in_bars = 1;
    rig.player.transport.subset = PlaySubset::of(std::vector<std::uint16_t>{0});
    // The played position 5000 is 5000 − 3840 = 1160 within the repeated bar. The launch goes by
    // that song tick, so it starts at its first playing and not at 5000.
    start_for_launch(rig.player, 2, rig.rack);
    EXPECT_TRUE(rig.player.transport.playing);
    EXPECT_EQ(rig.player.transport.start_tick, 1160.0);  // the first time song tick 1160 plays
    EXPECT_EQ(rig.player.count_in.size(), 8u);             // two bars, not the transport's one
    EXPECT_FALSE(rig.player.one_shot_count_in);
    EXPECT_EQ(rig.hooks.loudness_resets, 1);
    EXPECT_TRUE(rig.player.transport.subset.present);

    // Already playing: nothing.
    start_for_launch(rig.player, 4, rig.rack);
    EXPECT_EQ(rig.player.count_in.size(), 8u);

    // A launch without count-in uses the transport's count-in.
    rig.player.transport.playing = false;
    rig.player.transport.position = 0;
    // The previous eight clicks are replaced, not extended: one bar of 4/4 from the transport's
    // own setting gives four.
    start_for_launch(rig.player, 0, rig.rack);
    EXPECT_EQ(rig.player.count_in.size(), 4u);

    // With tempo sync the start is handed over.
    rig.player.transport.playing = false;
    // Bar 1 is first played at 7680, so this position is song tick 3840 + 480 = 4320. The hook
    // receives the song tick and the subset, and the player itself stays stopped.
    rig.player.transport.position = 7680 + 480;
    rig.hooks.sync = true;
    start_for_launch(rig.player, 1, rig.rack);
    EXPECT_FALSE(rig.player.transport.playing);
    EXPECT_EQ(rig.hooks.synced_song_tick, 4320.0);
    EXPECT_TRUE(rig.hooks.synced_subset.present);
    // Four calls have been made but only two started playback on this player, and the reset count
    // matches those two.
    EXPECT_EQ(rig.hooks.loudness_resets, 2);
}

TEST(Locate, AllocatesNothing) {
    PlayerRig rig(two_guitars(), {{{0, std::nullopt, "volume", 64, false}}});
    rig.player.mixer.pan_override[0] = 1;
    // The counter begins after the rig and its override are built, so their allocations are not
    // counted. Allocating can stall an audio thread, hence the demand for exactly zero.
    base::testing::AllocationCounter counter;
    // The list includes ticks beyond both ends, 1e9 and -1, so the clamping paths are covered as
    // well.
    for (double tick : {0.0, 960.0, 1e9, -1.0, 3000.0}) locate(rig.player, tick, rig.rack);
    start_playback(rig.player, 1000, {}, rig.rack);
    // A launch does nothing while the player is playing, so without this reset the call below
    // would not exercise the start.
    rig.player.transport.playing = false;
    start_for_launch(rig.player, 2, rig.rack);
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace ortle::audio
