/*
 * Pins how automation points are stored as JSON and how a value is found in a lane of them. The
 * JSON tests compare whole output strings and whole error messages, so member order, number
 * formatting and reported columns all count as behaviour to keep. The later tests cover the lookup
 * from a parameter name to its range, the clamping into that range, and the reading of one lane
 * out of a list that mixes several. No state is shared between the tests; each builds its own
 * points.
 */
#include "ortle/project/automation/automation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

TEST(AutomationJson, EveryFieldWrittenAndDefaulted) {
    // The braces fill the members in declaration order, and the writer emits them in that same
    // order, so moving a member changes both.
    AutomationPoint p{16, "mix", "volume", 100.0f, true};
    EXPECT_EQ(json::write_compact(p), R"({"space":16,"effect":"mix","param":"volume","value":100.0,"ramp":true})");
    BusAutomationPoint b{1.5, "fx-1", "drive", 0.25f, false};
    EXPECT_EQ(json::write_compact(b), R"({"at":1.5,"effect":"fx-1","param":"drive","value":0.25,"ramp":false})");
    AudioAutomationPoint a{2.0, "gain", -6.0f, true};
    EXPECT_EQ(json::write_compact(a), R"({"at":2.0,"param":"gain","value":-6.0,"ramp":true})");
    testing::expect_round_trips(p);
    testing::expect_round_trips(b);
    testing::expect_round_trips(a);

    EXPECT_EQ(*json::read_text<AutomationPoint>("{}"), AutomationPoint{});
    // A record may also be given as an array by position, and elements missing at the end keep
    // their defaults, so an empty array equals an empty object.
    EXPECT_EQ(*json::read_text<BusAutomationPoint>("[]"), BusAutomationPoint{});
    // An audio point has no "effect" member, and the unknown name is skipped instead of refused.
    // The whole number 2 is accepted for a double.
    EXPECT_EQ(*json::read_text<AudioAutomationPoint>(R"({"at": 2, "effect": "fx-1"})"), (AudioAutomationPoint{2.0, "", 0, false}));
    // 4294967295 is 2^32 - 1, the largest space that fits; one more is refused in the next test.
    EXPECT_EQ(json::read_text<AutomationPoint>(R"({"space": 4294967295})")->space, 4294967295u);
    // The point records carry no tag: a list of bus points reads a grid point at 0 s.
    auto as_bus = json::read_text<std::vector<BusAutomationPoint>>(
        R"([{"space": 16, "effect": "mix", "param": "gain", "value": -6, "ramp": false}])");
    ASSERT_TRUE(as_bus);
    // "space" is unknown to a bus point and skipped, so 16 is lost and `at` keeps its default of
    // 0, while the members both records share carry over.
    EXPECT_EQ(as_bus->at(0), (BusAutomationPoint{0.0, "mix", "gain", -6.0f, false}));
}

TEST(AutomationJson, MalformedMembers) {
    // Columns count from 1, and a bad number, string or boolean is reported at its last character:
    // in {"space": 1.5} the number fills columns 11 to 13, hence 13. In the array case, column 28
    // is the sixth element itself, one more than the record has members.
    testing::expect_text_errors<AutomationPoint>({
        {R"({"space": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 13"},
        {R"({"space": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
        {R"({"space": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
        {R"({"ramp": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 10"},
        {R"({"effect": false})", "invalid type: boolean `false`, expected a string at line 1 column 16"},
        {R"({"value": "6"})", "invalid type: string \"6\", expected f32 at line 1 column 13"},
        {R"([0, "mix", "pan", 1, true, 0])", "trailing characters at line 1 column 28"},
        {R"(7)", "invalid type: integer `7`, expected struct AutomationPoint at line 1 column 1"},
    });
    // The repeated key is refused as soon as it is read: column 14 is the closing quote of the
    // second "at", before its value is looked at.
    testing::expect_text_errors<BusAutomationPoint>({
        {R"({"at": "0"})", "invalid type: string \"0\", expected f64 at line 1 column 10"},
        {R"({"at": 1, "at": 2})", "duplicate field `at` at line 1 column 14"},
    });
    // Reading from an already parsed value has no text position, so these messages end without a
    // line and column. A surplus element is reported by the array's length here, not as trailing
    // characters.
    testing::expect_value_errors<AudioAutomationPoint>({
        {R"({"at": true})", "invalid type: boolean `true`, expected f64"},
        {R"([0, "gain", 0, false, 1])", "invalid length 5, expected fewer elements in array"},
    });
}

TEST(AutomationJson, NonFiniteValuesReadBackAsNaN) {
    // JSON has no number for infinity or NaN, so both are written as null. Null reads back as NaN,
    // which means the infinity is not recovered.
    BusAutomationPoint p{std::numeric_limits<double>::infinity(), "mix", "gain", std::numeric_limits<float>::quiet_NaN(), false};
    const std::string text = json::write_compact(p);
    EXPECT_EQ(text, R"({"at":null,"effect":"mix","param":"gain","value":null,"ramp":false})");
    auto back = json::read_text<BusAutomationPoint>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(std::isnan(back->at));
    EXPECT_TRUE(std::isnan(back->value));
    // NaN never equals itself, so comparing the points would fail even when nothing was lost;
    // comparing the written text avoids that.
    EXPECT_EQ(json::write_compact(*back), text);
}

TEST(ParamRanges, NamesAndClamping) {
    EXPECT_EQ(midi_param_range("volume"), (ParamRange{0, 127}));
    EXPECT_EQ(midi_param_range("pan"), (ParamRange{0, 127}));
    EXPECT_EQ(level_param_range("level"), (ParamRange{-60, 12}));
    EXPECT_EQ(audio_param_range("gain"), (ParamRange{-60, 12}));
    EXPECT_EQ(audio_param_range("pan"), (ParamRange{-1, 1}));
    EXPECT_EQ(master_param_range("gain"), (ParamRange{-60, 12}));
    // Names match exactly, so a capital, a trailing space or a name from another kind of lane
    // gives no range.
    for (const auto* name : {"Volume", "volume ", "gain", ""}) EXPECT_FALSE(midi_param_range(name)) << name;
    for (const auto* name : {"volume", "level", "Gain"}) EXPECT_FALSE(audio_param_range(name)) << name;
    EXPECT_FALSE(master_param_range("pan"));
    EXPECT_FALSE(level_param_range("gain"));
    for (const auto& f : {midi_param_range("volume"), level_param_range("level"), audio_param_range("gain"),
                          audio_param_range("pan"), master_param_range("gain")})
        EXPECT_LT(f->min, f->max);

    // A value outside the range takes the nearer bound (200 becomes 127, -80 becomes -60), and one
    // inside it comes back unchanged.
    EXPECT_EQ(clamp_to_range(200, *midi_param_range("volume")), 127);
    EXPECT_EQ(clamp_to_range(-80, *audio_param_range("gain")), -60);
    EXPECT_EQ(clamp_to_range(0.5f, *audio_param_range("pan")), 0.5f);
    EXPECT_EQ(clamp_to_range(20, *level_param_range("level")), 12);
}

TEST(LaneValues, StepsRampsAndOtherLanes) {
    // The list is in time order within a lane but not across lanes: the pan point at 1 s follows
    // the gain point at 2 s. A lookup therefore has to pass over points of other lanes without
    // stopping at them.
    std::vector<AudioAutomationPoint> lane = {{0.0, "gain", 0, false}, {2.0, "gain", -12, true}, {1.0, "pan", 1, false}};
    // Before a lane's first point there is no value at all, which differs from a value of 0.
    EXPECT_FALSE(lane_value_at(lane, "gain", -0.5));
    EXPECT_EQ(lane_value_at(lane, "gain", 0.0), 0.0f);
    // The ramp flag belongs to the point being approached. At 1.0 the lane is halfway from 0 at 0
    // s to -12 at 2 s, so 0 + 0.5 * -12 = -6.
    EXPECT_EQ(lane_value_at(lane, "gain", 1.0), -6.0f);
    EXPECT_EQ(lane_value_at(lane, "gain", 3.0), -12.0f);
    EXPECT_EQ(lane_value_at(lane, "pan", 1.5), 1.0f);
    lane[1].ramp = false;
    // Without the ramp the earlier value holds right up to the next point, and the step falls
    // exactly on that point's time.
    EXPECT_EQ(lane_value_at(lane, "gain", 1.0), 0.0f);
    EXPECT_EQ(lane_value_at(lane, "gain", 2.0), -12.0f);

    // Grid points: a ramp on the first point changes nothing; the later of two points decides.
    std::vector<AutomationPoint> grid = {{4, "mix", "volume", 0, true}, {8, "mix", "volume", 8, false},
                                         {12, "fx-1", "volume", 99, true}};
    EXPECT_FALSE(lane_value_at(grid, "mix", "volume", 3));
    // The point at 8 does not ramp, so the 0 from the point at 4 still holds at 6.
    EXPECT_EQ(lane_value_at(grid, "mix", "volume", 6), 0.0f);
    EXPECT_EQ(lane_value_at(grid, "mix", "volume", 8), 8.0f);
    grid[1].ramp = true;
    // Now the point at 8 is ramped to: 6 is halfway from 4 to 8, giving 0 + 0.5 * 8 = 4.
    EXPECT_EQ(lane_value_at(grid, "mix", "volume", 6), 4.0f);
    // The point at 12 has the same parameter but another effect, so its 99 must not show here.
    EXPECT_EQ(lane_value_at(grid, "mix", "volume", 20), 8.0f);

    // Two points at one position (a stored file): the later one in the list holds from there.
    std::vector<BusAutomationPoint> twice = {{1.0, "mix", "gain", -3, false}, {1.0, "mix", "gain", -9, true}};
    // The second point asks for a ramp across zero time; its own value is taken at once, with
    // nothing to interpolate.
    EXPECT_EQ(lane_value_at(twice, "mix", "gain", 1.0), -9.0f);
    EXPECT_EQ(lane_value_at(twice, "mix", "gain", 5.0), -9.0f);
    EXPECT_FALSE(lane_value_at(twice, "fx-1", "gain", 5.0));
}

}  // namespace
}  // namespace ortle::project
