// Arming audio tracks: the armed list's order and uniqueness, and the arrangement pushed again
// after each change so that input monitoring follows it.

#include <gtest/gtest.h>

#include "commands/recording/recording_commands.hpp"
#include "recording_rig.hpp"

namespace ortle::desktop {
namespace {

using testing::ok_outcome;

// Keeps the arrangements pushed to it and what the armed list was at each push.
struct PushLog final : MirrorPushes {
    std::vector<std::string> push_sources_and_chains(Audio&, std::vector<project::SoundSource>,
                                                     std::vector<project::EffectChain>) override {
        return {};
    }
    std::vector<std::string> push_project(Audio& audio, const project::Arrangement& arrangement) override {
        armed_at_push.push_back(audio.core.lock()->armed);  // the lock is free during the push
        media_folders.push_back(arrangement.media_folder.value_or(""));
        return {"Guitar: a warning that fails nothing"};
    }
    audio::Owned<audio::LivePlayer> live_player(const std::vector<LiveMidiEffect>&) override { return {}; }
    std::vector<std::vector<std::string>> armed_at_push;
    std::vector<std::string> media_folders;
};

TEST(ArmingCommands, KeepsOneEntryPerTrackInArmingOrder) {
    PushLog pushes;
    testing::RecordingRig rig(&pushes);
    EXPECT_EQ(rig.call("armed_tracks"), ok_outcome("[]"));
    struct Step {
        const char* args;
        const char* armed;
    };
    const Step steps[] = {
        {R"({"id":"a-2","armed":true})", R"(["a-2"])"},
        {R"({"id":"a-1","armed":true})", R"(["a-2","a-1"])"},
        {R"({"id":"a-2","armed":true})", R"(["a-1","a-2"])"},   // armed again: moves to the end
        {R"({"id":"gone","armed":true})", R"(["a-1","a-2","gone"])"},  // names no track: kept
        {R"({"id":"a-1","armed":false})", R"(["a-2","gone"])"},
        {R"({"id":"a-9","armed":false})", R"(["a-2","gone"])"},
    };
    for (const Step& s : steps) EXPECT_EQ(rig.call("arm_track", s.args), ok_outcome(s.armed)) << s.args;
    EXPECT_EQ(rig.call("armed_tracks"), ok_outcome(R"(["a-2","gone"])"));
    EXPECT_TRUE(pushes.armed_at_push.empty());  // no document was pushed yet: nothing to push again
}

TEST(ArmingCommands, PushesTheLastArrangementAgainAfterEachChange) {
    PushLog pushes;
    testing::RecordingRig rig(&pushes);
    project::Arrangement arrangement;
    arrangement.media_folder = "Stems";
    rig.audio.core.lock()->project_copy = ProjectCopy{arrangement};
    EXPECT_EQ(rig.call("arm_track", R"({"id":"a-1","armed":true})"), ok_outcome(R"(["a-1"])"));
    EXPECT_EQ(rig.call("arm_track", R"({"id":"a-1","armed":false})"), ok_outcome("[]"));
    EXPECT_EQ(pushes.armed_at_push, (std::vector<std::vector<std::string>>{{"a-1"}, {}}));
    EXPECT_EQ(pushes.media_folders, (std::vector<std::string>{"Stems", "Stems"}));
}

}  // namespace
}  // namespace ortle::desktop
