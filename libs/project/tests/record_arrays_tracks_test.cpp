// The array form of track set-ups, audio tracks, takes and clips: elements by position in the
// object form's key order, each read as its key would be, missing trailing elements taking the
// record's defaults, surplus elements refused once every field read. Each row is read from its
// parsed value and from the text; the paths differ only in the sentence for a surplus element and
// in text positions.

#include "ortle/project/audio/audio_track.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "project_json_checks.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ortle::project {
namespace {

using testing::expect_rows;
using testing::trailing;

TEST(RecordArrays, TrackSetupsAndVelocities) {
    // The part of the result from mix onwards, shared by the two short rows below, which differ
    // only in the color before it.
    constexpr const char* default_rest =
        R"("mix":{"volume":null,"pan":null,"mute":false,"solo":false},"source":{"type":"builtIn"},)"
        R"("effects":[],"automation":[],"routing":{"output":null,"sends":[]},"capo":0,"lyrics":[],"chords":[]})";
    // Both strings need names that live through the call below: the rows take c_str() pointers,
    // which would dangle if they came from temporaries.
    const std::string t2 = std::string(R"({"id":"t-2","name":null,"color":null,)") + default_rest;
    const std::string named = std::string(R"({"id":"t-2","name":null,"color":"red",)") + default_rest;
    // The third row fills all twelve positions with nested arrays. In its routing, [null, [["b-1",
    // -6]]], null is the output and the inner list holds one send, whose missing flags become
    // false. Lyrics and chords are written even when empty, but velocities is not, so the short
    // rows show eleven keys while thirteen elements are needed to be one too many.
    expect_rows<TrackSetup>({
        {R"(["t-2"])", t2.c_str()},
        {R"(["t-2", null, "red"])", named.c_str()},
        {R"(["t-1", "Gtr", null, [90, null, true], ["midiOut", "Synth", 2], [["fx-1", "amp.amp"]],)"
         R"( [[4, "fx-1", "gain", 0.5, true]], [null, [["b-1", -6]]], 2, [[0, "la"]], [[4, "Am"]], [[4, 1, 100]]])",
         R"({"id":"t-1","name":"Gtr","color":null,"mix":{"volume":90,"pan":null,"mute":true,"solo":false},)"
         R"("source":{"type":"midiOut","port":"Synth","channel":2},)"
         R"("effects":[{"id":"fx-1","kind":"amp.amp","params":{},"bypass":false}],)"
         R"("automation":[{"space":4,"effect":"fx-1","param":"gain","value":0.5,"ramp":true}],)"
         R"("routing":{"output":null,"sends":[{"bus":"b-1","levelDb":-6.0,"preFader":false,"mute":false}]},)"
         R"("capo":2,"lyrics":[{"space":0,"text":"la"}],"chords":[{"space":4,"text":"Am"}],)"
         R"("velocities":[{"space":4,"string":1,"velocity":100}]})"},
        {R"(["t", null, null, {}, {"type": "BuiltIn"}])",
         "unknown variant `BuiltIn`, expected one of `builtIn`, `midiOut`, `sampler`, `plugin`, `external`, "
         "`aiDi`, `sample`, `kit`, `instrument`"},
        {R"(["t", null, null, {}, {"type": 1}])", "invalid type: integer `1`, expected variant identifier"},
        {R"(["t", null, null, {}, {"type": "builtIn"}, [], [], {}, 256])",
         "invalid value: integer `256`, expected u8"},
        {R"(["t", null, null, {}, {"type": "builtIn"}, [], [], {}, 0, [], [], [], 1])",
         "invalid length 13, expected fewer elements in array", trailing},
    });
    // The second element is the number of a string, not text. All three default to 0, and a
    // velocity of 300 is refused, not clamped to the u8 limit.
    expect_rows<NoteVelocity>({
        {"[16, 2, 100]", R"({"space":16,"string":2,"velocity":100})"},
        {"[]", R"({"space":0,"string":0,"velocity":0})"},
        {"[16, 2, 300]", "invalid value: integer `300`, expected u8"},
        {"[16, 2, 1, 1]", "invalid length 4, expected fewer elements in array", trailing},
    });
}

TEST(RecordArrays, AudioTracksTakesAndClips) {
    // The result of an empty array. It has thirteen keys because fxAutomation, the fourteenth
    // position, is written only when it has points.
    constexpr const char* empty_track =
        R"({"id":"","name":"","color":null,"linkedTrack":null,"guide":"muteUnderClips","input":null,)"
        R"("monitor":"auto","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
        R"("routing":{"output":null,"sends":[]},"takes":[],"clips":[],"automation":[]})";
    // The third row reaches every position. An input of [null, 2] gives a channel without a
    // device, and a routing of ["b-1"] sets the output and leaves the sends empty. The two
    // automation lists differ in shape: the twelfth index takes points of time, param and value,
    // while the last takes points that name an effect after the time. Guide and monitor are
    // matched by exact case, so "On" is refused.
    expect_rows<AudioTrack>({
        {"[]", empty_track},
        {R"(["a-1", "Vox"])",
         R"({"id":"a-1","name":"Vox","color":null,"linkedTrack":null,"guide":"muteUnderClips","input":null,)"
         R"("monitor":"auto","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
         R"("routing":{"output":null,"sends":[]},"takes":[],"clips":[],"automation":[]})"},
        {R"(["a-1", "Vox", "red", "t-1", "alwaysPlay", [null, 2], "on", [-3, 0.5, true], [], ["b-1"],)"
         R"( [["take-1", "a.wav"]], [["clip-1", "take-1", 1, 0, 2]], [[1, "gain", -6]],)"
         R"( [[1, "fx-1", "drive", 0.5]]])",
         R"({"id":"a-1","name":"Vox","color":"red","linkedTrack":"t-1","guide":"alwaysPlay",)"
         R"("input":{"device":null,"channel":2},"monitor":"on",)"
         R"("mix":{"gainDb":-3.0,"pan":0.5,"mute":true,"solo":false},"effects":[],)"
         R"("routing":{"output":"b-1","sends":[]},)"
         R"("takes":[{"id":"take-1","file":"a.wav","start":0.0,"length":0.0,"sampleRate":0,"channels":1,)"
         R"("source":{"type":"recorded"},"ai":false,"created":""}],)"
         R"("clips":[{"id":"clip-1","take":"take-1","start":1.0,"offset":0.0,"length":2.0,"gainDb":0.0,)"
         R"("fadeIn":0.0,"fadeOut":0.0,"muted":false,"reversed":false}],)"
         R"("automation":[{"at":1.0,"param":"gain","value":-6.0,"ramp":false}],)"
         R"("fxAutomation":[{"at":1.0,"effect":"fx-1","param":"drive","value":0.5,"ramp":false}]})"},
        {R"(["", "", null, null, "always"])",
         "unknown variant `always`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {R"(["", "", null, null, "alwaysPlay", null, "On"])",
         "unknown variant `On`, expected one of `auto`, `on`, `off`"},
        {R"(["", "", null, null, "muteUnderClips", null, "auto", {}, [], {}, [], [], [], [], 1])",
         "invalid length 15, expected fewer elements in array", trailing},
    });
    // null at each position: none at 2, 3 and 5, refused elsewhere with the element's own kind.
    const std::vector<std::string> valid = {R"("a")", R"("n")",  "null", "null", R"("alwaysPlay")",
                                            "null",   R"("on")", "{}",   "[]",   "{}",
                                            "[]",     "[]",      "[]",   "[]"};
    // Runs parallel to the list of valid elements, so both must keep the same length and order. A
    // null pointer marks a position where null is accepted; any other entry is the end of the
    // error sentence.
    const std::vector<const char*> null_outcome = {
        "a string",   "a string",      nullptr,           nullptr,      "string or map",
        nullptr,      "string or map", "struct AudioMix", "a sequence", "struct Routing",
        "a sequence", "a sequence",    "a sequence",      "a sequence"};
    // Each pass puts valid elements before the tested position, null in it and nothing after it.
    // For position 4 the text is ["a","n",null,null,null], where the last null falls on guide. The
    // prefix has to be valid, or its own error would hide the one looked for, and the elements
    // left off take their defaults.
    for (std::size_t at = 0; at < valid.size(); ++at) {
        std::string text = "[";
        for (std::size_t i = 0; i < at; ++i)
            text += valid[i] + ",";
        text += "null]";
        // Every pass shares the same checks, so the text is attached to a failure to tell which
        // position it came from.
        SCOPED_TRACE(text);
        const std::string outcome = testing::value_outcome<AudioTrack>(text);
        if (null_outcome[at]) {
            EXPECT_EQ(outcome, std::string("invalid type: null, expected ") + null_outcome[at]);
        } else {
            // An accepted null gives the record's JSON as the outcome. Only the absence of an
            // error sentence is checked, not the content.
            EXPECT_EQ(outcome.find("invalid"), std::string::npos) << outcome;
        }
    }
    // A take defaults to one channel and a recorded source, though its sample rate defaults to 0.
    // The tenth element, transposed, may be null and is then not written, while null for ai just
    // before the date is refused. The integer limits differ by position: 4294967296 is one too
    // many for the u32 sample rate and 65536 for the u16 channels. In the array form of a source
    // the tag comes first, so ["imported", "/x/a.wav"] fills original.
    expect_rows<Take>({
        {"[]",
         R"({"id":"","file":"","start":0.0,"length":0.0,"sampleRate":0,"channels":1,"source":{"type":"recorded"},)"
         R"("ai":false,"created":""})"},
        {R"(["take-1", "a.wav", 0, 2.5])",
         R"({"id":"take-1","file":"a.wav","start":0.0,"length":2.5,"sampleRate":0,"channels":1,)"
         R"("source":{"type":"recorded"},"ai":false,"created":""})"},
        {R"(["take-1", "a.wav", 1, 2, 48000, 2, ["imported", "/x/a.wav"], true, "2024-01-02T03:04:05Z",)"
         R"( ["take-0", 0.5, -2]])",
         R"({"id":"take-1","file":"a.wav","start":1.0,"length":2.0,"sampleRate":48000,"channels":2,)"
         R"("source":{"type":"imported","original":"/x/a.wav"},"ai":true,"created":"2024-01-02T03:04:05Z",)"
         R"("transposed":{"take":"take-0","offset":0.5,"semitones":-2.0}})"},
        {R"(["", "", 0, 0, 0, 1, {"type": "recorded"}, false, "", null])",
         R"({"id":"","file":"","start":0.0,"length":0.0,"sampleRate":0,"channels":1,"source":{"type":"recorded"},)"
         R"("ai":false,"created":""})"},
        {R"(["", "", 0, 0, 0, 1, {"type": "recorded"}, null])", "invalid type: null, expected a boolean"},
        {R"(["", "", 0, 0, 4294967296])", "invalid value: integer `4294967296`, expected u32"},
        {R"(["", "", 0, 0, 4.5])", "invalid type: floating point `4.5`, expected u32"},
        {R"(["", "", 0, 0, 0, 65536])", "invalid value: integer `65536`, expected u16"},
        {R"(["", "", 0, 0, 0, 1, {"type": "Recorded"}])",
         "unknown variant `Recorded`, expected one of `recorded`, `imported`, `bounced`"},
        {R"(["", "", 0, 0, 0, 1, {"type": true}])",
         "invalid type: boolean `true`, expected variant identifier"},
        {R"(["", "", 0, 0, 0, 1, {"type": "recorded"}, false, "", null, 1])",
         "invalid length 11, expected fewer elements in array", trailing},
    });
    // Semitones are floating point, so 3 comes back as 3.0.
    expect_rows<Transposed>({
        {R"(["take-0", 1.5, 3])", R"({"take":"take-0","offset":1.5,"semitones":3.0})"},
        {"[]", R"({"take":"","offset":0.0,"semitones":0.0})"},
        {R"(["take-0", 1.5, 3, 4])", "invalid length 4, expected fewer elements in array", trailing},
    });
    // Start, offset and length come before the gain, so in the first row -6 at the sixth position
    // is gainDb. Both fades and both flags are always written, even at their defaults, which makes
    // the ten keys match the ten positions.
    expect_rows<AudioClip>({
        {R"(["clip-1", "take-1", 0, 0, 1, -6])",
         R"({"id":"clip-1","take":"take-1","start":0.0,"offset":0.0,"length":1.0,"gainDb":-6.0,"fadeIn":0.0,)"
         R"("fadeOut":0.0,"muted":false,"reversed":false})"},
        {R"(["", "", 0, 0, 0, 0, 0.1, 0.2, true, true])",
         R"({"id":"","take":"","start":0.0,"offset":0.0,"length":0.0,"gainDb":0.0,"fadeIn":0.1,)"
         R"("fadeOut":0.2,"muted":true,"reversed":true})"},
        {R"(["", "", 0, 0, 0, "loud"])", R"(invalid type: string "loud", expected f32)"},
        {R"(["", "", 0, 0, 0, 0, 0, 0, false, false, 1])",
         "invalid length 11, expected fewer elements in array", trailing},
    });
}

} // namespace
} // namespace ortle::project
