/*
 * Checks three small JSON payloads: curve parameters read as a map from key to float, training
 * notes written as indented text and read back, and the compact reply that describes a play-along
 * chart. The written forms are compared as whole strings, so member order, spacing and number
 * format all count as part of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ortle/json/json.hpp"
#include "ortle/project/payloads/ai_di_note.hpp"
#include "ortle/project/payloads/curve_params.hpp"
#include "ortle/project/payloads/play_along_chart.hpp"

namespace ortle::project {
namespace {

json::Value parsed(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    // The function returns a value, so it can't use ASSERT_TRUE, which returns without one. An
    // empty value is handed on instead, and the test goes on after the recorded failure.
    return v ? *v : json::Value();
}

TEST(CurveParams, ReadsNumbersByKey) {
    auto two = read_curve_params(parsed(R"({"tone": 0.5, "drive": 5, "cut": -3, "huge": 1e300, "b": 0.1})"));
    ASSERT_TRUE(two) << two.error();
    std::string keys;
    // Joining the keys shows that the map is walked in key order, whatever order the text had:
    // `tone` comes first in the text and last here.
    for (const auto& [k, v] : *two) keys += k + ",";
    EXPECT_EQ(keys, "b,cut,drive,huge,tone,");
    EXPECT_EQ(two->at("drive"), 5.0f);
    EXPECT_EQ(two->at("cut"), -3.0f);
    EXPECT_EQ(two->at("b"), 0.1f);
    // 1e300 is far above the largest float, about 3.4e38, so it becomes infinity and isn't
    // refused.
    EXPECT_TRUE(std::isinf(two->at("huge")));
    EXPECT_TRUE(read_curve_params(parsed("{}"))->empty());

    struct Case {
        const char* text;
        const char* error;
    };
    // One bad value refuses the whole map: `a` is a valid number in the third case, but nothing of
    // it is returned. The expected sentences don't name the key at fault.
    const Case cases[] = {
        {R"({"drive": "5"})", "invalid type: string \"5\", expected f32"},
        {R"({"drive": null})", "invalid type: null, expected f32"},
        {R"({"a": 1, "drive": [1]})", "invalid type: sequence, expected f32"},
        {"[]", "invalid type: sequence, expected a map"},
        {"null", "invalid type: null, expected a map"},
        {"3", "invalid type: integer `3`, expected a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read_curve_params(parsed(c.text));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(TrainingNotes, IndentedArrayOfEveryMember) {
    EXPECT_EQ(training_notes_json({}), "[]");
    const AiDiNote plain{.onset = 0.5, .offset = 1, .string = 2, .fret = 7, .pitch = 59, .velocity = 0.8};
    // The second note differs in every member, so a member written from the wrong note shows.
    const AiDiNote bent{.onset = 1.25,
                        .offset = 2,
                        .string = 0,
                        .fret = 12,
                        .pitch = 71.5,
                        .velocity = 1,
                        .techniques = {"bend", "vibrato"},
                        .glide = {{1.25, 71.5}, {1.75, 73}}};
    // Members that hold real numbers keep a decimal point even when whole, so an offset of 1 is
    // written 1.0, while string and fret stay plain integers. An empty list takes one line, and
    // each glide point is spread over lines of its own.
    EXPECT_EQ(training_notes_json({plain, bent}),
              "[\n"
              "  {\n"
              "    \"onset\": 0.5,\n"
              "    \"offset\": 1.0,\n"
              "    \"string\": 2,\n"
              "    \"fret\": 7,\n"
              "    \"pitch\": 59.0,\n"
              "    \"velocity\": 0.8,\n"
              "    \"techniques\": [],\n"
              "    \"glide\": []\n"
              "  },\n"
              "  {\n"
              "    \"onset\": 1.25,\n"
              "    \"offset\": 2.0,\n"
              "    \"string\": 0,\n"
              "    \"fret\": 12,\n"
              "    \"pitch\": 71.5,\n"
              "    \"velocity\": 1.0,\n"
              "    \"techniques\": [\n"
              "      \"bend\",\n"
              "      \"vibrato\"\n"
              "    ],\n"
              "    \"glide\": [\n"
              "      [\n"
              "        1.25,\n"
              "        71.5\n"
              "      ],\n"
              "      [\n"
              "        1.75,\n"
              "        73.0\n"
              "      ]\n"
              "    ]\n"
              "  }\n"
              "]");
    auto back = json::read_text<std::vector<AiDiNote>>(training_notes_json({plain, bent}));
    ASSERT_TRUE(back);
    // The read-back notes must equal the originals, so no member may lose precision or be dropped
    // on the way.
    EXPECT_EQ(*back, (std::vector<AiDiNote>{plain, bent}));
}

TEST(PlayAlongChart, CompactReply) {
    PlayAlongChart chart;
    chart.track = 1;
    chart.lanes = {"E", "A"};
    chart.length = 12.5;
    chart.difficulty = ChartDifficulty::Expert;
    // The chart has no notes yet, and the members still at their defaults are written all the
    // same: `drums`, `notes`, `straight` and `fullNotes`.
    EXPECT_EQ(json::write_compact(chart),
              R"({"track":1,"drums":false,"lanes":["E","A"],"notes":[],"straight":false,"length":12.5,)"
              R"("difficulty":"expert","fullNotes":0})");
    ChartNote n;
    n.id = 3;
    n.t = 0.25;
    // JSON has no way to write NaN, so the end comes out as null.
    n.end = std::numeric_limits<double>::quiet_NaN();
    n.string = 1;
    n.fret = 5;
    n.key = 50;
    n.chord = 2;
    n.muted = true;
    chart.notes = {n};
    chart.drums = true;
    chart.straight = true;
    chart.full_notes = 9;
    chart.difficulty = ChartDifficulty::Easy;
    EXPECT_EQ(json::write_compact(chart),
              R"({"track":1,"drums":true,"lanes":["E","A"],"notes":[{"id":3,"t":0.25,"end":null,"string":1,)"
              R"("fret":5,"key":50,"chord":2,"muted":true}],"straight":true,"length":12.5,"difficulty":"easy",)"
              R"("fullNotes":9})");
}

}  // namespace
}  // namespace ortle::project
