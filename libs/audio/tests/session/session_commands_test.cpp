// The clip-launcher sub-commands as the command applier carries them out.

// GCC 12 at -O3 takes the moved scene list inside the session command's variant for maybe
// uninitialized, a known false positive of its inliner.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kBar;

// Drives the real command applier and player on one thread, with a two-guitar song of 16 bars and
// a ring for the session's events. Tests send commands, advance the transport with play_to, then
// look at the render state directly or drain the events.
struct SessionEngine {
    SessionEngine() {
        core::testing::SongBuilder builder;
        builder.bars(16, 16).tempo(120).guitar().guitar();
        apply(cmd::SetTimeline{std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}))});
        // The producer end is handed to the engine through a command, as an owned pointer, and the
        // test keeps the consumer end. The ring has to be connected before the first launch, or
        // that launch's event would not reach kinds().
        auto [producer, consumer] = std::move(*SpscRing<SessionEvent>::make(64));
        apply(cmd::SessionCommand{cmd::SetSessionEvents{
            Owned<RingProducer<SessionEvent>>(std::make_unique<RingProducer<SessionEvent>>(std::move(producer)))}});
        events = std::move(consumer);
    }
    // Takes the command by value and returns it after the applier has worked on it, so that
    // whatever is left in it is released on the caller's side.
    EngineCommand apply(EngineCommand command) {
        apply_engine_command(*state, command, rack);
        return command;
    }
    void session(cmd::SessionSubCommand sub) { apply(cmd::SessionCommand{std::move(sub)}); }
    // A press and a release are the same command and differ only in the last value, 1 or 0.
    void launch(std::uint16_t track, std::shared_ptr<SessionClip> clip, std::uint32_t id, bool pressed) {
        session(cmd::LaunchClip{std::move(clip), cmd::TrackRef::tab(track), id, std::uint16_t(pressed ? 1 : 0)});
    }
    // Advances in blocks of 64 frames, so it can overshoot: at 120 BPM and 48 kHz a block is 2.56
    // ticks. Tests therefore aim a little past a boundary. The transport must be running, since
    // the loop ends only once the position reaches the tick.
    void play_to(double tick) {
        while (state->player.transport.position < tick) play_segment(state->player, rack, 64);
    }
    // Empties the ring, so a second call in the same test returns only what happened since the
    // first.
    std::vector<SessionEventKind> kinds() {
        std::vector<SessionEventKind> out;
        while (auto event = events.pop()) out.push_back(event->kind);
        return out;
    }
    // Indexes the flat track list: tab tracks start at 0 and audio tracks follow at kTabSlots.
    SessionTrack& track(std::uint16_t t) { return state->session.tracks[t]; }

    std::unique_ptr<RenderState> state = new_render_state(48000, std::make_shared<PlayerStatus>());
    SourceRack rack{[] { return testing::test_instrument({}); }, std::make_shared<RackMeters>()};
    RingConsumer<SessionEvent> events;
};

// Makes a new clip on each call, one bar long with a single short note. The tests below use mode 0
// for a plain launch, 1 for a gate, 2 for a toggle and 3 for a repeat.
std::shared_ptr<SessionClip> clip_with_mode(std::uint8_t mode) {
    auto clip = build_midi_clip(0, {}, {{0, 240, 60, 100, 0}}, kBar);
    clip->launch_mode = mode;
    return clip;
}

TEST(SessionCommands, AGateReleasedBeforeItsBoundaryIsCancelled) {
    SessionEngine e;
    // Starting at tick 100, just past a bar line, leaves the launch waiting for the next bar, so
    // there is time to release it.
    e.apply(cmd::Play{100, std::nullopt});
    e.launch(0, clip_with_mode(1), 5, true);
    EXPECT_EQ(e.track(0).pending.kind, ActionKind::Play);
    EXPECT_EQ(e.track(0).pending.due, kBar);
    // The release carries a different clip object with the same id 5, so the match cannot rest on
    // the clip pointer.
    e.launch(0, clip_with_mode(1), 5, false);
    EXPECT_EQ(e.track(0).pending.kind, ActionKind::None);
    e.play_to(kBar + 100);
    EXPECT_EQ(e.track(0).voice.state, VoiceState::Idle);
    // Held past its boundary, the release stops it at the next one.
    e.launch(0, clip_with_mode(1), 6, true);
    e.play_to(2 * kBar + 100);
    EXPECT_EQ(e.track(0).voice.clip_id, 6);
    e.launch(0, clip_with_mode(1), 6, false);
    EXPECT_EQ(e.track(0).pending.kind, ActionKind::Stop);
    EXPECT_EQ(e.track(0).pending.due, 3 * kBar);
    e.play_to(3 * kBar + 100);
    EXPECT_EQ(e.track(0).voice.state, VoiceState::Idle);
    // The cancelled press leaves no trace here: only id 6 reports a launch and a stop.
    EXPECT_EQ(e.kinds(), (std::vector{SessionEventKind::Launched, SessionEventKind::Stopped}));
}

TEST(SessionCommands, ToggleCancelsThenStops) {
    SessionEngine e;
    e.apply(cmd::Play{100, std::nullopt});
    e.launch(1, clip_with_mode(2), 3, true);
    // A second press before the boundary takes back the first instead of queueing a stop, as
    // nothing is playing yet. The third press queues again, and the fourth, with the clip now
    // sounding, queues a stop.
    e.launch(1, clip_with_mode(2), 3, true);
    EXPECT_EQ(e.track(1).pending.kind, ActionKind::None);
    e.launch(1, clip_with_mode(2), 3, true);
    e.play_to(kBar + 10);
    EXPECT_EQ(e.track(1).voice.clip_id, 3);
    e.launch(1, clip_with_mode(2), 3, true);
    EXPECT_EQ(e.track(1).pending.kind, ActionKind::Stop);
}

TEST(SessionCommands, ARecordingTrackFollowsUpOnALaunch) {
    struct Case {
        std::uint32_t id;
        FollowUpMode mode;
    };
    // The slot being recorded has id 9. Launching that same id keeps the new recording playing,
    // while id 4 asks to switch to another clip. Each case needs a fresh engine because the
    // follow-up stays queued.
    for (const Case c : {Case{9, FollowUpMode::KeepPlaying}, Case{4, FollowUpMode::Switch}}) {
        SessionEngine e;
        e.apply(cmd::Play{0, std::nullopt});
        e.session(cmd::RecordSlot{nullptr, 9, cmd::TrackRef::audio(3), 0, 0});
        // Audio track 3 sits at index 67, after the 64 tab tracks.
        EXPECT_EQ(e.state->session.tracks[67].pending.kind, ActionKind::Record);
        e.play_to(kBar + 10);
        ASSERT_TRUE(e.state->session.tracks[67].recording.active());
        e.session(cmd::LaunchClip{clip_with_mode(0), cmd::TrackRef::audio(3), c.id, 1});
        EXPECT_EQ(e.state->session.tracks[67].pending.kind, ActionKind::FollowUp);
        EXPECT_EQ(e.state->session.tracks[67].pending.mode, c.mode);
    }
}

TEST(SessionCommands, BackToArrangementAndStop) {
    SessionEngine e;
    e.apply(cmd::Play{0, std::nullopt});
    e.launch(0, clip_with_mode(0), 1, true);
    // Tick 0 is itself a boundary, so the launch takes effect at once and the clip is already
    // playing by tick 200.
    e.play_to(200);
    EXPECT_EQ(e.track(0).arrangement, 0);
    EXPECT_TRUE(e.state->session.active());
    // The shared status changes only when it is published, so each read of it needs a
    // publish_session call first.
    publish_session(*e.state);
    EXPECT_EQ(session_track_status(e.state->shared->session_status, 0, 0)->playing_id, 1);
    // Takes effect without waiting for a boundary: no playing follows before the checks, yet the
    // voice is idle and the track is back on the arrangement.
    e.session(cmd::BackToArrangement{});
    EXPECT_EQ(e.track(0).arrangement, 1);
    EXPECT_EQ(e.track(0).voice.state, VoiceState::Idle);
    EXPECT_FALSE(e.state->session.active());
    EXPECT_EQ(e.kinds(), (std::vector{SessionEventKind::Launched, SessionEventKind::BackToArrangement}));

    e.launch(1, clip_with_mode(0), 2, true);
    e.play_to(400);
    e.apply(cmd::Stop{});
    EXPECT_EQ(e.track(1).voice.state, VoiceState::Idle);
    publish_session(*e.state);
    // An id of -1 in the status means that the track plays nothing.
    EXPECT_EQ(session_track_status(e.state->shared->session_status, 0, 1)->playing_id, -1);
}

TEST(SessionCommands, ANewSongWithOtherPartsResetsEveryTrack) {
    SessionEngine e;
    e.apply(cmd::Play{0, std::nullopt});
    e.launch(0, clip_with_mode(0), 1, true);
    e.play_to(200);
    core::testing::SongBuilder builder;
    // One guitar instead of two changes the set of parts, so a running clip can no longer be
    // matched to its track and is ended, with a reset requested.
    builder.bars(4, 16).tempo(120).guitar();
    e.apply(cmd::SetTimeline{std::make_shared<const TimelinePair>(new_timeline(2, builder.build(), {}, {}))});
    EXPECT_EQ(e.track(0).voice.state, VoiceState::Idle);
    EXPECT_EQ(e.track(0).arrangement, 1);
    EXPECT_TRUE(e.track(0).needs_reset);
    EXPECT_FALSE(e.state->session.active());
}

TEST(SessionCommands, ARepeatClipIsQueuedAgainAtEachBoundary) {
    SessionEngine e;
    e.apply(cmd::Play{100, std::nullopt});
    auto clip = clip_with_mode(3);
    clip->quantise = 3;  // a quarter
    e.launch(0, clip, 4, true);
    // From tick 100 the next quarter is 960. Once the clip starts there, the same launch is queued
    // again for 1920, which is why two launches are reported by 1930.
    EXPECT_EQ(e.track(0).pending.due, 960);
    e.play_to(970);
    EXPECT_EQ(e.track(0).voice.clip_id, 4);
    EXPECT_EQ(e.track(0).pending.kind, ActionKind::Play);
    EXPECT_EQ(e.track(0).pending.due, 1920);
    e.play_to(1930);
    EXPECT_EQ(e.kinds(), (std::vector{SessionEventKind::Launched, SessionEventKind::Launched}));
    // The release must remove the repeat waiting at 2880, or the clip would go on restarting with
    // no key held.
    e.launch(0, clip, 4, false);  // released: the queued repeat goes
    EXPECT_EQ(e.track(0).pending.kind, ActionKind::None);
}

TEST(SessionCommands, ASceneSetsTheTempoAndTheBarGridAtItsBoundary) {
    SessionEngine e;
    e.apply(cmd::Play{100, std::nullopt});
    cmd::LaunchScene scene;
    scene.kind = 1;
    scene.tempo = 90;
    scene.meter_change = true;
    scene.numerator = 3;
    scene.denominator = 4;
    scene.entries.push_back({0, 1, 11, clip_with_mode(0)});
    // The leading 2 ends the list. The entry after it names track 2 with a valid clip, so a reader
    // that ran on past the end would leave a pending launch there.
    scene.entries.push_back({2, 0, 0, nullptr});
    scene.entries.push_back({0, 2, 12, clip_with_mode(0)});  // after the end of the list
    e.session(std::move(scene));
    EXPECT_EQ(e.state->session.scene.due, kBar);
    EXPECT_EQ(e.track(2).pending.kind, ActionKind::None);
    // Just before the boundary nothing may have changed yet: the transport has no override, and
    // the published value is 0, which stands for none.
    e.play_to(kBar - 100);
    EXPECT_FALSE(e.state->player.transport.tempo_override);
    publish_session(*e.state);
    EXPECT_EQ(e.state->shared->tempo_override.load(), 0.0);
    e.play_to(kBar + 10);
    EXPECT_EQ(e.state->player.transport.tempo_override, 90.0);
    publish_session(*e.state);
    EXPECT_EQ(e.state->shared->tempo_override.load(), 90.0);
    ASSERT_TRUE(e.state->player.transport.bar_grid);
    // The new grid counts from the boundary where the scene began, not from tick 0. A 3/4 bar is 3
    // * 960 = 2880 ticks.
    EXPECT_EQ(e.state->player.transport.bar_grid->anchor, kBar);
    EXPECT_EQ(e.state->player.transport.bar_grid->bar_length, 2880);
    EXPECT_EQ(e.track(1).voice.clip_id, 11);
    // The next launch falls on the scene's 3/4 grid.
    e.launch(0, clip_with_mode(0), 5, true);
    // On the old 4/4 grid this would have been 2 * kBar, 960 ticks later.
    EXPECT_EQ(e.track(0).pending.due, kBar + 2880);
}

// Launch ids are rows, so two tracks may play the same id: an update changes the material of the
// track it names only, and only while that track still plays that id.
TEST(SessionCommands, AnUpdateChangesOnlyTheTrackItNames) {
    SessionEngine e;
    e.apply(cmd::Play{0, std::nullopt});
    const auto first = clip_with_mode(0);
    const auto second = clip_with_mode(0);
    e.launch(0, first, 3, true);
    e.launch(1, second, 3, true);
    e.play_to(kBar + 100);
    ASSERT_EQ(e.track(0).voice.clip_id, 3);
    ASSERT_EQ(e.track(1).voice.clip_id, 3);
    const double position = e.track(1).voice.position;
    // A different note and half the length, so both the material and the loop change with the
    // update.
    auto edited = build_midi_clip(0, {}, {{0, 240, 64, 100, 0}}, kBar / 2);
    struct Case {
        const char* name;
        cmd::TrackRef track;
        std::uint32_t id;
        bool takes_it;
    };
    // The cases share one engine and run in order, so the one that takes the update must come
    // last. Tab 64 is one past the last tab track and must not fall through to index 64, which
    // belongs to audio track 0.
    const Case cases[] = {
        {"another id on the track", cmd::TrackRef::tab(1), 4, false},
        {"an audio track that plays nothing", cmd::TrackRef::audio(0), 3, false},
        {"a track past the players", cmd::TrackRef::tab(64), 3, false},
        {"the track and its id", cmd::TrackRef::tab(1), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.session(cmd::UpdateClips{edited, c.id, c.track});
        // Track 0 plays id 3 throughout, so even the last case, which matches on id 3, must leave
        // its clip alone.
        EXPECT_EQ(e.track(0).voice.clip, first);
        EXPECT_EQ(e.track(1).voice.clip == edited, c.takes_it);
    }
    // The play position is kept, wrapped into the shorter loop.
    EXPECT_DOUBLE_EQ(e.track(1).voice.position, std::fmod(position, kBar / 2));
    EXPECT_EQ(e.track(1).voice.length, kBar / 2);
}

// A clip's own tempo, its practice rate and its rig position are three values: the audio voice
// plays at its own tempo, the transport follows the practice rate, the rigs the rig position,
// and none of them reads another's.
TEST(SessionCommands, EachOfAClipsThreeValuesHasItsOwnReader) {
    const auto take = std::make_shared<const std::vector<float>>(48000, 0.5f);
    struct Case {
        const char* name;
        // Tempos are held in ticks per second: 90 BPM is 90 * 960 / 60 = 1440, or 0.03 ticks a
        // frame at 48 kHz, against 0.04 for the song at 120 BPM.
        std::optional<double> own_tempo, playback_rate, rig_position;
        double ticks_per_frame;  // of the audio voice
        std::optional<double> fixed_rate, section;
    };
    const double song = 1920.0 / 48000;  // 120 BPM at 960 ticks a quarter
    // The middle rows set one value each, so a reader that picked up the wrong one would change a
    // column expected to stay empty or at the song's rate. The last row sets all three to
    // different numbers.
    const Case cases[] = {
        {"nothing", {}, {}, {}, song, {}, {}},
        {"an audio clip's own tempo of 90 BPM", 1440.0, {}, {}, 1440.0 / 48000, {}, {}},
        {"a 75 % practice speed", {}, 0.75, {}, song, 0.75, {}},
        {"a rigged section", {}, {}, 10000002.0, song, {}, 10000002.0},
        {"all three", 1440.0, 1.25, 12.5, 1440.0 / 48000, 1.25, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionEngine e;
        auto clip = build_audio_clip(take, 1, 0, 0, kBar);
        clip->own_tempo = c.own_tempo;
        clip->playback_rate = c.playback_rate;
        clip->rig_position = c.rig_position;
        clip->quantise = 0;  // at once
        e.apply(cmd::Play{0, std::nullopt});
        e.session(cmd::LaunchClip{clip, cmd::TrackRef::audio(0), 2, 1});
        e.play_to(10);
        // The first audio track follows directly after the tab tracks, so audio(0) is found at
        // kTabSlots.
        const ClipVoice& voice = e.track(kTabSlots).voice;
        ASSERT_EQ(voice.state, VoiceState::Playing);
        EXPECT_DOUBLE_EQ(voice.ticks_per_frame, c.ticks_per_frame);
        // An unset value must reach the transport and the rigs as empty rather than as a default
        // number, so the optionals are compared whole.
        EXPECT_EQ(e.state->player.transport.fixed_rate, c.fixed_rate);
        EXPECT_EQ(e.state->session_graph.section_position(), c.section);
    }
}

}  // namespace
}  // namespace ortle::audio
