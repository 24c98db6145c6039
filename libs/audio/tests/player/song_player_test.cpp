#include "alloc_counter.hpp"
#include "clock_tap.hpp"
#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "player_rig.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::testing::SongBuilder;
using testing::play_frames;
using testing::PlayerRig;
using testing::RackCall;
using testing::RackMessage;

using testing::kFramesPerSpace;
using testing::kTicksPerFrame;

// Four bars of 4/4 at 120 BPM, one guitar with a note on every beat.
core::Song beat_song(std::size_t tracks = 1) {
    SongBuilder builder;
    builder.bars(4, 16).tempo(120);
    for (std::size_t t = 0; t < tracks; ++t) {
        builder.guitar();
        for (std::uint32_t s = 0; s < 64; s += 4) builder.fret(t, s, static_cast<std::uint8_t>(t % 6), 3);
    }
    return builder.build();
}

std::vector<RackMessage> notes_of(const std::vector<RackMessage>& messages, std::uint16_t slot) {
    std::vector<RackMessage> out;
    for (const RackMessage& m : messages) {
        if (m.slot == slot) out.push_back(m);
    }
    return out;
}

TEST(PlaySegment, IdleTransportChangesNothing) {
    PlayerRig rig(beat_song());
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 64u);
    EXPECT_TRUE(rig.rack.messages.empty());
    SongPlayer empty = new_song_player(48000);
    empty.transport.playing = true;
    EXPECT_EQ(play_segment(empty, rig.rack, 17), 17u);
    EXPECT_TRUE(rig.rack.messages.empty());
    EXPECT_EQ(empty.transport.position, 0.0);
}

// Installing a pair sizes the lane values (all NaN) without allocating or freeing, and hands the
// replaced pair back to the caller.
TEST(InstallTimeline, SizesTheLanesInPlace) {
    SongBuilder builder;
    builder.bars(1, 16).guitar().guitar().guitar();
    const core::Song song = builder.build();
    auto first = std::make_shared<const TimelinePair>(new_timeline(1, song, {{{0, std::nullopt, "pan", 1, false}}}, {}));
    auto second = std::make_shared<const TimelinePair>(new_timeline(
        2, song, {{}, {{0, 1, "a", 1, false}, {0, 1, "b", 1, false}}, {{0, std::nullopt, "volume", 1, false}}}, {}));
    SongPlayer player = new_song_player(48000);
    base::testing::AllocationCounter counter;
    EXPECT_EQ(install_timeline(player, first), nullptr);
    EXPECT_EQ(player.lane_values.size(), 1u);
    player.lane_values[0] = 3;
    const std::shared_ptr<const TimelinePair> replaced = install_timeline(player, second);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    EXPECT_EQ(replaced, first);
    ASSERT_EQ(player.lane_values.size(), 3u);
    EXPECT_TRUE(std::all_of(player.lane_values.begin(), player.lane_values.end(), [](float v) { return std::isnan(v); }));
    EXPECT_EQ(track_lane_values(player, 0).size(), 0u);
    EXPECT_EQ(track_lane_values(player, 1).size(), 2u);
    EXPECT_EQ(track_lane_values(player, 2).size(), 1u);
    EXPECT_EQ(track_lane_values(player, 3).size(), 0u);
}

// Notes reach the rack in the segment that holds their tick, with their string.
TEST(PlaySegment, NotesArriveInTheirSegment) {
    PlayerRig rig(beat_song());
    start_playback(rig.player, 0, {}, rig.rack);
    rig.rack.clear();
    play_frames(rig.player, rig.rack, 4 * kFramesPerSpace * 4 + 64);
    const auto ons = rig.rack.notes_on();
    ASSERT_EQ(ons.size(), 5u);
    for (std::size_t i = 0; i < ons.size(); ++i) {
        // A beat is 24000 frames; 24000 is a multiple of 64, so each note opens its segment.
        EXPECT_EQ(ons[i].frame, i * 4 * kFramesPerSpace) << i;
        EXPECT_EQ(ons[i].slot, RackSlot{0});
        EXPECT_EQ(ons[i].string_index, 0);
    }
    const auto offs = rig.rack.midi(kNoteOffStatus);
    ASSERT_GE(offs.size(), 4u);
    EXPECT_EQ(offs[0].data1, ons[0].data1);
    EXPECT_GT(offs[0].frame, ons[0].frame);
}

// At these tempos a segment's length in ticks is not a whole binary fraction, so the position,
// a running sum, drifts by rounding errors; a note a whole number of segments in still opens its
// own segment, never the one before it.
TEST(PlaySegment, NotesOnASegmentEndAreNotSentASegmentEarly) {
    for (const std::uint16_t bpm : {240, 100, 150}) {
        SongBuilder builder;
        builder.bars(6, 16).tempo(bpm).guitar();
        for (std::uint32_t s = 0; s < 96; s += 16) builder.fret(0, s, 0, 3);
        PlayerRig rig(builder.build());
        start_playback(rig.player, 0, {}, rig.rack);
        rig.rack.clear();
        const std::uint64_t bar = 4 * 60 * 48000 / bpm;
        ASSERT_EQ(bar % 64, 0u) << bpm;
        play_frames(rig.player, rig.rack, 6 * bar);
        const auto ons = rig.rack.notes_on();
        ASSERT_EQ(ons.size(), 6u) << bpm;
        for (std::size_t i = 0; i < ons.size(); ++i) EXPECT_EQ(ons[i].frame, i * bar) << bpm << " BPM, note " << i;
    }
}

TEST(PlaySegment, LoopEndSplitsTheSegmentAndWraps) {
    PlayerRig rig(beat_song());
    Transport& transport = rig.player.transport;
    transport.loop_active = true;
    transport.loop_start = 0;
    transport.loop_end = 100 * kTicksPerFrame;
    start_playback(rig.player, 0, {}, rig.rack);
    rig.rack.clear();
    EXPECT_EQ(play_frames(rig.player, rig.rack, 164), (std::vector<std::uint32_t>{64, 36, 64}));
    EXPECT_EQ(rig.status->loop_count.load(), 1u);
    // The wrap silenced every source at once and the note at the loop start played again.
    const auto offs = rig.rack.of(RackCall::NotesOff);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_TRUE(offs[0].hard);
    EXPECT_EQ(offs[0].frame, 64u);  // sent by the segment that ended at the loop end
    const auto ons = rig.rack.notes_on();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].frame, 0u);
    EXPECT_EQ(ons[1].frame, 100u);
    EXPECT_NEAR(transport.position, 64 * kTicksPerFrame, 1e-9);
}

TEST(PlaySegment, TempoChangeEndsTheSegment) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().tempo(120).effect(0, 1, EffectKind::Tempo, 60);
    PlayerRig rig(builder.build());
    start_playback(rig.player, 240 - 10 * kTicksPerFrame, {}, rig.rack);
    rig.rack.clear();
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 10u);
    EXPECT_NEAR(rig.player.transport.position, 240, 1e-9);
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 64u);
    EXPECT_NEAR(rig.player.transport.position, 240 + 64 * kTicksPerFrame / 2, 1e-9);
    const auto tempi = rig.rack.of(RackCall::SetTempo);
    ASSERT_EQ(tempi.size(), 2u);
    EXPECT_EQ(tempi[0].value, 120.0f);
    EXPECT_EQ(tempi[1].value, 60.0f);
    EXPECT_EQ(rig.hooks.bus_tempos, 2);
    EXPECT_EQ(rig.hooks.last_bus_tempo, 60.0f);
    // A change the rack would ignore is not passed to the bus effects either.
    rig.player.transport.speed = 1.0001;
    play_segment(rig.player, rig.rack, 64);
    EXPECT_EQ(rig.hooks.bus_tempos, 2);
}

// The onsets of the click voice over a run of segments, with each click's peak.
struct Onset {
    std::uint64_t frame;
    float peak;
};

std::vector<Onset> click_onsets(PlayerRig& rig, std::uint64_t frames) {
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    std::uint64_t done = 0;
    while (done < frames) {
        rig.rack.frame = done;
        const auto h = play_segment(rig.player, rig.rack,
                                    static_cast<std::uint32_t>(std::min<std::uint64_t>(64, frames - done)));
        render_click(rig.player.click, std::span<float>(left).subspan(done, h), std::span<float>(right).subspan(done, h));
        done += h;
    }
    std::vector<Onset> onsets;
    std::uint64_t quiet = 1000;
    for (std::uint64_t i = 0; i < frames; ++i) {
        if (left[i] == 0.0f) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000) onsets.push_back({i, 0.0f});
        quiet = 0;
        onsets.back().peak = std::max(onsets.back().peak, std::abs(left[i]));
    }
    return onsets;
}

// Two bars of count-in in 3/4: six clicks a beat apart, the first and fourth accented, then the
// song starts at its start tick; nothing of the song plays before.
TEST(PlaySegment, CountInOfTwoBarsInThreeFour) {
    SongBuilder builder;
    builder.bars(3, 12).guitar().fret(0, 12, 0, 5);
    PlayerRig rig(builder.build());
    rig.player.transport.count_in_bars = 2;
    start_playback(rig.player, 2880, {}, rig.rack);
    EXPECT_DOUBLE_EQ(rig.player.transport.position, 2880 - 5760.0);
    EXPECT_EQ(rig.player.transport.start_tick, 2880);
    rig.rack.clear();
    const std::uint64_t count_in_frames = static_cast<std::uint64_t>(5760 / kTicksPerFrame);  // 144000
    const auto onsets = click_onsets(rig, count_in_frames + 48000);
    ASSERT_EQ(onsets.size(), 6u);
    // Clicks are placed with frame accuracy: a beat is 24000 frames.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(double(onsets[i].frame), i * 24000.0, 1.0) << i;
    EXPECT_NEAR(onsets[0].peak / onsets[1].peak, 1.33f, 0.02f);
    EXPECT_NEAR(onsets[3].peak / onsets[2].peak, 1.33f, 0.02f);
    const auto ons = rig.rack.notes_on();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].frame, count_in_frames);
    EXPECT_EQ(rig.rack.of(RackCall::SetParam).size(), 0u);
}

TEST(PlaySegment, MetronomeSwitchedOnMidBar) {
    PlayerRig rig(beat_song());
    start_playback(rig.player, 0, {}, rig.rack);
    auto onsets = click_onsets(rig, 30000);  // metronome off: nothing, the cursor follows
    EXPECT_TRUE(onsets.empty());
    rig.player.transport.metronome_on = true;
    onsets = click_onsets(rig, 72000);  // from frame 30000: the clicks at 48000, 72000 and 96000
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR(double(onsets[0].frame), 18000.0, 1.0);
    EXPECT_NEAR(double(onsets[1].frame), 42000.0, 1.0);
    EXPECT_NEAR(double(onsets[2].frame), 66000.0, 1.0);
    EXPECT_EQ(rig.player.metronome_cursor, 5u);
}

TEST(PlaySegment, TwoClicksInOneSegmentSoundTheLaterOne) {
    // A bar of 7 spaces clicks every space: at speed 2 and 250 ticks a... make clicks dense.
    SongBuilder builder;
    builder.bars(1, 7).guitar();
    PlayerRig rig(builder.build(), {}, 500);  // 500 frames a second: 3.84 ticks a frame
    rig.player.transport.metronome_on = true;
    start_playback(rig.player, 0, {}, rig.rack);
    play_segment(rig.player, rig.rack, 64);  // 245.76 ticks: clicks at 0 and 240
    EXPECT_EQ(rig.player.metronome_cursor, 2u);
    EXPECT_EQ(rig.player.click.delay, static_cast<std::uint64_t>(240 / 3.84));
}

TEST(PlaySegment, EndOfSongStops) {
    PlayerRig rig(beat_song());
    start_playback(rig.player, 15360 - 50 * kTicksPerFrame, {}, rig.rack);
    // The notes end with the song: the segment ends there, 50 frames on.
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 50u);
    EXPECT_FALSE(rig.player.transport.playing);
    EXPECT_EQ(rig.player.transport.position, 15360.0);
    EXPECT_EQ(play_segment(rig.player, rig.rack, 64), 64u);  // stopped
}

TEST(PlaySegment, AudioExtensionPlaysOnPastTheEnd) {
    PlayerRig rig(beat_song());
    Transport& transport = rig.player.transport;
    transport.audio_extension = true;
    transport.audio_extension_end = 8.5;  // the song ends at 8 s
    start_playback(rig.player, 15360 - 10 * kTicksPerFrame, {}, rig.rack);
    play_frames(rig.player, rig.rack, 20000);  // to 8.41 s
    EXPECT_TRUE(transport.playing);
    play_frames(rig.player, rig.rack, 6000);  // to 8.54 s
    EXPECT_FALSE(transport.playing);
    // Written order ignores the extension.
    transport.written_order = true;
    transport.playing = true;
    transport.position = 15360 - 10 * kTicksPerFrame;
    play_segment(rig.player, rig.rack, 64);
    EXPECT_FALSE(transport.playing);
}

TEST(PlaySegment, WhoseNoteOnsPlay) {
    struct Case {
        const char* name;
        void (*set)(SongPlayer&);
        std::set<std::uint16_t> playing;
    };
    const Case cases[] = {
        {"everyone", [](SongPlayer&) {}, {0, 1, 2}},
        {"a muted track", [](SongPlayer& p) { p.mixer.mute[1] = 1; }, {0, 2}},
        {"a solo", [](SongPlayer& p) { p.mixer.solo[2] = 1; }, {2}},
        {"an audio track's solo", [](SongPlayer& p) { p.audibility.other_solo = true; }, {}},
        {"a cue bus hears track 0", [](SongPlayer& p) {
             p.audibility.other_solo = true;
             p.audibility.cue_slots = 1;
         }, {0}},
        {"feed-only keeps a dropped track", [](SongPlayer& p) {
             p.mixer.solo[2] = 1;
             p.audibility.feed_only_slots = 0b10;
         }, {1, 2}},
        {"muted and soloed", [](SongPlayer& p) {
             p.mixer.solo[1] = 1;
             p.mixer.mute[1] = 1;
         }, {}},
        {"a play subset", [](SongPlayer& p) { p.transport.subset = PlaySubset::of(std::vector<std::uint16_t>{0, 2, 70}); },
         {0, 2}},
    };
    for (const Case& c : cases) {
        PlayerRig rig(beat_song(3));
        start_playback(rig.player, 0, rig.player.transport.subset, rig.rack);
        c.set(rig.player);
        rig.rack.clear();
        play_frames(rig.player, rig.rack, 30000);
        std::set<std::uint16_t> heard;
        for (const RackMessage& m : rig.rack.notes_on()) heard.insert(*m.slot);
        EXPECT_EQ(heard, c.playing) << c.name;
        // Note offs are sent for every track whatever its state.
        std::set<std::uint16_t> ended;
        for (const RackMessage& m : rig.rack.midi(kNoteOffStatus)) ended.insert(*m.slot);
        EXPECT_EQ(ended, (std::set<std::uint16_t>{0, 1, 2})) << c.name;
    }
}

TEST(PlaySegment, SilencedRangesDropNoteOns) {
    PlayerRig rig(beat_song(2));
    // Track 1 is silenced from 0.4 s to 1.1 s: its notes at 0.5 s and 1.0 s do not start.
    const std::vector<std::vector<SecondsRange>> silenced = {{}, {{0.4, 1.1}}};
    rig.player.silenced = silenced;
    start_playback(rig.player, 0, {}, rig.rack);
    play_frames(rig.player, rig.rack, 80000);
    std::vector<std::uint64_t> track1;
    for (const RackMessage& m : notes_of(rig.rack.notes_on(), 1)) track1.push_back(m.frame);
    EXPECT_EQ(track1, (std::vector<std::uint64_t>{0, 72000}));
    EXPECT_EQ(notes_of(rig.rack.notes_on(), 0).size(), 4u);
}

TEST(PlaySegment, PanOverrideReplacesPanEvents) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().fret(0, 0, 0, 3).fret(0, 0, 2, 3).effect(0, 4, EffectKind::Pan, 30);
    PlayerRig rig(builder.build());
    rig.player.mixer.pan_override[0] = 100;
    start_playback(rig.player, 0, {}, rig.rack);
    play_frames(rig.player, rig.rack, 5 * kFramesPerSpace);
    const auto pans = rig.rack.controllers(10);
    ASSERT_FALSE(pans.empty());
    std::set<std::uint8_t> channels;
    for (const RackMessage& m : pans) {
        EXPECT_EQ(m.data2, 100) << m.frame;
        channels.insert(m.channel);
    }
    EXPECT_EQ(channels, (std::set<std::uint8_t>{0, 1, 2}));  // the default and both string channels
    EXPECT_TRUE(std::any_of(pans.begin(), pans.end(), [](const RackMessage& m) { return m.frame == 4 * kFramesPerSpace; }));
}

// A session whose track 0 plays a clip instead of the arrangement.
struct FakeSession final : SessionHooks {
    bool active() const override { return on; }
    void before_segment(SongPlayer& player, RackOps&, double) override {
        ++befores;
        if (scene_tempo) player.transport.tempo_override = scene_tempo;
    }
    std::uint32_t limit_segment(const SongPlayer&, double, std::uint32_t frames) override {
        return std::min(frames, limit);
    }
    void play_voices(SongPlayer&, RackOps&, double new_position, std::uint32_t frames, double) override {
        voice_positions.push_back(new_position);
        voice_frames += frames;
    }
    bool follows_arrangement(std::uint16_t track) const override { return track != 0; }
    bool busy() const override { return is_busy; }
    void after_locate(SongPlayer&, RackOps&, double tick) override { locates.push_back(tick); }

    bool on = true;
    bool is_busy = false;
    std::optional<double> scene_tempo;
    std::uint32_t limit = 64;
    int befores = 0;
    std::vector<double> voice_positions;
    std::uint64_t voice_frames = 0;
    std::vector<double> locates;
};

TEST(PlaySegment, SessionTracksOffTheArrangement) {
    std::vector<TrackAutomation> automation = {{{0, std::nullopt, "volume", 50, false}}, {{0, std::nullopt, "volume", 60, false}}};
    PlayerRig rig(beat_song(2), automation);
    FakeSession session;
    rig.player.session = &session;
    start_playback(rig.player, 0, {}, rig.rack);
    EXPECT_EQ(session.locates, (std::vector<double>{0.0}));
    rig.rack.clear();
    session.limit = 10;
    const auto segments = play_frames(rig.player, rig.rack, 30000);
    EXPECT_EQ(segments.front(), 10u);
    EXPECT_EQ(session.voice_frames, 30000u);
    EXPECT_EQ(session.befores, static_cast<int>(segments.size()));
    // Track 0 plays a clip: its note ons and lanes are skipped, its note offs still go out.
    EXPECT_TRUE(notes_of(rig.rack.notes_on(), 0).empty());
    EXPECT_FALSE(notes_of(rig.rack.midi(kNoteOffStatus), 0).empty());
    EXPECT_EQ(notes_of(rig.rack.notes_on(), 1).size(), 2u);
    const auto volumes = rig.rack.controllers(7);
    EXPECT_TRUE(notes_of(volumes, 0).empty());
    EXPECT_FALSE(notes_of(volumes, 1).empty());
}

TEST(PlaySegment, BusySessionHoldsTheSongOpen) {
    PlayerRig rig(beat_song());
    FakeSession session;
    session.is_busy = true;
    rig.player.session = &session;
    start_playback(rig.player, 15360 - 20 * kTicksPerFrame, {}, rig.rack);
    play_frames(rig.player, rig.rack, 640);
    EXPECT_TRUE(rig.player.transport.playing);
    EXPECT_GT(rig.player.transport.position, 15360.0);
    session.is_busy = false;
    play_segment(rig.player, rig.rack, 64);
    EXPECT_FALSE(rig.player.transport.playing);
}

TEST(PlaySegment, SessionRateChangeIsTakenAtOnce) {
    PlayerRig rig(beat_song());
    FakeSession session;
    session.scene_tempo = 60.0;  // the scene halves the tempo of this 120 BPM song
    rig.player.session = &session;
    start_playback(rig.player, 0, {}, rig.rack);
    play_segment(rig.player, rig.rack, 64);
    EXPECT_NEAR(rig.player.transport.position, 64 * kTicksPerFrame / 2, 1e-9);
    EXPECT_EQ(rig.rack.of(RackCall::SetTempo).back().value, 60.0f);
}

// Automation: lanes with and without effects, ramps, the 0.00001 threshold.
TEST(PlaySegment, AutomationLanes) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().fret(0, 0, 0, 3).fret(0, 0, 3, 3);
    builder.track_at(0).volume = 50;  // base level 50: a lane value of 40 becomes 80
    const std::vector<TrackAutomation> automation = {{
        {0, std::nullopt, "volume", 40, false},
        {0, 2, "drive", 0.25f, false, testing::test_param("drive")},
        {8, 2, "drive", 0.75f, true, testing::test_param("drive")},  // ramps from 0.25 at space 0 to 0.75 at space 8
        {0, std::nullopt, "pan", 20, false},
        {4, std::nullopt, "pan", 20.000005f, false},  // too small a change to send
    }};
    PlayerRig rig(builder.build(), automation);
    rig.player.mixer.level_offset_db[0] = 4.0f;  // 80 × 10^(4/40) = 100.7 → 101
    start_playback(rig.player, 0, {}, rig.rack);
    rig.rack.clear();
    play_frames(rig.player, rig.rack, 9 * kFramesPerSpace);

    const auto volumes = rig.rack.controllers(7);
    ASSERT_EQ(volumes.size(), 3u);  // once, on each of the part's three channels
    for (const RackMessage& m : volumes) EXPECT_EQ(m.data2, 101);
    const auto pans = rig.rack.controllers(10);
    ASSERT_EQ(pans.size(), 3u);
    for (const RackMessage& m : pans) EXPECT_EQ(m.data2, 20);

    const auto params = rig.rack.of(RackCall::SetParam);
    ASSERT_GT(params.size(), 100u);  // the ramp moves every segment
    EXPECT_EQ(params.front().name, "drive");
    EXPECT_EQ(params.front().effect, 2u);
    EXPECT_EQ(params.front().slot, RackSlot{0});
    EXPECT_FLOAT_EQ(params.front().value, 0.25f);
    // Up the ramp along the frames: halfway at space 4 (segments start where notes fall, so the
    // one read there starts at or after it).
    const auto half = std::find_if(params.begin(), params.end(), [](const RackMessage& m) { return m.frame >= 4 * kFramesPerSpace; });
    ASSERT_NE(half, params.end());
    EXPECT_LT(half->frame, 4 * kFramesPerSpace + 64);
    EXPECT_NEAR(half->value, 0.25f + 0.5f * static_cast<float>(half->frame) / static_cast<float>(8 * kFramesPerSpace), 1e-6f);
    EXPECT_FLOAT_EQ(params.back().value, 0.75f);
    for (std::size_t i = 1; i < params.size(); ++i) EXPECT_GT(params[i].value, params[i - 1].value);
}

TEST(PlaySegment, TouchedParametersAreLeftAlone) {
    SongBuilder builder;
    builder.bars(1, 16).guitar();
    const ParamIndex mix = testing::test_param("mix");
    PlayerRig rig(builder.build(), {{{0, 3, "mix", 0.5f, false, mix}, {0, 4, "mix", 0.5f, false, mix}}});
    rig.player.touches.push_back({0, 3, mix});
    start_playback(rig.player, 0, {}, rig.rack);
    play_frames(rig.player, rig.rack, 640);
    const auto params = rig.rack.of(RackCall::SetParam);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].effect, 4u);
}

HoldTarget tab_hold(std::uint16_t track, std::uint16_t parameter) {
    return {HoldKind::TabTrack, track, parameter};
}

TEST(PlaySegment, HeldValuesWinOverLanes) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().guitar();
    builder.track_at(0).volume = 100;
    builder.track_at(1).volume = 100;
    PlayerRig rig(builder.build(), {{{0, std::nullopt, "volume", 30, false}, {0, std::nullopt, "pan", 5, false}}});
    HoldTable& holds = *rig.status->holds;
    rig.player.mixer.volume_override[1] = 50;
    start_playback(rig.player, 0, {}, rig.rack);
    ASSERT_TRUE(set_automation_hold(holds, tab_hold(0, kHoldVolume), HoldMode::Value, 90));
    rig.rack.clear();
    play_frames(rig.player, rig.rack, 640);
    // The held volume goes out instead of the lane; the pan lane plays; track 1 hears nothing new.
    auto volumes = rig.rack.controllers(7);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].slot, RackSlot{0});
    EXPECT_EQ(volumes[0].data2, 90);
    EXPECT_EQ(rig.rack.controllers(10).size(), 1u);

    // Off: the static value (no override: 100), and the lane stays quiet.
    rig.rack.clear();
    set_automation_hold(holds, tab_hold(0, kHoldVolume), HoldMode::Off, 0);
    play_frames(rig.player, rig.rack, 640);
    volumes = rig.rack.controllers(7);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].data2, 100);

    // Released: the lane plays again. In the first segment the lane goes first, then the release
    // restores the static 100 and re-arms the lane, which sends its 30 once more in the next.
    rig.rack.clear();
    set_automation_hold(holds, tab_hold(0, kHoldVolume), HoldMode::Release, 0);
    play_frames(rig.player, rig.rack, 640);
    volumes = rig.rack.controllers(7);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].data2, 30);
    EXPECT_EQ(volumes[1].data2, 100);
    EXPECT_EQ(volumes[2].data2, 30);
    EXPECT_EQ(volumes[2].frame, 64u);

    // A held pan of track 1, whose volume override is restored when its hold goes.
    rig.rack.clear();
    set_automation_hold(holds, tab_hold(1, kHoldPan), HoldMode::Value, 127.4f);
    set_automation_hold(holds, tab_hold(1, kHoldVolume), HoldMode::Off, 0);
    play_frames(rig.player, rig.rack, 64);
    const auto pans = rig.rack.controllers(10);
    ASSERT_EQ(pans.size(), 1u);
    EXPECT_EQ(pans[0].data2, 127);
    volumes = rig.rack.controllers(7);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].slot, RackSlot{1});
    EXPECT_EQ(volumes[0].data2, 50);
}

// Every part of the segment step together, on the malloc-counting hook: nothing allocates.
TEST(PlaySegment, AllocatesNothing) {
    SongBuilder builder;
    builder.bars(8, 16).bars(2, 12).tempo(100);
    for (std::size_t t = 0; t < 4; ++t) {
        builder.guitar();
        for (std::uint32_t s = 0; s < 152; s += 2) builder.fret(t, s, static_cast<std::uint8_t>(s % 6), static_cast<std::uint8_t>(s % 7));
        builder.letter(t, 5, 5, 'b').effect(t, 40, EffectKind::Pan, 20).effect(t, 60, EffectKind::Tempo, 140);
    }
    builder.bar_marks(1, core::kBarCloseRepeat, 1);
    std::vector<TrackAutomation> automation(4);
    for (std::uint32_t s = 0; s < 150; s += 7) {
        automation[s % 4].push_back({s, std::nullopt, s % 2 ? "pan" : "volume", float(s % 127), s % 3 == 0});
        automation[(s + 1) % 4].push_back({s, 1, "gain", float(s) / 150, true, testing::test_param("gain")});
    }
    PlayerRig rig(builder.build(), automation);
    rig.rack.messages.reserve(1 << 21);
    testing::ClockTap tap;
    rig.player.midi_clock = tap.make_clock(25, true, true);
    FakeSession session;
    session.voice_positions.reserve(100000);
    session.locates.reserve(100);
    rig.player.session = &session;
    rig.player.transport.metronome_on = true;
    rig.player.transport.count_in_bars = 2;
    rig.player.mixer.pan_override[2] = 3;
    rig.player.touches.push_back({1, 1, testing::test_param("gain")});
    const std::vector<std::vector<SecondsRange>> silenced = {{{1.0, 2.0}}};
    rig.player.silenced = silenced;
    set_automation_hold(*rig.status->holds, tab_hold(3, kHoldVolume), HoldMode::Value, 70);
    rig.player.transport.loop_active = true;
    rig.player.transport.loop_start = 3840;
    rig.player.transport.loop_end = 12000;
    std::vector<float> left(64);
    std::vector<float> right(64);

    base::testing::AllocationCounter counter;
    begin_player_block(rig.player, {10, 0});
    start_playback(rig.player, 3840, PlaySubset{}, rig.rack);
    std::uint64_t done = 0;
    while (done < 48000 * 12) {
        if (done % 512 == 0) begin_player_block(rig.player, instant_after({10, 0}, double(done) / 48000));
        const std::uint32_t h = play_segment(rig.player, rig.rack, 64);
        render_click(rig.player.click, std::span<float>(left).first(h), std::span<float>(right).first(h));
        done += h;
        if (done == 48000 * 6)
            set_automation_hold(*rig.status->holds, tab_hold(3, kHoldVolume), HoldMode::Release, 0);
        if (tap.consumer.item_count() > 2000) tap.consumer.advance(2000);
    }
    locate(rig.player, 99999, rig.rack);
    const std::uint64_t allocations = counter.allocations();
    const std::uint64_t frees = counter.frees();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_GT(rig.status->loop_count.load(), 0u);
    EXPECT_GT(session.locates.size(), 1u);
    EXPECT_GT(rig.rack.notes_on().size(), 50u);
}

}  // namespace
}  // namespace ortle::audio
