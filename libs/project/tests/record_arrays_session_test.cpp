// The array form of slot clips, section slots, slot practice settings, launch records, the
// arrangement, the session and shared ops: elements by position in the object form's key order,
// each read as its key would be, missing trailing elements taking the record's defaults, surplus
// elements refused once every field read. Each row is read from its parsed value and from the text;
// the paths differ only in the sentence for a surplus element and in text positions.

#include "ortle/core/shared/op_json.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "project_json_checks.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::project {
namespace {

using testing::expect_rows;
using testing::trailing;

TEST(RecordArrays, SlotClipsSectionSlotsPracticeAndLaunches) {
    // The expected result of the first row. It has no practice key although that row passes {} for
    // it, since a practice equal to its defaults is not written.
    constexpr const char* riff =
        R"({"id":"c-1","row":2,"name":"Riff","color":null,"length":16.0,"looping":false,"launchMode":"gate",)"
        R"("quantise":"1/4","content":{"type":"tab","start":0,"end":16}})";
    // Four of the ten positions have no default: id, row, length and content, at indexes 0, 1, 4
    // and 9. When the array ends early, the reported length is the index of the first of these it
    // does not reach, not its own size. With ["c-1", 2], name and color take defaults and length
    // is missing, hence 4; with five elements the next gap is content, hence 9. The second row
    // shows nested arrays, where [2, "next"] becomes a full practice object and ["tab", 0, 4]
    // gives the content's type first.
    expect_rows<SlotClip>({
        {R"(["c-1", 2, "Riff", null, 16, false, "gate", "1/4", {}, {"type": "tab", "start": 0, "end": 16}])",
         riff},
        {R"(["c-1", 2, "", null, 4, true, "trigger", null, [2, "next"], ["tab", 0, 4]])",
         R"({"id":"c-1","row":2,"name":"","color":null,"length":4.0,"looping":true,"launchMode":"trigger",)"
         R"("quantise":null,"practice":{"loopCount":2,"afterLoops":"next","speed":null,"countIn":0},)"
         R"("content":{"type":"tab","start":0,"end":4}})"},
        // A required position that the array does not reach names that position.
        {R"(["c-1", 2])", "invalid length 4, expected struct SlotClip with 10 elements"},
        {R"(["c-1", 2, "Riff", null, 16])", "invalid length 9, expected struct SlotClip with 10 elements"},
        {"[]", "invalid length 0, expected struct SlotClip with 10 elements"},
        {R"(["c-1"])", "invalid length 1, expected struct SlotClip with 10 elements"},
        {R"(["c-1", 2, "", null, 4, true, "Gate"])",
         "unknown variant `Gate`, expected one of `trigger`, `gate`, `toggle`, `repeat`"},
        {R"(["c-1", 2, "", null, 4, true, "gate", "2 bar"])",
         "unknown variant `2 bar`, expected one of `none`, `1/16`, `1/8`, `1/4`, `1/2`, `1 bar`, `2 bars`, "
         "`4 bars`, "
         "`8 bars`"},
        {R"(["c-1", 2, "", null, 4, true, "gate", null, {}, {"type": "tab", "start": 0, "end": 4}, 1])",
         "invalid length 11, expected fewer elements in array", trailing},
    });
    // Every position has a default here, so an empty array is a valid slot, unlike a slot clip.
    // Practice and rigs are left out of the result when they hold nothing but defaults, yet they
    // remain the fourth and fifth positions. In the second row null keeps loopCount unset while
    // the elements after it are still given.
    expect_rows<SectionSlot>({
        {"[]", R"({"start":0,"launchMode":"trigger","quantise":null})"},
        {R"([8, "toggle", "1/8", [null, "next", 0.75, 1], [["t-1", "Lead"]]])",
         R"({"start":8,"launchMode":"toggle","quantise":"1/8",)"
         R"("practice":{"loopCount":null,"afterLoops":"next","speed":0.75,"countIn":1},)"
         R"("rigs":[{"track":"t-1","name":"Lead","effects":[]}]})"},
        {"[-8]", "invalid value: integer `-8`, expected u32"},
        {R"([0, "trigger", null, {}, [], 1])", "invalid length 6, expected fewer elements in array", trailing},
    });
    // Null is fine for loopCount and speed but not for afterLoops. That row carries its own third
    // string because the two ways of reading word the refusal differently: the parsed value names
    // the type found and the kinds expected, the text only says that a value was expected. A
    // countIn of 256 is one more than a u8 holds.
    expect_rows<SlotPractice>({
        {"[]", R"({"loopCount":null,"afterLoops":"stop","speed":null,"countIn":0})"},
        {"[4]", R"({"loopCount":4,"afterLoops":"stop","speed":null,"countIn":0})"},
        {R"([null, "next", 0.75, 1])", R"({"loopCount":null,"afterLoops":"next","speed":0.75,"countIn":1})"},
        {"[4, null]", "invalid type: null, expected string or map", "expected value"},
        {R"([4, "stop", null, 256])", "invalid value: integer `256`, expected u8"},
        {R"([4, "stop", null, 0, 1])", "invalid length 5, expected fewer elements in array", trailing},
    });
    // A null row is a value of its own and also the default, and it is written out as null. A row
    // that is given must be a whole number, so 1.5 is refused, while the time after it may be 12.5
    // and an integer 2 comes back as 2.0.
    expect_rows<LaunchRecord>({
        {"[]", R"({"track":"","row":null,"at":0.0})"},
        {R"(["t-1", null, 12.5])", R"({"track":"t-1","row":null,"at":12.5})"},
        {R"(["t-1", 3, 2])", R"({"track":"t-1","row":3,"at":2.0})"},
        {R"(["t-1", 1.5])", "invalid type: floating point `1.5`, expected u32"},
        {R"(["t-1", 1, 2, 3])", "invalid length 4, expected fewer elements in array", trailing},
    });
}

TEST(RecordArrays, ArrangementsSessionsAndPolymeters) {
    // The second row fills all eleven positions to show how depth follows the records. The master
    // is one record, so its effect sits three brackets deep: the master, its effects list, the
    // effect. Buses are a plain list and need only two. Lanes take the tagged array ["audio",
    // "a-1"] and the tagged object side by side, and the tag must be a string in exact case.
    // Session and polymeters do not appear for an empty array, but the last row still has to pass
    // them before its twelfth element counts as surplus.
    expect_rows<Arrangement>({
        {"[]",
         R"({"audioTracks":[],"lanes":[],"mediaFolder":null,"buses":[],"sections":[],"lessons":[],"midiTracks":[],)"
         R"("master":{"effects":[]},"groups":[]})"},
        {R"([[["a-1", "Vox"]], [["audio", "a-1"], {"type": "tab", "id": "t-1"}], "Media", [["b-1", "Verb", null, "return"]],)"
         R"( [["Intro", 0]], [["v1", "Lesson", [[0, 1.5]]]], [["m-1", "Keys"]], [[["fx-1", "amp.amp"]]],)"
         R"( [["g-1", "Gtrs"]], ["1/4"], [[0, 8, [["t-1", 7, 8]]]]])",
         R"({"audioTracks":[{"id":"a-1","name":"Vox","color":null,"linkedTrack":null,"guide":"muteUnderClips",)"
         R"("input":null,"monitor":"auto","mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
         R"("routing":{"output":null,"sends":[]},"takes":[],"clips":[],"automation":[]}],)"
         R"("lanes":[{"type":"audio","id":"a-1"},{"type":"tab","id":"t-1"}],"mediaFolder":"Media",)"
         R"("buses":[{"id":"b-1","name":"Verb","color":null,"kind":"return",)"
         R"("mix":{"gainDb":0.0,"pan":0.0,"mute":false,"solo":false},"effects":[],)"
         R"("routing":{"output":null,"sends":[]}}],"sections":[{"name":"Intro","space":0,"color":null}],)"
         R"("lessons":[{"videoId":"v1","title":"Lesson","chapters":[{"space":0,"at":1.5}]}],)"
         R"("midiTracks":[{"id":"m-1","name":"Keys","color":null,"source":{"type":"builtIn"},"program":0,)"
         R"("drums":false,"mix":{"volume":null,"pan":null,"mute":false,"solo":false},"effects":[],"automation":[],)"
         R"("routing":{"output":null,"sends":[]},"clips":[]}],)"
         R"("master":{"effects":[{"id":"fx-1","kind":"amp.amp","params":{},"bypass":false}]},)"
         R"("groups":[{"id":"g-1","name":"Gtrs","color":null,"members":[],"linkVolume":false,"linkMute":false,)"
         R"("linkSolo":false,"gainDb":0.0}],"session":{"launchQuantise":"1/4"},)"
         R"("polymeters":[{"start":0,"end":8,"meters":[{"track":"t-1","beats":7,"unit":8}]}]})"},
        {R"([[], [{"type": 1, "id": "x"}]])", "invalid type: integer `1`, expected variant identifier"},
        {R"([[], [{"type": "Tab", "id": "x"}]])",
         "unknown variant `Tab`, expected one of `tab`, `audio`, `midi`, `bus`"},
        {R"([[], [], 3])", "invalid type: integer `3`, expected a string"},
        {R"([[], [], null, [], [], [], [], {}, [], {}, [], 1])",
         "invalid length 12, expected fewer elements in array", trailing},
    });
    // The launch quantise of a session defaults to "1 bar" and refuses null, whereas on a slot
    // clip null is allowed. To switch it off, the text "none" is used, as in the third row.
    // Tracks, scenes and the launch log are written only when they have entries. That row also
    // reaches a slot clip through two further arrays, the list of tracks and the track's own list
    // of clips.
    expect_rows<Session>({
        {"[]", R"({"launchQuantise":"1 bar"})"},
        {R"(["1/4"])", R"({"launchQuantise":"1/4"})"},
        {R"(["none", [["t-1", [["c-1", 0, "", null, 4, true, "trigger", null, {}, ["tab", 0, 4]]]]],)"
         R"( [[0, "A"]], [["t-1", 0, 1.5]]])",
         R"({"launchQuantise":"none","tracks":[{"track":"t-1","clips":[{"id":"c-1","row":0,"name":"","color":null,)"
         R"("length":4.0,"looping":true,"launchMode":"trigger","quantise":null,)"
         R"("content":{"type":"tab","start":0,"end":4}}]}],)"
         R"("scenes":[{"row":0,"name":"A","color":null,"tempo":null,"timeSignature":null}],)"
         R"("launchLog":[{"track":"t-1","row":0,"at":1.5}]})"},
        {"[null]", "invalid type: null, expected string or map", "expected value"},
        {R"(["1 bar", [], [], [], 1])", "invalid length 5, expected fewer elements in array", trailing},
    });
    // The first two rows give the same result from a meter written as an array and as an object.
    // Start and end are both 0 by default, and reading does not refuse such an empty range.
    expect_rows<Polymeter>({
        {R"([0, 64, [["t-1", 7, 8]]])",
         R"({"start":0,"end":64,"meters":[{"track":"t-1","beats":7,"unit":8}]})"},
        {R"([0, 64, [{"track": "t-1", "beats": 7, "unit": 8}]])",
         R"({"start":0,"end":64,"meters":[{"track":"t-1","beats":7,"unit":8}]})"},
        {"[]", R"({"start":0,"end":0,"meters":[]})"},
        {R"([0, 64, [], 1])", "invalid length 4, expected fewer elements in array", trailing},
    });
    // Beats and unit are each a u8, so 256 is refused. Zero is accepted for both, as the defaults
    // show.
    expect_rows<TrackMeter>({
        {"[]", R"({"track":"","beats":0,"unit":0})"},
        {R"(["t-1", 256])", "invalid value: integer `256`, expected u8"},
        {R"(["t-1", 7, 8, 1])", "invalid length 4, expected fewer elements in array", trailing},
    });
}

// A shared op is its kind and its content; both must stand, and nothing after them.
TEST(RecordArrays, SharedOps) {
    // Neither element has a default, so lengths 0 and 1 are both refused. The inner operation may
    // be an array as well, with its tag first: ["remove", path, id] reads like the object form. A
    // set value keeps its JSON form, so 120 stays 120 and does not become 120.0. A wrong tag is
    // reported even if the rest is missing, as in {"op": "Set"}, which has no path.
    expect_rows<core::shared::Op>({
        {R"(["project", {"op": "set", "path": [{"field": "tempo"}], "value": 120}])",
         R"({"kind":"project","op":{"op":"set","path":[{"field":"tempo"}],"value":120}})"},
        {R"(["project", ["remove", [{"id": "a-1"}], "a-1"]])",
         R"({"kind":"project","op":{"op":"remove","path":[{"id":"a-1"}],"id":"a-1"}})"},
        {"[]", "invalid length 0, expected adjacently tagged enum Op"},
        {R"(["tab"])", "invalid length 1, expected adjacently tagged enum Op"},
        {R"([1, {}])", "invalid type: integer `1`, expected variant identifier"},
        {R"(["Tab", {}])", "unknown variant `Tab`, expected `tab` or `project`"},
        {R"(["project", {"op": "Set"}])",
         "unknown variant `Set`, expected one of `set`, `insert`, `remove`, `move`"},
        {R"(["project", {"op": 0}])", "invalid type: integer `0`, expected variant identifier"},
        {R"(["project", {"op": "remove", "path": [], "id": "a"}, 1])",
         "invalid length 3, expected fewer elements in array", trailing},
    });
}

// Every record refuses a value that is neither an object nor an array with its own name.
TEST(RecordArrays, OtherKindsNameTheRecord) {
    // Each reader is a separate instantiation of value_outcome for one record type. They share the
    // signature from JSON text to outcome, which lets std::function hold them in a single list.
    struct Case {
        std::function<std::string(std::string_view)> read;
        const char* expected;
    };
    // The expected text is the name the reader reports, which need not match the C++ type:
    // SlotPractice calls itself struct Practice, and an op is an adjacently tagged enum rather
    // than a struct. A new record with an array form needs its own row here, as nothing derives
    // the list.
    const std::vector<Case> cases = {
        {testing::value_outcome<AudioInput>, "struct AudioInput"},
        {testing::value_outcome<BusSend>, "struct BusSend"},
        {testing::value_outcome<AutomationPoint>, "struct AutomationPoint"},
        {testing::value_outcome<AudioAutomationPoint>, "struct AudioAutomationPoint"},
        {testing::value_outcome<EffectSpec>, "struct EffectSpec"},
        {testing::value_outcome<PluginRef>, "struct PluginRef"},
        {testing::value_outcome<Mix>, "struct Mix"},
        {testing::value_outcome<MidiEffect>, "struct MidiEffect"},
        {testing::value_outcome<TrackSetup>, "struct TrackSetup"},
        {testing::value_outcome<NoteVelocity>, "struct NoteVelocity"},
        {testing::value_outcome<AudioTrack>, "struct AudioTrack"},
        {testing::value_outcome<Take>, "struct Take"},
        {testing::value_outcome<Transposed>, "struct Transposed"},
        {testing::value_outcome<AudioClip>, "struct AudioClip"},
        {testing::value_outcome<MidiTrack>, "struct MidiTrack"},
        {testing::value_outcome<MidiNote>, "struct MidiNote"},
        {testing::value_outcome<MasterBus>, "struct MasterBus"},
        {testing::value_outcome<Bus>, "struct Bus"},
        {testing::value_outcome<SectionRig>, "struct SectionRig"},
        {testing::value_outcome<LessonChapter>, "struct LessonChapter"},
        {testing::value_outcome<SlotClip>, "struct SlotClip"},
        {testing::value_outcome<SectionSlot>, "struct SectionSlot"},
        {testing::value_outcome<SlotPractice>, "struct Practice"},
        {testing::value_outcome<LaunchRecord>, "struct LaunchRecord"},
        {testing::value_outcome<Arrangement>, "struct Arrangement"},
        {testing::value_outcome<Polymeter>, "struct Polymeter"},
        {testing::value_outcome<TrackMeter>, "struct TrackMeter"},
        {testing::value_outcome<Session>, "struct Session"},
        {testing::value_outcome<core::shared::Op>, "adjacently tagged enum Op"},
    };
    for (const Case& c : cases) {
        // The input is JSON text, so 3 is a number and the raw literal on the next line keeps its
        // quotes to be a string. For Mix the first sentence ends in "expected struct Mix". The
        // std::string wrapper is needed because two character pointers cannot be joined with a
        // plus sign.
        EXPECT_EQ(c.read("3"), std::string("invalid type: integer `3`, expected ") + c.expected);
        EXPECT_EQ(c.read(R"("x")"), std::string(R"(invalid type: string "x", expected )") + c.expected);
    }
}

} // namespace
} // namespace ortle::project
