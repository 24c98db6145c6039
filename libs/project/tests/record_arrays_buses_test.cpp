// The array form of MIDI tracks, notes, buses, section rigs and lesson chapters: elements by
// position in the object form's key order, each read as its key would be, missing trailing elements
// taking the record's defaults, surplus elements refused once every field read. Each row is read
// from its parsed value and from the text; the paths differ only in the sentence for a surplus
// element and in text positions.

#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/arrangement/section.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "project_json_checks.hpp"

#include <gtest/gtest.h>

namespace ortle::project {
namespace {

using testing::expect_rows;
using testing::trailing;

TEST(RecordArrays, MidiTracksNotesBusesRigsAndChapters) {
    // A track has twelve positions, though the first row's result shows only eleven keys:
    // midiEffects is left out when empty but still holds the ninth position. In the second row
    // [["mfx-1", "arp"]] stands there and is written between effects and automation. A default
    // fills in only for an element that is absent, so a null name is refused while a null color is
    // kept. The thirteenth element, 1, is the surplus one.
    expect_rows<MidiTrack>({
        {R"(["m-1", "Keys"])",
         R"({"id":"m-1","name":"Keys","color":null,"source":{"type":"builtIn"},"program":0,"drums":false,)"
         R"("mix":{"volume":null,"pan":null,"mute":false,"solo":false},"effects":[],"automation":[],)"
         R"("routing":{"output":null,"sends":[]},"clips":[]})"},
        {R"(["m-1", "Keys", null, {"type": "builtIn"}, 33, true, {}, [], [["mfx-1", "arp"]], [], {},)"
         R"( [["mc-1", 0, 16, [[0, 1, 60, 100]]]]])",
         R"({"id":"m-1","name":"Keys","color":null,"source":{"type":"builtIn"},"program":33,"drums":true,)"
         R"("mix":{"volume":null,"pan":null,"mute":false,"solo":false},"effects":[],)"
         R"("midiEffects":[{"id":"mfx-1","kind":"arp","params":{},"bypass":false}],"automation":[],)"
         R"("routing":{"output":null,"sends":[]},)"
         R"("clips":[{"id":"mc-1","start":0.0,"length":16.0,"notes":[{"at":0.0,"length":1.0,"key":60,"velocity":100}],)"
         R"("cc":[],"muted":false}]})"},
        {R"(["m-1", null])", "invalid type: null, expected a string"},
        {R"(["m-1", "", null, {"type": "builtIn"}, 256])", "invalid value: integer `256`, expected u8"},
        {R"(["", "", null, {"type": "builtIn"}, 0, false, {}, [], [], [], {}, [], 1])",
         "invalid length 13, expected fewer elements in array", trailing},
    });
    // The first two numbers are floating point and the last two are u8. So the integer 1 comes
    // back as 1.0, while 60.5 is refused as a key rather than rounded.
    expect_rows<MidiNote>({
        {"[0.5, 1, 60, 100]", R"({"at":0.5,"length":1.0,"key":60,"velocity":100})"},
        {"[]", R"({"at":0.0,"length":0.0,"key":0,"velocity":0})"},
        {"[0, 1, 60.5]", "invalid type: floating point `60.5`, expected u8"},
        {"[0, 1, 60, 100, 1]", "invalid length 5, expected fewer elements in array", trailing},
    });
    // Array and object forms mix freely by level: the first row is an object whose effect is an
    // array. The automation list is written only when it has points, so an empty array of elements
    // yields effects alone.
    expect_rows<MasterBus>({
        {R"({"effects": [["fx-1", "amp.amp"]]})",
         R"({"effects":[{"id":"fx-1","kind":"amp.amp","params":{},"bypass":false}]})"},
        {R"([[], [[1, "fx-1", "drive", 0.5]]])",
         R"({"effects":[],"automation":[{"at":1.0,"effect":"fx-1","param":"drive","value":0.5,"ramp":false}]})"},
        {"[]", R"({"effects":[]})"},
        {"[{}]", "invalid type: map, expected a sequence"},
        {"[[], [], 1]", "invalid length 3, expected fewer elements in array", trailing},
    });
    // An empty array gives a bus of kind group. The last row needs nine elements to be too long,
    // while the result shows seven keys, because the eighth position belongs to a list that is not
    // written when empty. The mix here defaults to numbers, 0.0 for gainDb and pan, where a MIDI
    // track's mix has null for volume and pan.
    expect_rows<Bus>({
        {R"(["b-1", "Reverb", null, "return"])",
         R"({"id":"b-1","name":"Reverb","color":null,"kind":"return",)"
         R"("mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
         R"("routing":{"output":null,"sends":[]}})"},
        {"[]",
         R"({"id":"","name":"","color":null,"kind":"group","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},)"
         R"("effects":[],"routing":{"output":null,"sends":[]}})"},
        {R"(["b-1", "Reverb", null, "aux"])",
         "unknown variant `aux`, expected one of `group`, `return`, `cue`"},
        {R"(["b-1", null])", "invalid type: null, expected a string"},
        {R"(["", "", null, "group", {}, [], {}, [], 1])",
         "invalid length 9, expected fewer elements in array", trailing},
    });
    // The effect inside the rig is itself cut short after its kind, so its params and bypass come
    // from the effect's own defaults, not from the rig's.
    expect_rows<SectionRig>({
        {R"(["t-1", "Lead", [["fx-1", "amp.amp"]]])",
         R"({"track":"t-1","name":"Lead","effects":[{"id":"fx-1","kind":"amp.amp","params":{},"bypass":false}]})"},
        {"[]", R"({"track":"","name":"","effects":[]})"},
        {R"(["t-1", "Lead", [], 1])", "invalid length 4, expected fewer elements in array", trailing},
    });
    // Order decides the meaning: 12 is the whole-number space and 30.5 the time. With the two
    // swapped, 4.5 lands on space and is refused.
    expect_rows<LessonChapter>({
        {"[12, 30.5]", R"({"space":12,"at":30.5})"},
        {"[4.5, 12]", "invalid type: floating point `4.5`, expected u32"},
        {"[1, 2, 3]", "invalid length 3, expected fewer elements in array", trailing},
    });
}

} // namespace
} // namespace ortle::project
