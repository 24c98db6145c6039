// Two MIDI clip changes sent at once through the dispatcher's pool: the project edit holds Docs
// from the first look at the document to the event, so each lands as its own undo step with its
// own `document-changed`, and neither is lost.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "document_commands.hpp"
#include "mixer_rig.hpp"

namespace ortle::desktop::midi_edit_concurrency_test {
namespace {

TEST(MidiEditConcurrency, TwoChangesAtOnceGiveTwoStepsAndTwoEvents) {
    for (int round = 0; round < 20; ++round) {
        testing::MixerRig rig;
        rig.open(testing::small_song(), testing::mixer_project());
        std::thread first([&] { EXPECT_TRUE(rig.call("add_midi_clip", R"({"track":"m-1","start":0,"length":4})").ok); });
        std::thread second([&] { EXPECT_TRUE(rig.call("add_midi_clip", R"({"track":"m-1","start":8,"length":4})").ok); });
        first.join();
        second.join();
        EXPECT_EQ(rig.undo_steps(), 2u) << "round " << round;
        EXPECT_EQ(rig.changed_events(), 2u) << "round " << round;
        const project::Project p = rig.project();
        ASSERT_EQ(p.arrangement.midi_tracks[0].clips.size(), 2u);
        EXPECT_NE(p.arrangement.midi_tracks[0].clips[0].id, p.arrangement.midi_tracks[0].clips[1].id);
    }
}

}  // namespace
}  // namespace ortle::desktop::midi_edit_concurrency_test
