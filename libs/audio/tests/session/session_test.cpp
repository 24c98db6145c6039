/*
 * Runs a session inside a test player and checks launches, loops, recordings, stops and status
 * rows to the tick and the frame. An action goes in through SessionRig::schedule, play_to moves
 * the transport on, and the outcome is read from three places: events on the ring, messages kept
 * by the rack, and rows of a published status table. The order of scheduling and start_playback
 * matters: an action scheduled while stopped is due at once, one scheduled while playing waits for
 * its grid line. A 16-space bar is 3840 ticks, two seconds at 120.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/session/session.hpp"
#include "player_rig.hpp"
#include "song_builder.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ortle::audio {
namespace {

using testing::play_frames;
using testing::PlayerRig;
using testing::RackCall;

using testing::kBar;
using testing::kTicksPerFrame;

// The guitar gets no frets, so the note ons a test reads from the rack can be put down to its
// clips.
core::Song quiet_song() {
    core::testing::SongBuilder builder;
    builder.bars(16, 16).tempo(120).guitar();
    return builder.build();
}

// Rounds to the nearest frame, because the division can land just below a whole number and a plain
// cast would then lose a frame. The tick count must not be negative, as the result is unsigned.
std::uint64_t frames_for(double ticks) { return static_cast<std::uint64_t>(std::llround(ticks / kTicksPerFrame)); }

// Keeps what the session lets go of, in room reserved up front.
struct KeepingReleaser final : SessionReleaser {
    // The reserved room keeps push_back from allocating while allocations are being counted. Going
    // past 4096 clips or 64 buffers would make the vectors grow and show up in that count.
    KeepingReleaser() {
        clips.reserve(4096);
        buffers.reserve(64);
    }
    // Holding on to the reference means that the clip's memory is not freed at the moment the
    // session drops it.
    void release_clip(std::shared_ptr<const SessionClip> clip) noexcept override { clips.push_back(std::move(clip)); }
    void release_buffer(std::unique_ptr<RecordingBuffer> buffer) noexcept override {
        buffers.push_back(std::move(buffer));
    }
    std::vector<std::shared_ptr<const SessionClip>> clips;
    std::vector<std::unique_ptr<RecordingBuffer>> buffers;
};

// The player keeps a pointer to the session member, so a rig has to stay where it was built: a
// copied or moved rig's player would still point at the old session.
struct SessionRig {
    explicit SessionRig(std::uint64_t ring = 64, const core::Song& song = quiet_song()) : rig(song) {
        // The ring is split in two: the session owns the producing end, and the rig keeps the
        // consuming end for drain. The result of make is used unchecked, so the size given must be
        // one it accepts.
        auto [producer, consumer] = std::move(*SpscRing<SessionEvent>::make(ring));
        session.events = Owned<RingProducer<SessionEvent>>(std::make_unique<RingProducer<SessionEvent>>(std::move(producer)));
        reader = std::move(consumer);
        rig.player.session = &session;
    }

    // The default quantise of 5 means the next bar line, and bars adds whole bars of count-in
    // after that line. The status step runs straight away, so a test can look at the track's
    // pending action before any sound is played.
    void schedule(std::uint16_t track, SessionAction action, std::uint8_t quantise = 5, std::uint32_t bars = 0) {
        session.schedule(rig.player, track, quantise, std::move(action), bars);
        session.status_step(rig.player);
    }
    // The id given here comes back as the value of the Launched event and as the playing id of the
    // status row. The action holds a unique buffer pointer, so it can be moved but not copied.
    static SessionAction play(std::shared_ptr<const SessionClip> clip, std::int32_t id) {
        SessionAction action;
        action.kind = ActionKind::Play;
        action.clip = std::move(clip);
        action.clip_id = id;
        return action;
    }
    // Plays until the position reaches `tick` (as the block renderer would).
    void play_to(double tick) {
        const double now = rig.player.transport.position;
        // A tick at or behind the position plays nothing, which also keeps a negative distance out
        // of frames_for. The stop is rounded to a whole frame, so tests play a little past the
        // tick they are interested in.
        if (tick > now) play_frames(rig.player, rig.rack, frames_for(tick - now));
    }
    // Events are moved out because one may own a recording buffer. The ring is empty afterwards,
    // so a second call returns just what was reported in between.
    std::vector<SessionEvent> drain() {
        std::vector<SessionEvent> out;
        while (auto event = reader.pop()) out.push_back(std::move(*event));
        return out;
    }
    // The note ons of slot 0 with the frame of their segment.
    std::vector<std::uint64_t> note_frames() const {
        // In the tests that use these frames they count from the start of playback, not from the
        // start of the song.
        std::vector<std::uint64_t> out;
        for (const auto& m : rig.rack.notes_on()) out.push_back(m.frame);
        return out;
    }

    PlayerRig rig;
    Session session{48000};
    RingConsumer<SessionEvent> reader;
};

// The single note lasts from tick 0 to 240, so the start of a pass can be seen as a note on. The
// clip loops unless a test clears looping, and it is returned non-const so that limits and
// follow-ups can be set before it is scheduled.
std::shared_ptr<SessionClip> one_note_clip(double length, std::uint8_t key = 60) {
    return build_midi_clip(0, {}, {{0, 240, key, 100, 0}}, length);
}

TEST(SessionLaunch, OneBarQuantiseFromTheMiddleOfBarThree) {
    SessionRig s;
    // Playback begins halfway through the third bar, so the next bar line is 3840 − 1920 = 1920
    // ticks away, and the note must sound that many ticks after the start.
    start_playback(s.rig.player, 2 * kBar + 1920, {}, s.rig.rack);
    s.rig.rack.clear();
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 4));
    EXPECT_EQ(s.session.tracks[0].pending.due, 3 * kBar);
    s.play_to(3 * kBar + 100);
    EXPECT_EQ(s.note_frames(), std::vector<std::uint64_t>{frames_for(1920)});
    const auto events = s.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SessionEventKind::Launched);
    EXPECT_EQ(events[0].tick, 3 * kBar);
    EXPECT_EQ(events[0].value, 4u);
    EXPECT_EQ(events[0].second_known, 1u);
    // Three bars of two seconds each at tempo 120.
    EXPECT_DOUBLE_EQ(events[0].second, 6.0);
    // Launching a clip takes the track away from the arrangement.
    EXPECT_EQ(s.session.tracks[0].arrangement, 0);
}

TEST(SessionLaunch, WhileStoppedItIsDueAtOnceOnPlay) {
    SessionRig s;
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 1));
    // With the transport stopped there is no position to quantise from, so the one-bar setting is
    // passed over and minus infinity stands for a time that any position has already reached.
    EXPECT_EQ(s.session.tracks[0].pending.due, -std::numeric_limits<double>::infinity());
    start_playback(s.rig.player, 1000, {}, s.rig.rack);
    s.rig.rack.clear();
    s.play_to(1100);
    EXPECT_EQ(s.note_frames(), std::vector<std::uint64_t>{0});
    const auto events = s.drain();
    ASSERT_EQ(events.size(), 1u);
    // The event carries the tick where the clip really began, 1000, which is neither a bar line
    // nor the infinite due time.
    EXPECT_EQ(events[0].tick, 1000);
}

TEST(SessionLaunch, OneBarOfCountInQueuesFourClicks) {
    SessionRig s;
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.play_to(100);
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 1), 5, 1);
    // From tick 100 the next bar line is 3840. The count-in fills the bar from there, with clicks
    // at 3840, 4800, 5760 and 6720, and the clip starts at 7680.
    EXPECT_EQ(s.session.tracks[0].pending.due, 2 * kBar);
    const auto clicks = s.rig.player.count_in.clicks();
    ASSERT_EQ(clicks.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(clicks[i].tick, kBar + 960.0 * double(i));
}

TEST(SessionLaunch, APlayDueTenTicksAgoStartsTenTicksIn) {
    SessionRig s;
    const auto clip = build_midi_clip(0, {}, {{5, 20, 60, 100, 0}, {15, 30, 61, 100, 0}}, kBar);
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.play_to(500);
    SessionAction action = SessionRig::play(clip, 2);
    // Goes to the session directly, since the rig's schedule would run the status step before the
    // due time could be set back.
    s.session.schedule(s.rig.player, 0, 0, std::move(action), 0);
    s.session.tracks[0].pending.due = s.rig.player.transport.position - 10;
    s.session.status_step(s.rig.player);
    s.rig.rack.clear();
    play_frames(s.rig.player, s.rig.rack, 256);
    // The voice enters the clip as far in as it is late, 10 ticks, and then moves on with the 256
    // frames played. That keeps it in line with a clip launched on time.
    EXPECT_NEAR(s.session.tracks[0].voice.position, 10 + 256 * kTicksPerFrame, 1e-9);
    const auto notes = s.rig.rack.notes_on();
    ASSERT_EQ(notes.size(), 1u);  // the note at 5 lies before the start
    EXPECT_EQ(notes[0].data1, 61);
}

// A clip limited to two passes ends after its second pass and its follow-up starts in the same
// segment; a clip that does not loop ends at its length and reports the stop in the next one.
TEST(SessionVoices, LoopLimitAndEnd) {
    SessionRig s;
    auto first = one_note_clip(960, 60);
    // Two passes of 960 ticks end at 1920, where the follow-up with id 9 takes over.
    first->loop_limit = 2;
    first->follow_up = one_note_clip(960, 72);
    first->follow_up_id = 9;
    s.schedule(0, SessionRig::play(first, 1));
    auto single = one_note_clip(960, 50);
    single->looping = 0;
    s.schedule(1, SessionRig::play(single, 2));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.rig.rack.clear();
    s.play_to(1920 + 40);
    const auto events = s.drain();
    struct Seen {
        SessionEventKind kind;
        std::uint16_t index;
        double tick;
        std::uint32_t value;
    };
    // Events come in order of time, and at the same tick the lower track comes first. The stop at
    // 960 carries no clip id, just 0, while the follow-up is reported as a launch of its own at
    // 1920.
    const Seen expected[] = {{SessionEventKind::Launched, 0, 0, 1},
                             {SessionEventKind::Launched, 1, 0, 2},
                             {SessionEventKind::Stopped, 1, 960, 0},
                             {SessionEventKind::Launched, 0, 1920, 9}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].index, expected[i].index) << i;
        EXPECT_NEAR(events[i].tick, expected[i].tick, 1e-6) << i;
        EXPECT_EQ(events[i].value, expected[i].value) << i;
    }
    std::vector<std::pair<std::uint8_t, std::uint64_t>> notes;
    for (const auto& m : s.rig.rack.notes_on()) notes.emplace_back(m.data1, m.frame);
    // Key 60 sounds once for each of its two passes, key 50 once because its clip does not loop,
    // and key 72 at the very frame where the second pass ends, with no gap.
    const std::vector<std::pair<std::uint8_t, std::uint64_t>> expected_notes = {
        {60, 0}, {50, 0}, {60, frames_for(960)}, {72, frames_for(1920)}};
    EXPECT_EQ(notes, expected_notes);
    EXPECT_EQ(s.session.tracks[1].voice.state, VoiceState::Idle);
}

// Notes of a looping clip off the frame grid sound at the frame they lie in, as the
// arrangement's do (the segment ends there), on the first pass and the second alike: not at the
// start of an earlier segment.
TEST(SessionVoices, LaunchedNotesSoundAtTheFrameTheyLieIn) {
    SessionRig s;
    const std::vector<double> ticks = {5.01, 123.3, 1000.7, 2000.03, 3839.5};
    std::vector<ClipNote> notes;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        notes.push_back({ticks[i], ticks[i] + 0.4, static_cast<std::uint8_t>(60 + i), 100, 0});
    s.schedule(0, SessionRig::play(build_midi_clip(0, {}, notes, kBar), 1));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.rig.rack.clear();
    s.play_to(2 * kBar + 100);
    // The expected frames use floor where frames_for would round: a note belongs to the frame that
    // contains it, even when the next frame's start is nearer.
    std::vector<std::uint64_t> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (const double tick : ticks) expected.push_back(static_cast<std::uint64_t>(std::floor((pass * kBar + tick) / kTicksPerFrame)));
    // Playback runs 100 ticks into a third pass, which reaches the note at 5.01 again but not the
    // one at 123.3.
    expected.push_back(frames_for(2 * kBar) + static_cast<std::uint64_t>(std::floor(ticks[0] / kTicksPerFrame)));
    EXPECT_EQ(s.note_frames(), expected);
}

TEST(SessionRecording, FollowUpLengthsAreWholeBars) {
    struct Case {
        double follow_up_at;
        double length;
    };
    // 8000 ticks are a little over two bars and give 2 × 3840 = 7680. 1000 ticks are less than one
    // bar and still give a whole one, so a recording never comes out with length zero.
    for (const Case c : {Case{8000, 7680}, Case{1000, 3840}}) {
        SessionRig s;
        SessionAction record;
        record.kind = ActionKind::Record;
        record.clip_id = 7;
        record.buffer = std::make_unique<RecordingBuffer>();
        // The address is taken before the action is moved away, to show later that the very same
        // buffer comes back with the event.
        const RecordingBuffer* buffer = record.buffer.get();
        s.schedule(0, std::move(record));
        start_playback(s.rig.player, 0, {}, s.rig.rack);
        s.play_to(c.follow_up_at);
        SessionAction follow;
        follow.kind = ActionKind::FollowUp;
        follow.mode = FollowUpMode::KeepPlaying;
        s.schedule(0, std::move(follow), 0);
        // One short segment is enough for the unquantised follow-up to take effect.
        play_segment(s.rig.player, s.rig.rack, 64);
        const auto events = s.drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, SessionEventKind::RecordingStarted);
        EXPECT_EQ(events[0].value, 7u);
        EXPECT_EQ(events[1].kind, SessionEventKind::RecordingEndedSecond);
        // For an ended recording the tick field holds the length, not a position in the song.
        EXPECT_EQ(events[1].tick, c.length);
        EXPECT_EQ(events[1].buffer.get(), buffer);
        EXPECT_EQ(events[1].value, 7u);
        // The track keeps its place in time with a placeholder of the recorded length.
        const ClipVoice& voice = s.session.tracks[0].voice;
        EXPECT_EQ(voice.state, VoiceState::Playing);
        EXPECT_EQ(voice.length, c.length);
        EXPECT_EQ(voice.clip_id, 7);
    }
}

// A recording that starts in a song's last bar is measured in that bar's own length, also when it
// runs on past the song's end, where the bars repeat the last one: in 16 + 16 + 8 spaces the last
// bar (and every bar after the song) is 1920 ticks long, not the 3840 of the bar before it.
TEST(SessionRecording, TheLastBarMeasuresARecordingInIt) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).bars(1, 8).tempo(120).guitar();
    const core::Song song = builder.build();
    struct Case {
        double start;
        double follow_up_at;
        double length;
    };
    // With a last bar of 1920 ticks, 1320 recorded ticks give one bar and 4000 give two, 3840. The
    // third case starts one such bar later, past the song's end, and is measured the same way. The
    // fourth starts in a full bar, so its 1000 ticks become 3840.
    for (const Case c : {Case{2 * kBar, 2 * kBar + 1320, 1920}, Case{2 * kBar, 2 * kBar + 4000, 3840},
                         Case{2 * kBar + 1920, 2 * kBar + 1920 + 1000, 1920}, Case{kBar, kBar + 1000, kBar}}) {
        SCOPED_TRACE(c.start);
        SessionRig s(64, song);
        // Starting 100 ticks early leaves the wanted start as the next bar line, which the check
        // on the due time confirms, beyond the song's end as well.
        start_playback(s.rig.player, c.start - 100, {}, s.rig.rack);
        SessionAction record;
        record.kind = ActionKind::Record;
        record.clip_id = 2;
        record.buffer = std::make_unique<RecordingBuffer>();
        s.schedule(0, std::move(record));
        ASSERT_EQ(s.session.tracks[0].pending.due, c.start);
        s.play_to(c.follow_up_at);
        SessionAction follow;
        follow.kind = ActionKind::FollowUp;
        follow.mode = FollowUpMode::KeepPlaying;
        s.schedule(0, std::move(follow), 0);
        play_segment(s.rig.player, s.rig.rack, 64);
        const auto events = s.drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].kind, SessionEventKind::RecordingEndedSecond);
        EXPECT_EQ(events[1].tick, c.length);
    }
}

// A recording-ended report that meets a full ring waits on its track, buffer and all, and goes
// as soon as the ring has room.
TEST(SessionRecording, AFullRingKeepsTheReport) {
    // The ring has room for two events: the recording's start takes one place and the filler the
    // other, so the end report finds none.
    SessionRig s(2);
    SessionAction record;
    record.kind = ActionKind::Record;
    record.clip_id = 3;
    record.buffer = std::make_unique<RecordingBuffer>();
    const RecordingBuffer* buffer = record.buffer.get();
    s.schedule(5, std::move(record));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.play_to(200);
    SessionEvent filler;
    filler.kind = SessionEventKind::Launched;
    ASSERT_TRUE(s.session.push_event(filler));  // the ring now holds two: full
    s.session.finish_recording(s.rig.player, 5);
    ASSERT_TRUE(s.session.tracks[5].waiting);
    play_segment(s.rig.player, s.rig.rack, 64);  // still full
    EXPECT_TRUE(s.session.tracks[5].waiting);
    EXPECT_EQ(s.drain().size(), 2u);
    // Draining alone does not send the report; the next segment tries again and clears waiting.
    play_segment(s.rig.player, s.rig.rack, 64);
    EXPECT_FALSE(s.session.tracks[5].waiting);
    const auto events = s.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SessionEventKind::RecordingEndedSecond);
    EXPECT_EQ(events[0].buffer.get(), buffer);
    // The 200 recorded ticks count as one whole bar.
    EXPECT_EQ(events[0].tick, kBar);
}

TEST(SessionStop, ReleasesTheChannelsAndReports) {
    SessionRig s;
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 1));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.play_to(100);
    s.rig.rack.clear();
    s.session.stop_track(s.rig.player, 0, false);
    // stop_track is called directly here, so the status step that the rig's schedule would add has
    // to be run by hand.
    s.session.status_step(s.rig.player);
    EXPECT_EQ(s.session.tracks[0].pending.due, kBar);
    s.play_to(kBar + 100);
    const auto controllers = s.rig.rack.midi(kControlStatus);
    ASSERT_EQ(controllers.size(), 2u);
    // Controller 64, the sustain pedal, is released before controller 123, all notes off, because
    // a held pedal could keep the notes sounding.
    EXPECT_EQ(controllers[0].data1, 64);
    EXPECT_EQ(controllers[1].data1, 123);
    EXPECT_EQ(controllers[0].data2, 0);
    EXPECT_EQ(s.session.tracks[0].voice.state, VoiceState::Idle);
    // A stopped track no longer plays the arrangement either: the session stays on.
    EXPECT_EQ(s.session.tracks[0].arrangement, 0);
    EXPECT_TRUE(s.session.active());
    SessionStatusTable table;
    s.session.publish(table, 0);
    EXPECT_EQ(session_track_status(table, 0, 0)->playing_id, -1);
}

TEST(SessionStatus, RowsShowPlayingPendingAndRecording) {
    SessionRig s;
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 4));
    SessionAction record;
    record.kind = ActionKind::Record;
    record.clip_id = 8;
    // Track 70 is read back below as group 1, index 6: that group's rows begin at track 64.
    s.schedule(70, std::move(record));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    s.play_to(100);
    // A stop waits for the bar line like a launch, so until then the row shows clip 4 still
    // playing with the stop pending at 3840. The pass under way already counts, hence one pass.
    s.session.stop_track(s.rig.player, 0, false);
    SessionStatusTable table;
    s.session.publish(table, 0);
    const auto tab = session_track_status(table, 0, 0);
    EXPECT_EQ(tab->playing_id, 4);
    EXPECT_EQ(tab->pending, PendingState::Stop);
    EXPECT_EQ(tab->due, kBar);
    EXPECT_EQ(tab->passes, 1);
    const auto audio = session_track_status(table, 1, 6);
    EXPECT_TRUE(audio->recording);
    EXPECT_EQ(audio->recording_id, 8);
}

// A recording that waits for its start publishes the row it will record into, apart from the
// pending id (which stays −1 for it); once it starts the row moves to the recording id, and a
// waiting recording that is stopped leaves no row behind.
TEST(SessionStatus, AWaitingRecordingShowsItsRow) {
    SessionRig s;
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    // The transport has to be running before anything is scheduled; otherwise the recordings would
    // be due at once and none would be seen waiting.
    s.play_to(100);
    s.schedule(0, SessionRig::play(one_note_clip(kBar), 4));
    const auto record = [](std::int32_t row) {
        SessionAction action;
        action.kind = ActionKind::Record;
        action.clip_id = row;
        return action;
    };
    s.schedule(70, record(8));
    s.schedule(71, record(2));
    s.session.stop_track(s.rig.player, 71, false);
    SessionStatusTable table;
    s.session.publish(table, 0);

    const auto waiting = session_track_status(table, 1, 6);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->flags & kStatusRecordPending, kStatusRecordPending);
    EXPECT_EQ(waiting->record_pending_id, 8);
    EXPECT_EQ(waiting->pending, PendingState::None);
    EXPECT_EQ(waiting->pending_id, -1);
    EXPECT_FALSE(waiting->recording);
    EXPECT_EQ(waiting->due, kBar);
    const auto launch = session_track_status(table, 0, 0);
    EXPECT_EQ(launch->pending_id, 4);
    EXPECT_EQ(launch->record_pending_id, -1);
    const auto stopped = session_track_status(table, 1, 7);
    EXPECT_EQ(stopped->flags & kStatusRecordPending, 0u);
    EXPECT_EQ(stopped->record_pending_id, -1);

    // The table holds what the last publish wrote, so it is published again once the bar line has
    // passed.
    s.play_to(kBar + 10);
    s.session.publish(table, 0);
    const auto started = session_track_status(table, 1, 6);
    EXPECT_EQ(started->flags & kStatusRecordPending, 0u);
    EXPECT_EQ(started->record_pending_id, -1);
    EXPECT_TRUE(started->recording);
    EXPECT_EQ(started->recording_id, 8);
}

// A session is active when the flag is set, when the first argument is 1 instead of 2, or when a
// track has left the arrangement. Its value is the playback rate of the playing voice with the
// highest generation, and is empty when no voice plays.
TEST(SessionMode, IdleTracksLeaveTheSessionInactive) {
    std::array<SessionTrack, 3> tracks;
    EXPECT_FALSE(update_session_mode(2, tracks, false).active);
    EXPECT_TRUE(update_session_mode(2, tracks, true).active);
    EXPECT_TRUE(update_session_mode(1, tracks, false).active);
    tracks[1].arrangement = 0;
    EXPECT_TRUE(update_session_mode(2, tracks, false).active);
    EXPECT_EQ(update_session_mode(2, tracks, false).value, std::nullopt);
    auto a = one_note_clip(960);
    a->playback_rate = 1.5;
    auto b = one_note_clip(960);
    b->playback_rate = 0.5;
    tracks[0].voice = {.generation = 3, .clip = a, .state = VoiceState::Playing};
    tracks[2].voice = {.generation = 3, .clip = b, .state = VoiceState::Playing};
    EXPECT_EQ(update_session_mode(2, tracks, false).value, 0.5);  // equal keys: the later track
    // Generation 4 beats 3, so the rate changes from 0.5 to 1.5. Once that voice has ended it no
    // longer counts, and the other track's 0.5 returns.
    tracks[0].voice.generation = 4;
    EXPECT_EQ(update_session_mode(2, tracks, false).value, 1.5);
    tracks[0].voice.state = VoiceState::Ended;
    EXPECT_EQ(update_session_mode(2, tracks, false).value, 0.5);
}

TEST(SessionRealTime, SessionWorkAllocatesNothing) {
    // Nothing is drained while allocations are counted, so the ring is made large enough to hold
    // the events of the whole run.
    SessionRig s(1024);
    KeepingReleaser releaser;
    s.session.releaser = &releaser;
    // The rack stores the messages it receives; without this room its own vector would grow and
    // spoil the count.
    s.rig.rack.messages.reserve(1 << 21);
    std::vector<std::shared_ptr<SessionClip>> clips;
    for (std::uint16_t t = 0; t < 32; ++t) {
        // Lengths run from 480 to 1720 ticks and loop limits through 0, 1 and 2, so loops, ends
        // and follow-ups are spread over the run instead of falling together.
        auto clip = one_note_clip(480 + 40 * t, static_cast<std::uint8_t>(40 + t));
        clip->loop_limit = t % 3;
        clip->follow_up = one_note_clip(960);
        clips.push_back(clip);
        s.schedule(t, SessionRig::play(clip, t), 3);
        s.schedule(static_cast<std::uint16_t>(64 + t),
                   SessionRig::play(build_audio_clip(std::make_shared<std::vector<float>>(9600), 2, 0, 0, 960), t));
    }
    SessionAction record;
    record.kind = ActionKind::Record;
    record.buffer = std::make_unique<RecordingBuffer>();
    s.schedule(40, std::move(record));
    start_playback(s.rig.player, 0, {}, s.rig.rack);
    play_frames(s.rig.player, s.rig.rack, 4800);
    SessionAction follow;
    follow.kind = ActionKind::FollowUp;
    s.schedule(40, std::move(follow), 3);
    // Counting starts after the clips, buffers and actions have been made, since building them
    // allocates.
    base::testing::AllocationCounter counter;
    // Ten seconds at 48000 frames. A segment may cover fewer than the 64 frames asked for, so the
    // loop adds up what was really played.
    for (std::uint64_t done = 0; done < 480000;) done += play_segment(s.rig.player, s.rig.rack, 64);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    // The 64 clip launches alone do not satisfy this; follow-ups or the recording must have
    // reported too. The drain comes after the counts are read because its vector allocates.
    EXPECT_GT(s.drain().size(), 64u);
    EXPECT_EQ(s.session.tracks[40].voice.state, VoiceState::Playing);
}

}  // namespace
}  // namespace ortle::audio
