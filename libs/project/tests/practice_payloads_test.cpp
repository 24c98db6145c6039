/*
 * Pins down how practice payloads are read from JSON and what the refusals say. Each table pairs
 * an input with either the compact text written back after reading or the exact error message, and
 * expect_value_outcomes runs the pairs for one record type. Records may come as objects or as
 * arrays of their members in order, and both forms must give the same record. The limits tested
 * are those of the member types; values that make little musical sense still pass here.
 */
#include "ortle/project/payloads/practice_payloads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/json.hpp"
#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// Each case: the refusal, or the record read from the parsed value and written back in compact
// text (a three-state member left absent has no key; null stands for "not given" or, in the
// three-state member, for removal).
using testing::expect_value_outcomes;

// Loop is the three-state member: absent, null and a range are three different patches. The other
// members treat absent and null alike.
TEST(SettingsPatch, MembersAndLoop) {
    // Expected text when no member is given. It has no "loop" key, which tells an untouched loop
    // from one removed by an explicit null.
    constexpr const char* nothing =
        R"({"speed":null,"metronome":null,"metronomeVolume":null,"metronomeAccent":null,"metronomeSound":null,)"
        R"("countInBars":null,"ignoreRepeats":null,"stretch":null})";
    // Unknown keys are skipped. A loop with start equal to end and a speed of 5 are accepted, so a
    // caller can't rely on reading to refuse them. The full array has nine slots in member order,
    // and null in the loop slot means removal. For [1.5] the reported length is 2, not 1, as an
    // absent loop slot is tolerated and the next one fails. 255 is the largest u8, and 4294967296
    // is one past the largest u32.
    expect_value_outcomes<SettingsPatch>({
        {"{}", nothing},
        {R"({"metronome": null, "unknown": 3})", nothing},
        {R"({"loop": null})",
         R"({"speed":null,"loop":null,"metronome":null,"metronomeVolume":null,"metronomeAccent":null,)"
         R"("metronomeSound":null,"countInBars":null,"ignoreRepeats":null,"stretch":null})"},
        {R"({"loop": {"start": 8, "end": 8}, "speed": 5})",
         R"({"speed":5.0,"loop":{"start":8.0,"end":8.0},"metronome":null,"metronomeVolume":null,)"
         R"("metronomeAccent":null,"metronomeSound":null,"countInBars":null,"ignoreRepeats":null,"stretch":null})"},
        {R"({"loop": [4, 12]})",
         R"({"speed":null,"loop":{"start":4.0,"end":12.0},"metronome":null,"metronomeVolume":null,)"
         R"("metronomeAccent":null,"metronomeSound":null,"countInBars":null,"ignoreRepeats":null,"stretch":null})"},
        {R"({"countInBars": 20, "stretch": "Best", "metronomeSound": "cowbell", "metronomeVolume": 255})",
         R"({"speed":null,"metronome":null,"metronomeVolume":255,"metronomeAccent":null,"metronomeSound":"cowbell",)"
         R"("countInBars":20,"ignoreRepeats":null,"stretch":"Best"})"},
        {R"([0.5, null, true, 10, false, "beep", 2, true, "fast"])",
         R"({"speed":0.5,"loop":null,"metronome":true,"metronomeVolume":10,"metronomeAccent":false,)"
         R"("metronomeSound":"beep","countInBars":2,"ignoreRepeats":true,"stretch":"fast"})"},
        {"[1.5]", "invalid length 2, expected struct SettingsPatch with 9 elements"},
        {R"({"metronomeVolume": 300})", "invalid value: integer `300`, expected u8"},
        {R"({"countInBars": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"countInBars": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"loop": {"start": 4}})", "missing field `end`"},
        {R"({"loop": [4]})", "invalid length 1, expected struct LoopRange with 2 elements"},
        {R"({"loop": 4})", "invalid type: integer `4`, expected struct LoopRange"},
        {R"({"stretch": 1})", "invalid type: integer `1`, expected a string"},
    });
    // The loop as an array and as an object with its keys reversed must compare equal as records,
    // not just print the same.
    auto a = json::parse_text(R"({"loop": [4, 12]})");
    auto b = json::parse_text(R"({"loop": {"end": 12, "start": 4}})");
    // Both texts must parse before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(json::read_value<SettingsPatch>(*a).value(), json::read_value<SettingsPatch>(*b).value());
}

// Lists keep their order and their texts as given: blank names and outer spaces are not trimmed.
// One bad element refuses the whole list, as the second section with space -1 shows.
TEST(SectionAndLessonLists, Members) {
    // Color is optional in both forms: a missing key, a missing third slot and null all read as
    // null. Name and space are required, so ["A"] stops at length 1. An object in place of the
    // list is refused even when it would be a valid section.
    expect_value_outcomes<std::vector<SectionIn>>({
        {R"([{"name": "  ", "space": 0}, {"name": "Chorus", "space": 3, "color": "#f00"}])",
         R"([{"name":"  ","space":0,"color":null},{"name":"Chorus","space":3,"color":"#f00"}])"},
        {R"([["Intro", 0], ["Verse", 16, null], ["Solo", 32, "blue"]])",
         R"([{"name":"Intro","space":0,"color":null},{"name":"Verse","space":16,"color":null},)"
         R"({"name":"Solo","space":32,"color":"blue"}])"},
        {"[]", "[]"},
        {R"([{"name": "A"}])", "missing field `space`"},
        {R"([{"space": 1}])", "missing field `name`"},
        {R"([["A"]])", "invalid length 1, expected struct SectionIn with 3 elements"},
        {R"([{"name": "A", "space": 1}, {"name": "B", "space": -1}])", "invalid value: integer `-1`, expected u32"},
        {R"({"name": "A", "space": 1})", "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence"},
    });
    // Chapters may be left out and then read as an empty list, but null is refused, unlike a
    // section's color. Chapters aren't sorted, since 20 stays before 4, and a negative "at"
    // passes.
    expect_value_outcomes<std::vector<LessonIn>>({
        {R"([{"url": "https://youtu.be/x", "title": " Solo "}])",
         R"([{"url":"https://youtu.be/x","title":" Solo ","chapters":[]}])"},
        {R"([["u", "t"], ["v", "w", [{"space": 20, "at": -1}, [4, 2.5]]]])",
         R"([{"url":"u","title":"t","chapters":[]},{"url":"v","title":"w","chapters":[{"space":20,"at":-1.0},)"
         R"({"space":4,"at":2.5}]}])"},
        {R"([{"url": "u", "title": "t", "chapters": null}])", "invalid type: null, expected a sequence"},
        {R"([{"url": "u"}])", "missing field `title`"},
        {R"([["u"]])", "invalid length 1, expected struct LessonIn with 3 elements"},
        {R"([{"title": "t", "url": null}])", "invalid type: null, expected a string"},
    });
}

// These records are made mostly of small whole numbers, so the cases sit at the edges of the
// integer types and at the differences between object and array form.
TEST(RhythmPayloads, PartsMetersAndPlaces) {
    // Fret may be missing from an object, but an array needs all five slots, so [0, 3, 2, 1] is
    // refused. 18446744073709551615 is 2^64 - 1 and must survive without passing through a double.
    // 1.0 is not taken as a whole number, and 256 is one past the largest u8. Zero pulses are
    // accepted here.
    expect_value_outcomes<std::vector<PolyrhythmPart>>({
        {R"([{"track": 0, "pulses": 3, "beats": 2, "string": 1}])",
         R"([{"track":0,"pulses":3,"beats":2,"string":1,"fret":null}])"},
        {R"([{"track": 1, "pulses": 0, "beats": 99, "string": 7, "fret": null}, [2, 5, 4, 0, 3]])",
         R"([{"track":1,"pulses":0,"beats":99,"string":7,"fret":null},{"track":2,"pulses":5,"beats":4,"string":0,"fret":3}])"},
        {R"([{"track": 18446744073709551615, "pulses": 1, "beats": 1, "string": 18446744073709551615}])",
         R"([{"track":18446744073709551615,"pulses":1,"beats":1,"string":18446744073709551615,"fret":null}])"},
        {R"([{"track": 0, "beats": 2, "string": 1}])", "missing field `pulses`"},
        {"[[0, 3, 2, 1]]", "invalid length 4, expected struct PolyrhythmPart with 5 elements"},
        {R"([{"track": -1, "pulses": 1, "beats": 1, "string": 0}])", "invalid value: integer `-1`, expected usize"},
        {R"([{"track": 1.0, "pulses": 1, "beats": 1, "string": 0}])",
         "invalid type: floating point `1.0`, expected usize"},
        {R"([{"track": 0, "pulses": 256, "beats": 1, "string": 0}])", "invalid value: integer `256`, expected u8"},
    });
    // Both forms can be mixed in one list. The text written back follows member order (track,
    // beats, unit), whatever the order of the input's keys.
    expect_value_outcomes<std::vector<PolymeterMeter>>({
        {R"([[0, 3, 4], {"unit": 8, "beats": 7, "track": 1}])",
         R"([{"track":0,"beats":3,"unit":4},{"track":1,"beats":7,"unit":8}])"},
        {"[[0, 3]]", "invalid length 2, expected struct PolymeterMeter with 3 elements"},
        {R"([{"track": 0, "beats": 3}])", "missing field `unit`"},
        {R"([{"track": 0, "beats": 3, "unit": null}])", "invalid type: null, expected u8"},
    });
    // An array place is space first, then string: [12, 2] is space 12 on string 2. Extra slots are
    // refused as well as missing ones.
    expect_value_outcomes<std::vector<NotePlace>>({
        {R"([[12, 2], {"string": 0, "space": 3}])", R"([{"space":12,"string":2},{"space":3,"string":0}])"},
        {R"([{"space": 12}])", "missing field `string`"},
        {"[[12]]", "invalid length 1, expected struct NotePlace with 2 elements"},
        {"[[12, 2, 0]]", "invalid length 3, expected fewer elements in array"},
    });
    // Inside an edit operation the places are read from its buffered content.
    auto buffered = json::read_buffered_text<std::vector<NotePlace>>(R"([[12, 2], {"space": 1, "string": 4}])");
    ASSERT_TRUE(buffered) << buffered.error();
    EXPECT_EQ(*buffered, (std::vector<NotePlace>{{12, 2}, {1, 4}}));
    // The buffered route must give the same bare message as the direct one, with no line or column
    // added.
    EXPECT_EQ(json::read_buffered_text<std::vector<NotePlace>>(R"([{"space": 12}])").error(),
              "missing field `string`");
}

}  // namespace
}  // namespace ortle::project
