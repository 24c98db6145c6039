// The array form of effect, automation, mix, input and send records: elements by position in the
// object form's key order, each read as its key would be, missing trailing elements taking the
// record's defaults, surplus elements refused once every field read. Each row is read from its
// parsed value and from the text; the paths differ only in the sentence for a surplus element and
// in text positions.

#include "ortle/project/audio/take.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "project_json_checks.hpp"

#include <gtest/gtest.h>

namespace ortle::project {
namespace {

using testing::expect_rows;
using testing::trailing;

TEST(RecordArrays, InputsSendsAndAutomationPoints) {
    // The device may be null but the channel may not, so [null, 3] reads and [null, null] fails on
    // its second element. A lone 3 is taken as the device, not as the channel, and the sentence
    // then asks for a string without mentioning null.
    expect_rows<AudioInput>({
        {"[]", R"({"device":null,"channel":0})"},
        {"[null, 3]", R"({"device":null,"channel":3})"},
        {R"(["hw:1"])", R"({"device":"hw:1","channel":0})"},
        {"[null, 70000]", "invalid value: integer `70000`, expected u16"},
        {"[null, null]", "invalid type: null, expected u16"},
        {"[3]", "invalid type: integer `3`, expected a string"},
        {"[null, 1, 2]", "invalid length 3, expected fewer elements in array", trailing},
    });
    // A send's automation is written only when it holds points, yet it keeps the fifth position,
    // so a sixth element is the first surplus one. Its points can be arrays or objects: {"at": 1}
    // gets the same defaults for param, value and ramp that a short array would. A bare bus name
    // is no shorthand for a send, and 1 does not stand for true.
    expect_rows<BusSend>({
        {R"(["b-1", -6])", R"({"bus":"b-1","levelDb":-6.0,"preFader":false,"mute":false})"},
        {R"(["b-1", 1.5, true, true, [[2, "level", -3]]])",
         R"({"bus":"b-1","levelDb":1.5,"preFader":true,"mute":true,)"
         R"("automation":[{"at":2.0,"param":"level","value":-3.0,"ramp":false}]})"},
        {R"(["b-1", 0, false, false, [{"at": 1}]])",
         R"({"bus":"b-1","levelDb":0.0,"preFader":false,"mute":false,)"
         R"("automation":[{"at":1.0,"param":"","value":0.0,"ramp":false}]})"},
        {"[]", R"({"bus":"","levelDb":0.0,"preFader":false,"mute":false})"},
        {R"("b-1")", R"(invalid type: string "b-1", expected struct BusSend)"},
        {R"(["b-1", "x"])", R"(invalid type: string "x", expected f32)"},
        {"[null]", "invalid type: null, expected a string"},
        {R"(["b-1", 0, 1])", "invalid type: integer `1`, expected a boolean"},
        {R"(["b-1", 0, false, false, {}])", "invalid type: map, expected a sequence"},
        {R"(["b-1", 0, false, false, [], 1])", "invalid length 6, expected fewer elements in array", trailing},
    });
    // This point is placed by space, a u32, and names an effect. The two ways to miss the range
    // have different sentences: -1 and 4294967296 are integers with an invalid value, while 2.5 is
    // already the wrong type.
    expect_rows<AutomationPoint>({
        {R"([16, "fx-1", "gain", 0.5])",
         R"({"space":16,"effect":"fx-1","param":"gain","value":0.5,"ramp":false})"},
        {"[]", R"({"space":0,"effect":"","param":"","value":0.0,"ramp":false})"},
        {"[-1]", "invalid value: integer `-1`, expected u32"},
        {"[2.5]", "invalid type: floating point `2.5`, expected u32"},
        {"[4294967296]", "invalid value: integer `4294967296`, expected u32"},
        {R"([0, "", "", 1, true, 1])", "invalid length 6, expected fewer elements in array", trailing},
    });
    // Here the first element is a floating-point time and there is no effect, so the param moves
    // up to second position. A row written for the other kind of point would therefore put its
    // effect name into param.
    expect_rows<AudioAutomationPoint>({
        {R"([1, "gain", -3, true])", R"({"at":1.0,"param":"gain","value":-3.0,"ramp":true})"},
        {"[0.25]", R"({"at":0.25,"param":"","value":0.0,"ramp":false})"},
        {R"(["1"])", R"(invalid type: string "1", expected f64)"},
        {R"([0, "gain", "x"])", R"(invalid type: string "x", expected f32)"},
        {R"([0, "", 0, false, 1])", "invalid length 5, expected fewer elements in array", trailing},
    });
}

TEST(RecordArrays, EffectsPluginsMixesAndMidiEffects) {
    // The last four positions, plugin, sidechain, file and name, are optional: null in each gives
    // the same JSON as leaving them off, and none of them is written. Params must be an object
    // even when empty, so [] is refused there. A plugin may be an array or an object, and its
    // missing parts are filled in by its own defaults, as with ["vst3", "/p"].
    expect_rows<EffectSpec>({
        {R"(["fx-1", "amp.amp"])", R"({"id":"fx-1","kind":"amp.amp","params":{},"bypass":false})"},
        {R"(["fx-1", "plugin", {"mix": 0.5}, true, ["vst3", "/p"], "b-1", "room.wav", "Verb"])",
         R"({"id":"fx-1","kind":"plugin","params":{"mix":0.5},"bypass":true,)"
         R"("plugin":{"format":"vst3","path":"/p","cid":"","name":"","vendor":"","state":null},)"
         R"("sidechain":"b-1","file":"room.wav","name":"Verb"})"},
        {R"(["", "", {}, false, {"path": "/q"}])",
         R"({"id":"","kind":"","params":{},"bypass":false,)"
         R"("plugin":{"format":"","path":"/q","cid":"","name":"","vendor":"","state":null}})"},
        {R"(["", "", {}, false, null, null, null, null])",
         R"({"id":"","kind":"","params":{},"bypass":false})"},
        {R"(["fx-1", "amp.amp", []])", "invalid type: sequence, expected a map"},
        {R"(["fx-1", "amp.amp", {"gain": "x"}])", R"(invalid type: string "x", expected f32)"},
        {R"(["", "", {}, false, 5])", "invalid type: integer `5`, expected struct PluginRef"},
        {R"(["", "", {}, false, null, 1])", "invalid type: integer `1`, expected a string"},
        {R"(["", "", {}, false, null, null, null, null, 1])",
         "invalid length 9, expected fewer elements in array", trailing},
    });
    // State is the one element that may be null, and it is still written as null, unlike the
    // optional keys of an effect. The other five default to empty strings and refuse null.
    expect_rows<PluginRef>({
        {R"(["vst3", "/p", "c", "N", "V", "s1"])",
         R"({"format":"vst3","path":"/p","cid":"c","name":"N","vendor":"V","state":"s1"})"},
        {"[]", R"({"format":"","path":"","cid":"","name":"","vendor":"","state":null})"},
        {R"(["vst3", null])", "invalid type: null, expected a string"},
        {R"(["", "", "", "", "", null, 1])", "invalid length 7, expected fewer elements in array", trailing},
    });
    // Keys are matched by exact case and unknown ones are skipped, so {"Volume": 7} leaves volume
    // null without an error. Volume and pan are u8 or null, which makes 300 and -1 invalid values,
    // whereas mute takes a boolean and refuses null.
    expect_rows<Mix>({
        {"[null, null, true]", R"({"volume":null,"pan":null,"mute":true,"solo":false})"},
        {"[100, 64, false, true]", R"({"volume":100,"pan":64,"mute":false,"solo":true})"},
        {R"({"gain": 3, "volume": 7})", R"({"volume":7,"pan":null,"mute":false,"solo":false})"},
        {R"({"Volume": 7})", R"({"volume":null,"pan":null,"mute":false,"solo":false})"},
        {"[100, 300]", "invalid value: integer `300`, expected u8"},
        {"[-1]", "invalid value: integer `-1`, expected u8"},
        {"[null, null, null]", "invalid type: null, expected a boolean"},
        {"[null, null, false, false, 1]", "invalid length 5, expected fewer elements in array", trailing},
    });
    // Params hold floating-point numbers, so a rate of 4 comes back as 4.0. They are named, not
    // positional: [4] is refused even though the effect itself is an array.
    expect_rows<MidiEffect>({
        {"[]", R"({"id":"","kind":"","params":{},"bypass":false})"},
        {R"(["mfx-1", "arp", {"rate": 4}, true])",
         R"({"id":"mfx-1","kind":"arp","params":{"rate":4.0},"bypass":true})"},
        {R"(["mfx-1", "arp", [4]])", "invalid type: sequence, expected a map"},
        {R"(["", "", {}, false, 1])", "invalid length 5, expected fewer elements in array", trailing},
    });
}

} // namespace
} // namespace ortle::project
