// AI DI renders through the program's real states: the DI audio played offline by the user's DI
// sampler (a one-zone profile over a sine sox writes), the render asked of a scripted AI DI server
// on 127.0.0.1 and kept in the render table, the fake engine taking up the rendered track, the
// disk cache and "versions.json" bringing a render back without the server, and every track's
// status as notes, seeds and documents change.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aidi/track_render.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "commands/aidi/aidi_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "loopback_server.hpp"
#include "memory_credentials.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/json.hpp"
#include "ortle/net/minisign.hpp"
#include "program/program.hpp"
#include "programs.hpp"
#include "scratch_platform.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::aidi_render_test {
namespace {

namespace fs = std::filesystem;
namespace bt = base::testing;
using net::testing::ClosedLoopbackPort;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Reply;

// Two bars at 120 BPM (4 s): t-1 (AI DI, render mode) and t-3 (AI DI, live) play a riff, t-2
// plays the built-in sound.
core::Song riff() {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar().guitar().guitar();
    for (std::uint32_t space = 0; space < 32; space += 4) builder.fret(0, space, 0, 3).fret(2, space, 1, 5);
    return builder.build();
}

project::SoundSource di(std::string profile = "Clean", std::uint64_t seed = 7,
                        project::AiDiMode mode = project::AiDiMode::Render) {
    return project::AiDi{std::move(profile), mode, "strat", std::string("warm"), seed};
}

project::Project riff_project(project::SoundSource first = di()) {
    project::Project p;
    p.tracks.resize(3);
    for (std::size_t i = 0; i < 3; ++i) p.tracks[i].id = "t-" + std::to_string(i + 1);
    p.tracks[0].source = std::move(first);
    p.tracks[2].source = di("Clean", 1, project::AiDiMode::Live);
    return p;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

constexpr const char* kHealth = R"({"contract":1,"bundles":[{"name":"strat","version":"2.1","kind":"render"}]})";

struct RenderRig {
    RenderRig()
        : app(events, testing::scratch_platform(temp.path)),
          audio(app.states().manage<Audio>(
              testing::fake_audio_services(temp.path, opener, testing::kept_midi_ports(), nullptr))) {
        AidiParts parts;
        parts.store = &store;
        parts.sleep = [](std::chrono::milliseconds) {};
        app.states().manage<AidiServer>(std::move(parts));
        install_subsystems(app, commands);  // keeps the states made above
        instruments = temp.path / "instruments";
        audio.core.lock()->instruments_dir = instruments;
        engine = &testing::run_fake_engine(*opener, audio);
        server.answer("GET", "/v1/health", {.body = kHealth});
        const std::string reply = text_of(audio::wav_bytes(48000, 1, std::vector<float>(10 * 48000, 0.5f)));
        server.route("POST", "/v1/render", [reply](const RecordedRequest&) {
            Reply r;
            r.body = reply;
            r.content_type = "audio/wav";
            r.headers.push_back({"X-Render-Id", "r-1"});
            return r;
        });
    }
    ~RenderRig() { pool.shut_down(); }

    // The DI sampler "Clean": one zone over a 220 Hz sine sox writes. False without sox.
    bool make_profile() {
        const auto sox = bt::find_program("sox");
        if (!sox) return false;
        const fs::path folder = instruments / "Clean";
        fs::create_directories(folder);
        if (bt::run_program(*sox, {"-n", "-r", "48000", "-c", "1", "-b", "16", folder / "sine.wav", "synth", "1",
                                   "sine", "220"}) != 0)
            return false;
        const std::string profile = "<region> sample=sine.wav\n";
        return bt::write_file_bytes(folder / "Clean.sfz",
                                    {reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size()});
    }
    void open(project::Project project = riff_project()) {
        install_document(docs(), new_document_state(core::edit_session_from_song(riff()),
                                                    (temp.path / "Riff.tnv").string(), {}, std::move(project)),
                         {});
        (void)engine->take_commands();
    }
    void set_server(const std::string& url) {
        ASSERT_TRUE(call("aidi_set_server", R"({"url":")" + url + R"(","token":""})").ok);
    }
    Docs& docs() { return *app.states().find<Docs>(); }
    fs::path renders() { return temp.path / "Riff Audio" / "AI DI renders"; }
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }
    Outcome render(const std::string& track) { return call("aidi_render", R"({"track":")" + track + R"("})"); }
    // Whether the engine was given a new source for track 0, and whether it plays rendered audio.
    std::optional<bool> slot0_plays_render() {
        std::optional<bool> out;
        for (auto& command : engine->take_commands())
            if (auto* set = std::get_if<audio::cmd::SetSource>(&command.payload); set && set->slot == 0)
                out = dynamic_cast<audio::SamplePlayer*>(set->source.get()) != nullptr;
        return out;
    }
    std::optional<AidiRenderEntry> entry(std::size_t position) { return audio.services().aidi->aidi_render_entry(position); }

    bt::TempFolder temp{"aidi_render"};
    testing::RecordingEmitter events;
    std::shared_ptr<testing::ScriptedOpener> opener = std::make_shared<testing::ScriptedOpener>();
    testing::MemoryCredentials store;
    TaskPool pool{2, 2, "test"};
    App app;
    Audio& audio;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
    fs::path instruments;
    audio::testing::FakeEngine* engine = nullptr;
    LoopbackServer server;
};

std::string status(const std::string& track, const char* mode, const char* state, const char* reason, bool stale,
                   int pieces, int cached, const char* ids) {
    return std::string(R"({"track":")") + track + R"(","mode":")" + mode + R"(","state":")" + state +
           R"(","reason":)" + (reason ? json::write_compact(std::string(reason)) : "null") +
           R"(,"stale":)" + (stale ? "true" : "false") + R"(,"pieces":)" + std::to_string(pieces) +
           R"(,"cached":)" + std::to_string(cached) + R"(,"renderIds":)" + ids + "}";
}

TEST(AidiRender, RendersThroughTheServerPlaysTheRenderAndComesBackFromTheCache) {
    RenderRig rig;
    if (!rig.make_profile()) GTEST_SKIP() << "sox is not installed";
    rig.open();
    rig.set_server(rig.server.url());

    EXPECT_EQ(rig.render("t-1"), (Outcome{true, status("t-1", "render", "ai", nullptr, false, 1, 0, R"(["r-1"])")}));
    EXPECT_EQ(rig.slot0_plays_render(), true);
    EXPECT_EQ(rig.server.count("GET", "/v1/health"), 1u);
    ASSERT_EQ(rig.server.count("POST", "/v1/render"), 1u);

    // The conditioning audio is the DI sampler's sound of the track: 4 s and a tail of at most 3 s.
    const RecordedRequest request = rig.server.requests().back();
    auto body = json::parse_text(request.body);
    ASSERT_TRUE(body);
    const std::string* b64 = body->get("conditioning_wav_b64")->as_string();
    ASSERT_NE(b64, nullptr);
    auto wav = net::decode_base64_strict(*b64);
    ASSERT_TRUE(wav) << wav.error();
    auto di_audio = audio::load_wav_samples({reinterpret_cast<const std::uint8_t*>(wav->data()), wav->size()});
    ASSERT_TRUE(di_audio) << di_audio.error();
    EXPECT_EQ(di_audio->sample_rate, 48000u);
    EXPECT_GE(di_audio->samples.size(), 4u * 48000);
    EXPECT_LE(di_audio->samples.size(), 7u * 48000 + 512);
    float peak = 0.0f;
    for (float s : di_audio->samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.01f) << "the DI sampler played";
    EXPECT_EQ(*body->get("bundle")->as_string(), "strat");
    EXPECT_EQ(*body->get("profile")->as_string(), "warm");

    // The table holds the server's audio, as long as the DI audio.
    const auto entry = rig.entry(0);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->audio->size(), di_audio->samples.size());
    EXPECT_EQ(entry->audio->front(), 0.5f);
    EXPECT_EQ(entry->fingerprint.size(), 64u);
    const auto versions = bt::read_file_bytes(rig.renders() / "versions.json");
    EXPECT_EQ(text_of(versions), "{\n  \"strat\": \"2.1\"\n}");
    EXPECT_EQ(rig.call("aidi_status").json,
              "[" + status("t-1", "render", "ai", nullptr, false, 1, 0, R"(["r-1"])") + "," +
                  status("t-3", "live", "sampler", "no Live model is installed yet", false, 0, 0, "[]") + "]");

    // Opened again, the track plays its DI sampler until it is rendered; with the server gone, the
    // version comes from versions.json and the render from the cache.
    rig.open();
    EXPECT_EQ(rig.call("aidi_status").json,
              "[" + status("t-1", "render", "notRendered", nullptr, false, 0, 0, "[]") + "," +
                  status("t-3", "live", "sampler", "no Live model is installed yet", false, 0, 0, "[]") + "]");
    ClosedLoopbackPort closed;
    rig.set_server("http://127.0.0.1:" + std::to_string(closed.port()));
    EXPECT_EQ(rig.render("t-1"), (Outcome{true, status("t-1", "render", "ai", nullptr, false, 1, 1, R"(["r-1"])")}));
    EXPECT_EQ(rig.slot0_plays_render(), true);
    EXPECT_EQ(rig.server.count("POST", "/v1/render"), 1u);
    EXPECT_EQ(*rig.entry(0)->audio, *entry->audio);
}

TEST(AidiRender, RefusesBeforeRenderingAndStoresNothing) {
    RenderRig rig;
    if (!rig.make_profile()) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(rig.render("t-1"), (Outcome{false, R"("No song is open.")"}));
    EXPECT_EQ(rig.call("aidi_status"), (Outcome{false, R"("No song is open.")"}));
    rig.open();
    EXPECT_EQ(rig.render("t-9"), (Outcome{false, R"("No track t-9.")"}));
    EXPECT_EQ(rig.render("t-2"), (Outcome{false, R"("t-2 doesn't use AI DI.")"}));
    for (const char* profile : {"Missing", "..", "../Clean", ""}) {
        SCOPED_TRACE(profile);
        rig.open(riff_project(di(profile)));
        EXPECT_EQ(rig.render("t-1"),
                  (Outcome{false, json::write_compact("AI DI needs the DI-sampler instrument \"" + std::string(profile) +
                                                      "\", which isn't in My instruments.")}));
    }
    rig.open();
    rig.audio.core.lock()->instruments_dir.reset();
    EXPECT_EQ(rig.render("t-1"), (Outcome{false, R"("The instruments folder is unavailable.")"}));
    EXPECT_FALSE(rig.entry(0));
    EXPECT_FALSE(rig.slot0_plays_render());
    EXPECT_EQ(rig.server.requests().size(), 0u);
}

TEST(AidiRender, ALiveTrackOrAMissingServerLeavesTheDiSampler) {
    RenderRig rig;
    if (!rig.make_profile()) GTEST_SKIP() << "sox is not installed";
    rig.open();
    EXPECT_EQ(rig.render("t-3"),
              (Outcome{true, status("t-3", "live", "sampler", "no Live model is installed yet", false, 0, 0, "[]")}));
    // No server and no versions.json: the version is empty and nothing is written.
    EXPECT_EQ(rig.render("t-1"),
              (Outcome{true, status("t-1", "render", "sampler", "no AI DI server is set up", false, 0, 0, "[]")}));
    EXPECT_EQ(rig.slot0_plays_render(), false);
    EXPECT_FALSE(fs::exists(rig.renders()));
    const auto failed = rig.entry(0);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->rendered);
    EXPECT_GT(failed->audio->size(), 4u * 48000);  // the DI audio

    // A render replaced by a failed one: the engine gets the DI sampler again.
    rig.set_server(rig.server.url());
    ASSERT_TRUE(rig.render("t-1").ok);
    EXPECT_EQ(rig.slot0_plays_render(), true);
    rig.server.answer("GET", "/v1/health", {.body = R"({"contract":1,"bundles":[]})"});
    EXPECT_EQ(rig.render("t-1"), (Outcome{true, status("t-1", "render", "sampler",
                                                       "the AI DI server has no model \"strat\"", false, 0, 0, "[]")}));
    EXPECT_EQ(rig.slot0_plays_render(), false);
    // A damaged versions.json reads as empty and is replaced by the next known version.
    ASSERT_TRUE(bt::write_file_bytes(rig.renders() / "versions.json", std::vector<std::uint8_t>{'{', 'x'}));
    rig.server.answer("GET", "/v1/health", {.body = kHealth});
    ASSERT_TRUE(rig.render("t-1").ok);
    EXPECT_EQ(text_of(bt::read_file_bytes(rig.renders() / "versions.json")), "{\n  \"strat\": \"2.1\"\n}");
}

TEST(AidiStatus, FollowsEditedNotesAndChangedSources) {
    RenderRig rig;
    if (!rig.make_profile()) GTEST_SKIP() << "sox is not installed";
    rig.open();
    rig.set_server(rig.server.url());
    ASSERT_TRUE(rig.render("t-1").ok);
    (void)rig.slot0_plays_render();

    // Edited notes: stale, and the engine keeps the render.
    ASSERT_TRUE(rig.call("edit", R"({"edits":[{"op":"setNote","track":0,"space":2,"string":0,"value":{"fret":7}}],"merge":null})").ok);
    const std::string live = status("t-3", "live", "sampler", "no Live model is installed yet", false, 0, 0, "[]");
    EXPECT_EQ(rig.call("aidi_status").json,
              "[" + status("t-1", "render", "ai", nullptr, true, 1, 0, R"(["r-1"])") + "," + live + "]");
    EXPECT_EQ(rig.slot0_plays_render(), std::nullopt);
    EXPECT_NE(rig.audio.services().aidi->aidi_cached_render(0, di()), nullptr);

    // Another seed: not rendered, while the stored entry still shows.
    {
        auto guard = rig.docs().lock();
        (*guard)->project.tracks[0].source = di("Clean", 8);
    }
    EXPECT_EQ(rig.call("aidi_status").json,
              "[" + status("t-1", "render", "notRendered", nullptr, false, 1, 0, R"(["r-1"])") + "," + live + "]");

    // A song without AI DI tracks.
    project::Project plain = riff_project(project::BuiltIn{});
    plain.tracks[2].source = project::BuiltIn{};
    rig.open(std::move(plain));
    EXPECT_EQ(rig.call("aidi_status"), (Outcome{true, "[]"}));
}

}  // namespace
}  // namespace ortle::desktop::aidi_render_test
