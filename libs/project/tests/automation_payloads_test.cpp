/*
 * Checks how automation requests are read from JSON and written back. Records may come as objects
 * or as arrays in field order, also nested in one another, and the expected text is always the
 * object form. The refusal texts are compared in full, so both their wording and the choice of
 * which failure is reported count as behaviour.
 */
#include "ortle/project/payloads/automation_payloads.hpp"

#include <gtest/gtest.h>

#include "ortle/json/json.hpp"
#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// Each case: the refusal, or the record read from the parsed value and written back compactly.
using testing::expect_value_outcomes;

// The kind picks the fields that are read, wherever it stands in an object; in an array it comes
// first. Members the kind doesn't use are ignored whatever their type, as with the track and param
// of master, and are not written back. Kinds are case-sensitive.
TEST(HoldRef, KindsAndForms) {
    expect_value_outcomes<HoldRef>({
        {R"({"param": "volume", "kind": "track", "track": 2})", R"({"kind":"track","track":2,"param":"volume"})"},
        {R"(["midi", "m-1", "pan"])", R"({"kind":"midi","track":"m-1","param":"pan"})"},
        {R"({"kind": "audio", "track": "a-1", "param": "gain", "effect": "fx-1"})",
         R"({"kind":"audio","track":"a-1","param":"gain"})"},
        {R"({"kind": "bus", "bus": "b-1", "param": "gain"})", R"({"kind":"bus","bus":"b-1","param":"gain"})"},
        {R"({"kind": "master", "track": 5, "param": 7})", R"({"kind":"master"})"},
        {R"({"kind": "send", "track": "t-1", "bus": "b-2"})", R"({"kind":"send","track":"t-1","bus":"b-2"})"},
        {R"({"kind": "Master"})",
         "unknown variant `Master`, expected one of `track`, `midi`, `audio`, `bus`, `master`, `send`"},
        {R"({"track": 1, "param": "x"})", "missing field `kind`"},
        {R"({"kind": "track", "track": -1, "param": "x"})", "invalid value: integer `-1`, expected usize"},
        {R"({"kind": "send", "track": "t-1"})", "missing field `bus`"},
    });
}

// An absent value and a null one both come out as null, but off may only be absent: an explicit
// null is refused. An array may stop after the target and the rest takes its defaults, while an
// empty array or a fourth element is an error.
TEST(HoldSpec, AbsentValuesAndArrays) {
    expect_value_outcomes<HoldSpec>({
        {R"({"target": {"kind": "master"}})", R"({"target":{"kind":"master"},"value":null,"off":false})"},
        {R"({"target": {"kind": "master"}, "value": null, "off": true})",
         R"({"target":{"kind":"master"},"value":null,"off":true})"},
        {R"([["bus", "b-1", "gain"], -6.5])", R"({"target":{"kind":"bus","bus":"b-1","param":"gain"},"value":-6.5,"off":false})"},
        {R"([{"kind": "master"}])", R"({"target":{"kind":"master"},"value":null,"off":false})"},
        {"[]", "invalid length 0, expected struct HoldSpec with 3 elements"},
        {R"([{"kind": "master"}, 1, false, 0])", "invalid length 4, expected fewer elements in array"},
        {R"({"target": {"kind": "master"}, "off": null})", "invalid type: null, expected a boolean"},
        {R"({"value": 1})", "missing field `target`"},
        {R"("hold")", R"(invalid type: string "hold", expected struct HoldSpec)"},
    });
}

// An empty points list is accepted, but a missing one is not. Array and object points can be mixed
// in one list, and whole numbers are read as floats, so 16 comes back as 16.0. A number in quotes
// is not converted.
TEST(RangeEdit, EveryFieldRequired) {
    expect_value_outcomes<RangeEdit>({
        {R"({"lane": {"kind": "master", "effect": "mix", "param": "gain"}, "from": 0, "to": 2.5, "points": []})",
         R"({"lane":{"kind":"master","effect":"mix","param":"gain"},"from":0.0,"to":2.5,"points":[]})"},
        {R"([["track", 0, "mix", "volume"], 16, 32, [[16, 0.5, false], {"ramp": true, "value": 1, "at": 24}]])",
         R"({"lane":{"kind":"track","track":0,"effect":"mix","param":"volume"},"from":16.0,"to":32.0,"points":[{"at":16.0,"value":0.5,"ramp":false},{"at":24.0,"value":1.0,"ramp":true}]})"},
        {R"([["master", "mix", "gain"], "0", 1, []])", R"(invalid type: string "0", expected f64)"},
        {R"([["master", "mix", "gain"], 0, 1])", "invalid length 3, expected struct RangeEdit with 4 elements"},
        {R"({"lane": ["master", "mix", "gain"], "from": 0, "to": 1})", "missing field `points`"},
        {R"([["master", "mix", "gain"], 0, 1, [[0, null, true]]])", "invalid type: null, expected f32"},
        {R"([["master", "mix", "gain"], 0, 1, [[0, 1]]])", "invalid length 2, expected struct WrittenPoint with 3 elements"},
        {"5", "invalid type: integer `5`, expected struct RangeEdit"},
    });
}

// The rules that decide which failure a reference or a point reports: the kind first, array
// lengths by variant, members by the byte order of their names, missing fields last.
TEST(LaneRef, WhichFailureIsReported) {
    // Array lengths are counted without the kind, so a send with only its track is reported as
    // length 1 of 2. An audio lane may have a null effect and a track lane may not. The kind is
    // checked before the other members, so Track is refused before its text track number is looked
    // at.
    expect_value_outcomes<LaneRef>({
        {R"(["send", "t-1", "b-1"])", R"({"kind":"send","track":"t-1","bus":"b-1"})"},
        {R"(["send", "t-1"])", "invalid length 1, expected struct variant LaneRef::Send with 2 elements"},
        {R"(["send", "t-1", "b-1", "x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["audio", "a-1"])", "invalid length 2, expected struct variant LaneRef::Audio with 3 elements"},
        {R"({"kind": "audio", "track": "a-1", "param": "gain", "effect": null})",
         R"({"kind":"audio","track":"a-1","effect":null,"param":"gain"})"},
        {R"({"kind": "track", "track": 0, "param": "pan"})", "missing field `effect`"},
        {R"({"kind": "track", "track": 0, "effect": null, "param": "pan"})", "invalid type: null, expected a string"},
        {R"({"kind": "track", "track": 2.0, "effect": "mix", "param": "pan"})",
         "invalid type: floating point `2.0`, expected usize"},
        {R"({"kind": "Track", "track": "x"})",
         "unknown variant `Track`, expected one of `track`, `midi`, `audio`, `bus`, `master`, `send`"},
        {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier"},
        {"[]", "missing field `kind`"},
        {R"({"track": "t-1", "bus": "b-1"})", "missing field `kind`"},
        {R"({"kind": "master", "param": "gain"})", "missing field `effect`"},
    });
    // The array form is stricter than the object form: master takes nothing after its kind, while
    // extra members in an object are ignored.
    expect_value_outcomes<HoldRef>({
        {R"(["master", 1])", "invalid length 1, expected 0 elements in sequence"},
    });
    // When both members are bad, the refusal is about at, which sorts before value, though value
    // is written first. In the row above it, the bad value is reported and the missing ramp is
    // not, since missing fields are looked for last.
    expect_value_outcomes<WrittenPoint>({
        {R"({"value": "x", "at": 1})", R"(invalid type: string "x", expected f32)"},
        {R"({"value": "x", "at": "y"})", R"(invalid type: string "y", expected f64)"},
        {R"({"at": 1, "value": 2})", "missing field `ramp`"},
        {R"({"at": 1, "value": null, "ramp": true})", "invalid type: null, expected f32"},
        {R"([1, 2, true, 4])", "invalid length 4, expected fewer elements in array"},
    });
    // The lane and from are valid, so points is the first member in name order to fail. The
    // unknown extra member is not reported.
    expect_value_outcomes<RangeEdit>({
        {R"({"points": {}, "to": 1, "from": 0, "lane": ["master", "mix", "gain"], "extra": 1})",
         "invalid type: map, expected a sequence"},
    });
}

}  // namespace
}  // namespace ortle::project
