// MIDI notes as strings and frets: instrument choice, chords by onset, note-by-note fallback.
#include "ortle/project/midi/notes_as_tab.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/codec.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "project_json_checks.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

using Answers = std::vector<std::optional<TabPosition>>;

// The open pitch of each string plus the fret must give back the note's key.
int pitch_of(const TabPosition& p, bool bass) {
    static const int guitar[] = {40, 45, 50, 55, 59, 64};
    static const int bass_strings[] = {28, 33, 38, 43};
    return (bass ? bass_strings[p.string] : guitar[p.string]) + p.fret;
}

}  // namespace

TEST(MidiNotesAsTab, Instruments) {
    struct Case {
        const char* instrument;
        std::uint8_t key;
        bool placed;
    };
    const Case cases[] = {
        {"bass", 28, true}, {"bass", 27, false}, {"Bass", 28, false}, {"guitar", 28, false},
        {"guitar", 40, true}, {"bass ", 28, false}, {"guitar", 88, true}, {"guitar", 89, false},
    };
    for (const Case& c : cases) {
        const std::vector<NoteIn> notes = {{0, c.key}};
        const Answers got = midi_notes_as_tab(notes, c.instrument);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].has_value(), c.placed) << c.instrument << " " << int(c.key);
        if (got[0]) {
            EXPECT_EQ(pitch_of(*got[0], std::string_view(c.instrument) == "bass"), c.key);
        }
    }
    EXPECT_TRUE(midi_notes_as_tab({}, "guitar").empty());
}

TEST(MidiNotesAsTab, ChordsByOnset) {
    // 4.0 and 4.0000005 are one chord: a shape fingers a repeated key once, so the second note
    // of that key finds no position left.
    const std::vector<NoteIn> together = {{4.0, 52}, {4.0000005, 52}};
    const Answers one = midi_notes_as_tab(together, "guitar");
    ASSERT_TRUE(one[0]);
    EXPECT_EQ(pitch_of(*one[0], false), 52);
    EXPECT_FALSE(one[1]);

    // 4.0 and 4.00001 are two chords: each gets the place.
    const std::vector<NoteIn> apart = {{4.0, 52}, {4.00001, 52}};
    const Answers two = midi_notes_as_tab(apart, "guitar");
    ASSERT_TRUE(two[0] && two[1]);
    EXPECT_EQ(*two[0], *two[1]);

    // A chord of two keys: both placed, on two strings.
    const std::vector<NoteIn> fifth = {{1, 57}, {1, 52}};
    const Answers shape = midi_notes_as_tab(fifth, "guitar");
    ASSERT_TRUE(shape[0] && shape[1]);
    EXPECT_NE(shape[0]->string, shape[1]->string);
    EXPECT_EQ(pitch_of(*shape[0], false), 57);
    EXPECT_EQ(pitch_of(*shape[1], false), 52);

    // Seven notes at once have no six-string shape: each is fingered alone, in input order.
    std::vector<NoteIn> seven;
    for (std::uint8_t k = 60; k < 67; ++k) seven.push_back({1, k});
    const Answers alone = midi_notes_as_tab(seven, "guitar");
    for (std::size_t i = 0; i < seven.size(); ++i) {
        ASSERT_TRUE(alone[i]) << i;
        EXPECT_EQ(pitch_of(*alone[i], false), seven[i].key);
    }
}

TEST(MidiNotesAsTab, JsonForms) {
    const auto object = json::read_text<std::vector<NoteIn>>(R"([{"at":1.5,"key":40},[2,41]])");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(*object, (std::vector<NoteIn>{{1.5, 40}, {2, 41}}));
    const Answers answers = {TabPosition{0, 3}, std::nullopt};
    EXPECT_EQ(json::write_compact(answers), R"([{"string":0,"fret":3},null])");
}

TEST(MidiNotesAsTab, ReaderTexts) {
    project::testing::expect_value_outcomes<NoteIn>({
        {R"({"at": 1, "key": 40, "x": 1})", R"({"at":1.0,"key":40})"},
        {R"({"at": 1})", "missing field `key`"},
        {R"({"at": 1, "key": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"at": "1", "key": 2})", "invalid type: string \"1\", expected f64"},
        {"[1]", "invalid length 1, expected struct NoteIn with 2 elements"},
        {"[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
    });
    project::testing::expect_value_outcomes<MidiTrackPatch>({
        {"[null, null, null, null, null, null, null, null]",
         "invalid length 8, expected struct MidiTrackPatch with 9 elements"},
        {"[null, null, null, null, null, null, null, null, null, null]",
         "invalid length 10, expected fewer elements in array"},
        {R"({"program": 256})", "invalid value: integer `256`, expected u8"},
    });
}
