// Back-pressure of the engine pushes: an engine start of a large project queues more records
// than the 256 of the command ring. With the audio thread draining the ring every record arrives,
// in order; with the audio thread stalled the start returns after the send's bound, the entries
// that did not reach the ring stay unsent, and the next push sends exactly those.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "audio/effect_chains.hpp"
#include "audio/input_plan.hpp"
#include "audio/sound_sources.hpp"
#include "document_fixture.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"

namespace ortle::desktop::engine_push_concurrency_test {
namespace {

using testing::FakeAudio;
using testing::effect;

constexpr std::size_t kTabTracks = 64;
constexpr std::size_t kAudioTracks = 40;
constexpr std::size_t kBuses = 16;

// A command as "Name index" (the track, audio track or bus it is for).
std::string describe(const audio::EngineCommand& c) {
    std::string text(audio::engine_command_name(c));
    if (const auto* x = std::get_if<audio::cmd::SetTrackMix>(&c.payload)) text += " " + std::to_string(x->track);
    if (const auto* x = std::get_if<audio::cmd::SetSource>(&c.payload)) text += " " + std::to_string(x->slot);
    if (const auto* x = std::get_if<audio::cmd::SetTrackChain>(&c.payload)) text += " " + std::to_string(x->slot);
    if (const auto* x = std::get_if<audio::cmd::SetAudioChain>(&c.payload)) text += " " + std::to_string(x->track);
    if (const auto* x = std::get_if<audio::cmd::SetAudioRigs>(&c.payload)) text += " " + std::to_string(x->track);
    if (const auto* x = std::get_if<audio::cmd::SetBusChain>(&c.payload)) text += " " + std::to_string(x->bus);
    return text;
}

// What an engine start of the project sends, in order.
std::vector<std::string> expected_start() {
    std::vector<std::string> out = {"SetTransport"};
    for (std::size_t i = 0; i < kTabTracks; ++i) out.push_back("SetTrackMix " + std::to_string(i));
    out.push_back("SetTrackLevels");
    out.push_back("SessionCommand");  // the new session event ring
    for (std::size_t i = 0; i < kTabTracks; ++i) out.push_back("SetSource " + std::to_string(i));
    for (std::size_t i = 0; i < kTabTracks; ++i) out.push_back("SetTrackChain " + std::to_string(i));
    out.push_back("SessionCommand");
    out.push_back("SetAudioTracks");
    for (std::size_t k = 0; k < kAudioTracks; ++k) out.push_back("SetAudioChain " + std::to_string(k));
    for (std::size_t k = 0; k < kAudioTracks; ++k) out.push_back("SetAudioRigs " + std::to_string(k));
    out.push_back("SetBuses");
    for (std::size_t m = 0; m < kBuses; ++m) out.push_back("SetBusChain " + std::to_string(m));
    out.push_back("SetMasterChain");
    out.push_back("SetMidiClock");
    return out;
}

// A project of 64 tab tracks, 40 audio tracks with section rigs and 16 buses, each with a chain,
// handed to the audio side before any engine runs.
struct LargeProject {
    LargeProject() {
        std::vector<project::SoundSource> sources(kTabTracks, project::Sampler{"Nylon"});
        std::vector<project::EffectChain> chains(kTabTracks, project::EffectChain{effect("fx-1", "dyn.gate")});
        for (std::size_t k = 0; k < kAudioTracks; ++k) {
            project::AudioTrack track;
            track.id = "a-" + std::to_string(k + 1);
            track.name = "Audio " + std::to_string(k + 1);
            track.effects = {effect("fx-2", "dyn.compressor")};
            arrangement.audio_tracks.push_back(track);
            RigPlan plan;
            RigSwitch at;
            at.at = 4.0;
            at.state.bypass = {1};
            plan.start.bypass = {0};
            plan.switches = {at};
            fake.fakes.rigs->plans[track.id] = plan;
        }
        for (std::size_t m = 0; m < kBuses; ++m) {
            project::Bus bus;
            bus.id = "b-" + std::to_string(m + 1);
            bus.name = "Bus " + std::to_string(m + 1);
            bus.effects = {effect("fx-3", "eq.parametric")};
            arrangement.buses.push_back(bus);
        }
        arrangement.master.effects = {effect("fx-4", "master.limiter")};
        {
            auto core = fake.audio.core.lock();
            core->instruments_dir = fake.temp.path;
            for (std::size_t i = 0; i < kTabTracks; ++i)
                core->track_mixes.push_back({static_cast<std::uint16_t>(i), false, false, 100, std::nullopt});
        }
        (void)push_sound_sources(fake.audio, sources);
        (void)push_track_chain(fake.audio, chains);
        (void)input_monitoring_plan(fake.audio, arrangement, {}, {}, fake.temp.path / "media");
        EXPECT_GT(expected_start().size(), audio::kCommandRingCapacity);
    }
    FakeAudio fake;
    project::Arrangement arrangement;
};

TEST(EnginePushBackPressure, WithTheAudioThreadDrainingEveryRecordArrivesInOrder) {
    LargeProject project;
    project.fake.opener->answers = {audio::testing::FakeDevice{}};
    auto engine = project.fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    audio::testing::FakeEngine& fake_engine = *project.fake.opener->engines[0];

    std::mutex mutex;
    std::vector<std::string> received;
    std::atomic<bool> stop{false};
    std::thread audio_thread([&] {
        // The audio thread's blocks: each empties the ring.
        while (!stop.load()) {
            for (const audio::EngineCommand& c : fake_engine.take_commands()) {
                std::lock_guard lock(mutex);
                received.push_back(describe(c));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::vector<std::string> warnings = start_engine(project.fake.audio, *engine);
    const std::vector<std::string> expected = expected_start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (received.size() >= expected.size()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop.store(true);
    audio_thread.join();
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(received, expected);
    const auto core = project.fake.audio.core.lock();
    EXPECT_FALSE(core->ring_stalled);
    EXPECT_EQ(core->bus_chains.size(), kBuses);
    EXPECT_TRUE(core->master_chain);
}

TEST(EnginePushBackPressure, WithTheAudioThreadStalledTheUnsentEntriesAreSentByTheNextPush) {
    LargeProject project;
    project.fake.opener->answers = {audio::testing::FakeDevice{}};
    auto engine = project.fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    audio::testing::FakeEngine& fake_engine = *project.fake.opener->engines[0];

    // Nothing drains: the start returns once its sends have given up.
    (void)start_engine(project.fake.audio, *engine);
    std::vector<std::string> queued;
    for (const audio::EngineCommand& c : fake_engine.take_commands()) queued.push_back(describe(c));
    const std::vector<std::string> expected = expected_start();
    ASSERT_EQ(queued.size(), audio::kCommandRingCapacity);
    EXPECT_EQ(queued, std::vector<std::string>(expected.begin(), expected.begin() + 256));

    std::vector<std::string> unsent_entries;  // what the mirror must still owe the engine
    for (std::size_t i = 256; i < expected.size(); ++i) {
        const std::string& e = expected[i];
        if (e.rfind("SetAudioRigs", 0) == 0 || e.rfind("SetBusChain", 0) == 0 || e == "SetMasterChain")
            unsent_entries.push_back(e);
    }
    ASSERT_FALSE(unsent_entries.empty());
    {
        const auto core = project.fake.audio.core.lock();
        EXPECT_TRUE(core->ring_stalled);
        EXPECT_FALSE(core->master_chain);
        for (const auto& chain : core->bus_chains) EXPECT_FALSE(chain);
        std::size_t planned = 0;
        for (const auto& plan : core->rig_plans_sent) planned += plan.has_value() ? 1 : 0;
        EXPECT_EQ(planned, kAudioTracks - std::count_if(unsent_entries.begin(), unsent_entries.end(), [](const auto& e) {
                               return e.rfind("SetAudioRigs", 0) == 0;
                           }));
        ASSERT_EQ(core->audio_track_chains.size(), kAudioTracks);
        for (const auto& chain : core->audio_track_chains) EXPECT_TRUE(chain);
    }

    // The audio thread is back; the next push of the same document sends exactly what was owed,
    // besides the lanes and the routing, which go with every push.
    std::vector<project::SoundSource> sources(kTabTracks, project::Sampler{"Nylon"});
    std::vector<project::EffectChain> chains(kTabTracks, project::EffectChain{effect("fx-1", "dyn.gate")});
    EXPECT_TRUE(push_sound_sources(project.fake.audio, sources).empty());
    EXPECT_TRUE(push_track_chain(project.fake.audio, chains).empty());
    EXPECT_TRUE(input_monitoring_plan(project.fake.audio, project.arrangement, {}, {}, project.fake.temp.path / "media")
                    .empty());
    std::vector<std::string> resent;
    for (const audio::EngineCommand& c : fake_engine.take_commands()) {
        const std::string d = describe(c);
        if (d != "SetAudioTracks" && d != "SetBuses") resent.push_back(d);
    }
    EXPECT_EQ(resent, unsent_entries);
    EXPECT_FALSE(project.fake.audio.core.lock()->ring_stalled);
}

}  // namespace
}  // namespace ortle::desktop::engine_push_concurrency_test
