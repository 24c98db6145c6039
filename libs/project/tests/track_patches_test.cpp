/*
 * Runs tables of JSON values through the reader of each patch or argument record and compares the
 * record written back, or the refusal, with the expected text. Each record is tried as an object,
 * where keys may come in any order, and as an array, where the position decides the member. The
 * tables share one rule for arrays that are too short: the length named is the zero-based position
 * of the first member that cannot be left out, which is not always the number of elements given.
 * Reading settles types and integer widths; blank names, odd ranges and unknown ids pass through
 * it.
 */
#include "ortle/project/payloads/track_patches.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortle/json/json.hpp"
#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// Each case: the refusal, or the record read from the parsed value and written back in compact
// text, in which a three-state member left absent has no key, one given null is null, and an
// optional member that is not given is null.
using testing::expect_value_outcomes;

// The outcome when no member is given. Only linkedTrack and input are three-state, so they have no
// key here while the six others are written as null. A new ordinary member must be added to this
// text and to the outcomes below, in the record's order.
constexpr const char* kTrackNothing =
    R"({"name":null,"color":null,"guide":null,"monitor":null,"mix":null,"effects":null})";

// Unknown keys are ignored, and null for an ordinary member reads the same as leaving it out. For
// linkedTrack and input the two differ: null keeps the key in the output, which is how a removal
// is told from no change. A nested record is filled with its defaults, so a mix that gives only
// gainDb -6 comes back with pan 0.0, mute false and solo false, and cannot be told from one that
// gave them all. The blank name stays as three spaces, since reading does not trim. A guide may
// also be written as an object with the variant as its key and null as its value.
TEST(AudioTrackPatch, MembersAndThreeStates) {
    expect_value_outcomes<AudioTrackPatch>({
        {"{}", kTrackNothing},
        {R"({"foo": 1, "bar": [null]})", kTrackNothing},
        {R"({"name": null, "color": null, "mix": null, "effects": null})", kTrackNothing},
        {R"({"linkedTrack": null})",
         R"({"name":null,"color":null,"linkedTrack":null,"guide":null,"monitor":null,"mix":null,"effects":null})"},
        {R"({"linkedTrack": "t-2"})",
         R"({"name":null,"color":null,"linkedTrack":"t-2","guide":null,"monitor":null,"mix":null,"effects":null})"},
        {R"({"input": null})",
         R"({"name":null,"color":null,"guide":null,"input":null,"monitor":null,"mix":null,"effects":null})"},
        {R"({"input": {"channel": 3}})",
         R"({"name":null,"color":null,"guide":null,"input":{"device":null,"channel":3},"monitor":null,"mix":null,"effects":null})"},
        {R"({"name": "   ", "color": "", "guide": "alwaysPlay", "monitor": "off"})",
         R"({"name":"   ","color":"","guide":"alwaysPlay","monitor":"off","mix":null,"effects":null})"},
        {R"({"guide": {"alwaysMute": null}})",
         R"({"name":null,"color":null,"guide":"alwaysMute","monitor":null,"mix":null,"effects":null})"},
        {R"({"mix": {"gainDb": -6}})",
         R"({"name":null,"color":null,"guide":null,"monitor":null,"mix":{"gainDb":-6.0,"pan":0.0,"mute":false,"solo":false},"effects":null})"},
        {R"({"effects": [{"id": "fx-1", "kind": "amp.amp", "params": {"gain": 2}}]})",
         R"({"name":null,"color":null,"guide":null,"monitor":null,"mix":null,"effects":[{"id":"fx-1","kind":"amp.amp","params":{"gain":2.0},"bypass":false}]})"},
        {R"({"effects": []})", R"({"name":null,"color":null,"guide":null,"monitor":null,"mix":null,"effects":[]})"},
        // The array form: every position, null standing for "not given" and, in the two
        // three-state positions, for removal.
        {R"(["Vox", "red", null, null, null, null, null, null])",
         R"({"name":"Vox","color":"red","linkedTrack":null,"guide":null,"input":null,"monitor":null,"mix":null,"effects":null})"},
        {R"([null, null, "t-1", "alwaysMute", {"channel": 1, "device": "USB"}, "auto", {}, []])",
         R"({"name":null,"color":null,"linkedTrack":"t-1","guide":"alwaysMute","input":{"device":"USB","channel":1},"monitor":"auto","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[]})"},
    });
}

// Elements are read in order and the first failure is reported, so the seven integers fail on the
// type of the first one before the length matters. Seven nulls get as far as effects at position
// 7. The two-element array reports length 3, not 2: linkedTrack at position 2 may be left out, so
// guide at position 3 is the first member found missing. With too many elements the true count is
// named instead, 9 here. Variant names are case-sensitive, so "On" is refused, and channel 70000
// exceeds the largest u16, 65535.
TEST(AudioTrackPatch, Refusals) {
    expect_value_outcomes<AudioTrackPatch>({
        {"[1, 2, 3, 4, 5, 6, 7]", "invalid type: integer `1`, expected a string"},
        {R"([null, null, null, null, null, null, null])",
         "invalid length 7, expected struct AudioTrackPatch with 8 elements"},
        {R"(["Vox", "red"])", "invalid length 3, expected struct AudioTrackPatch with 8 elements"},
        {R"(["Vox", "red", null, null, null, null, null, null, null])",
         "invalid length 9, expected fewer elements in array"},
        {"[]", "invalid length 0, expected struct AudioTrackPatch with 8 elements"},
        {R"("x")", "invalid type: string \"x\", expected struct AudioTrackPatch"},
        {"null", "invalid type: null, expected struct AudioTrackPatch"},
        {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"linkedTrack": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"guide": "always"})",
         "unknown variant `always`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {R"({"monitor": "On"})", "unknown variant `On`, expected one of `auto`, `on`, `off`"},
        {R"({"input": {"channel": 70000}})", "invalid value: integer `70000`, expected u16"},
        {R"({"input": "in 1"})", "invalid type: string \"in 1\", expected struct AudioInput"},
        {R"({"mix": {"pan": "left"}})", "invalid type: string \"left\", expected f32"},
    });
}

// The array order is start, offset, length, gainDb, fadeIn, fadeOut, muted, and no position may be
// left out, so six nulls are refused. Whole numbers are accepted for floating-point members and
// written back with a decimal, 3 as 3.0. A start of -2 and a fadeIn of -1 are read as they are, so
// limits on the range are not part of reading. There is no conversion between kinds: the string
// "3" is not a number and the integer 1 is not a boolean.
TEST(ClipPatch, NumbersAndPositions) {
    constexpr const char* nothing =
        R"({"start":null,"offset":null,"length":null,"gainDb":null,"fadeIn":null,"fadeOut":null,"muted":null})";
    expect_value_outcomes<ClipPatch>({
        {"{}", nothing},
        {R"({"muted": null})", nothing},
        {R"({"gainDb": 3, "start": -2, "fadeIn": -1, "muted": true})",
         R"({"start":-2.0,"offset":null,"length":null,"gainDb":3.0,"fadeIn":-1.0,"fadeOut":null,"muted":true})"},
        {R"({"gainDb": 0.1, "offset": 0.1})",
         R"({"start":null,"offset":0.1,"length":null,"gainDb":0.1,"fadeIn":null,"fadeOut":null,"muted":null})"},
        {"[1, 2, 3, 4, 5, 6, false]",
         R"({"start":1.0,"offset":2.0,"length":3.0,"gainDb":4.0,"fadeIn":5.0,"fadeOut":6.0,"muted":false})"},
        {"[null, null, null, null, null, null]", "invalid length 6, expected struct ClipPatch with 7 elements"},
        {"[]", "invalid length 0, expected struct ClipPatch with 7 elements"},
        {R"({"gainDb": "3"})", "invalid type: string \"3\", expected f32"},
        {R"({"start": true})", "invalid type: boolean `true`, expected f64"},
        {R"({"muted": 1})", "invalid type: integer `1`, expected a boolean"},
    });
    // A single-precision member keeps the nearest float.
    auto v = json::parse_text(R"({"gainDb": 0.1})");
    // Stops the test here if the text did not parse, because the next line dereferences the value.
    ASSERT_TRUE(v);
    // The table cannot show the width, as gainDb and offset both print 0.1. Comparing with 0.1f
    // does: a double holding 0.1 would not equal it.
    EXPECT_EQ(json::read_value<ClipPatch>(*v)->gain_db, 0.1f);
}

// output is the three-state member and stands last in the array. Five elements therefore leave it
// absent and the key is missing from the result, while a sixth element of null keeps the key with
// null. Four elements stop at effects, position 4, which has to be present.
TEST(BusPatch, OutputThreeStates) {
    constexpr const char* nothing = R"({"name":null,"color":null,"kind":null,"mix":null,"effects":null})";
    expect_value_outcomes<BusPatch>({
        {"{}", nothing},
        {R"({"output": null})", R"({"name":null,"color":null,"kind":null,"mix":null,"effects":null,"output":null})"},
        {R"({"output": "hw:2", "kind": "cue"})",
         R"({"name":null,"color":null,"kind":"cue","mix":null,"effects":null,"output":"hw:2"})"},
        {R"(["Drums", null, "return", null, null])",
         R"({"name":"Drums","color":null,"kind":"return","mix":null,"effects":null})"},
        {R"(["Drums", null, "return", null, null, null])",
         R"({"name":"Drums","color":null,"kind":"return","mix":null,"effects":null,"output":null})"},
        {R"(["Drums", null, null, null])", "invalid length 4, expected struct BusPatch with 6 elements"},
        {R"({"kind": "Group"})", "unknown variant `Group`, expected one of `group`, `return`, `cue`"},
        {R"({"output": 1})", "invalid type: integer `1`, expected a string"},
    });
}

// Here output is an ordinary optional boolean and send is the three-state member. The array [true]
// leaves send alone, whereas [null, null] gives it as null. A send that is given is a whole
// record, with mute filled in as false, and its bus id "elsewhere" is not looked up.
TEST(CellPatch, OutputAndSend) {
    expect_value_outcomes<CellPatch>({
        {"{}", R"({"output":null})"},
        {"[true]", R"({"output":true})"},
        {"[null, null]", R"({"output":null,"send":null})"},
        {R"({"send": null})", R"({"output":null,"send":null})"},
        {R"({"output": false, "send": {"bus": "elsewhere", "levelDb": -3, "preFader": true}})",
         R"({"output":false,"send":{"bus":"elsewhere","levelDb":-3.0,"preFader":true,"mute":false}})"},
        {"[]", "invalid length 0, expected struct CellPatch with 2 elements"},
        {"[true, null, 1]", "invalid length 3, expected fewer elements in array"},
        {R"({"output": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"send": "b-1"})", "invalid type: string \"b-1\", expected struct BusSend"},
    });
}

TEST(MixChangeAndSetupPatch, Members) {
    // None of the three positions can be left out of the array, so [null, false] fails at position
    // 2, although an object may omit the same members.
    expect_value_outcomes<MixChange>({
        {"{}", R"({"mute":null,"solo":null,"gainChangeDb":null})"},
        {R"({"mute": true, "gainChangeDb": -3})", R"({"mute":true,"solo":null,"gainChangeDb":-3.0})"},
        {"[null, false, 1.5]", R"({"mute":null,"solo":false,"gainChangeDb":1.5})"},
        {"[null, false]", "invalid length 2, expected struct MixChange with 3 elements"},
    });
    // capo is bounded by its type alone: 25 is accepted, 256 and -1 are refused, and so is 2.0,
    // because a number written with a fraction does not count as an integer even when it is whole.
    // A source is read by its type name, which may come after its other keys; in the array form
    // the type name comes first, as in ["sampler", "Nylon"]. The midiOut source without a channel
    // gets null.
    expect_value_outcomes<TrackSetupPatch>({
        {"{}", R"({"name":null,"color":null,"source":null,"capo":null})"},
        {R"({"capo": 25, "name": "   "})", R"({"name":"   ","color":null,"source":null,"capo":25})"},
        {R"({"capo": null, "source": null})", R"({"name":null,"color":null,"source":null,"capo":null})"},
        {R"({"source": {"port": "Synth", "type": "midiOut"}})",
         R"({"name":null,"color":null,"source":{"type":"midiOut","port":"Synth","channel":null},"capo":null})"},
        {R"([null, "", ["sampler", "Nylon"], 3])",
         R"({"name":null,"color":"","source":{"type":"sampler","profile":"Nylon"},"capo":3})"},
        {R"({"capo": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"capo": -1})", "invalid value: integer `-1`, expected u8"},
        {R"({"capo": 2.0})", "invalid type: floating point `2.0`, expected u8"},
        {R"({"source": {"type": "synth"}})",
         "unknown variant `synth`, expected one of `builtIn`, `midiOut`, `sampler`, `plugin`, `external`, `aiDi`, "
         "`sample`, `kit`, `instrument`"},
        {"[null, null, null]", "invalid length 3, expected struct TrackSetupPatch with 4 elements"},
    });
}

TEST(MidiClipPatchAndMixArgs, Members) {
    // track is an ordinary optional member here, not a three-state one, so an absent track is
    // written as null. Its id "m-2" is taken without a lookup.
    expect_value_outcomes<MidiClipPatch>({
        {"{}", R"({"start":null,"length":null,"muted":null,"track":null})"},
        {R"({"start": 4, "length": 0})", R"({"start":4.0,"length":0.0,"muted":null,"track":null})"},
        {R"({"track": "m-2", "muted": false})", R"({"start":null,"length":null,"muted":false,"track":"m-2"})"},
        {"[1, 2]", "invalid length 2, expected struct MidiClipPatch with 4 elements"},
        {R"({"track": 2})", "invalid type: integer `2`, expected a string"},
    });
    // Unlike the patches, this record has required members: track, mute, solo and volume must be
    // given, and null is refused for mute. Only pan may be left out, which is why four array
    // elements are enough and three fail at position 3. When several members are missing, the
    // first in the record's order is named: with only volume and solo given, both track and mute
    // are missing and the sentence names track. volume and pan take the full u8 range up to 255,
    // so 200 passes and 300 does not; track ends at 65535.
    expect_value_outcomes<MixArgs>({
        {R"({"track": 1, "mute": false, "solo": true, "volume": 200})",
         R"({"track":1,"mute":false,"solo":true,"volume":200,"pan":null})"},
        {R"({"track": 1, "mute": false, "solo": true, "volume": 100, "pan": 255})",
         R"({"track":1,"mute":false,"solo":true,"volume":100,"pan":255})"},
        {R"({"track": 1, "mute": false, "solo": true, "volume": 100, "pan": null})",
         R"({"track":1,"mute":false,"solo":true,"volume":100,"pan":null})"},
        {"[2, true, false, 90]", R"({"track":2,"mute":true,"solo":false,"volume":90,"pan":null})"},
        {"[2, true, false, 90, 64]", R"({"track":2,"mute":true,"solo":false,"volume":90,"pan":64})"},
        {"[2, true, false]", "invalid length 3, expected struct MixArgs with 5 elements"},
        {R"({"track": 0, "mute": false, "solo": true})", "missing field `volume`"},
        {R"({"volume": 1, "solo": true})", "missing field `track`"},
        {R"({"track": 0, "volume": 1})", "missing field `mute`"},
        {R"({"track": 65536, "mute": false, "solo": true, "volume": 1})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"track": 0, "mute": false, "solo": true, "volume": 300})",
         "invalid value: integer `300`, expected u8"},
        {R"({"track": 0, "mute": null, "solo": true, "volume": 3})", "invalid type: null, expected a boolean"},
        {"{}", "missing field `track`"},
    });
}

}  // namespace
}  // namespace ortle::project
