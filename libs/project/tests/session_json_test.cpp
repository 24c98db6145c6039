/*
 * Pins down how session records are written as JSON and read back. Written text is compared with
 * literal strings, so key order, number format and the keys left out all count, and refused input
 * is compared with its message. Reading runs along two paths, straight from text or through a
 * parsed value tree, and the two differ on repeated keys and on some messages. One fully filled
 * session feeds both the round trips and the comparison of compact, pretty and tree forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/session/session.hpp"
#include "project_json_checks.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

using project::testing::expect_refusals;
using project::testing::expect_round_trips;

// Fills a session with one clip of each content type: MIDI, audio and tab. Later tests reach into
// it by index: tracks[0].clips[0] is the clip with non-default practice settings, and
// tracks[2].sections[0].rigs[0].effects[0] holds the one effect. Append new entries rather than
// inserting them, or those tests will look at something else.
Session full_session() {
    Session s;
    s.launch_quantise = Quantise::TwoBars;
    SlotClip a;
    a.id = "sc-1";
    a.row = 2;
    a.name = "Riff";
    a.color = "#f80";
    a.length = 16.5;
    a.looping = false;
    a.launch_mode = LaunchMode::Repeat;
    a.quantise = Quantise::Sixteenth;
    a.practice = SlotPractice{4, AfterLoops::Next, 75.5, 2};
    // The 200 lies above MIDI's 7-bit limit of 127 on purpose of range: the round trip holds only
    // while reading the JSON applies no such limit.
    a.content = MidiContent{{{0, 1.5, 60, 100}, {2.25, 0.5, 200, 0}}, {{1, 7, 127}}};
    SlotClip b;
    b.id = "sc-2";
    b.length = 8;
    b.content = AudioContent{"take-3", 1.5, -3.5f, 98.0};
    SlotClip c;
    c.id = "sc-3";
    c.row = 1;
    c.length = 4;
    // 4294967295 is the largest unsigned 32-bit value, so it would be lost if the number passed
    // through a signed 32-bit type on the way.
    c.content = TabContent{8, 4294967295u};
    EffectSpec fx;
    fx.id = "fx-1";
    fx.kind = "amp.amp";
    // 0.1f has no exact binary form, which tests that a single-precision value comes back from its
    // text unchanged. The comparison with the value tree has to replace it.
    fx.params = {{"gain", 0.1f}};
    s.tracks.push_back(TrackSlots{"m-1", {a}, {}});
    s.tracks.push_back(TrackSlots{"a-1", {b}, {}});
    s.tracks.push_back(TrackSlots{
        "t-1", {c}, {SectionSlot{16, LaunchMode::Gate, Quantise::None, SlotPractice{}, {SectionRig{"a-1", "Clean", {fx}}}}}});
    // Between them the two scenes set and leave empty each of name, colour, tempo and time
    // signature, so both the value and its null take the round trip.
    s.scenes.push_back(SceneSettings{0, "Intro", {}, 96.5, SceneMeter{7, 8}});
    s.scenes.push_back(SceneSettings{3, {}, "blue", {}, {}});
    s.launch_log.push_back(LaunchRecord{"m-1", 2, 12.75});
    s.launch_log.push_back(LaunchRecord{"t-1", {}, 0});
    return s;
}

}  // namespace

TEST(SessionJson, DefaultsAndOmissions) {
    const auto empty = json::read_text<Session>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Session{});
    EXPECT_TRUE(session_is_default(*empty));
    EXPECT_EQ(json::write_compact(*empty), R"({"launchQuantise":"1 bar"})");
    Session none;
    // Quantise::None is a real setting, written as "none". It is not the empty optional that a
    // clip or section writes as null.
    none.launch_quantise = Quantise::None;
    EXPECT_FALSE(session_is_default(none));
    EXPECT_EQ(json::write_compact(none), R"({"launchQuantise":"none"})");

    // An empty clip list is still written, while empty sections, default practice settings and
    // empty rigs are left out.
    TrackSlots sections_only{"t-1", {}, {SectionSlot{0, LaunchMode::Toggle, {}, {}, {}}}};
    EXPECT_EQ(json::write_compact(sections_only),
              R"({"track":"t-1","clips":[],"sections":[{"start":0,"launchMode":"toggle","quantise":null}]})");
    EXPECT_EQ(json::write_compact(TrackSlots{"m-1", {}, {}}), R"({"track":"m-1","clips":[]})");

    SlotClip clip;
    clip.id = "sc-1";
    clip.length = 4;
    // Empty notes and cc lists stay in the text, unlike default practice settings. The length is a
    // double, so 4 is written as 4.0, while the integer row stays 0.
    clip.content = MidiContent{};
    EXPECT_EQ(json::write_compact(clip),
              R"({"id":"sc-1","row":0,"name":"","color":null,"length":4.0,"looping":true,"launchMode":"trigger","quantise":null,"content":{"type":"midi","notes":[],"cc":[]}})");
    // One member that differs from its default brings back the whole practice object, its nulls
    // and zeros included.
    clip.practice.after_loops = AfterLoops::Next;
    EXPECT_NE(json::write_compact(clip).find(R"("practice":{"loopCount":null,"afterLoops":"next","speed":null,"countIn":0})"),
              std::string::npos);

    EXPECT_EQ(json::write_compact(LaunchRecord{"m-1", {}, 2}), R"({"track":"m-1","row":null,"at":2.0})");
    EXPECT_EQ(json::write_compact(SceneSettings{}), R"({"row":0,"name":null,"color":null,"tempo":null,"timeSignature":null})");
}

TEST(SessionJson, ReadingDefaultsOfEachRecord) {
    // Only id, row, length and content are given, the four fields a clip cannot do without. The
    // integer 8 is accepted for the floating-point length, though the reverse, 1.0 for a row, is
    // refused.
    auto clip = json::read_text<SlotClip>(R"({"id":"sc-1","row":3,"length":8,"content":{"type":"tab","start":0,"end":4}})");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_TRUE(clip->looping);
    EXPECT_EQ(clip->launch_mode, LaunchMode::Trigger);
    EXPECT_EQ(clip->quantise, std::nullopt);
    EXPECT_EQ(clip->practice, SlotPractice{});
    EXPECT_EQ(clip->name, "");
    EXPECT_EQ(clip->color, std::nullopt);
    EXPECT_EQ(clip->length, 8.0);

    // Positional: ten values read like the object; a short array with every default left off.
    auto positional = json::read_text<SlotClip>(
        R"(["sc-1",3,"",null,8,true,"trigger",null,[null,"stop",null,0],["tab",0,4]])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, *clip);

    // A variant may also be an object with the variant's name as its single key and null as the
    // value, so {"1/4":null} reads like "1/4".
    const auto quantise = json::read_text<SlotClip>(
        R"({"id":"x","row":0,"length":1,"quantise":{"1/4":null},"content":{"type":"midi"}})");
    ASSERT_TRUE(quantise);
    EXPECT_EQ(quantise->quantise, Quantise::Quarter);
    const auto session = json::read_text<Session>(R"({"launchQuantise":{"2 bars":null}})");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->launch_quantise, Quantise::TwoBars);

    const auto section = json::read_text<SectionSlot>(R"({"start":16})");
    ASSERT_TRUE(section);
    // The start does not count as a setting: a section at 16 with nothing else given is still
    // default.
    EXPECT_TRUE(slot_settings_are_default(*section));
    EXPECT_EQ(section->start, 16u);

    // Here a missing row reads as 0, whereas a clip without a row is refused.
    const auto scene = json::read_text<SceneSettings>(R"({"timeSignature":[7,8],"tempo":100})");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->row, 0u);
    EXPECT_EQ(scene->time_signature, (SceneMeter{7, 8}));
    EXPECT_EQ(scene->tempo, 100.0);

    // Out-of-range values read; the session rules refuse them later.
    const auto practice = json::read_text<SlotPractice>(R"({"countIn":5,"speed":200,"loopCount":0})");
    ASSERT_TRUE(practice);
    EXPECT_EQ(practice->count_in, 5);
    // The check refuses the record as a whole, so this line does not show which of the three
    // values it objected to.
    EXPECT_FALSE(check_slot_practice(*practice));
    // A short array fills fields in declared order and leaves the rest at their defaults, so the 3
    // lands in the loop count.
    const auto short_practice = json::read_text<SlotPractice>(R"([3])");
    ASSERT_TRUE(short_practice);
    EXPECT_EQ(short_practice->loop_count, 3u);

    // The unknown key is skipped along with its nested value, and the missing row and time do not
    // stop the read.
    const auto log = json::read_text<LaunchRecord>(R"({"track":"m-1","foo":{"a":[1]}})");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->row, std::nullopt);
}

TEST(SessionJson, Refusals) {
    // Missing fields are reported in declared order. In an array the reported length is the index
    // of the first absent element that has no default: after two or three values, name and colour
    // may be left off, so the count stops at length, index 4; with five values it stops at
    // content, index 9. Where a third string is given, it has a line and column, which only text
    // can supply: in the launchMode null row, 42 characters precede the null, hence column 43.
    expect_refusals<SlotClip>({
        {R"({"name":"x"})", "missing field `id`"},
        {R"({"id":"a"})", "missing field `row`"},
        {R"({"id":"a","row":1,"content":{"type":"midi"}})", "missing field `length`"},
        {R"({"id":"a","row":1,"length":2})", "missing field `content`"},
        {R"(["sc-1",3])", "invalid length 4, expected struct SlotClip with 10 elements"},
        {R"(["sc-1",3,"n"])", "invalid length 4, expected struct SlotClip with 10 elements"},
        {R"(["sc-1",3,"n",null,2])", "invalid length 9, expected struct SlotClip with 10 elements"},
        {R"({"id":"a","row":1,"length":2,"quantise":"2 bar","content":{"type":"midi"}})",
         "unknown variant `2 bar`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, `2 bars`, `4 bars`, `8 bars`"},
        {R"({"id":"a","row":1,"length":2,"launchMode":"Gate","content":{"type":"midi"}})",
         "unknown variant `Gate`, expected one of `trigger`, `gate`, `toggle`, `repeat`"},
        {R"({"id":"a","row":1,"length":2,"launchMode":null,"content":{"type":"midi"}})",
         "invalid type: null, expected string or map", "expected value at line 1 column 43"},
        {R"({"id":"a","row":1,"length":2,"launchMode":{},"content":{"type":"midi"}})",
         "invalid value: map, expected map with a single key", "expected value at line 1 column 44"},
        {R"({"id":"a","row":-1,"length":2,"content":{"type":"midi"}})", "invalid value: integer `-1`, expected u32"},
        {R"({"id":"a","row":1.0,"length":2,"content":{"type":"midi"}})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"id":"a","row":1,"length":2,"content":null})",
         "invalid type: null, expected internally tagged enum SlotContent"},
        {R"({"id":"a","row":1,"length":2,"looping":null,"content":{"type":"midi"}})",
         "invalid type: null, expected a boolean"},
        {R"("clip")", "invalid type: string \"clip\", expected struct SlotClip"},
    });
    // Only the limits of the 8-bit type apply here: 256 and -1 fail to read, while a count-in of 5
    // reads and is left to check_slot_practice.
    expect_refusals<SlotPractice>({
        {R"({"countIn":256})", "invalid value: integer `256`, expected u8"},
        {R"({"countIn":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"countIn":1.0})", "invalid type: floating point `1.0`, expected u8"},
        {R"({"afterLoops":"again"})", "unknown variant `again`, expected `stop` or `next`"},
        {R"(7)", "invalid type: integer `7`, expected struct Practice"},
    });
    // 4294967296 is one past the largest 32-bit row, and 300 is too big for the 8-bit half of a
    // time signature.
    expect_refusals<SceneSettings>({
        {R"({"timeSignature":[4]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"timeSignature":[]})", "invalid length 0, expected a tuple of size 2"},
        {R"({"timeSignature":[4,300]})", "invalid value: integer `300`, expected u8"},
        {R"({"row":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"(true)", "invalid type: boolean `true`, expected struct SceneSettings"},
    });
    // The session's own quantise is not optional, so null is refused here although a clip accepts
    // it.
    expect_refusals<Session>({
        {R"({"launchQuantise":null})", "invalid type: null, expected string or map",
         "expected value at line 1 column 19"},
        {R"({"launchQuantise":"1 Bar"})",
         "unknown variant `1 Bar`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, `2 bars`, `4 bars`, `8 bars`"},
        {R"({"tracks":{}})", "invalid type: map, expected a sequence"},
        {R"({"tracks":[5]})", "invalid type: integer `5`, expected struct TrackSlots"},
        {R"({"launchLog":[null]})", "invalid type: null, expected struct LaunchRecord"},
        {R"("1 bar")", "invalid type: string \"1 bar\", expected struct Session"},
    });
}

// Reading straight from text sees both rows and refuses the second. Parsing into a tree first
// keeps one value per key, the later one, so the same text then reads with row 2.
TEST(SessionJson, RepeatedKeysFromTextOnly) {
    const char* text = R"({"id":"a","row":1,"row":2,"length":2,"content":{"type":"midi"}})";
    const auto t = json::read_text<SlotClip>(text);
    ASSERT_FALSE(t);
    // The first 23 characters cover the message and one letter of what follows, leaving the rest
    // of the error unchecked.
    EXPECT_EQ(t.error().substr(0, 23), "duplicate field `row` a");
    const auto v = json::parse_text(text);
    ASSERT_TRUE(v);
    const auto r = json::read_value<SlotClip>(*v);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->row, 2u);
}

// An array with too many elements is refused on both paths, but the wording is checked only for
// the value tree.
TEST(SessionJson, TimeSignatureTooLongAndArrayTooLong) {
    EXPECT_FALSE(json::read_text<SceneSettings>(R"({"timeSignature":[7,8,1]})"));
    EXPECT_FALSE(json::read_text<LaunchRecord>(R"(["m-1",1,2.0,3])"));
    const auto v = json::parse_text(R"({"timeSignature":[7,8,1]})");
    const auto r = json::read_value<SceneSettings>(*v);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid length 3, expected fewer elements in array");
}

// Records are also tried on their own, since each must be readable without the session around it.
TEST(SessionJson, EveryRecordRoundTrips) {
    const Session s = full_session();
    expect_round_trips(s);
    for (const TrackSlots& t : s.tracks) expect_round_trips(t);
    for (const SceneSettings& scene : s.scenes) expect_round_trips(scene);
    for (const LaunchRecord& l : s.launch_log) expect_round_trips(l);
    expect_round_trips(s.tracks[0].clips[0]);
    expect_round_trips(s.tracks[0].clips[0].practice);
    expect_round_trips(s.tracks[2].sections[0]);
    expect_round_trips(s.tracks[2].sections[0].rigs[0]);
    const std::string pretty = json::write_pretty(s);
    EXPECT_NE(pretty.find("\n  \"tracks\": [\n    {\n      \"track\": \"m-1\""), std::string::npos) << pretty;
}

TEST(SessionJson, NonFiniteFloatsReadBack) {
    // A float that is not finite is written as null; the record must still read back.
    SlotClip clip;
    clip.id = "sc-1";
    clip.length = std::numeric_limits<double>::infinity();
    // NaN and negative infinity inside the content must not stop the record from being read
    // either.
    clip.content = AudioContent{"take-1", std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<float>::infinity(), {}};
    const std::string text = json::write_compact(clip);
    EXPECT_NE(text.find(R"("length":null)"), std::string::npos) << text;
    const auto back = json::read_text<SlotClip>(text);
    ASSERT_TRUE(back) << back.error();
    // Null reads back as NaN whatever was written, so the infinity is not recovered. NaN also
    // compares unequal to itself, which rules out comparing whole records here.
    EXPECT_TRUE(std::isnan(back->length));
    // Reading lets the NaN through, and the clip check is what refuses it.
    EXPECT_FALSE(check_slot_clip(*back));
}

TEST(SessionJson, TheThreeFlavoursHoldTheSameKeys) {
    // The value tree sorts its keys; the texts keep the declared order. Read back as values,
    // all three are one value, and only the order of the texts' keys differs (a single-precision
    // value exact in both, since the tree widens it exactly).
    Session s = full_session();
    // With 0.1f the text would say 0.1 and parse to the nearest double, while the tree would hold
    // the float widened to about 0.100000001, and the two would differ. 0.5 is exact in both, as
    // is the -3.5 in the audio clip; any float added to full_session needs the same property or a
    // replacement here.
    s.tracks[2].sections[0].rigs[0].effects[0].params = {{"gain", 0.5f}};
    const json::Value tree = json::to_value(s);
    const auto compact = json::parse_text(json::write_compact(s));
    const auto pretty = json::parse_text(json::write_pretty(s));
    ASSERT_TRUE(compact);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*compact, tree);
    EXPECT_EQ(*pretty, tree);
    const std::string text = json::write_compact(s);
    EXPECT_LT(text.find("\"launchQuantise\""), text.find("\"tracks\""));
    // Sorted order puts launchLog before launchQuantise, the key that leads the directly written
    // text.
    EXPECT_EQ(json::write_compact(tree).substr(0, 12), "{\"launchLog\"") << "the tree's keys ascend";

    EXPECT_EQ(json::write_compact(Session{}), R"({"launchQuantise":"1 bar"})");
    SlotClip clip;
    clip.id = "sc-1";
    clip.length = 4;
    clip.content = TabContent{0, 4};
    EXPECT_EQ(json::write_compact(clip).find("practice"), std::string::npos) << "a default practice is left out";
    // Setting the speed, even to 100, differs from the default of no speed, so the practice object
    // appears.
    clip.practice.speed = 100;
    EXPECT_NE(json::write_compact(clip).find(R"("practice":{"loopCount":null,"afterLoops":"stop","speed":100.0,"countIn":0})"),
              std::string::npos);
    SectionSlot bare;
    EXPECT_EQ(json::write_compact(bare), R"({"start":0,"launchMode":"trigger","quantise":null})");
}
