// set_track_mix against a practice-mixer change from the transport bar: the track mix reads and
// writes the tab tracks' entries in one hold of the Audio lock inside Docs, so a
// transport_track_mix that lands at any moment of it is never overwritten by an older reading.
#include <gtest/gtest.h>

#include <thread>

#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"

namespace ortle::desktop::track_mix_concurrency_test {
namespace {

TEST(TrackMixConcurrency, APracticeMixChangeRacingTheTrackMixSurvives) {
    testing::MixerRig rig;
    project::Project p = testing::small_project();
    p.arrangement.groups = {testing::test_group("g-1", {"t-2", "t-1"}, false, true, false)};
    rig.open(testing::small_song(), p);
    for (int round = 0; round < 100; ++round) {
        rig.audio.core.lock()->track_mixes = {MixEntry{0, false, false, 100, std::nullopt}};
        const std::string mute = round % 2 == 0 ? "true" : "false";
        std::thread group([&] {
            EXPECT_TRUE(rig.call("set_track_mix", R"({"track":"t-2","change":{"mute":)" + mute + "}}").ok);
        });
        std::thread transport([&] {
            EXPECT_TRUE(
                rig.call("transport_track_mix", R"({"mix":{"track":0,"mute":false,"solo":false,"volume":50}})").ok);
        });
        group.join();
        transport.join();
        std::vector<MixEntry> held = rig.audio.core.lock()->track_mixes;
        const auto first = std::find_if(held.begin(), held.end(), [](const MixEntry& m) { return m.track == 0; });
        ASSERT_NE(first, held.end());
        EXPECT_EQ(first->volume, 50) << "round " << round << ": the transport's volume was overwritten";
    }
}

}  // namespace
}  // namespace ortle::desktop::track_mix_concurrency_test
