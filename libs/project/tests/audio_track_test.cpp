/*
 * Checks the JSON form of an audio track: the defaults for absent keys, the key that is left out
 * when empty, a round trip, and the wording of refusals.
 */
#include "ortle/project/audio/audio_track.hpp"

#include <gtest/gtest.h>

#include <string>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

using testing::text_outcome;

TEST(AudioTrackJson, DefaultsAndOmission) {
    // An empty fxAutomation is read but not written back, while an empty automation list is still
    // written as [].
    auto t = json::read_text<AudioTrack>(R"({"id":"a-1","fxAutomation":[]})");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->guide, Guide::MuteUnderClips);
    EXPECT_EQ(t->monitor, Monitor::Auto);
    EXPECT_FALSE(t->input);
    EXPECT_EQ(json::write_compact(*t),
              R"({"id":"a-1","name":"","color":null,"linkedTrack":null,"guide":"muteUnderClips","input":null,)"
              R"("monitor":"auto","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
              R"("routing":{"output":null,"sends":[]},"takes":[],"clips":[],"automation":[]})");
    t->fx_automation.push_back(BusAutomationPoint{.at = 1.0, .effect = "fx-1", .param = "drive"});
    const std::string text = json::write_compact(*t);
    EXPECT_EQ(text.substr(text.find("\"automation\"")),
              R"("automation":[],"fxAutomation":[{"at":1.0,"effect":"fx-1","param":"drive","value":0.0,"ramp":false}]})");
    // Goes through the indented form, so the round trip also covers reading text with line breaks
    // and spaces.
    auto back = json::read_text<AudioTrack>(json::write_pretty(*t));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *t);
    // An empty input object is not the same as no input: it becomes an input with a null device
    // and channel 0.
    EXPECT_NE(text_outcome<AudioTrack>(R"({"input":{}})").find(R"("guide":"muteUnderClips","input":{"device":null,"channel":0})"),
              std::string::npos);
    // An absent takes key gives an empty list, but an explicit null is refused.
    EXPECT_EQ(text_outcome<AudioTrack>(R"({"takes":null})"), "invalid type: null, expected a sequence");
    auto guide = json::parse_text(R"({"guide":null})");
    ASSERT_TRUE(guide);
    EXPECT_EQ(json::read_value<AudioTrack>(*guide).error(), "invalid type: null, expected string or map");
    EXPECT_EQ(text_outcome<AudioTrack>(R"({"clips":[{"length":null}]})"), "invalid type: null, expected f64");
}

}  // namespace
}  // namespace ortle::project
