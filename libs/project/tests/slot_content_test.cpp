/*
 * Pins down the JSON form of SlotContent, a variant of audio, MIDI and tab content that is told
 * apart by its `type` tag. One table pairs JSON texts with the content they must read as, another
 * pairs bad texts with the exact refusal, and a separate test reads MIDI notes with the tag before
 * and after them. The tables are run by shared helpers from project_json_checks.hpp, and the tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/session/slot_content.hpp"
#include "project_json_checks.hpp"

using namespace ortle;
using namespace ortle::project;
using project::testing::expect_readings;
using project::testing::expect_refusals;

TEST(SlotContentJson, ReadsAndWrites) {
    // Keys may come in any order, an unknown key such as `name` is passed over, and a null `bpm`
    // reads like an absent one, while 0 is a real value and is written back. The tab range isn't
    // checked for order: 4294967295, the largest u32, is accepted as a start with an end of 0.
    expect_readings<SlotContent>({
        {R"({"type":"audio","take":"t1","offset":1.5})", AudioContent{"t1", 1.5, 0, {}},
         R"({"type":"audio","take":"t1","offset":1.5,"gainDb":0.0})"},
        {R"({"take":"t1","offset":2,"bpm":null,"type":"audio"})", AudioContent{"t1", 2, 0, {}}, nullptr},
        {R"({"type":"audio","take":"t1","offset":0,"bpm":0,"gainDb":0.1})", AudioContent{"t1", 0, 0.1f, 0.0},
         R"({"type":"audio","take":"t1","offset":0.0,"gainDb":0.1,"bpm":0.0})"},
        {R"({"type":"audio","take":"t1","offset":0,"start":3,"name":"x"})", AudioContent{"t1", 0, 0, {}}, nullptr},
        {R"({"type":"midi"})", MidiContent{}, R"({"type":"midi","notes":[],"cc":[]})"},
        {R"({"type":"tab","start":8,"end":8})", TabContent{8, 8}, R"({"type":"tab","start":8,"end":8})"},
        {R"({"type":"tab","start":4294967295,"end":0})", TabContent{4294967295u, 0}, nullptr},
        {R"(["tab",3,7])", TabContent{3, 7}, nullptr},
        {R"(["audio","t1",0.5])", AudioContent{"t1", 0.5, 0, {}}, nullptr},
        {R"(["midi",[[1.5,0.5,60,100],[]],[[0,7,1]]])",
         MidiContent{{{1.5, 0.5, 60, 100}, {0, 0, 0, 0}}, {{0, 7, 1}}}, nullptr},
    });
}

TEST(SlotContentJson, NotesReadTheSameWhereverTheTagStands) {
    // The two texts differ in the place of the tag and also in the shape of the note: an object
    // with named members here, a bare array of four numbers below.
    const auto before = json::read_text<SlotContent>(R"({"type":"midi","notes":[{"at":1,"length":2,"key":60,"velocity":9}]})");
    const auto after = json::read_text<SlotContent>(R"({"notes":[[1,2,60,9]],"type":"midi"})");
    ASSERT_TRUE(before);
    ASSERT_TRUE(after);
    EXPECT_EQ(*before, *after);
    EXPECT_EQ(std::get<MidiContent>(*before).notes[0], (MidiNote{1, 2, 60, 9}));
}

TEST(SlotContentJson, Refusals) {
    // In the array form the length leaves out the tag, so `["tab",3]` counts as 1. When several
    // fields are missing, the first one is named: `take` before `offset`, `start` before `end`.
    expect_refusals<SlotContent>({
        {R"({"type":"tab","start":3})", "missing field `end`"},
        {R"({"type":"tab"})", "missing field `start`"},
        {R"({"type":"audio","offset":0})", "missing field `take`"},
        {R"({"type":"audio"})", "missing field `take`"},
        {R"({"take":"t"})", "missing field `type`"},
        {R"([])", "missing field `type`"},
        {R"({"type":"Audio","take":"t","offset":0})", "unknown variant `Audio`, expected one of `audio`, `midi`, `tab`"},
        {R"({"type":3})", "invalid type: integer `3`, expected variant identifier"},
        {R"(["tab",3])", "invalid length 1, expected struct variant SlotContent::Tab with 2 elements"},
        {R"(["audio"])", "invalid length 0, expected struct variant SlotContent::Audio with 4 elements"},
        {R"({"type":"tab","start":-1,"end":2})", "invalid value: integer `-1`, expected u32"},
        {R"({"type":"tab","start":4294967296,"end":2})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"tab","start":2.5,"end":2})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"type":"audio","take":5,"offset":0})", "invalid type: integer `5`, expected a string"},
        {R"({"type":"midi","notes":[[1,2,3,4,5]]})", "invalid length 5, expected 4 elements in sequence"},
        {R"({"type":"midi","cc":[[1,2,3,4]]})", "invalid length 4, expected 3 elements in sequence"},
        {R"({"type":"midi","notes":[{"key":256}]})", "invalid value: integer `256`, expected u8"},
        {R"({"type":"midi","notes":null})", "invalid type: null, expected a sequence"},
        {R"(null)", "invalid type: null, expected internally tagged enum SlotContent"},
        {R"("tab")", "invalid type: string \"tab\", expected internally tagged enum SlotContent"},
    });
    // Two `take` keys in one content of JSON text: the duplicate-field error.
    const auto twice = json::read_text<SlotContent>(R"({"type":"audio","take":"t","take":"t","offset":0})");
    ASSERT_FALSE(twice);
    // The first 23 characters are the sentence up to and including the space after the closing
    // backtick, so whatever follows it isn't compared.
    EXPECT_EQ(twice.error().substr(0, 23), "duplicate field `take` ");
}
