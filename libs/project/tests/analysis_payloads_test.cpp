// The analysed-note, instrument and recovered-take answers as written: keys in order, absent
// values and floats that are not finite as null, single-precision floats in their shortest digits.
#include "ortle/project/payloads/analysis_payloads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ortle/json/write/writer.hpp"
#include "ortle/project/midi/notes_as_tab.hpp"
#include "ortle/project/payloads/recording_payloads.hpp"

using namespace ortle;
using namespace ortle::project;

// Whole numbers show which fields are floating point: an end of 2 is written as 2.0, while the
// note count 12 and the start stamp 1700000000 have no decimal point.
TEST(AnalysisPayloads, Written) {
    struct Case {
        // Holds the written text itself, so it lasts until the loop at the end compares it.
        std::string text;
        const char* expected;
    };
    // The 40.2f row catches a writer that widens floats first: as a double that value is about
    // 40.20000076, not 40.2. The infinity and NaN row gives the same null as an absent key, so a
    // reader of the JSON can't tell them apart. Empty lists are written as [] and never as null.
    const Case cases[] = {
        {json::write_compact(AnalyzedNote{0.5, 1.25, 40.2f, "E2", 20.0f, -6.5f, 1}),
         R"({"startSeconds":0.5,"endSeconds":1.25,"key":40.2,"name":"E2","cents":20.0,"peakDb":-6.5,"layer":1})"},
        {json::write_compact(AnalyzedNote{0, 2, std::nullopt, std::nullopt, std::nullopt, -120.0f, 0}),
         R"({"startSeconds":0.0,"endSeconds":2.0,"key":null,"name":null,"cents":null,"peakDb":-120.0,"layer":0})"},
        {json::write_compact(AnalyzedNote{std::numeric_limits<double>::infinity(), 1, std::nanf(""), "A0", 0, 0, 0}),
         R"({"startSeconds":null,"endSeconds":1.0,"key":null,"name":"A0","cents":0.0,"peakDb":0.0,"layer":0})"},
        {json::write_compact(InstrumentInfo{"inst-1", "My bass", 12, {1, 2, 4}, 2, std::array<float, 2>{28, 52.5f}}),
         R"({"id":"inst-1","name":"My bass","notes":12,"strings":[1,2,4],"layers":2,"range":[28.0,52.5]})"},
        {json::write_compact(InstrumentInfo{"inst-2", "Empty", 0, {}, 1, std::nullopt}),
         R"({"id":"inst-2","name":"Empty","notes":0,"strings":[],"layers":1,"range":null})"},
        {json::write_compact(TabPosition{5, 22}), R"({"string":5,"fret":22})"},
        {json::write_compact(UnfinishedTake{"take-7", 1700000000, 2.5, {1, 4}}),
         R"({"id":"take-7","started":1700000000,"seconds":2.5,"inputs":[1,4]})"},
        {json::write_compact(UnfinishedTake{"take-8", 0, 0, {}}),
         R"({"id":"take-8","started":0,"seconds":0.0,"inputs":[]})"},
        {json::write_compact(TakeRecoveryFile{"/r/take-7 pass 1 input 4.wav", 4, 2.0}),
         R"({"path":"/r/take-7 pass 1 input 4.wav","input":4,"start":2.0})"},
        {json::write_compact(TakeRecoveryFile{"/r/take-8 pass 1 input 1.wav", 1, std::nullopt}),
         R"({"path":"/r/take-8 pass 1 input 1.wav","input":1,"start":null})"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run shows every row that differs. The
    // std::string on the left makes this a comparison of characters, not of pointers.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}
