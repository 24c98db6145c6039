/*
 * Pins the JSON forms of MIDI notes and controller moves: the object and array forms that are
 * read, the object form that is written, and the exact wording of refusals. Values go through
 * read_text and write_compact, while shared helpers run the round trips and the tables of errors.
 * Refusals from text end in a line and column; those checked through expect_value_errors carry no
 * position.
 */
#include "ortle/project/midi/midi_events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

TEST(MidiEventsJson, WrittenAndReadForms) {
    EXPECT_EQ(*json::read_text<MidiNote>("{}"), MidiNote{});
    auto note = json::read_text<MidiNote>(R"({"at":4,"length":2,"key":60,"velocity":100})");
    ASSERT_TRUE(note);
    // Positions are doubles and are written with a decimal point even when whole, so the 4 that
    // was read comes back as 4.0, while key and velocity stay integers.
    EXPECT_EQ(json::write_compact(*note), R"({"at":4.0,"length":2.0,"key":60,"velocity":100})");
    EXPECT_EQ(*json::read_text<MidiNote>("[4,2,60,100]"), (MidiNote{4, 2, 60, 100}));
    EXPECT_EQ(*json::read_text<MidiNote>("[]"), MidiNote{});
    // Reading only asks that a key fits in eight unsigned bits. The limit of 127 belongs to
    // check_midi_notes, so 200 has to survive here.
    EXPECT_EQ(json::read_text<MidiNote>(R"({"key":200})")->key, 200);
    EXPECT_EQ(*json::read_text<MidiCc>(R"({"controller":7,"value":127})"), (MidiCc{0, 7, 127}));
    EXPECT_EQ(json::write_compact(MidiCc{0.25, 1, 2}), R"({"at":0.25,"controller":1,"value":2})");
    testing::expect_round_trips(MidiNote{1.0 / 3, 0.5, 127, 1});
    testing::expect_round_trips(MidiCc{1e-7, 74, 0});
    testing::expect_round_trips(std::vector<MidiNote>{{0, 1, 60, 90}, {1e16, 2, 61, 91}});
}

TEST(MidiEventsJson, MalformedMembers) {
    testing::expect_text_errors<MidiNote>({
        {R"({"key":256})", "invalid value: integer `256`, expected u8 at line 1 column 10"},
        {R"({"key":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 9"},
        {R"({"key":60.5})", "invalid type: floating point `60.5`, expected u8 at line 1 column 11"},
        {R"({"velocity":1e0})", "invalid type: floating point `1.0`, expected u8 at line 1 column 15"},
        {R"({"at":"0"})", "invalid type: string \"0\", expected f64 at line 1 column 9"},
        {R"([4,2,60,100,1])", "trailing characters at line 1 column 13"},
        {R"({"key":1,"key":2})", "duplicate field `key` at line 1 column 14"},
        {R"(true)", "invalid type: boolean `true`, expected struct MidiNote at line 1 column 4"},
    });
    // One element too many gives a length error here, whereas the text form above stops at the
    // extra element with trailing characters.
    testing::expect_value_errors<MidiCc>({
        {R"([0,1,2,3])", "invalid length 4, expected fewer elements in array"},
        {R"({"value":128.5})", "invalid type: floating point `128.5`, expected u8"},
        {R"("cc")", "invalid type: string \"cc\", expected struct MidiCc"},
    });
}

TEST(MidiEventsJson, NonFinitePositionsReadBackAsNaN) {
    MidiNote n{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 60, 90};
    // JSON has no number for NaN or infinity, so both are written as null. The difference is lost
    // on the way: the infinite length also reads back as NaN.
    EXPECT_EQ(json::write_compact(n), R"({"at":null,"length":null,"key":60,"velocity":90})");
    auto back = json::read_text<MidiNote>(json::write_compact(n));
    ASSERT_TRUE(back);
    // NaN is unequal to itself, so comparing the whole note with == would fail even on a correct
    // result.
    EXPECT_TRUE(std::isnan(back->at) && std::isnan(back->length));
}

}  // namespace
}  // namespace ortle::project
