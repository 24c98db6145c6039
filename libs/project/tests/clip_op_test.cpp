// The JSON form of one clip operation, read from a parsed value as the command layer reads it.
#include "ortle/project/clips/clip_op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::project {
namespace {

// The texts in the tables are meant to be valid JSON, so one that does not parse fails the test
// here. The early return then hands on the parser's error, as a failed result has no value to
// dereference.
base::Result<ClipOp> read_op(std::string_view text) {
    auto value = json::parse_text(text);
    EXPECT_TRUE(value) << text;
    if (!value) return base::fail(value.error());
    return json::read_value<ClipOp>(*value);
}

TEST(ClipOpForm, ReadsBothForms) {
    struct Case {
        const char* text;
        ClipOp want;
    };
    // Object keys may come in any order, and keys the operation does not have are ignored, even
    // with a value of the wrong type. In the array form the operation's name comes first and its
    // fields follow in declaration order; trailing optional ones may be left out. A null stands
    // for an absent optional value, so the midi row skips the target track and sets the start to
    // 8. An empty joinMidi list reads without complaint, since the demand for two clips is made
    // when the operation is applied.
    const Case cases[] = {
        {R"({"op": "deleteMidi", "clip": "mc-3", "track": "a-1"})", clip_op::DeleteMidi{"mc-3"}},
        {R"({"track": "a-1", "clip": "clip-2", "start": null, "toTrack": null, "op": "audio"})",
         clip_op::Audio{"a-1", "clip-2", std::nullopt, std::nullopt, std::nullopt, false, false}},
        {R"({"op": "audio", "track": "a-1", "clip": "clip-2", "toTrack": "a-2", "start": 3, "length": 1.5,
             "keepMusic": true, "copy": true})",
         clip_op::Audio{"a-1", "clip-2", "a-2", 3.0, 1.5, true, true}},
        {R"({"op": "splitAudio", "track": "a-1", "clip": "clip-2", "at": 3})", clip_op::SplitAudio{"a-1", "clip-2", 3.0}},
        {R"(["splitAudio", "a-2", "clip-7", 12.5])", clip_op::SplitAudio{"a-2", "clip-7", 12.5}},
        {R"(["audio", "a-1", "clip-3"])", clip_op::Audio{"a-1", "clip-3", {}, {}, {}, false, false}},
        {R"(["midi", "mc-4", null, 8])", clip_op::Midi{"mc-4", std::nullopt, 8.0, std::nullopt, false, false}},
        {R"({"op": "joinMidi", "clips": []})", clip_op::JoinMidi{}},
        {R"(["joinMidi", ["mc-1", "mc-2"]])", clip_op::JoinMidi{{"mc-1", "mc-2"}}},
        {R"({"op": "clearMidi", "track": "m-1", "from": -1e0, "to": 4})", clip_op::ClearMidi{"m-1", -1.0, 4.0}},
        {R"(["clearAudio", "a-1", 0, 2.5])", clip_op::ClearAudio{"a-1", 0.0, 2.5}},
        {R"(["splitMidi", "mc-1", 4])", clip_op::SplitMidi{"mc-1", 4.0}},
        {R"({"op": "deleteAudio", "clip": "clip-1", "track": "a-3", "at": "ignored"})",
         clip_op::DeleteAudio{"a-3", "clip-1"}},
    };
    for (const Case& c : cases) {
        const auto got = read_op(c.text);
        // The message is built only when the assertion fails, so error() is not asked of a
        // successful result.
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        // Comparing the whole variant checks which operation was read as well as its fields. A
        // splitAudio read as a deleteAudio would fail even with the same track and clip.
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(ClipOpForm, RefusalTexts) {
    struct Case {
        const char* text;
        const char* sentence;
    };
    // A null is refused for a boolean, although leaving the key out gives false. When several
    // fields are missing, the first in declaration order is named: splitAudio without track and at
    // reports track. Names of operations are matched by case. The lengths in the array messages do
    // not count the name, so an audio array holding just a track has length 1, and too many
    // elements are refused as well as too few. An empty array is treated like an object without an
    // op.
    const Case cases[] = {
        {R"({"op": "audio", "track": "a-1", "clip": "clip-2", "keepMusic": null})",
         "invalid type: null, expected a boolean"},
        {R"({"op": "splitAudio", "track": "a-1", "clip": "clip-2", "at": "3"})",
         "invalid type: string \"3\", expected f64"},
        {R"({"op": "splitAudio", "clip": "clip-2"})", "missing field `track`"},
        {R"({"op": "clearAudio", "track": "a-1", "to": 4})", "missing field `from`"},
        {R"({"op": "Audio", "track": "a-1", "clip": "c"})",
         "unknown variant `Audio`, expected one of `audio`, `midi`, `splitAudio`, `splitMidi`, `deleteAudio`, "
         "`deleteMidi`, `joinMidi`, `clearAudio`, `clearMidi`"},
        {R"({"track": "a-1"})", "missing field `op`"},
        {R"([])", "missing field `op`"},
        {R"("audio")", "invalid type: string \"audio\", expected internally tagged enum ClipOp"},
        {R"(null)", "invalid type: null, expected internally tagged enum ClipOp"},
        {R"(3.5)", "invalid type: floating point `3.5`, expected internally tagged enum ClipOp"},
        {R"({"op": 3})", "invalid type: integer `3`, expected variant identifier"},
        {R"(["audio", "a-1"])", "invalid length 1, expected struct variant ClipOp::Audio with 7 elements"},
        {R"(["splitMidi"])", "invalid length 0, expected struct variant ClipOp::SplitMidi with 2 elements"},
        {R"(["deleteMidi"])", "invalid length 0, expected struct variant ClipOp::DeleteMidi with 1 element"},
        {R"(["deleteMidi", "mc-1", "x"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["splitMidi", "mc-1", 1, 2])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"op": "joinMidi", "clips": "mc-1"})", "invalid type: string \"mc-1\", expected a sequence"},
        {R"({"op": "joinMidi", "clips": ["mc-1", 2]})", "invalid type: integer `2`, expected a string"},
        {R"({"op": "deleteAudio", "track": true, "clip": "c"})", "invalid type: boolean `true`, expected a string"},
        {R"({"op": "midi", "clip": "mc-1", "start": [1]})", "invalid type: sequence, expected f64"},
        {R"({"op": "midi", "clip": "mc-1", "copy": {}})", "invalid type: map, expected a boolean"},
        {R"({"op": "clearMidi", "track": "m-1", "to": "x", "from": 1})", "invalid type: string \"x\", expected f64"},
    };
    for (const Case& c : cases) {
        const auto got = read_op(c.text);
        // Stops the test at a text that was read after all, because the next line needs a result
        // that holds an error.
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.sentence) << c.text;
    }
}

}  // namespace
}  // namespace ortle::project
