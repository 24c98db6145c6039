#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/session/slot_content.hpp"

using namespace ortle;
using namespace ortle::project;

TEST(SlotContentJson, ReadsAndWrites) {
    struct Good {
        const char* text;
        SlotContent content;
        const char* written;  // compact text written back, when checked
    };
    const Good good[] = {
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
    };
    for (const Good& g : good) {
        const auto t = json::read_text<SlotContent>(g.text);
        ASSERT_TRUE(t) << g.text << ": " << t.error();
        EXPECT_EQ(*t, g.content) << g.text;
        const auto v = json::read_value<SlotContent>(*json::parse_text(g.text));
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(*v, g.content);
        if (g.written) {
            EXPECT_EQ(json::write_compact(*t), g.written);
        }
        for (const std::string& text : {json::write_compact(*t), json::write_pretty(*t)}) {
            const auto back = json::read_text<SlotContent>(text);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, g.content);
        }
        const auto back = json::read_value<SlotContent>(json::to_value(*t));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, g.content);
    }
}

TEST(SlotContentJson, NotesReadTheSameWhereverTheTagStands) {
    const auto before = json::read_text<SlotContent>(R"({"type":"midi","notes":[{"at":1,"length":2,"key":60,"velocity":9}]})");
    const auto after = json::read_text<SlotContent>(R"({"notes":[[1,2,60,9]],"type":"midi"})");
    ASSERT_TRUE(before);
    ASSERT_TRUE(after);
    EXPECT_EQ(*before, *after);
    EXPECT_EQ(std::get<MidiContent>(*before).notes[0], (MidiNote{1, 2, 60, 9}));
}

TEST(SlotContentJson, Refusals) {
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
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
    };
    for (const Bad& b : bad) {
        const auto v = json::parse_text(b.text);
        ASSERT_TRUE(v) << b.text;
        const auto r = json::read_value<SlotContent>(*v);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error(), b.message) << b.text;
        const auto t = json::read_text<SlotContent>(b.text);
        ASSERT_FALSE(t) << b.text;
        EXPECT_EQ(t.error().substr(0, std::string(b.message).size()), b.message) << b.text;
    }
    // Two `take` keys in one content of JSON text: the duplicate-field error.
    const auto twice = json::read_text<SlotContent>(R"({"type":"audio","take":"t","take":"t","offset":0})");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().substr(0, 23), "duplicate field `take` ");
}
