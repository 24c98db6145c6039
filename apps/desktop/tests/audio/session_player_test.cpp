// The session player through the launch and stop commands on a real Audio state over a fake
// engine that keeps what it is sent: the launches built from slots (material rules, launch
// settings, follow-on chains, the keep-alive list), scenes, stops read from the engine's status
// table, and the refresh of playing slots after an edit. No launch changes the document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/session_player.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "slot_builders.hpp"
#include "test_instrument.hpp"
#include "test_wav.hpp"

namespace session_player_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace cmd = audio::cmd;

std::string text(std::string_view sentence) { return json::write_compact(json::Value(std::string(sentence))); }

project::MidiContent note_at(double at, double length = 1) {
    project::MidiContent content;
    content.notes.push_back(project::MidiNote{at, length, 60, 100});
    return content;
}

project::SlotPractice goes_on(std::uint32_t loops) {
    project::SlotPractice p;
    p.loop_count = loops;
    p.after_loops = project::AfterLoops::Next;
    return p;
}

// mixer_project with sections Intro (0–16), Verse (16–48), Chorus (48–76) and a take "take-1"
// (file "tone.wav") on the audio track a-1 "Take".
project::Project launcher_project() {
    project::Project p = mixer_project();
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Chorus", 48, {}, {}}};
    project::Take take;
    take.id = "take-1";
    take.file = "tone.wav";
    p.arrangement.audio_tracks[0].takes = {take};
    return p;
}

// The session sub-commands among the engine commands, in order.
std::vector<cmd::SessionSubCommand> sub_commands(audio::testing::FakeEngine& engine) {
    std::vector<cmd::SessionSubCommand> out;
    for (audio::EngineCommand& c : engine.take_commands())
        if (auto* s = std::get_if<cmd::SessionCommand>(&c.payload)) out.push_back(std::move(s->command));
    return out;
}

struct Launcher {
    explicit Launcher(project::Project p = launcher_project(), bool engine = true) {
        rig.open(small_song(), std::move(p));
        {
            auto guard = rig.docs().lock();
            media = rig.docs().engine().media_folder(**guard);
        }
        std::filesystem::create_directories(media);
        if (engine) fake = &rig.run_engine();
    }
    Outcome call(std::string_view name, std::string_view args = "{}") { return rig.call(name, args); }
    std::vector<cmd::SessionSubCommand> sent() { return fake ? sub_commands(*fake) : std::vector<cmd::SessionSubCommand>{}; }
    // The one LaunchClip a launch sent.
    cmd::LaunchClip launched(std::string_view args) {
        const Outcome out = call("launch_clip", args);
        EXPECT_TRUE(out.ok) << out.json;
        std::vector<cmd::SessionSubCommand> s = sent();
        EXPECT_EQ(s.size(), 1u);
        if (s.size() != 1 || !std::holds_alternative<cmd::LaunchClip>(s[0])) {
            ADD_FAILURE() << "no launch was sent";
            return {};
        }
        return std::get<cmd::LaunchClip>(std::move(s[0]));
    }
    std::size_t kept() { return rig.audio.core.lock()->session_players.kept_launches.size(); }
    // Writes the engine's status row of session track `track` as the audio thread would.
    void status(std::size_t track, std::int32_t playing, std::int32_t pending = -1, std::uint32_t flags = 0,
                std::int32_t recording = -1, std::int32_t record_pending = -1) {
        audio::write_session_track(fake->engine->player_status->session_status, track, playing, pending, 0, 0, 0, flags,
                                   recording, 0, record_pending);
    }

    MixerRig rig;
    std::filesystem::path media;
    audio::testing::FakeEngine* fake = nullptr;
};

// Session track numbers: t-1..t-3 are 0..2, m-1 is 3, a-1 is 64 (audio index 0).
constexpr std::size_t kMidiTrack = 3;
constexpr std::size_t kAudioTrack = 64;

}  // namespace

TEST(SessionPlayer, TrackNumbering) {
    project::Project p = mixer_project();
    p.arrangement.midi_tracks.push_back(test_midi_track("m-2"));
    const SessionTrackIds ids = session_track_ids(p.arrangement, {"t-1", "t-2", "t-3"});
    struct Case {
        const char* track;
        std::optional<std::uint32_t> bits;
    };
    const Case cases[] = {
        {"t-1", cmd::TrackRef::tab(0).bits},   {"t-3", cmd::TrackRef::tab(2).bits},
        {"m-1", cmd::TrackRef::tab(3).bits},   {"m-2", cmd::TrackRef::tab(4).bits},
        {"a-1", cmd::TrackRef::audio(0).bits}, {"b-1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        const std::optional<cmd::TrackRef> ref = find_session_track(ids, c.track);
        EXPECT_EQ(ref ? std::optional(ref->bits) : std::nullopt, c.bits);
    }
}

// Every refusal of a slot's material, with nothing sent and nothing kept.
TEST(SessionPlayer, MaterialRefusals) {
    struct Case {
        const char* name;
        std::function<void(project::Project&)> given;
        std::string args;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"an unknown track", {}, R"({"track":"x-9","row":0})", "That track doesn't exist."},
        {"a bus is no launcher track", {}, R"({"track":"b-1","row":0})", "That track doesn't exist."},
        {"notes on a tab track", [](project::Project& p) { put(p, "t-1", slot(5, note_at(0))); },
         R"({"track":"t-1","row":5})", kTabClipKind},
        {"a take on a MIDI track",
         [](project::Project& p) { put(p, "m-1", slot(0, project::AudioContent{"take-1", 0, 0, {}})); },
         R"({"track":"m-1","row":0})", kMidiClipKind},
        {"notes on an audio track", [](project::Project& p) { put(p, "a-1", slot(0, note_at(0))); },
         R"({"track":"a-1","row":0})", kAudioClipKind},
        {"a deleted take names the track",
         [](project::Project& p) { put(p, "a-1", slot(0, project::AudioContent{"take-9", 0, 0, {}})); },
         R"({"track":"a-1","row":0})", "Take: the clip's take is missing."},
        {"a take file that climbs out of the media folder",
         [](project::Project& p) {
             p.arrangement.audio_tracks[0].takes[0].file = "../../secret.wav";
             put(p, "a-1", slot(0, project::AudioContent{"take-1", 0, 0, {}}));
         },
         R"({"track":"a-1","row":0})",
         "The take file ../../secret.wav points outside the song's audio folder, so it was not loaded."},
        {"an absolute take file",
         [](project::Project& p) {
             p.arrangement.audio_tracks[0].takes[0].file = "/etc/passwd";
             put(p, "a-1", slot(0, project::AudioContent{"take-1", 0, 0, {}}));
         },
         R"({"track":"a-1","row":0})",
         "The take file /etc/passwd points outside the song's audio folder, so it was not loaded."},
        {"a follow-on's refusal refuses the first row",
         [](project::Project& p) {
             project::SlotClip first = slot(0, note_at(0));
             first.practice = goes_on(2);
             put(p, "m-1", first);
             put(p, "m-1", slot(1, project::TabContent{0, 16}));
         },
         R"({"track":"m-1","row":0})", kMidiClipKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = launcher_project();
        if (c.given) c.given(p);
        Launcher l(p);
        const Outcome out = l.call("launch_clip", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, text(c.reply));
        EXPECT_TRUE(l.sent().empty());
        EXPECT_EQ(l.kept(), 0u);
        EXPECT_EQ(l.rig.changed_events(), 0u);
    }
}

// A MIDI slot plays the track's playback of its notes on the channel the timeline gives the
// track, cut at its length; the launch carries the row as its id and the press.
TEST(SessionPlayer, AMidiSlotsLaunch) {
    project::Project p = launcher_project();
    project::SlotClip clip = slot(2, note_at(2, 1), 4);
    std::get<project::MidiContent>(clip.content).notes.push_back(project::MidiNote{3.5, 4, 62, 90});  // cut at 4
    std::get<project::MidiContent>(clip.content).notes.push_back(project::MidiNote{5, 1, 64, 90});  // past the end
    clip.launch_mode = project::LaunchMode::Gate;
    clip.quantise = project::Quantise::Quarter;
    put(p, "m-1", clip);
    Launcher l(p);
    std::uint8_t channel = 0;
    {
        auto core = l.rig.audio.core.lock();
        ASSERT_TRUE(core->timeline);
        const auto& parts = core->timeline->main.part_channels;
        ASSERT_GT(parts.size(), 3u) << "the MIDI track is the timeline's fourth part";
        channel = parts[3].channels[0];
    }
    const cmd::LaunchClip launch = l.launched(R"({"track":"m-1","row":2})");
    ASSERT_TRUE(launch.clip);
    EXPECT_EQ(launch.track.bits, cmd::TrackRef::tab(3).bits);
    EXPECT_EQ(launch.launch_id, 2u);
    EXPECT_EQ(launch.flags, 1u) << "no `down` is a press";
    EXPECT_EQ(launch.clip->length, 960.0);
    EXPECT_EQ(launch.clip->launch_mode, 1);
    EXPECT_EQ(launch.clip->quantise, 3);
    const audio::EventClipContent* events = launch.clip->events();
    ASSERT_NE(events, nullptr);
    std::vector<std::string> notes;
    for (const audio::ClipEvent& e : events->events) {
        if (e.kind != audio::kClipNoteOn && e.kind != audio::kClipNoteOff) continue;
        EXPECT_EQ(e.channel, channel);
        notes.push_back(std::to_string(int(e.kind)) + ":" + std::to_string(int(e.data1)) + "@" + std::to_string(int(e.time)));
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"9:60@480", "7:60@720", "9:62@840", "7:62@960"}));
    EXPECT_EQ(l.kept(), 1u);
    EXPECT_EQ(l.rig.changed_events(), 0u);
    EXPECT_EQ(l.rig.undo_steps(), 0u);

    // A release is sent as a release.
    EXPECT_EQ(l.launched(R"({"track":"m-1","row":2,"down":false})").flags, 0u);
}

TEST(SessionPlayer, LaunchSettingsFromThePractice) {
    struct Case {
        const char* name;
        bool looping;
        project::SlotPractice practice;
        std::optional<double> rate;
        std::uint32_t loop_limit;
        std::uint32_t count_in;
        std::int32_t next_row;
    };
    project::SlotPractice speed;
    speed.speed = 75;
    speed.count_in = 2;
    project::SlotPractice twice;
    twice.loop_count = 2;
    project::SlotPractice next_without_count;
    next_without_count.after_loops = project::AfterLoops::Next;
    const Case cases[] = {
        {"the defaults", true, {}, {}, 0, 0, 4},
        {"a 75 % speed and a two-bar count-in", true, speed, 0.75, 0, 2, 4},
        {"a loop count on a looping clip", true, twice, {}, 2, 0, 4},
        {"a loop count on a one-shot clip is no limit", false, twice, {}, 0, 0, 4},
        {"next on the last used row still names the row after it", true, goes_on(3), {}, 3, 0, 5},
        {"next without a loop count stays on its row", true, next_without_count, {}, 0, 0, 4},
        {"next on a one-shot clip stays on its row", false, goes_on(3), {}, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = launcher_project();
        project::SlotClip clip = slot(4, note_at(0));
        clip.looping = c.looping;
        clip.practice = c.practice;
        put(p, "m-1", clip);
        Launcher l(p);
        const cmd::LaunchClip launch = l.launched(R"({"track":"m-1","row":4})");
        ASSERT_TRUE(launch.clip);
        EXPECT_EQ(launch.clip->playback_rate, c.rate);
        EXPECT_EQ(launch.clip->loop_limit, c.loop_limit);
        EXPECT_EQ(launch.clip->head.count_in_bars, c.count_in);
        EXPECT_EQ(launch.clip->follow_up_id, c.next_row);
        EXPECT_EQ(launch.clip->follow_up, nullptr);
        EXPECT_EQ(launch.clip->looping, c.looping ? 1 : 0);
        EXPECT_FALSE(launch.clip->own_tempo);
        EXPECT_FALSE(launch.clip->rig_position);
    }
}

// Rows 0, 1 and 2 loop twice and go on: one chain of three launches, each kept alive.
TEST(SessionPlayer, AChainOfThreeLaunchesKeepsThreeReferences) {
    project::Project p = launcher_project();
    for (std::uint32_t row = 0; row < 3; ++row) {
        project::SlotClip clip = slot(row, note_at(row));
        clip.practice = goes_on(2);
        put(p, "m-1", clip);
    }
    Launcher l(p);
    const cmd::LaunchClip launch = l.launched(R"({"track":"m-1","row":0})");
    std::vector<std::int32_t> rows;
    for (std::shared_ptr<const audio::SessionClip> c = launch.clip; c; c = c->follow_up) rows.push_back(c->follow_up_id);
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(l.kept(), 3u);
    // Each reference is the chain's own record, not a copy.
    auto core = l.rig.audio.core.lock();
    const auto& kept = core->session_players.kept_launches;
    EXPECT_EQ(kept[0], launch.clip);
    EXPECT_EQ(kept[1], launch.clip->follow_up);
}

TEST(SessionPlayer, AfterSixHundredLaunchesTheLatestFiveHundredAndTwelveAreKept) {
    project::Project p = launcher_project();
    put(p, "m-1", slot(0, note_at(0)));
    Launcher l(p);
    std::shared_ptr<const audio::SessionClip> last;
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(l.call("launch_clip", R"({"track":"m-1","row":0})").ok);
        std::vector<cmd::SessionSubCommand> s = l.sent();
        ASSERT_EQ(s.size(), 1u);
        last = std::get<cmd::LaunchClip>(s[0]).clip;
    }
    auto core = l.rig.audio.core.lock();
    ASSERT_EQ(core->session_players.kept_launches.size(), 512u);
    EXPECT_EQ(core->session_players.kept_launches.back(), last);
}

// Without an engine the launch is dropped with "Audio is still starting." but its references stay
// kept, since the timeline may already be there.
TEST(SessionPlayer, WithoutAnEngine) {
    project::Project p = launcher_project();
    put(p, "m-1", slot(0, note_at(0)));
    Launcher l(p, false);
    const bool has_timeline = l.rig.audio.core.lock()->timeline != nullptr;
    struct Case {
        const char* command;
        const char* args;
        bool ok;
    };
    const Case cases[] = {
        {"launch_clip", R"({"track":"m-1","row":0})", false},
        {"launch_clip", R"({"track":"m-1","row":7})", false},
        {"launch_clip", R"({"track":"m-1","row":7,"down":false})", true},
        {"stop_clip", R"({"track":"m-1","row":0})", true},
        {"stop_track", R"({"track":"m-1"})", false},
        {"stop_all", "{}", false},
        {"back_to_arrangement", "{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const Outcome out = l.call(c.command, c.args);
        EXPECT_EQ(out.ok, c.ok && has_timeline) << out.json;
        if (!out.ok) { EXPECT_EQ(out.json, text("Audio is still starting.")); }
    }
    EXPECT_EQ(l.kept(), has_timeline ? 1u : 0u);
    // A track that does not exist is told apart even without an engine.
    EXPECT_EQ(l.call("stop_clip", R"({"track":"m-9","row":0})").json, text("That track doesn't exist."));
}

TEST(SessionPlayer, NoSongOpen) {
    MixerRig rig;
    rig.run_engine();
    for (const auto& [command, args] : std::vector<std::pair<const char*, const char*>>{
             {"launch_clip", R"({"track":"m-1","row":0})"},
             {"launch_scene", R"({"row":0})"},
             {"stop_clip", R"({"track":"m-1","row":0})"},
             {"stop_track", R"({"track":"m-1"})"}}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(rig.call(command, args), (Outcome{false, text("No song is open.")}));
    }
}

// Pressing an empty slot stops its track; releasing it sends nothing.
TEST(SessionPlayer, EmptySlotsAndStops) {
    Launcher l;
    EXPECT_TRUE(l.call("launch_clip", R"({"track":"a-1","row":3})").ok);
    std::vector<cmd::SessionSubCommand> s = l.sent();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<cmd::StopTrack>(s[0]));
    EXPECT_EQ(std::get<cmd::StopTrack>(s[0]).track.bits, cmd::TrackRef::audio(0).bits);
    EXPECT_TRUE(l.call("launch_clip", R"({"track":"a-1","row":3,"down":false})").ok);
    EXPECT_TRUE(l.sent().empty());

    EXPECT_TRUE(l.call("stop_track", R"({"track":"t-2"})").ok);
    s = l.sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(std::get<cmd::StopTrack>(s[0]).track.bits, cmd::TrackRef::tab(1).bits);
    EXPECT_EQ(l.call("stop_track", R"({"track":"x"})").json, text("That track doesn't exist."));
    EXPECT_TRUE(l.call("stop_all").ok);
    EXPECT_TRUE(l.call("back_to_arrangement").ok);
    s = l.sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<cmd::StopAll>(s[0]));
    EXPECT_TRUE(std::holds_alternative<cmd::BackToArrangement>(s[1]));
    EXPECT_EQ(l.rig.changed_events(), 0u);
}

// stop_clip sends a stop only when the track plays, records, waits to record into or has pending
// that row, as the engine's status table shows it.
TEST(SessionPlayer, StopClipReadsTheTrackState) {
    struct Case {
        const char* name;
        std::int32_t playing, pending;
        std::uint32_t flags;
        std::int32_t recording, record_pending;
        bool stops;
    };
    constexpr std::uint32_t waits = audio::kStatusRecordPending;
    const Case cases[] = {
        {"idle", -1, -1, 0, -1, -1, false},
        {"plays that row", 3, -1, 0, -1, -1, true},
        {"plays another row", 2, -1, 0, -1, -1, false},
        {"has that row pending", -1, 3, 0, -1, -1, true},
        {"has another row pending", -1, 4, 0, -1, -1, false},
        {"a pending stop", 2, -2, 0, -1, -1, false},
        {"records into that row", -1, -1, 0, 3, -1, true},
        {"records into another row", -1, -1, 0, 1, -1, false},
        {"waits to record into that row", -1, -1, waits, -1, 3, true},
        {"waits to record into another row", -1, -1, waits, -1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launcher l;
        l.status(kMidiTrack, c.playing, c.pending, c.flags, c.recording, c.record_pending);
        EXPECT_TRUE(l.call("stop_clip", R"({"track":"m-1","row":3})").ok);
        const std::vector<cmd::SessionSubCommand> s = l.sent();
        ASSERT_EQ(s.size(), c.stops ? 1u : 0u);
        if (c.stops) { EXPECT_EQ(std::get<cmd::StopTrack>(s[0]).track.bits, cmd::TrackRef::tab(3).bits); }
    }
}

// A recording that record_slot queued for m-1's row 5, carried out by the engine's applier and
// published into the status table that the commands read: stop_clip on another row of m-1 leaves
// it waiting, stop_clip on row 5 cancels it.
TEST(SessionPlayer, StopClipCancelsOnlyTheRowARecordingWaitsFor) {
    Launcher l;
    l.rig.audio.core.lock()->live_input_track = 3;  // m-1 plays from the MIDI input
    (void)l.sent();
    auto state = audio::new_render_state(48000, l.fake->engine->player_status);
    audio::SourceRack rack{[] { return audio::testing::test_instrument({}); }, std::make_shared<audio::RackMeters>()};
    const auto apply = [&](audio::EngineCommand c) { audio::apply_engine_command(*state, c, rack); };
    // Hands what the commands sent to the engine's session and publishes its status.
    const auto forward = [&](std::vector<cmd::SessionSubCommand> sent) {
        for (cmd::SessionSubCommand& c : sent) apply(cmd::SessionCommand{std::move(c)});
        audio::publish_session(*state);
    };
    const auto waiting = [&]() -> std::optional<std::int32_t> {
        const auto s = audio::session_track_status(l.fake->engine->player_status->session_status, 0, kMidiTrack);
        if (!s || (s->flags & audio::kStatusRecordPending) == 0) return std::nullopt;
        return s->record_pending_id;
    };
    apply(cmd::SetTimeline{std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, small_song(), {}, {}))});
    apply(cmd::Play{0, std::nullopt});
    while (state->player.transport.position < 100) audio::play_segment(state->player, rack, 64);

    ASSERT_TRUE(l.call("record_slot", R"({"track":"m-1","row":5})").ok);
    forward(l.sent());
    ASSERT_EQ(waiting(), std::optional<std::int32_t>(5));  // until the next bar

    EXPECT_TRUE(l.call("stop_clip", R"({"track":"m-1","row":3})").ok);
    std::vector<cmd::SessionSubCommand> s = l.sent();
    EXPECT_TRUE(s.empty());
    forward(std::move(s));
    EXPECT_EQ(waiting(), std::optional<std::int32_t>(5));

    EXPECT_TRUE(l.call("stop_clip", R"({"track":"m-1","row":5})").ok);
    s = l.sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(std::get<cmd::StopTrack>(s[0]).track.bits, cmd::TrackRef::tab(3).bits);
    forward(std::move(s));
    EXPECT_EQ(waiting(), std::nullopt);
    EXPECT_FALSE(state->session.tracks[kMidiTrack].recording.active());
}

// A tab track's row without a clip launches its section, looping, with the section slot's
// settings and the rig position the section rigs call for.
TEST(SessionPlayer, SectionLaunches) {
    struct Case {
        const char* name;
        std::function<void(project::Project&)> given;
        std::uint32_t row;
        double length;
        std::optional<double> rig;
    };
    const auto rig_on = [](project::SectionSlot& s) { s.rigs.push_back(project::SectionRig{"a-1", "High gain", {}}); };
    const std::vector<Case> cases = {
        {"no rigs anywhere", {}, 1, 32 * 240.0, std::nullopt},
        {"a rigged section slot of this track", [&](project::Project& p) {
             project::SectionSlot other{0, {}, {}, {}, {}};
             rig_on(other);
             project::SectionSlot verse{16, project::LaunchMode::Toggle, project::Quantise::TwoBars, {}, {}};
             rig_on(verse);
             p.arrangement.session.tracks.push_back(project::TrackSlots{"t-1", {}, {verse}});
             p.arrangement.session.tracks.push_back(project::TrackSlots{"t-0", {}, {other}});
         }, 1, 32 * 240.0, 10000001.0},
        {"an arranged section rig: the section start's seconds", [](project::Project& p) {
             p.arrangement.sections[2].rigs.push_back(project::SectionRig{"a-1", "High gain", {}});
         }, 1, 32 * 240.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = launcher_project();
        if (c.given) c.given(p);
        Launcher l(p);
        const cmd::LaunchClip launch = l.launched(R"({"track":"t-1","row":)" + std::to_string(c.row) + "}");
        ASSERT_TRUE(launch.clip);
        EXPECT_EQ(launch.track.bits, cmd::TrackRef::tab(0).bits);
        EXPECT_EQ(launch.clip->looping, 1);
        EXPECT_EQ(launch.clip->length, c.length);
        ASSERT_EQ(launch.clip->rig_position.has_value(), c.rig.has_value());
        if (c.rig) { EXPECT_NEAR(*launch.clip->rig_position, *c.rig, 1e-9); }
        EXPECT_FALSE(launch.clip->playback_rate);
    }
    // The section slot's own settings go onto the launch.
    project::Project p = launcher_project();
    project::SectionSlot verse{16, project::LaunchMode::Toggle, project::Quantise::TwoBars, goes_on(2), {}};
    p.arrangement.session.tracks.push_back(project::TrackSlots{"t-1", {}, {verse}});
    Launcher l(p);
    const cmd::LaunchClip launch = l.launched(R"({"track":"t-1","row":1})");
    ASSERT_TRUE(launch.clip);
    EXPECT_EQ(launch.clip->launch_mode, 2);
    EXPECT_EQ(launch.clip->quantise, 6);
    EXPECT_EQ(launch.clip->loop_limit, 2u);
    ASSERT_TRUE(launch.clip->follow_up) << "the chorus follows the verse";
    EXPECT_EQ(launch.clip->follow_up->length, 28 * 240.0);
}

// An audio slot: its take through the cache at the engine's rate, the offset in frames (never
// below 0), the gain as a factor and its own tempo in ticks a second.
TEST(SessionPlayer, AudioSlotLaunches) {
    struct Case {
        const char* name;
        project::AudioContent content;
        std::uint64_t offset;
        float gain;
        double own_tempo;
    };
    const Case cases[] = {
        {"the song's tempo", {"take-1", 0.5, 0, {}}, 24000, 1.0f, 120 * 960 / 60.0},
        {"its own 90 BPM and -6 dB", {"take-1", 0.25, -6, 90.0}, 12000, 0.501187f, 90 * 960 / 60.0},
        {"a negative offset and a bpm of 0", {"take-1", -1, 0, 0.0}, 0, 1.0f, 120 * 960 / 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::Project p = launcher_project();
        put(p, "a-1", slot(1, c.content, 8));
        Launcher l(p);
        ASSERT_TRUE(audio::testing::write_float_wav(l.media / "tone.wav", 48000, 1, std::vector<float>(48000, 0.25f)));
        const cmd::LaunchClip launch = l.launched(R"({"track":"a-1","row":1})");
        ASSERT_TRUE(launch.clip);
        EXPECT_EQ(launch.track.bits, cmd::TrackRef::audio(0).bits);
        const audio::AudioClipContent* content = launch.clip->audio();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->offset, c.offset);
        EXPECT_NEAR(content->gain, c.gain, 1e-5);
        EXPECT_EQ(content->take->size(), 48000u);
        EXPECT_EQ(launch.clip->length, 8 * 240.0);
        EXPECT_EQ(launch.clip->own_tempo, c.own_tempo);
        EXPECT_FALSE(launch.clip->playback_rate) << "an audio clip's tempo is no playback rate";
        // Launched again, the take comes from the cache: the very same samples.
        const cmd::LaunchClip again = l.launched(R"({"track":"a-1","row":1})");
        ASSERT_TRUE(again.clip && again.clip->audio());
        EXPECT_EQ(again.clip->audio()->take, content->take);
    }
}

// A scene prepares every track first, in session order, and sends one LaunchScene with the
// scene's tempo and meter; one bad track sends nothing; a row past the scenes is refused.
TEST(SessionPlayer, Scenes) {
    project::Project p = launcher_project();
    put(p, "m-1", slot(1, note_at(0)));
    p.arrangement.session.scenes.push_back(project::SceneSettings{1, "B", {}, 90.0, project::SceneMeter{3, 4}});
    {
        Launcher l(p);
        EXPECT_TRUE(l.call("launch_scene", R"({"row":1})").ok);
        std::vector<cmd::SessionSubCommand> s = l.sent();
        ASSERT_EQ(s.size(), 1u);
        const auto& scene = std::get<cmd::LaunchScene>(s[0]);
        EXPECT_EQ(scene.kind, 1u);
        EXPECT_EQ(scene.tempo, 90.0);
        EXPECT_TRUE(scene.meter_change);
        EXPECT_EQ(scene.numerator, 3);
        EXPECT_EQ(scene.denominator, 4);
        std::vector<std::string> entries;
        for (const cmd::SceneEntry& e : scene.entries)
            entries.push_back(std::to_string(e.kind) + "/" + std::to_string(e.index) + (e.clip ? "=" + std::to_string(e.launch_id) : ""));
        // The tab tracks play the verse, the MIDI track its clip, the audio track stops.
        EXPECT_EQ(entries, (std::vector<std::string>{"0/0=1", "0/1=1", "0/2=1", "0/3=1", "1/0"}));
        EXPECT_EQ(l.kept(), 4u);
        EXPECT_EQ(l.call("launch_scene", R"({"row":3})").json, text("There's no such scene."));
        EXPECT_TRUE(l.sent().empty());
    }
    put(p, "a-1", slot(1, project::AudioContent{"take-gone", 0, 0, {}}));
    Launcher l(p);
    EXPECT_EQ(l.call("launch_scene", R"({"row":1})").json, text("Take: the clip's take is missing."));
    EXPECT_TRUE(l.sent().empty());
    EXPECT_EQ(l.kept(), 0u);
}

// After an edit every track that plays a slot gets that slot's rebuilt launch, for its own track;
// a queued launch and an idle track get none.
TEST(SessionPlayer, AnEditRefreshesOnlyPlayingSlots) {
    project::Project p = launcher_project();
    p.arrangement.midi_tracks.push_back(test_midi_track("m-2"));
    put(p, "m-1", slot(3, note_at(0)));
    put(p, "m-2", slot(3, note_at(1)));
    Launcher l(p);
    l.status(kMidiTrack, 3);                 // m-1 plays row 3
    l.status(kMidiTrack + 1, -1, 3);         // m-2 has row 3 queued
    l.status(kAudioTrack, 2);                // a-1 plays a row that is empty now
    ASSERT_TRUE(l.call("update_slot_clip", R"({"track":"m-1","row":3,"patch":{"length":8}})").ok);
    std::vector<cmd::SessionSubCommand> s = l.sent();
    ASSERT_EQ(s.size(), 1u);
    const auto& update = std::get<cmd::UpdateClips>(s[0]);
    EXPECT_EQ(update.track.bits, cmd::TrackRef::tab(3).bits);
    EXPECT_EQ(update.clip_id, 3u);
    ASSERT_TRUE(update.clip);
    EXPECT_EQ(update.clip->length, 8 * 240.0);
    EXPECT_EQ(l.kept(), 1u);
    // The players' track lists follow the project.
    auto core = l.rig.audio.core.lock();
    EXPECT_EQ(core->session_players.midi_tracks, (std::vector<std::string>{"m-1", "m-2"}));
}

}  // namespace session_player_test
