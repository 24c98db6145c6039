// Recording takes through the commands: the start's checks and its play command on a scripted
// engine, and whole recordings on the simulated device, whose test input (clicks at known song
// times) comes back on every input a loopback's delay late: the take and its clip land in one
// undo step, the file is what soxi expects and its clicks sit at their song times once the
// latency record is compensated. Stops that fail after the passes were written leave them for
// the list of unfinished takes, and a placement that fails part-way changes nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/document_names.hpp"
#include "audio/audio_settings.hpp"
#include "audio/pass_manifest.hpp"
#include "commands/recording/recording_commands.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"
#include "test_output.hpp"

namespace ortle::desktop::take_commands_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ok_outcome;
using testing::refused_outcome;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kDelay = 480;           // the loopback, in frames
constexpr std::uint64_t kSongStart = 256 * 40;  // the output frame where the song begins
constexpr std::uint64_t kClickStep = 2900;

project::AudioTrack audio_track(std::string id, std::string name, std::optional<std::uint16_t> channel) {
    project::AudioTrack track;
    track.id = std::move(id);
    track.name = std::move(name);
    if (channel) track.input = project::AudioInput{std::nullopt, *channel};
    return track;
}

struct TakeRig {
    explicit TakeRig(std::vector<project::AudioTrack> tracks = {audio_track("a-1", "Low E", 0)}) {
        project::Project project;
        project.arrangement.audio_tracks = std::move(tracks);
        OpenDocument record = new_document_state(core::edit_session_from_song(core::testing::SongBuilder().build()),
                                                 (rig.temp.path / "Riff.tnv").string(), {}, std::move(project));
        install_document(docs(), std::move(record), {});
    }
    Docs& docs() { return *rig.app.states().find<Docs>(); }
    fs::path media() const { return rig.temp.path / "Riff Audio"; }
    fs::path incoming() const { return rig.data / "Recording" / "incoming"; }
    std::size_t undo_steps() {
        auto guard = docs().lock();
        return (*guard)->undo_stack.size();
    }
    project::Arrangement arrangement() {
        auto guard = docs().lock();
        return (*guard)->project.arrangement;
    }
    void arm(const std::string& id) { ASSERT_TRUE(rig.call("arm_track", R"({"id":")" + id + R"(","armed":true})").ok); }

    // Runs the simulated device: two inputs that hear the test input `kDelay` frames late, and a
    // song that plays from output frame kSongStart on. With `measured`, the set-up's latency
    // record holds the loopback; `reported` is the device's own figure for its capture and for
    // its output latency, in frames each.
    void run_device(bool measured = true, std::uint32_t reported = 0) {
        auto input = std::make_shared<std::vector<float>>(kRate * 30, 0.0f);
        for (std::size_t c = 1000; c < input->size(); c += kClickStep) (*input)[c] = 1.0f;
        audio::SimulatedDevice device;
        device.block_frames = 256;
        device.loopback_delay = kDelay;
        device.input_channels = 2;
        device.loopback_channels = 0;
        device.test_input = std::move(input);
        device.aligned = true;
        device.reported_output_latency = reported;
        device.reported_input_latency = reported;
        audio::DeviceEnvironment environment;
        environment.simulated = std::move(device);
        audio::testing::TestOutputOptions options;
        options.song_start_frame = kSongStart;
        environment.output = audio::testing::test_output_factory(options, log);
        auto started = audio::engine_start(nullptr, {}, audio::device_thread_body(std::move(environment)));
        ASSERT_TRUE(started) << started.error();
        engine = std::shared_ptr<audio::Engine>(std::move(*started));
        (void)start_engine(rig.audio, engine);
        if (measured) {
            play_for(256);  // the key names the buffer size the device runs with
            const double seconds = static_cast<double>(kDelay) / kRate;
            rig.audio.core.lock()->config.latencies = {{latency_key(*engine), seconds, 0}};
        }
    }
    // Waits (at most 60 s) until the output has rendered `frames` more frames.
    void play_for(std::uint64_t frames) const {
        const std::uint64_t until = log->frames_rendered.load() + frames;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (log->frames_rendered.load() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(log->frames_rendered.load(), until);
    }
    // Starts a take before the song begins and plays half a second of the song.
    void record_half_a_second() {
        ASSERT_EQ(rig.call("record_start", R"({"fromSpace":0})"), ok_outcome("null"));
        play_for(kSongStart + kDelay + kRate / 2);
    }

    testing::RecordingRig rig;
    std::shared_ptr<audio::testing::TestOutputLog> log = std::make_shared<audio::testing::TestOutputLog>();
    std::shared_ptr<audio::Engine> engine;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The song times of the clicks of a take file that starts at `start` seconds.
std::vector<double> click_times(const fs::path& file, double start) {
    auto audio = audio::read_take_audio(file.string());
    EXPECT_TRUE(audio) << audio.error();
    std::vector<double> out;
    if (!audio) return out;
    for (std::size_t i = 0; i < audio->samples.size(); ++i)
        if (audio->samples[i] > 0.5f) out.push_back(start + static_cast<double>(i) / audio->sample_rate);
    return out;
}

// Each click sits within two frames of a click of the test input (at frame 1000 + k × 2900 of
// the song).
void expect_clicks_on_song_times(const std::vector<double>& clicks) {
    ASSERT_FALSE(clicks.empty());
    for (double t : clicks) {
        const double frame = t * kRate - 1000.0;
        const double off = frame - std::round(frame / kClickStep) * kClickStep;
        EXPECT_LE(std::abs(off), 2.0) << "a click at " << t << " s";
    }
}

TEST(TakeCommands, ATakeAndItsClipLandInOneUndoStep) {
    TakeRig t;
    t.run_device();
    t.arm("a-1");
    const std::size_t steps = t.undo_steps();
    t.record_half_a_second();
    const auto out = t.rig.call("record_stop");
    ASSERT_TRUE(out.ok) << out.json;
    const json::Value reply = *json::parse_text(out.json);
    // The keys in their order, `warning` last.
    EXPECT_EQ(out.json.rfind(R"({"update":{)", 0), 0u);
    const std::string tail = out.json.substr(out.json.rfind(R"(},"takes":)"));
    EXPECT_EQ(tail.rfind(R"(},"takes":1,"passes":1,"roundTripMs":)", 0), 0u) << tail;
    const std::string last = R"(,"latencyMeasured":true,"latencySource":"measured","dropouts":0,"warning":null})";
    EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), last.size())), last) << tail;
    EXPECT_EQ(testing::number_at(reply, "takes"), 1);
    EXPECT_EQ(testing::number_at(reply, "passes"), 1);
    EXPECT_NEAR(testing::number_at(reply, "roundTripMs"), 10.0, 1e-9);
    EXPECT_EQ(*reply.get("latencyMeasured")->as_bool(), true);
    EXPECT_TRUE(reply.get("warning")->is_null());

    EXPECT_EQ(t.undo_steps(), steps + 1);
    const project::Arrangement a = t.arrangement();
    ASSERT_EQ(a.audio_tracks[0].takes.size(), 1u);
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    const project::Take& take = a.audio_tracks[0].takes[0];
    EXPECT_EQ(take.file, "001 Low E.wav");
    EXPECT_EQ(a.audio_tracks[0].clips[0].take, take.id);
    const fs::path file = t.media() / take.file;
    if (auto soxi = testing::soxi_report(file)) {
        EXPECT_EQ(soxi->channels, "1");
        EXPECT_EQ(soxi->rate, "48000");
        EXPECT_EQ(soxi->bits, "32");
        EXPECT_EQ(soxi->encoding, "Floating Point PCM");
        EXPECT_EQ(std::stod(soxi->samples), std::round(take.length * kRate));
    }
    expect_clicks_on_song_times(click_times(file, a.audio_tracks[0].clips[0].start - a.audio_tracks[0].clips[0].offset));
    EXPECT_EQ(names_in(t.incoming()), std::vector<std::string>{});  // pass files and manifest gone

    // One undo takes the take and its clip away together.
    ASSERT_TRUE(t.rig.call("undo").ok);
    EXPECT_TRUE(t.arrangement().audio_tracks[0].takes.empty());
    EXPECT_TRUE(t.arrangement().audio_tracks[0].clips.empty());
}

TEST(TakeCommands, WithoutALatencyRecordOnlyTheGraphLatencyIsCompensated) {
    TakeRig t;
    t.run_device(false);
    t.arm("a-1");
    t.record_half_a_second();
    const auto out = t.rig.call("record_stop");
    ASSERT_TRUE(out.ok) << out.json;
    const json::Value reply = *json::parse_text(out.json);
    EXPECT_EQ(*reply.get("latencyMeasured")->as_bool(), false);
    EXPECT_EQ(testing::text_at(reply, "latencySource"), "none");  // the simulated device reports no latency
    EXPECT_EQ(testing::number_at(reply, "roundTripMs"), 0.0);
    // The clicks arrive the loopback's 10 ms late.
    const project::Arrangement a = t.arrangement();
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    const auto& clip = a.audio_tracks[0].clips[0];
    auto clicks = click_times(t.media() / a.audio_tracks[0].takes[0].file, clip.start - clip.offset);
    for (double& c : clicks) c -= static_cast<double>(kDelay) / kRate;
    expect_clicks_on_song_times(clicks);
}

// Until a round trip is measured, the device's reported capture and output latencies stand in
// for it; a measured one replaces them. The clicks come back the loopback's kDelay late and L
// earlier once compensated.
TEST(TakeCommands, TheDevicesReportedLatencyCompensatesTakesUntilARoundTripIsMeasured) {
    struct Case {
        const char* name;
        bool measured;
        std::string source;
        double compensated;  // L in frames
    };
    const Case cases[] = {
        {"256 + 256 frames reported, nothing measured", false, "reported", 512.0},
        {"the measured loopback over the reported figures", true, "measured", static_cast<double>(kDelay)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeRig t;
        t.run_device(c.measured, 256);
        t.arm("a-1");
        t.record_half_a_second();
        const auto out = t.rig.call("record_stop");
        ASSERT_TRUE(out.ok) << out.json;
        const json::Value reply = *json::parse_text(out.json);
        EXPECT_EQ(*reply.get("latencyMeasured")->as_bool(), c.measured);
        EXPECT_EQ(testing::text_at(reply, "latencySource"), c.source);
        // The reported figures pass through whole microseconds (5333 µs for 256 frames).
        EXPECT_NEAR(testing::number_at(reply, "roundTripMs"), c.compensated * 1000.0 / kRate, 0.002);
        const project::Arrangement a = t.arrangement();
        ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
        const auto& clip = a.audio_tracks[0].clips[0];
        auto clicks = click_times(t.media() / a.audio_tracks[0].takes[0].file, clip.start - clip.offset);
        for (double& click : clicks) click -= (static_cast<double>(kDelay) - c.compensated) / kRate;
        expect_clicks_on_song_times(clicks);
    }
}

TEST(TakeCommands, TwoTracksOnOneInputEachGetAFile) {
    TakeRig t({audio_track("a-1", "Low E", 0), audio_track("a-2", "Caf\xc3\xa9", 0)});
    t.run_device();
    t.arm("a-1");
    t.arm("a-2");
    t.record_half_a_second();
    const auto out = t.rig.call("record_stop");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_EQ(testing::number_at(*json::parse_text(out.json), "takes"), 2);
    const project::Arrangement a = t.arrangement();
    ASSERT_EQ(a.audio_tracks[1].takes.size(), 1u);
    EXPECT_EQ(names_in(t.media()), (std::vector<std::string>{"001 Low E.wav", "002 Caf\xc3\xa9.wav"}));
    EXPECT_EQ(fs::file_size(t.media() / "001 Low E.wav"), fs::file_size(t.media() / "002 Caf\xc3\xa9.wav"));
    EXPECT_EQ(names_in(t.incoming()), std::vector<std::string>{});
}

TEST(TakeCommands, ClosingTheSongBeforeTheStopLeavesPassesToRecover) {
    TakeRig t;
    t.run_device();
    t.arm("a-1");
    t.record_half_a_second();
    t.docs().lock()->reset();
    EXPECT_EQ(t.rig.call("record_stop"), refused_outcome("No song is open."));

    const auto listed = t.rig.call("unfinished_takes");
    ASSERT_TRUE(listed.ok) << listed.json;
    const json::Value list = *json::parse_text(listed.json);
    ASSERT_EQ(list.as_array()->size(), 1u);
    const json::Value& entry = (*list.as_array())[0];
    const std::string id = testing::text_at(entry, "id");
    EXPECT_EQ(id.rfind("take-", 0), 0u);
    EXPECT_GT(testing::number_at(entry, "started"), 1.6e9);
    EXPECT_NEAR(testing::number_at(entry, "seconds"), 0.5, 0.2);
    EXPECT_EQ(json::write_compact(*entry.get("inputs")), "[1]");

    const auto recovered = t.rig.call("recover_take", R"({"id":")" + id + R"("})");
    ASSERT_TRUE(recovered.ok) << recovered.json;
    const json::Value files = *json::parse_text(recovered.json);
    ASSERT_EQ(files.as_array()->size(), 1u);
    const json::Value& file = (*files.as_array())[0];
    const fs::path path = testing::text_at(file, "path");
    EXPECT_EQ(path.parent_path(), t.rig.documents / "Tunvale" / "Recovered takes");
    EXPECT_EQ(testing::number_at(file, "input"), 1);
    if (auto soxi = testing::soxi_report(path)) {
        EXPECT_EQ(soxi->channels, "1");
        EXPECT_EQ(soxi->bits, "32");
        EXPECT_EQ(soxi->encoding, "Floating Point PCM");
    }
    // The start the manifest kept puts the clicks on their song times.
    expect_clicks_on_song_times(click_times(path, testing::number_at(file, "start")));
    EXPECT_EQ(names_in(t.incoming()), std::vector<std::string>{});
    EXPECT_EQ(t.rig.call("unfinished_takes"), ok_outcome("[]"));
}

TEST(TakeCommands, APlacementFailingPartWayChangesNothingAndLosesNothing) {
    // The second track's clips name a take it lacks: its placement fails after the first moved
    // its file into the media folder.
    project::AudioTrack broken = audio_track("a-2", "Bass", 1);
    project::AudioClip clip;
    clip.id = "clip-1";
    clip.take = "take-9";
    clip.length = 1;
    broken.clips = {clip};
    TakeRig t({audio_track("a-1", "Low E", 0), broken});
    t.run_device();
    t.arm("a-1");
    t.arm("a-2");
    const std::size_t steps = t.undo_steps();
    const project::Arrangement before = t.arrangement();
    t.record_half_a_second();
    const auto out = t.rig.call("record_stop");
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(t.arrangement(), before);
    EXPECT_EQ(t.undo_steps(), steps);
    EXPECT_EQ(names_in(t.media()), std::vector<std::string>{});
    const auto left = names_in(t.incoming());
    ASSERT_EQ(left.size(), 3u);  // both inputs' files and the manifest
    EXPECT_NE(left[0].find(" pass 1 input 1.wav"), std::string::npos);
    EXPECT_NE(left[1].find(" pass 1 input 2.wav"), std::string::npos);
    EXPECT_NE(left[2].find(".passes"), std::string::npos);

    const json::Value list = *json::parse_text(t.rig.call("unfinished_takes").json);
    ASSERT_EQ(list.as_array()->size(), 1u);
    EXPECT_EQ(json::write_compact(*(*list.as_array())[0].get("inputs")), "[1,2]");
    const std::string id = testing::text_at((*list.as_array())[0], "id");
    EXPECT_EQ(t.rig.call("discard_take", R"({"id":")" + id + R"("})"), ok_outcome("null"));
    EXPECT_EQ(names_in(t.incoming()), std::vector<std::string>{});
}

TEST(TakeCommands, StartRefusals) {
    testing::RecordingRig bare;
    EXPECT_EQ(bare.call("record_start", R"({"fromSpace":0})"), refused_outcome("No song is open."));

    TakeRig t({audio_track("a-1", "Low E", std::nullopt), audio_track("a-2", "Bass", 1)});
    EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("Arm an audio track to record."));
    t.arm("gone");
    EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("Arm an audio track to record."));
    t.arm("a-1");
    t.arm("a-2");
    EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("Choose an input for \"Low E\" first."));
    ASSERT_TRUE(t.rig.call("arm_track", R"({"id":"a-1","armed":false})").ok);

    struct Case {
        const char* args;
        double speed;
        const char* error;
    };
    const Case cases[] = {
        {R"({"fromSpace":0,"punch":[0,0.009]})", 1.0, "The punch-out must come after the punch-in."},
        {R"({"fromSpace":0,"punch":[-1,5]})", 1.0, "The punch-out must come after the punch-in."},
        {R"({"fromSpace":0})", 0.75, "Recording runs at 100% speed only (the practice speed is 75%): set the speed back "
                                     "to 100% to record."},
        {R"({"fromSpace":0})", 1.5, "Recording runs at 100% speed only (the practice speed is 150%): set the speed back "
                                    "to 100% to record."},
        {R"({"fromSpace":0})", 0.999999, "Audio is not running."},
    };
    for (const Case& c : cases) {
        t.rig.audio.core.lock()->transport.speed = c.speed;
        EXPECT_EQ(t.rig.call("record_start", c.args), refused_outcome(c.error)) << c.args;
    }
    t.rig.audio.core.lock()->transport.speed = 1.0;
    for (const char* args : {R"({"fromSpace":0,"punch":[1]})", R"({"fromSpace":0,"punch":[1,2,3]})",
                             R"({"fromSpace":0,"punch":"1"})", R"({"punch":null})"}) {
        const auto out = t.rig.call("record_start", args);
        EXPECT_FALSE(out.ok) << args;
        EXPECT_NE(out, refused_outcome("Audio is not running.")) << args;  // refused before the body
    }
    auto& engine = t.rig.run_engine({.input_channels = 2, .input_note = std::nullopt});
    t.rig.audio.core.lock()->recording_dir.reset();
    EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("No folder to record into."));
    EXPECT_EQ(t.rig.call("record_stop"), refused_outcome("No folder to record into."));
    EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"Stop"});
}

TEST(TakeCommands, TheStartPlaysFromItsSpaceAndAFailedPlayCancelsTheSpool) {
    TakeRig t({audio_track("a-2", "Bass", 1)});
    t.arm("a-2");
    auto& engine = t.rig.run_engine({.input_channels = 2, .input_note = std::nullopt});
    struct Case {
        const char* args;
        double tick;
        std::optional<std::pair<double, double>> punch;
    };
    const Case cases[] = {{R"({"fromSpace":-3})", 0.0, std::nullopt},
                          {R"({"fromSpace":2,"punch":[0,0.01]})", 480.0, std::pair(0.0, 0.01)},
                          {R"({"fromSpace":1.5,"punch":null})", 360.0, std::nullopt}};
    for (const Case& c : cases) {
        t.rig.audio.core.lock()->play_tracks = std::vector<std::uint16_t>{0};
        ASSERT_EQ(t.rig.call("record_start", c.args), ok_outcome("null")) << c.args;
        auto sent = engine.take_commands();
        ASSERT_EQ(sent.size(), 1u) << c.args;
        const auto& play = std::get<audio::cmd::Play>(sent[0].payload);
        EXPECT_EQ(play.start, c.tick) << c.args;
        EXPECT_FALSE(play.tracks) << c.args;
        {
            auto core = t.rig.audio.core.lock();
            EXPECT_EQ(core->take_marker, c.punch) << c.args;
            EXPECT_FALSE(core->play_tracks) << c.args;
            EXPECT_TRUE(core->session_players.launch_logging);
        }
        EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("Already recording."));
        // The fake device never plays: the stop sends Stop first and finds no pass.
        EXPECT_EQ(t.rig.call("record_stop"),
                  refused_outcome("The song didn't play while recording, so there's nothing to keep."));
        EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"Stop"});
        EXPECT_FALSE(t.rig.audio.core.lock()->take_marker);
        EXPECT_FALSE(t.rig.audio.core.lock()->session_players.launch_logging);
    }
    EXPECT_EQ(t.rig.call("record_stop"), refused_outcome("Not recording."));
    EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"Stop"});

    // A full command ring refuses the play: the new spool goes again.
    for (int i = 0; i < 256; ++i) (void)audio::push_command(*engine.engine, audio::cmd::Stop{});
    EXPECT_EQ(t.rig.call("record_start", R"({"fromSpace":0})"), refused_outcome("audio queue full"));
    EXPECT_FALSE(audio::engine_recording_active(*engine.engine));
    EXPECT_TRUE(audio::list_spools(t.rig.data / "Recording").empty());
    EXPECT_FALSE(t.rig.audio.core.lock()->take_marker);
}

TEST(TakeCommands, WithoutAnEngineNothingIsCollected) {
    TakeRig t;
    EXPECT_EQ(t.rig.call("record_stop"), refused_outcome("Audio is not running."));
}

}  // namespace
}  // namespace ortle::desktop::take_commands_test
