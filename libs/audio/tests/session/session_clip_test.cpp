/*
 * Checks the functions that build session clips from a timeline section, a note list or a recorded
 * take, and the table that reports each session track's status. Each test builds its input in
 * place, calls one builder and compares the result field by field, so a change to event order,
 * clamping or defaults shows up here without an engine running. The status test goes the other way
 * round: it writes packed values by flat track index and reads them back by track type and number.
 */
#include "ortle/audio/session/session_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ortle/audio/timeline/timeline.hpp"
#include "player_rig.hpp"
#include "song_builder.hpp"

namespace ortle::audio {
namespace {

// Fills the third data byte with 0 and takes the channel last, although d1 and d2 come before it,
// so a note on another channel has to spell out d2 as well.
TimelineEvent ev(std::uint64_t tick, std::uint16_t part, std::uint8_t kind, std::uint8_t d1, std::uint8_t d2 = 0,
                 std::uint8_t channel = 0) {
    return {tick, part, kind, d1, d2, 0, channel};
}

// A section takes its part's events from the start, drops note offs of notes begun before it,
// and closes every note still held at the end exactly at the clip's length.
TEST(BuildTabClip, SectionNotesAreClosedAtTheLength) {
    Timeline timeline;
    timeline.events = {
        ev(0, 0, kEventNoteOn, 40, 90),      // begun before the section
        ev(100, 0, kEventNoteOn, 50, 80),
        ev(100, 1, kEventNoteOn, 51, 80),    // another part
        ev(150, 0, kEventNoteOff, 40),       // its note on lies before the section: dropped
        ev(200, 0, kEventPan, 30),
        ev(300, 0, kEventNoteOff, 50),
        ev(350, 0, kEventNoteOn, 52, 70, 2),
        ev(350, 0, kEventNoteOn, 52, 71, 2),  // held twice
        ev(600, 0, kEventNoteOn, 60, 99),     // after the end: not copied
        ev(700, 0, kEventNoteOff, 52, 0, 2),
        ev(800, 0, kEventNoteOff, 52, 0, 2),
    };
    timeline.part_channels.resize(2);
    timeline.part_channels[0].channels = {3, 4, 5};
    // Three channel slots are filled but the count says two, so the clip must carry {3, 4} and
    // leave the stale 5 behind.
    timeline.part_channels[0].count = 2;
    // Part 0 from tick 100 to tick 500 gives a length of 400, and every copied tick is rebased by
    // 100: the pan at 200 lands on 100 and the notes at 350 land on 250.
    const auto clip = build_tab_clip(timeline, 0, 100, 500);
    ASSERT_NE(clip->events(), nullptr);
    EXPECT_EQ(clip->length, 400.0);
    EXPECT_EQ(clip->looping, 1);
    EXPECT_EQ(clip->quantise, kUseDefaultQuantise);
    // The whole list is compared in order. Key 52 was begun twice on channel 2, so it needs two
    // note offs at 400, one for each note on; their real offs at 700 and 800 lie outside the
    // section.
    const std::vector<ClipEvent> expected = {
        {0, kEventNoteOn, 50, 80, 0, 0},   {100, kEventPan, 30, 0, 0, 0},       {200, kEventNoteOff, 50, 0, 0, 0},
        {250, kEventNoteOn, 52, 70, 0, 2}, {250, kEventNoteOn, 52, 71, 0, 2},   {400, kEventNoteOff, 52, 0, 0, 2},
        {400, kEventNoteOff, 52, 0, 0, 2},
    };
    EXPECT_EQ(clip->events()->events, expected);
    EXPECT_EQ(clip->events()->channels, (std::vector<std::uint8_t>{3, 4}));
}

// A section of 500 to 500 has length 0 and one of 500 to 100 would have -400; both are raised to
// 1, so a clip's loop length stays positive.
TEST(BuildTabClip, EmptyOrBackwardsSectionsAreOneTickLong) {
    Timeline timeline;
    EXPECT_EQ(build_tab_clip(timeline, 0, 500, 500)->length, 1.0);
    EXPECT_EQ(build_tab_clip(timeline, 0, 500, 100)->length, 1.0);
}

// The channel settings in force at the section's start come along as compact entries.
TEST(BuildTabClip, InitialStateOfThePartAtTheStart) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar().guitar();
    builder.fret(0, 0, 0, 3).fret(1, 0, 0, 5);
    testing::PlayerRig rig(builder.build());
    const Timeline& timeline = rig.pair().main;
    // Ticks 3840 to 7680 are the second 4/4 bar at 960 ticks a quarter, so the start lies well
    // after the song's opening and the state has to be gathered from earlier events.
    const auto clip = build_tab_clip(timeline, 1, 3840, 7680);
    std::vector<ChaseEntry> expected;
    // The expected entries are derived from controller_state_at in its own order, because the
    // vectors are compared element by element. Part 1 is chosen so that entries of part 0 slipping
    // through would show.
    for (const ControllerState& state : controller_state_at(timeline, 3840)) {
        if (state.part != 1) continue;
        expected.push_back({std::uint8_t(state.part), 0, state.channel, 0, state.kind, state.data1, state.data2,
                            state.data3});
    }
    // Without this check, two empty lists would compare equal and the test would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(clip->events()->initial, expected);
}

TEST(BuildMidiClip, LengthsVelocitiesAndNotesPastTheEnd) {
    struct Case {
        double length;
        std::vector<ClipNote> notes;
        double expected_length;
        std::vector<ClipEvent> expected;
    };
    // A note's second value is its end tick, not a duration: {20, 10} ends before it starts, so
    // its note off is moved up to 20. An end of 400 in a clip of 100 is cut to 100, and a note
    // starting at 100 is dropped. A velocity of 0 becomes 1, since a MIDI note on with velocity 0
    // means note off. Lengths of 0.5 and NaN both become 1.
    const Case cases[] = {
        {0.5, {{0, 5, 60, 0, 1}}, 1, {{0, kClipNoteOn, 60, 1, 1, 9}, {1, kClipNoteOff, 60, 0, 0, 9}}},
        {100, {{100, 120, 60, 90, 0}, {20, 10, 61, 90, 0}}, 100,
         {{20, kClipNoteOn, 61, 90, 0, 9}, {20, kClipNoteOff, 61, 0, 0, 9}}},
        {100, {{50, 400, 62, 127, 0}}, 100, {{50, kClipNoteOn, 62, 127, 0, 9}, {100, kClipNoteOff, 62, 0, 0, 9}}},
        {std::numeric_limits<double>::quiet_NaN(), {}, 1, {}},
    };
    for (const Case& c : cases) {
        const auto clip = build_midi_clip(9, {}, c.notes, c.length);
        EXPECT_EQ(clip->length, c.expected_length);
        EXPECT_EQ(clip->events()->events, c.expected);
        EXPECT_EQ(clip->events()->channels, std::vector<std::uint8_t>{9});
    }
    // Ready-made events follow the same limits as notes: the one at 200 lies past the length of
    // 100 and is dropped, and the other has its channel 0 replaced by the clip's channel 2.
    const auto clip = build_midi_clip(2, {{10, 6, 7, 100, 0, 0}, {200, 6, 7, 50, 0, 0}}, {}, 100);
    EXPECT_EQ(clip->events()->events, (std::vector<ClipEvent>{{10, 6, 7, 100, 0, 2}}));
}

TEST(BuildAudioClip, UsableFramesAndChannels) {
    const auto take = std::make_shared<const std::vector<float>>(1000, 0.5f);
    struct Case {
        std::uint32_t channels;
        std::uint64_t offset;
        std::uint32_t expected_channels;
        std::uint64_t usable;
    };
    // The take holds 1000 interleaved samples and the offset counts frames, so two channels give
    // 500 frames, less 100 is 400. Zero channels count as one. Offsets of 500 and 9000 must both
    // give 0; an unsigned subtraction without a clamp would wrap to a huge count for 9000.
    for (const Case& c : {Case{2, 100, 2, 400}, Case{0, 0, 1, 1000}, Case{2, 500, 2, 0}, Case{2, 9000, 2, 0}}) {
        const auto clip = build_audio_clip(take, c.channels, c.offset, 7, 0);
        ASSERT_NE(clip->audio(), nullptr);
        EXPECT_EQ(clip->audio()->channels, c.expected_channels);
        EXPECT_EQ(clip->audio()->usable_frames, c.usable) << c.offset;
        EXPECT_EQ(clip->audio()->value, 7u);
        EXPECT_EQ(clip->length, 1.0);
    }
}

TEST(SetClipHead, ReplacesTheHeadOnly) {
    const auto clip = build_midi_clip(0, {}, {{0, 10, 60, 100, 0}}, 960);
    // The result is a new clip with the given head; the source clip must keep its count-in of 0,
    // since others may still hold it.
    const auto headed = set_clip_head(*clip, {2, std::make_shared<int>(5)});
    EXPECT_EQ(headed->head.count_in_bars, 2u);
    EXPECT_EQ(headed->events()->events, clip->events()->events);
    EXPECT_EQ(clip->head.count_in_bars, 0u);
}

TEST(SessionStatusTable, CodesAndIndexRanges) {
    SessionStatusTable table;
    // Index 191 is audio track 127, because the 64 tab tracks come first: 64 + 127. A pending
    // value of -2 stands for a queued stop.
    write_session_track(table, 191, 5, -2, 100, 20, 40, kStatusNeedsReset | kStatusRecording | kStatusRecordPending,
                        9, 3, 11);
    write_session_track(table, 3, -1, 8, 50, 0, 0, 0, -1, 0);
    const auto last = session_track_status(table, 1, 127);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->playing);
    EXPECT_EQ(last->playing_id, 5);
    EXPECT_EQ(last->pending, PendingState::Stop);
    EXPECT_TRUE(last->recording);
    EXPECT_EQ(last->recording_id, 9);
    EXPECT_EQ(last->passes, 3);
    // The recording bit is reported through its own field and taken out of the flags, while the
    // other two bits stay.
    EXPECT_EQ(last->flags, kStatusNeedsReset | kStatusRecordPending);
    EXPECT_EQ(last->record_pending_id, 11);
    EXPECT_EQ(last->length, 40);
    const auto tab = session_track_status(table, 0, 3);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->playing);
    EXPECT_EQ(tab->pending, PendingState::Clip);
    EXPECT_EQ(tab->pending_id, 8);
    // The second write leaves out its last argument, which must read back as no pending recording.
    EXPECT_EQ(tab->record_pending_id, -1);
    EXPECT_EQ(tab->due, 50);
    // Each type has its own range, 0 to 63 for tab and 0 to 127 for audio. Tab 64 must be refused,
    // or it would read the entry of audio track 0.
    EXPECT_EQ(session_track_status(table, 0, 64), std::nullopt);
    EXPECT_EQ(session_track_status(table, 1, 128), std::nullopt);
    EXPECT_EQ(session_track_status(table, 0, 63)->pending, PendingState::None);
    // A fresh table has no session value, which is kept apart from any number that was really
    // stored.
    EXPECT_EQ(session_value(table), std::nullopt);
    table.session_value = 1.5;
    EXPECT_EQ(session_value(table), 1.5);
}

}  // namespace
}  // namespace ortle::audio
