/*
 * Checks how a track setup and its nested records are written to and read from JSON, both directly
 * as text and through a parsed value. The two routes differ in what a maintainer can see: text
 * keeps the record's member order and its errors carry a line and column, while the value form
 * sorts members by key and its errors have no position. Defaults, round trips, partial input and
 * refusals are covered in turn.
 */
#include "ortle/project/tracks/track_setup.hpp"

#include <gtest/gtest.h>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// velocities is the one member left out when empty; the other lists are written as []. Reading an
// explicit empty list must therefore give back the same text as reading nothing.
TEST(TrackSetupJson, DefaultsAndOmittedVelocities) {
    auto empty = json::read_text<TrackSetup>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, TrackSetup{});
    const std::string written = json::write_compact(TrackSetup{});
    EXPECT_EQ(written,
              R"({"id":"","name":null,"color":null,"mix":{"volume":null,"pan":null,"mute":false,"solo":false},)"
              R"("source":{"type":"builtIn"},"effects":[],"automation":[],"routing":{"output":null,"sends":[]},)"
              R"("capo":0,"lyrics":[],"chords":[]})");
    EXPECT_EQ(json::write_compact(*json::read_text<TrackSetup>(R"({"velocities": []})")), written);
    // The value form writes the same members (sorted by key).
    EXPECT_EQ(json::write_compact(json::to_value(TrackSetup{})),
              R"({"automation":[],"capo":0,"chords":[],"color":null,"effects":[],"id":"",)"
              R"("lyrics":[],"mix":{"mute":false,"pan":null,"solo":false,"volume":null},"name":null,)"
              R"("routing":{"output":null,"sends":[]},"source":{"type":"builtIn"}})");

    TrackSetup with_velocity;
    // The numbers are space, string and velocity in that order. With one entry the key appears,
    // after chords at the very end.
    with_velocity.velocities = {{4, 1, 90}};
    EXPECT_TRUE(json::write_compact(with_velocity).ends_with(R"("chords":[],"velocities":[{"space":4,"string":1,"velocity":90}]})"));
    EXPECT_EQ(json::write_pretty(Mix{100, std::nullopt, false, false}),
              "{\n  \"volume\": 100,\n  \"pan\": null,\n  \"mute\": false,\n  \"solo\": false\n}");
}

// The values sit at the edges: 4294967295 is the largest u32 and 255 the largest u8, and the word
// holds a non-ASCII letter, a tab and quotes, the last two of which must be escaped in JSON.
TEST(TrackSetupJson, RoundTripsInEveryForm) {
    testing::expect_round_trips(testing::full_track_setup());
    testing::expect_round_trips(TrackSetup{});
    testing::expect_round_trips(Mix{255, 0, true, true});
    testing::expect_round_trips(LyricWord{4294967295u, "wörd\t\"x\""});
    testing::expect_round_trips(NoteVelocity{7, 5, 127});
    // The pretty text nests records two spaces per level, empty lists on their key's line.
    TrackSetup s;
    s.lyrics = {{4, "la"}};
    const std::string pretty = json::write_pretty(s);
    EXPECT_NE(pretty.find("  \"lyrics\": [\n    {\n      \"space\": 4,\n      \"text\": \"la\"\n    }\n  ],\n"), std::string::npos);
    EXPECT_NE(pretty.find("  \"effects\": [],\n"), std::string::npos);
    // The pretty text ends on the brace, without a newline after it.
    EXPECT_EQ(pretty.back(), '}');
}

// Missing members take their defaults and the unknown key "version" is ignored. Arrays may stop
// early here, unlike those of the patch records: ["t-3"] sets only the id, and a mix of three
// elements leaves solo false.
TEST(TrackSetupJson, PartialAndPositionalForms) {
    auto mix = json::read_text<TrackSetup>(R"({"mix": {"volume": 100}, "capo": 30, "version": 2})");
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->mix, (Mix{100, std::nullopt, false, false}));
    EXPECT_EQ(mix->capo, 30);
    EXPECT_EQ(*json::read_text<Mix>(R"({"volume": null, "mute": true})"), (Mix{std::nullopt, std::nullopt, true, false}));
    EXPECT_EQ(*json::read_text<Mix>("[100, null, true]"), (Mix{100, std::nullopt, true, false}));
    auto by_position = json::read_text<TrackSetup>(R"(["t-3"])");
    ASSERT_TRUE(by_position);
    TrackSetup expected;
    expected.id = "t-3";
    EXPECT_EQ(*by_position, expected);
    auto source = json::read_text<TrackSetup>(R"({"source": {"profile": "Nylon", "type": "sampler"}, "name": "Gtr"})");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->source, SoundSource(Sampler{"Nylon"}));
    EXPECT_EQ(source->name, "Gtr");
}

TEST(TrackSetupJson, MalformedMembers) {
    // One element more than the record's twelve members. As text it fails at column 69, where the
    // extra 1 stands, with "trailing characters"; as a parsed value the count is known and the
    // sentence names length 13.
    const std::string thirteen = R"(["", null, null, {}, {"type":"builtIn"}, [], [], {}, 0, [], [], [], 1])";
    // The column is where reading stopped, not where the member began: the second "id" key is
    // refused at column 18, its closing quote. A byte order mark is not skipped, and a comma
    // before the closing brace is an error.
    testing::expect_text_errors<TrackSetup>({
        {R"({"mix": {"mute": null}})", "invalid type: null, expected a boolean at line 1 column 21"},
        {R"({"mix": null})", "invalid type: null, expected struct Mix at line 1 column 12"},
        {R"({"capo": 256})", "invalid value: integer `256`, expected u8 at line 1 column 12"},
        {R"({"capo": -1})", "invalid value: integer `-1`, expected u8 at line 1 column 11"},
        {R"({"capo": 2.0})", "invalid type: floating point `2.0`, expected u8 at line 1 column 12"},
        {R"({"capo": null})", "invalid type: null, expected u8 at line 1 column 13"},
        {R"({"lyrics": [{"space": 4294967296}]})", "invalid value: integer `4294967296`, expected u32 at line 1 column 32"},
        {R"({"chords": [{"text": null}]})", "invalid type: null, expected a string at line 1 column 25"},
        {R"({"velocities": [{"string": 300}]})", "invalid value: integer `300`, expected u8 at line 1 column 30"},
        {R"({"velocities": null})", "invalid type: null, expected a sequence at line 1 column 19"},
        {R"({"name": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"({"source": {"type": "synth"}})",
         "unknown variant `synth`, expected one of `builtIn`, `midiOut`, `sampler`, `plugin`, `external`, `aiDi`, "
         "`sample`, `kit`, `instrument` at line 1 column 27"},
        {R"({"source": {"port": "Synth"}})", "missing field `type` at line 1 column 28"},
        {R"({"routing": {"output": 1}})", "invalid type: integer `1`, expected a string at line 1 column 24"},
        {R"({"id": "t-1", "id": "t-2"})", "duplicate field `id` at line 1 column 18"},
        {thirteen, "trailing characters at line 1 column 69"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"({"id": "t-1"} x)", "trailing characters at line 1 column 15"},
        {"{\n  \"capo\": 1,\n}", "trailing comma at line 3 column 1"},
    });
    // Both capo and automation are wrong in the second case. The value form goes through members
    // sorted by key, so automation is met first and is the one reported.
    testing::expect_value_errors<TrackSetup>({
        {thirteen, "invalid length 13, expected fewer elements in array"},
        {R"({"capo": 1.5, "automation": 3})", "invalid type: integer `3`, expected a sequence"},
        {R"("t-1")", "invalid type: string \"t-1\", expected struct TrackSetup"},
    });
    testing::expect_value_errors<LyricWord>({
        {R"([1, "a", 2])", "invalid length 3, expected fewer elements in array"},
        {R"({"space": -4})", "invalid value: integer `-4`, expected u32"},
    });
    testing::expect_value_errors<NoteVelocity>({{R"({"velocity": "loud"})", "invalid type: string \"loud\", expected u8"}});
}

}  // namespace
}  // namespace ortle::project
