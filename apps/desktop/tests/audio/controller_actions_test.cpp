// The practice mixer, the controllers' transport actions, the metronome and the audio tracks'
// controller changes; and the engine queries of play-along, live MIDI input and the routing grid.

#include <gtest/gtest.h>

#include "audio/controller_actions.hpp"
#include "audio/engine_queries.hpp"
#include "audio/input_plan.hpp"
#include "audio/song_mirror.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::controller_actions_test {
namespace {

using testing::FakeAudio;

// At 120 BPM a beat lasts half a second. The timeline has 960 ticks to a beat, so the positions
// used below, 1920 and 3840, are two and four beats in.
core::Song song() {
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(120).guitar();
    return builder.build();
}

// An Audio with a fake engine already running. No song has been sent yet, so the core has no
// timeline until a test calls `send_song_update`.
struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {}
    // Makes the engine report a position as if it had taken the core's current timeline. It reads
    // that timeline's generation, so a song must have been sent first, and a later song update
    // makes the report out of date again.
    void engine_at(double ticks, bool playing, bool counting_in = false) {
        audio::PlayerStatus& status = *engine.engine->player_status;
        status.timeline_generation.store(fake.audio.core.lock()->timeline->generation);
        status.position.store(ticks);
        status.playing.store(playing ? 1 : 0);
        status.counting_in.store(counting_in ? 1 : 0);
    }
    // Declared before `engine` because members are initialised in this order and the engine is
    // started from this opener and Audio.
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

TEST(PracticeMixer, ALaterEntryForTheSameTrackReplacesTheEarlierOne) {
    Rig rig;
    const MixEntry entries[] = {{2, false, false, 90, std::nullopt}, {1, true, false, 100, 10},
                                {2, false, true, 200, 64}};
    set_track_mixes(rig.fake.audio, entries);
    // Each entry is sent, including the one for track 2 that a later entry replaces; only the
    // remembered list is reduced to one entry per track.
    EXPECT_EQ(rig.engine.take_command_names(),
              (std::vector<std::string>{"SetTrackMix", "SetTrackMix", "SetTrackMix"}));
    EXPECT_EQ(rig.fake.audio.core.lock()->track_mixes,
              (std::vector<MixEntry>{{1, true, false, 100, 10}, {2, false, true, 200, 64}}));  // not clamped here
}

TEST(ControllerActions, TransportActionsDecideOnTheEnginesState) {
    struct Case {
        const char* name;
        void (*action)(Audio&);
        bool playing;
        bool counting_in;
        std::vector<std::string> sent;
        double play_from;  // of the last Play
    };
    // Starting from a stop resumes at the engine's position, 3840. Returning to the start plays
    // again from 0 only if the engine was playing; when stopped or counting in, it sends Stop
    // alone.
    const Case cases[] = {
        {"play/stop while playing", toggle_play_stop, true, false, {"Stop"}, 0},
        {"play/stop while stopped", toggle_play_stop, false, false, {"Play"}, 3840},
        {"play while playing", play_if_stopped, true, false, {}, 0},
        {"play while stopped", play_if_stopped, false, false, {"Play"}, 3840},
        {"stop", stop_from_controller, false, false, {"Stop"}, 0},
        {"to start while playing", return_to_start, true, false, {"Stop", "Play"}, 0},
        {"to start while stopped", return_to_start, false, false, {"Stop"}, 0},
        {"to start while counting in", return_to_start, false, true, {"Stop"}, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Gives the core the timeline whose generation `engine_at` copies, so it has to come
        // first. The commands it sends are drained before the action, leaving just the action's
        // own to compare.
        send_song_update(rig.fake.audio, song(), {}, {});
        // The tracks of the last playback, which a Play from a controller has to repeat.
        rig.fake.audio.core.lock()->play_tracks = std::vector<std::uint16_t>{0};
        (void)rig.engine.take_commands();
        rig.engine_at(3840.0, c.playing, c.counting_in);
        c.action(rig.fake.audio);
        // Taking the commands empties the queue, so the names and the payload are both read from
        // this one copy.
        auto sent = rig.engine.take_commands();
        std::vector<std::string> names;
        for (const auto& s : sent) names.emplace_back(audio::engine_command_name(s));
        EXPECT_EQ(names, c.sent) << c.name;
        if (!sent.empty()) {
            // Looks at the last command because a return to the start sends Stop before Play.
            // Cases that end in Stop have no start position to check.
            if (const auto* play = std::get_if<audio::cmd::Play>(&sent.back().payload)) {
                EXPECT_EQ(play->start, c.play_from) << c.name;
                EXPECT_EQ(play->tracks, (std::vector<std::uint16_t>{0})) << c.name;
            }
        }
    }
}

TEST(ControllerActions, WithoutATimelineTheEngineStartsFromTheBeginning) {
    Rig rig;
    toggle_play_stop(rig.fake.audio);
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // No song was sent, so there is no timeline to place a position on, and 0 is used.
    EXPECT_EQ(std::get<audio::cmd::Play>(sent[0].payload).start, 0.0);
    // Without an engine nothing fails.
    FakeAudio idle;
    toggle_play_stop(idle.audio);
    // The setting flips and is returned even with no engine to send it to.
    EXPECT_TRUE(toggle_metronome(idle.audio));
}

// The return value is the new state, and each command carries that same state, so the engine is
// told the result and not merely to toggle.
TEST(ControllerActions, TheMetronomeFlipsAndIsSentEachTime) {
    Rig rig;
    EXPECT_TRUE(toggle_metronome(rig.fake.audio));
    EXPECT_FALSE(toggle_metronome(rig.fake.audio));
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::get<audio::cmd::SetTransport>(sent[0].payload).metronome);
    EXPECT_FALSE(std::get<audio::cmd::SetTransport>(sent[1].payload).metronome);
}

TEST(ControllerActions, AnAudioTracksChangeGoesAsANewLaneDescription) {
    Rig rig;
    // No arrangement has been planned, so there are no lanes to change and the call sends nothing.
    apply_controller_change(rig.fake.audio, 0, 0.5f, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(rig.engine.take_commands().empty());  // no description yet
    // Two audio tracks give lanes 0 and 1, which makes index 5 below out of range.
    project::Arrangement arrangement;
    arrangement.audio_tracks.resize(2);
    (void)input_monitoring_plan(rig.fake.audio, arrangement, {}, {}, "/media");
    (void)rig.engine.take_commands();
    // Keeps the description already sent, so that the checks below can tell a changed copy from a
    // change made in place.
    const auto before = rig.fake.audio.core.lock()->audio_lanes;
    // Out of range on purpose: the pan of 1.7 is stored as 1.0.
    apply_controller_change(rig.fake.audio, 1, std::nullopt, 1.7f, std::nullopt, std::nullopt);
    apply_controller_change(rig.fake.audio, 1, std::nullopt, std::nullopt, true, std::nullopt);
    apply_controller_change(rig.fake.audio, 5, 0.1f, std::nullopt, std::nullopt, std::nullopt);  // no such lane
    // Two commands for three calls, as the change to the lane that does not exist sends none.
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetAudioTracks", "SetAudioTracks"}));
    const auto after = rig.fake.audio.core.lock()->audio_lanes;
    EXPECT_NE(after, before);
    EXPECT_EQ(before->tracks[1].pan, 0.0f);  // the sent description is never changed
    EXPECT_EQ(after->tracks[1].pan, 1.0f);
    EXPECT_TRUE(after->tracks[1].muted);
    // Values passed as `nullopt` keep what they were, and the mute did not undo the pan set by the
    // call before it.
    EXPECT_EQ(after->tracks[1].gain, before->tracks[1].gain);
    EXPECT_FALSE(after->tracks[1].soloed);
    EXPECT_EQ(after->stretchers, before->stretchers);
}

TEST(EngineQueries, ExtraOutputPairs) {
    // The first two channels are the main pair, and an odd one left over is ignored: 5 channels
    // give (5 − 2) / 2 = 1. At most 7 pairs are offered, so 18 channels give 7 and not 8. With 0
    // or 1 channel the unsigned subtraction must not wrap.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 1}, {5, 1}, {16, 7}, {18, 7}};
    Rig rig;
    for (const auto& [channels, pairs] : cases) {
        // One engine serves all the cases, so the count has to be read from the device status at
        // each call.
        rig.engine.engine->device_status->output_channels.store(channels);
        EXPECT_EQ(extra_output_pairs(rig.fake.audio), pairs) << channels;
    }
    FakeAudio idle;
    EXPECT_EQ(extra_output_pairs(idle.audio), 0u);
    EXPECT_EQ(engine_device_name(idle.audio), std::nullopt);
    EXPECT_EQ(engine_device_name(rig.fake.audio), "Fake output");
}

TEST(EngineQueries, ThePlayAlongPositionFollowsTheTimelineTheEnginePlays) {
    Rig rig;
    EXPECT_FALSE(play_along_position(rig.fake.audio));  // no timeline yet
    send_song_update(rig.fake.audio, song(), {}, {});
    EXPECT_FALSE(play_along_position(rig.fake.audio));  // the engine has not taken it yet
    // During the count-in there is a position, but it is reported as not playing even though the
    // engine's playing flag is set.
    rig.engine_at(1920.0, true, true);
    auto counting = play_along_position(rig.fake.audio);
    ASSERT_TRUE(counting);
    EXPECT_FALSE(counting->playing);
    rig.engine_at(1920.0, true, false);
    auto playing = play_along_position(rig.fake.audio);
    ASSERT_TRUE(playing);
    EXPECT_TRUE(playing->playing);
    // 1920 ticks / 960 = 2 beats, at half a second each.
    EXPECT_DOUBLE_EQ(playing->seconds, 1.0);  // two beats at 120 BPM
    // The same song again still makes a new timeline generation. The engine reports the old one,
    // so its position can't be placed and none is given.
    send_song_update(rig.fake.audio, song(), {}, {});
    EXPECT_FALSE(play_along_position(rig.fake.audio));  // an edit the engine has not applied
}

// Attaching needs a running engine and fails with a message without one. Detaching succeeds either
// way, and with no engine its result is empty.
TEST(EngineQueries, PlayAlongAttachAndDetach) {
    FakeAudio idle;
    auto refused = set_play_along_engine(idle.audio, true, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Audio is not running.");
    auto detached = set_play_along_engine(idle.audio, false, 0);
    ASSERT_TRUE(detached);
    EXPECT_FALSE(*detached);

    Rig rig;
    {
        auto core = rig.fake.audio.core.lock();
        // The key is taken from the running engine, so the entry matches its device whatever that
        // is called. The latency comes back in seconds, not in the milliseconds of the audio
        // status.
        core->config.latencies = {{latency_key(*core->engine), 0.0125, 1}};
    }
    auto attached = set_play_along_engine(rig.fake.audio, true, 1);
    // Two layers to check: the call did not fail, and it returned an attachment.
    ASSERT_TRUE(attached);
    ASSERT_TRUE(*attached);
    EXPECT_EQ((*attached)->sample_rate, 48000u);
    EXPECT_EQ((*attached)->latency, 0.0125);
    auto sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // A command with a link attaches and one with an empty link detaches.
    EXPECT_TRUE(std::get<audio::cmd::SetPlayAlong>(sent[0].payload).link);
    ASSERT_TRUE(set_play_along_engine(rig.fake.audio, false, 0));
    sent = rig.engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(std::get<audio::cmd::SetPlayAlong>(sent[0].payload).link);
}

TEST(EngineQueries, LiveMidiInputKeepsItsTrackAndOtherQueries) {
    FakeAudio idle;
    // A track left over from before, so that the clearing can be seen.
    idle.audio.core.lock()->live_input_track = 3;
    set_live_midi_input(idle.audio, {});
    EXPECT_EQ(live_midi_track(idle.audio), std::nullopt);  // cleared even without an engine
    EXPECT_EQ(current_instruments_folder(idle.audio), std::nullopt);
    request_loudness_reset(idle.audio);  // nothing to reset

    Rig rig;
    auto feed = std::make_unique<audio::MidiInputState>();
    // This makes the track a live one. The second feed names track 2 as well but leaves `thru` at
    // its default, so no live track is reported, though the feed is still sent to the engine.
    feed->thru = 1;
    feed->track = 2;
    set_live_midi_input(rig.fake.audio, audio::Owned<audio::MidiInputState>(std::move(feed)));
    EXPECT_EQ(live_midi_track(rig.fake.audio), 2);
    EXPECT_EQ(rig.fake.audio.live_midi_track(), std::optional<std::size_t>(2));
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetMidiInput"}));
    auto unplayed = std::make_unique<audio::MidiInputState>();  // an input without a live track
    unplayed->track = 2;
    set_live_midi_input(rig.fake.audio, audio::Owned<audio::MidiInputState>(std::move(unplayed)));
    EXPECT_EQ(live_midi_track(rig.fake.audio), std::nullopt);
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"SetMidiInput"}));
    request_loudness_reset(rig.fake.audio);
    // The request is a flag in the player status, not a command in the queue.
    EXPECT_EQ(rig.engine.engine->player_status->reset_loudness.load(), 1);
}

}  // namespace
}  // namespace ortle::desktop::controller_actions_test
