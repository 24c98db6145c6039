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

json::Value parse(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

TEST(CurveParams, ReadsNumbersByKey) {
    auto two = read_curve_params(parse(R"({"tone": 0.5, "drive": 5, "cut": -3, "huge": 1e300, "b": 0.1})"));
    ASSERT_TRUE(two) << two.error();
    std::string keys;
    for (const auto& [k, v] : *two) keys += k + ",";
    EXPECT_EQ(keys, "b,cut,drive,huge,tone,");
    EXPECT_EQ(two->at("drive"), 5.0f);
    EXPECT_EQ(two->at("cut"), -3.0f);
    EXPECT_EQ(two->at("b"), 0.1f);
    EXPECT_TRUE(std::isinf(two->at("huge")));
    EXPECT_TRUE(read_curve_params(parse("{}"))->empty());

    struct Case {
        const char* text;
        const char* error;
    };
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
        auto r = read_curve_params(parse(c.text));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(TrainingNotes, IndentedArrayOfEveryMember) {
    EXPECT_EQ(training_notes_json({}), "[]");
    AiDiNote plain;
    plain.onset = 0.5;
    plain.offset = 1;
    plain.string = 2;
    plain.fret = 7;
    plain.pitch = 59;
    plain.velocity = 0.8;
    AiDiNote bent = plain;
    bent.techniques = {"bend", "vibrato"};
    bent.glide = {{0.5, 59}, {0.75, 61.5}};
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
              "    \"onset\": 0.5,\n"
              "    \"offset\": 1.0,\n"
              "    \"string\": 2,\n"
              "    \"fret\": 7,\n"
              "    \"pitch\": 59.0,\n"
              "    \"velocity\": 0.8,\n"
              "    \"techniques\": [\n"
              "      \"bend\",\n"
              "      \"vibrato\"\n"
              "    ],\n"
              "    \"glide\": [\n"
              "      [\n"
              "        0.5,\n"
              "        59.0\n"
              "      ],\n"
              "      [\n"
              "        0.75,\n"
              "        61.5\n"
              "      ]\n"
              "    ]\n"
              "  }\n"
              "]");
    auto back = json::read_text<std::vector<AiDiNote>>(training_notes_json({plain, bent}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<AiDiNote>{plain, bent}));
}

TEST(PlayAlongChart, CompactReply) {
    PlayAlongChart chart;
    chart.track = 1;
    chart.lanes = {"E", "A"};
    chart.length = 12.5;
    chart.difficulty = ChartDifficulty::Expert;
    EXPECT_EQ(json::write_compact(chart),
              R"({"track":1,"drums":false,"lanes":["E","A"],"notes":[],"straight":false,"length":12.5,)"
              R"("difficulty":"expert","fullNotes":0})");
    ChartNote n;
    n.id = 3;
    n.t = 0.25;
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
