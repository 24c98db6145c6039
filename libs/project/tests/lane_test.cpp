/*
 * Reads small project records from JSON and compares what they become: lanes, lesson chapters,
 * polymeters and practice settings. text_outcome boils a reading down to one string, either the
 * record written back as compact JSON or the error text, so accepted and refused input share the
 * same kind of check.
 */
#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/root/practice.hpp"

#include <gtest/gtest.h>

#include <string>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

using testing::text_outcome;

TEST(LaneJson, FormsAndErrors) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // Fields come back in a fixed order and unknown ones are dropped, but a repeated field is
    // refused rather than letting the last one win. An empty id is accepted.
    const Case cases[] = {
        {R"({"type":"tab","id":"t-1"})", R"({"type":"tab","id":"t-1"})"},
        {R"({"id":"b-1","type":"bus","name":"Drums"})", R"({"type":"bus","id":"b-1"})"},
        {R"({"type":"audio","id":""})", R"({"type":"audio","id":""})"},
        {R"(["midi","m-1"])", R"({"type":"midi","id":"m-1"})"},
        {R"(["midi"])", "invalid length 0, expected struct variant Lane::Midi with 1 element"},
        {R"(["midi","m-1","x"])", "invalid length 2, expected 1 element in sequence"},
        {R"({"id":"t-1"})", "missing field `type`"},
        {R"({"type":"tab"})", "missing field `id`"},
        {R"({"type":"TAB","id":"t-1"})", "unknown variant `TAB`, expected one of `tab`, `audio`, `midi`, `bus`"},
        {R"({"type":"tab","id":"t-1","id":"t-2"})", "duplicate field `id`"},
        {R"({"type":"tab","id":7})", "invalid type: integer `7`, expected a string"},
        {"\"tab\"", "invalid type: string \"tab\", expected internally tagged enum Lane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_outcome<Lane>(c.text), c.outcome);
    }
    const Lane lane = make_lane(LaneKind::Bus, "b-2");
    EXPECT_EQ(lane_kind(lane), LaneKind::Bus);
    EXPECT_EQ(lane_id(lane), "b-2");
    EXPECT_EQ(lane_kind(make_lane(LaneKind::Midi, "x")), LaneKind::Midi);
}

TEST(AnnotationJson, LessonsAndPolymeters) {
    EXPECT_EQ(text_outcome<LessonChapter>(R"({"at":90})"), R"({"space":0,"at":90.0})");
    EXPECT_EQ(text_outcome<LessonChapter>("[12, 3.5]"), R"({"space":12,"at":3.5})");
    EXPECT_FALSE(json::read_text<LessonChapter>("[12, 3.5, 1]"));
    // The text is valid JSON, so parsing succeeds and the extra element is noticed only when the
    // value is read as a chapter.
    auto surplus = json::parse_text("[12, 3.5, 1]");
    ASSERT_TRUE(surplus);
    EXPECT_EQ(json::read_value<LessonChapter>(*surplus).error(), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(text_outcome<LessonChapter>(R"({"space":-1})"), "invalid value: integer `-1`, expected u32");
    // 4294967296 is 2 to the power of 32, one more than a u32 holds. A fraction, by contrast, is
    // refused for its type.
    EXPECT_EQ(text_outcome<LessonChapter>(R"({"space":4294967296})"), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(text_outcome<LessonChapter>(R"({"space":2.5})"), "invalid type: floating point `2.5`, expected u32");
    EXPECT_EQ(text_outcome<Lesson>(R"({"title":"Solo","extra":[1,{"a":2}]})"),
              R"({"videoId":"","title":"Solo","chapters":[]})");
    EXPECT_EQ(text_outcome<TrackMeter>(R"({"beats":256})"), "invalid value: integer `256`, expected u8");
    // Only the number type limits a meter: 0 beats are accepted, while 256 does not fit a u8.
    EXPECT_EQ(text_outcome<TrackMeter>(R"({"track":"t-1","beats":0})"), R"({"track":"t-1","beats":0,"unit":0})");
    EXPECT_EQ(text_outcome<Polymeter>(R"({"start":64,"end":32,"meters":[["t-1",7,8]]})"),
              R"({"start":64,"end":32,"meters":[{"track":"t-1","beats":7,"unit":8}]})");
}

TEST(PracticeJson, DefaultsLoopAndLimits) {
    EXPECT_EQ(text_outcome<Practice>("{}"),
              R"({"speed":1.0,"loopRange":null,"metronome":false,"metronomeVolume":96,"countInBars":0,)"
              R"("ignoreRepeats":false,"fastStretch":false})");
    // Fields left out keep their defaults, so the volume stays 96. The value 0.5 is exact in
    // binary, which makes the plain comparison reliable.
    auto half = json::read_text<Practice>(R"({"speed":0.5})");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->speed, 0.5);
    EXPECT_EQ(half->metronome_volume, 96);
    auto loop = json::read_text<Practice>(R"({"loopRange":[4,12.5],"metronomeVolume":200})");
    ASSERT_TRUE(loop);
    ASSERT_TRUE(loop->loop_range);
    EXPECT_EQ(loop->loop_range->first, 4.0);
    EXPECT_EQ(loop->loop_range->second, 12.5);
    // 200 is kept as read, since the u8 range is the only limit applied here.
    EXPECT_EQ(loop->metronome_volume, 200);
    EXPECT_NE(json::write_compact(*loop).find(R"("loopRange":[4.0,12.5])"), std::string::npos);
    // Null is not the same as absent: a missing speed becomes 1.0, a null one is an error.
    EXPECT_EQ(text_outcome<Practice>(R"({"speed":null})"), "invalid type: null, expected f64");
    EXPECT_EQ(text_outcome<Practice>(R"({"metronomeVolume":256})"), "invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace ortle::project
