// Launches, scene launches and stops from the command pool while slot edits push the document
// (each push refreshes the playing slots) and a drain takes what the engine was sent: every call
// is answered, each launch sent is a whole chain, the keep-alive list never holds more than 512
// references, and every edit lands as one undo step.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/session/session_clip.hpp"

namespace ortle::desktop::session_player_concurrency_test {
namespace {

using namespace testing;

constexpr int kPlayerRounds = 60;

project::SlotClip looping(std::uint32_t row) {
    project::SlotClip c;
    c.id = "sc-" + std::to_string(row + 1);
    c.row = row;
    c.length = 8;
    project::MidiContent content;
    content.notes.push_back(project::MidiNote{double(row), 1, 60, 100});
    c.content = content;
    c.practice.loop_count = 2;
    c.practice.after_loops = project::AfterLoops::Next;
    return c;
}

TEST(SessionPlayerConcurrency, LaunchesFromThePoolDuringDocumentPushes) {
    MixerRig rig;
    project::Project p = mixer_project();
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}};
    p.arrangement.session.tracks.push_back(project::TrackSlots{"m-1", {looping(0), looping(1), looping(2)}, {}});
    rig.open(small_song(), p);
    audio::testing::FakeEngine& engine = rig.run_engine();
    // m-1 plays row 1, so every push rebuilds its launch.
    audio::write_session_track(engine.engine->player_status->session_status, 3, 1, -1, 0, 0, 0, 0, -1, 1);

    std::atomic<bool> stop{false};
    std::atomic<int> broken_chains{0};
    std::thread drain([&] {
        while (!stop.load()) {
            for (audio::EngineCommand& c : engine.take_commands()) {
                auto* s = std::get_if<audio::cmd::SessionCommand>(&c.payload);
                if (s == nullptr) continue;
                if (auto* launch = std::get_if<audio::cmd::LaunchClip>(&s->command)) {
                    int length = 0;
                    for (std::shared_ptr<const audio::SessionClip> clip = launch->clip; clip; clip = clip->follow_up) ++length;
                    if (length != 3 - int(launch->launch_id)) broken_chains.fetch_add(1);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::atomic<int> refused{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kPlayerRounds; ++i) {
                const std::string row = std::to_string((i + t) % 3);
                Outcome out;
                switch (i % 4) {
                    case 0: out = rig.call("launch_scene", R"({"row":)" + std::to_string(i % 2) + "}"); break;
                    case 1: out = rig.call("stop_clip", R"({"track":"m-1","row":)" + row + "}"); break;
                    default: out = rig.call("launch_clip", R"({"track":"m-1","row":)" + row + "}"); break;
                }
                if (!out.ok) refused.fetch_add(1);
            }
        });
    }
    int edits = 0;
    for (int i = 0; i < kPlayerRounds / 2; ++i) {
        const std::string length = std::to_string(4 + i % 2 * 4);
        if (rig.call("update_slot_clip", R"({"track":"m-1","row":1,"patch":{"length":)" + length + "}}").ok) ++edits;
    }
    for (std::thread& c : callers) c.join();
    stop.store(true);
    drain.join();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(broken_chains.load(), 0);
    EXPECT_EQ(edits, kPlayerRounds / 2);
    EXPECT_EQ(rig.undo_steps(), std::size_t(kPlayerRounds / 2));
    EXPECT_LE(rig.audio.core.lock()->session_players.kept_launches.size(), kKeptLaunches);
}

}  // namespace
}  // namespace ortle::desktop::session_player_concurrency_test
