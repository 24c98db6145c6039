// Arming audio tracks: the armed list's order and uniqueness, and the arrangement pushed again
// after each change so that input monitoring follows it.

#include <gtest/gtest.h>

#include "commands/recording/recording_commands.hpp"
#include "recording_rig.hpp"

namespace ortle::desktop::arming_commands_test {
namespace {

using testing::ok_outcome;

// Keeps, for each build of the lanes, the armed list and the media folder it was given.
struct LaneLog final : AudioLaneBuilder {
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement&, std::span<const std::string>,
                                         const std::filesystem::path& media_folder, std::uint32_t, audio::TakeAudioCache&,
                                         std::span<const std::string> armed) override {
        armed_at_push.emplace_back(armed.begin(), armed.end());
        media_folders.push_back(media_folder.string());
        AudioLanePlan plan;
        plan.problems = {"Guitar: a warning that fails nothing"};
        return plan;
    }
    std::vector<std::vector<std::string>> armed_at_push;
    std::vector<std::string> media_folders;
};

TEST(ArmingCommands, KeepsOneEntryPerTrackInArmingOrder) {
    auto pushes = std::make_shared<LaneLog>();
    testing::RecordingRig rig(pushes);
    rig.run_engine();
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
    EXPECT_TRUE(pushes->armed_at_push.empty());  // no document was pushed yet: nothing to push again
}

TEST(ArmingCommands, PushesTheLastArrangementAgainAfterEachChange) {
    auto pushes = std::make_shared<LaneLog>();
    testing::RecordingRig rig(pushes);
    rig.run_engine();
    rig.audio.core.lock()->project_copy = ProjectCopy{project::Arrangement{}, {}, {}, "Stems"};
    EXPECT_EQ(rig.call("arm_track", R"({"id":"a-1","armed":true})"), ok_outcome(R"(["a-1"])"));
    EXPECT_EQ(rig.call("arm_track", R"({"id":"a-1","armed":false})"), ok_outcome("[]"));
    EXPECT_EQ(pushes->armed_at_push, (std::vector<std::vector<std::string>>{{"a-1"}, {}}));
    EXPECT_EQ(pushes->media_folders, (std::vector<std::string>{"Stems", "Stems"}));
}

}  // namespace
}  // namespace ortle::desktop::arming_commands_test
