// The JSON form of edits: every variant written and read back by each reader, the written
// form's details, and each reader's refusal texts.
#include "ortle/core/edit/shared_json.hpp"
#include "ortle/core/song/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ortle::core {
namespace {

// One edit of every variant, each with some content that tests its form.
std::vector<Edit> one_of_each() {
    // The list below must follow the order of the variants in Edit, as the round trip test
    // compares each position with the variant's index.
    Clip clip;
    clip.strings = 6;
    // Two spaces of empty cells, with one byte above 0x7f to show that slot bytes are written as
    // unsigned numbers.
    clip.slots.assign(2 * kSpaceBytes, 0);
    clip.slots[0] = 0x85;
    // Added out of order; the map sorts by space and then string, so {0, 5} is written before {1,
    // 2}.
    clip.velocities[{1, 2}] = 90;
    clip.velocities[{0, 5}] = 12;
    TrackProps props;
    props.instrument_kind = InstrumentKind::Bass{5};
    // Five keys for five strings, among them both ends of the 16-bit range. Reading does not apply
    // the 0 to 127 rule for keys; that is checked when the edit is applied to a song.
    props.tuning = std::vector<std::int16_t>{28, 33, -40, 32767, -32768};
    // Negative numbers and an explicit false test that a set field stays apart from the fields
    // left unset here, which must read back as unset.
    props.transpose = -12;
    props.midi_channel = -1;
    props.top_text = false;
    SongInfo info;
    // A letter outside ASCII, quotes and a line break all have to survive; the last two need
    // escaping in JSON.
    info.title = "Tïtle \"quoted\"\n";
    // An empty comment is a value and must not come back as an unset one.
    info.comment = "";
    // Several numbers sit at the edge of their type, such as 18446744073709551615 for a 64-bit
    // space and 4294967295 for a 32-bit one. The smallest 32-bit count is written as -2147483647 -
    // 1 because 2147483648 does not fit an int before the minus is applied.
    return {
        Edit::SetNote{0, 12, 1, NoteValue::Fret{5}},
        Edit::SetTechnique{1, 3, 2, std::nullopt},
        Edit::SetText{0, 7, TextLine::Bottom, std::uint8_t{'A'}},
        Edit::Clear{{0, 2}, 4, 8, true},
        Edit::InsertSpaces{{1}, 18446744073709551615u, 4},
        Edit::DeleteSpaces{{}, 0, 0},
        Edit::MoveNoteString{0, 2, 3, true},
        Edit::Paste{2, 16, {clip, Clip{}}},
        Edit::AddBarLine{4294967295u},
        Edit::RemoveBarLine{16},
        Edit::SetBarLine{16, true, false, std::uint8_t{3}},
        Edit::AddBars{2, 16},
        Edit::RemoveUnusedBars{},
        Edit::RemoveBarsAfter{32},
        Edit::SetTrackEffect{0, 4, EffectKind::PitchBend, 65535},
        Edit::RemoveTrackEffect{0, 4, EffectKind::StrokeUp},
        Edit::AddTrack{InstrumentKind::Drums{}, std::uint64_t{7}},
        Edit::DeleteTrack{3},
        Edit::MoveTrack{0, 9},
        Edit::SetTrackProps{1, props},
        Edit::SetSongInfo{info},
        Edit::SetTempo{120},
        Edit::SetTimeRegion{0, 4, 6, 3, 2},
        Edit::RemoveTimeRegion{0, 5, true},
        Edit::ShiftBarLines{8, -2147483647 - 1},
        Edit::RecreateBarLines{16},
        Edit::SetVelocity{0, {{3, 1}, {4, 2}}, VelocityChange::Scale{0.1f}},
    };
}

// The variant names in declared order, as the unknown-variant text lists them.
const char* kEditNames =
    "`SetNote`, `SetTechnique`, `SetText`, `Clear`, `InsertSpaces`, `DeleteSpaces`, `MoveNoteString`, `Paste`, "
    "`AddBarLine`, `RemoveBarLine`, `SetBarLine`, `AddBars`, `RemoveUnusedBars`, `RemoveBarsAfter`, "
    "`SetTrackEffect`, `RemoveTrackEffect`, `AddTrack`, `DeleteTrack`, `MoveTrack`, `SetTrackProps`, "
    "`SetSongInfo`, `SetTempo`, `SetTimeRegion`, `RemoveTimeRegion`, `ShiftBarLines`, `RecreateBarLines`, "
    "`SetVelocity`";

// Gives one string for each outcome so that a table can hold it: "OK", the reader's refusal, or a
// parser error marked with "syntax: ". The mark keeps a typing mistake in a test input from
// passing as a refusal by the reader.
std::string via_value(const std::string& text) {
    auto v = json::parse_text(text);
    if (!v) return "syntax: " + v.error();
    auto e = edit_from_value(*v);
    return e ? "OK" : e.error();
}
// Same outcomes as via_value, but through buffered content, which still holds repeated keys that a
// parsed value has already merged. That is why the two can answer differently for one input.
std::string via_buffered(const std::string& text) {
    auto b = json::parse_buffered_text(text);
    if (!b) return "syntax: " + b.error();
    auto e = decode_edit(*b);
    return e ? "OK" : e.error();
}

TEST(EditJson, EveryVariantReadsBackThroughEveryReader) {
    const std::vector<Edit> edits = one_of_each();
    // Fails as soon as Edit gains a variant that one_of_each does not have. Together with the
    // index check below it proves that each variant occurs exactly once.
    ASSERT_EQ(edits.size(), std::variant_size_v<Edit::Variant>);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Edit& edit = edits[i];
        ASSERT_EQ(edit.op.index(), i);
        const std::string text = edit_json_text(edit);
        SCOPED_TRACE(text);
        // The song title contains a line break, so this holds only if the writer escapes it.
        EXPECT_EQ(text.find('\n'), std::string::npos);

        // Buffered content split out of a message.
        auto buffered = json::parse_buffered_text(text);
        ASSERT_TRUE(buffered);
        auto b = decode_edit(*buffered);
        // The ASSERT is needed before *b is read, and it prints the reader's own text when the
        // edit is refused.
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(*b, edit);
        // A parsed value, read in place and taken over.
        auto value = json::parse_text(text);
        ASSERT_TRUE(value);
        auto v = edit_from_value(*value);
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(*v, edit);
        // The copy is a temporary, so the call takes the reader that may consume its argument,
        // while value itself stays whole.
        auto owned = edit_from_value(json::Value(*value));
        ASSERT_TRUE(owned) << owned.error();
        EXPECT_EQ(*owned, edit);
        // The value form reads back too, and straight from text.
        auto from_tree = edit_from_value(edit_to_value(edit));
        // Skips the text altogether, so a fault in edit_to_value is not hidden by the writer or
        // the parser.
        ASSERT_TRUE(from_tree) << from_tree.error();
        EXPECT_EQ(*from_tree, edit);
        // Goes from text to edit in one call, without a value or buffered content in the test's
        // hands.
        auto t = json::read_text<Edit>(text);
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(*t, edit);
    }
}

TEST(EditJson, WrittenForm) {
    // A variant without fields is a bare string, not an object with an empty body.
    EXPECT_EQ(edit_json_text(Edit::RemoveUnusedBars{}), "\"RemoveUnusedBars\"");
    EXPECT_EQ(edit_to_value(Edit::RemoveUnusedBars{}), json::Value("RemoveUnusedBars"));
    // Unset fields are written as null and not left out, so the written form has the same keys
    // whatever is set.
    EXPECT_EQ(edit_json_text(Edit::SetSongInfo{}),
              R"({"SetSongInfo":{"title":null,"artist":null,"album":null,"transcribed_by":null,"comment":null}})");
    EXPECT_EQ(edit_json_text(Edit::SetText{0, 3, TextLine::Top, std::nullopt}),
              R"({"SetText":{"track":0,"space":3,"line":"Top","ch":null}})");
    EXPECT_EQ(edit_json_text(Edit::SetBarLine{16, true, false, std::nullopt}),
              R"({"SetBarLine":{"space":16,"double":true,"open_repeat":false,"close_repeat":null}})");
    EXPECT_EQ(edit_json_text(Edit::AddTrack{InstrumentKind::Guitar{7}, std::nullopt}),
              R"({"AddTrack":{"kind":{"Guitar":{"strings":7}},"after":null}})");
    EXPECT_EQ(edit_json_text(Edit::ShiftBarLines{8, -4}), R"({"ShiftBarLines":{"at":8,"count":-4}})");
    // Note places become pairs of space and string, kept in the order given and not sorted: [3,1]
    // stays ahead of [0,0].
    EXPECT_EQ(edit_json_text(Edit::SetVelocity{2, {{3, 1}, {0, 0}}, VelocityChange::Clear{}}),
              R"({"SetVelocity":{"track":2,"notes":[[3,1],[0,0]],"change":"Clear"}})");
    EXPECT_EQ(edit_json_text(Edit::SetVelocity{2, {}, VelocityChange::Add{-10}}),
              R"({"SetVelocity":{"track":2,"notes":[],"change":{"Add":-10}}})");
    // The factor is written with the digits a float needs. Widened to a double first, 0.1f would
    // come out as 0.10000000149011612.
    EXPECT_EQ(edit_json_text(Edit::SetVelocity{2, {}, VelocityChange::Scale{0.1f}}),
              R"({"SetVelocity":{"track":2,"notes":[],"change":{"Scale":0.1}}})");
    EXPECT_EQ(edit_json_text(Edit::SetTrackEffect{1, 2, EffectKind::StrokeDown, 0}),
              R"({"SetTrackEffect":{"track":1,"space":2,"kind":"StrokeDown","value":0}})");

    // Appended as one member of an object being written.
    std::string out;
    json::CompactWriter w(out);
    w.begin_object();
    w.key("op");
    w.string("tab");
    // write_edit_json writes the key as well as the value, so no w.key call may come before it;
    // the comma between the members is the writer's work.
    write_edit_json(w, "edit", Edit::SetTempo{90});
    w.end_object();
    EXPECT_EQ(out, R"({"op":"tab","edit":{"SetTempo":{"bpm":90}}})");

    // The value form holds the same members.
    const json::Value v = edit_to_value(Edit::SetNote{0, 15, 2, NoteValue::Muted{}});
    const json::Value* fields = v.get("SetNote");
    // get returns a pointer, so this check has to come before the fields are read through it.
    ASSERT_TRUE(fields);
    // Numbers stay numbers in the value form and are not turned into strings.
    EXPECT_EQ(*fields->get("space"), json::Value(15));
    EXPECT_EQ(*fields->get("value"), json::Value("Muted"));
}

TEST(EditJson, ScaleFactorsStayFinite) {
    // Every finite factor is written so that it reads back as the same float.
    for (float f : {0.1f, 1.0f / 3.0f, 1e-45f, 3.4028235e38f, -2.5f, 16777217.0f, 1e16f}) {
        // The factors include the smallest and the largest finite float, and a third that has no
        // exact decimal form. 16777217 needs 25 bits, so as a float it is already 16777216 before
        // it is written.
        const Edit edit = Edit::SetVelocity{0, {{1, 1}}, VelocityChange::Scale{f}};
        // Uses the buffered reader on the written text, so both the writer's digits and the
        // reader's rounding must be right for the floats to match.
        auto back = json::read_buffered_text<Edit>(edit_json_text(edit));
        ASSERT_TRUE(back) << f;
        EXPECT_EQ(*back, edit) << edit_json_text(edit);
    }
    // A whole number is accepted where a float is expected, so a writer may leave out the decimal
    // point.
    EXPECT_EQ(via_value(R"({"SetVelocity":{"track":0,"notes":[],"change":{"Scale":2}}})"), "OK");
    // 1e38 is below the largest float, about 3.4028235e38, so it passes while 1e39 does not.
    EXPECT_EQ(via_value(R"({"SetVelocity":{"track":0,"notes":[],"change":{"Scale":1e38}}})"), "OK");
    // A factor that would be infinite as a float is refused, on every path.
    const std::string huge = R"({"SetVelocity":{"track":0,"notes":[],"change":{"Scale":1e39}}})";
    // 1e39 is an ordinary finite double and turns infinite only when narrowed to a float, so the
    // check has to follow the narrowing or compare with the float limit.
    EXPECT_EQ(via_value(huge), "invalid value: floating point `1e+39`, expected f32");
    EXPECT_EQ(via_buffered(huge), "invalid value: floating point `1e+39`, expected f32");
    // Only the refusal is checked on this path, not its wording.
    EXPECT_FALSE(json::read_text<Edit>(huge));
    // The limit holds for negative factors too, and -3.5e38 is only just beyond it.
    EXPECT_EQ(via_buffered(R"({"SetVelocity":{"track":0,"notes":[],"change":{"Scale":-3.5e38}}})"),
              "invalid value: floating point `-3.5e+38`, expected f32");
    // A factor that is not finite can only come from code; it is written as null, which no
    // reader takes.
    const Edit inf = Edit::SetVelocity{0, {}, VelocityChange::Scale{std::numeric_limits<float>::infinity()}};
    // JSON has no infinity, so such an edit can be written but not read back.
    EXPECT_EQ(edit_json_text(inf), R"({"SetVelocity":{"track":0,"notes":[],"change":{"Scale":null}}})");
    EXPECT_EQ(via_buffered(edit_json_text(inf)), "invalid type: null, expected f32");
    EXPECT_EQ(via_value(edit_json_text(inf)), "invalid type: null, expected f32");
}

// One input with the expected answer of each reader, where "OK" means accepted. The two answers
// stand side by side so that a difference between the readers is a recorded rule and not an
// accident.
struct SharedCase {
    std::string input;
    std::string value;     // read from a parsed value
    std::string buffered;  // read from buffered content
};

TEST(EditJson, ReadersAcceptAndRefuse) {
    // The end of the message for an unknown edit name, shared by several cases. Adding, renaming
    // or reordering a variant means changing kEditNames too.
    const std::string unknown = std::string(", expected one of ") + kEditNames;
    // Where the columns differ, buffered content is mostly the more lenient: it takes an empty map
    // for a variant without fields and an array for a variant's fields. It is stricter with
    // repeated keys: "track" given twice is a duplicate field there, while the parsed value has
    // already kept just one. The array messages depend on the side missed: for four fields, 3
    // elements name the variant, while 5 elements say "expected 4 elements in sequence".
    const std::vector<SharedCase> cases = {
        {"\"RemoveUnusedBars\"", "OK", "OK"},
        {R"({"RemoveUnusedBars": null})", "OK", "OK"},
        {R"({"RemoveUnusedBars": {}})", "invalid type: map, expected unit", "OK"},
        {R"({"RemoveUnusedBars": 0})", "invalid type: integer `0`, expected unit",
         "invalid type: integer `0`, expected unit"},
        {R"({"SetNote": {"track": 0, "space": 1, "string": 0, "value": "Empty"}, "SetTempo": {"bpm": 120}})",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"{}", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key"},
        {"5", "invalid type: integer `5`, expected string or map", "invalid type: integer `5`, expected string or map"},
        {"null", "invalid type: null, expected string or map", "invalid type: null, expected string or map"},
        {"[\"SetTempo\"]", "invalid type: sequence, expected string or map",
         "invalid type: sequence, expected string or map"},
        {"\"setNote\"", "unknown variant `setNote`" + unknown, "unknown variant `setNote`" + unknown},
        {R"({"set_note": {}})", "unknown variant `set_note`" + unknown, "unknown variant `set_note`" + unknown},
        {"\"SetNote\"", "invalid type: unit variant, expected struct variant",
         "invalid type: unit variant, expected struct variant"},
        {"\"SetSongInfo\"", "invalid type: unit variant, expected newtype variant",
         "invalid type: unit variant, expected newtype variant"},
        {R"({"SetSongInfo": {}})", "OK", "OK"},
        {R"({"SetSongInfo": [null, null, null, null, "c"]})", "OK", "OK"},
        {R"({"SetSongInfo": null})", "invalid type: null, expected struct SongInfo",
         "invalid type: null, expected struct SongInfo"},
        {R"({"SetTempo": 120})", "invalid type: integer `120`, expected struct variant",
         "invalid type: integer `120`, expected struct variant"},
        // Field maps: any order, unknown keys skipped, repeated keys seen only in buffered content.
        {R"({"SetNote": {"value": {"Fret": 5}, "comment": [1], "string": 1, "space": 12, "track": 0}})", "OK", "OK"},
        {R"({"SetNote": {"track": 0, "track": 0, "space": 1, "string": 0, "value": "Stop"}})", "OK",
         "duplicate field `track`"},
        {R"({"SetNote": {"track": 0}})", "missing field `space`", "missing field `space`"},
        {R"({"SetNote": {"value": "Muted", "track": "0"}})", "invalid type: string \"0\", expected usize",
         "invalid type: string \"0\", expected usize"},
        {R"({"SetText": {"track": 0, "space": 3, "line": "Top"}})", "OK", "OK"},
        {R"({"SetText": {"track": 0, "space": 3, "line": "Top", "ch": null}})", "OK", "OK"},
        {R"({"SetText": {"track": 0, "space": 3, "line": "Middle"}})",
         "unknown variant `Middle`, expected `Top` or `Bottom`", "unknown variant `Middle`, expected `Top` or `Bottom`"},
        {R"({"SetText": {"track": 0, "space": 3, "line": {"Top": {}}}})", "invalid type: map, expected unit", "OK"},
        {R"({"SetText": {"track": 0, "space": 3, "line": {"Top": 1}}})", "invalid type: integer `1`, expected unit",
         "invalid type: integer `1`, expected unit"},
        {R"({"SetText": {"track": 0, "space": 3, "line": "Top", "ch": 256}})",
         "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8"},
        {R"({"AddBarLine": {"space": 3.0}})", "invalid type: floating point `3.0`, expected u32",
         "invalid type: floating point `3.0`, expected u32"},
        {R"({"AddBarLine": {"space": -1}})", "invalid value: integer `-1`, expected u32",
         "invalid value: integer `-1`, expected u32"},
        {R"({"DeleteTrack": {"track": -1}})", "invalid value: integer `-1`, expected usize",
         "invalid value: integer `-1`, expected usize"},
        {R"({"DeleteTrack": {"track": 1e2}})", "invalid type: floating point `100.0`, expected usize",
         "invalid type: floating point `100.0`, expected usize"},
        {R"({"SetTempo": {"bpm": 70000}})", "invalid value: integer `70000`, expected u16",
         "invalid value: integer `70000`, expected u16"},
        {R"({"ShiftBarLines": {"at": 8, "count": -4}})", "OK", "OK"},
        {R"({"ShiftBarLines": {"at": 8, "count": 2147483648}})", "invalid value: integer `2147483648`, expected i32",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"Clear": {"tracks": [0], "from": 0, "to": 4, "effects": 1}})",
         "invalid type: integer `1`, expected a boolean", "invalid type: integer `1`, expected a boolean"},
        {R"({"Clear": {"tracks": 0, "from": 0, "to": 4, "effects": true}})",
         "invalid type: integer `0`, expected a sequence", "invalid type: integer `0`, expected a sequence"},
        {R"({"AddTrack": {"kind": "Banjo"}})", "OK", "OK"},
        {R"({"AddTrack": {"after": 1}})", "missing field `kind`", "missing field `kind`"},
        {R"({"SetTrackEffect": {"track": 0, "space": 0, "kind": "tempo", "value": 1}})",
         "unknown variant `tempo`, expected one of `StrokeDown`, `StrokeUp`, `Tempo`, `Instrument`, `Volume`, `Pan`, "
         "`Chorus`, `Reverb`, `Modulation`, `PitchBend`",
         "unknown variant `tempo`, expected one of `StrokeDown`, `StrokeUp`, `Tempo`, `Instrument`, `Volume`, `Pan`, "
         "`Chorus`, `Reverb`, `Modulation`, `PitchBend`"},
        // The array form is for buffered content only.
        {R"({"SetTechnique": [0, 3, 1]})", "invalid type: sequence, expected struct variant",
         "invalid length 3, expected struct variant Edit::SetTechnique with 4 elements"},
        {R"({"SetTechnique": [0, 3, 1, null]})", "invalid type: sequence, expected struct variant", "OK"},
        {R"({"SetTechnique": [0, 3, 1, null, 7]})", "invalid type: sequence, expected struct variant",
         "invalid length 5, expected 4 elements in sequence"},
        {R"({"AddBarLine": []})", "invalid type: sequence, expected struct variant",
         "invalid length 0, expected struct variant Edit::AddBarLine with 1 element"},
        {R"({"AddBarLine": [1, 2]})", "invalid type: sequence, expected struct variant",
         "invalid length 2, expected 1 element in sequence"},
        // Note pairs.
        {R"({"SetVelocity": {"track": 0, "notes": [[3, 1], [4, 2]], "change": {"Set": 100}}})", "OK", "OK"},
        {R"({"SetVelocity": {"track": 0, "notes": [[3, 1, 0]], "change": "Clear"}})",
         "invalid length 3, expected fewer elements in array", "invalid length 3, expected 2 elements in sequence"},
        {R"({"SetVelocity": {"track": 0, "notes": [[3]], "change": "Clear"}})",
         "invalid length 1, expected a tuple of size 2", "invalid length 1, expected a tuple of size 2"},
        {R"({"SetVelocity": {"track": 0, "notes": [{"space": 3, "string": 1}], "change": "Clear"}})",
         "invalid type: map, expected a tuple of size 2", "invalid type: map, expected a tuple of size 2"},
        {R"({"SetVelocity": {"track": 0, "notes": [[-3, 1]], "change": "Clear"}})",
         "invalid value: integer `-3`, expected usize", "invalid value: integer `-3`, expected usize"},
        // Velocity changes.
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Clear": null}}})", "OK", "OK"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Scale": 0.5}}})", "OK", "OK"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Scale": null}}})",
         "invalid type: null, expected f32", "invalid type: null, expected f32"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Set": 300}}})",
         "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Add": 40000}}})",
         "invalid value: integer `40000`, expected i16", "invalid value: integer `40000`, expected i16"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Add": -5}}})", "OK", "OK"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": "Set"}})",
         "invalid type: unit variant, expected newtype variant", "invalid type: unit variant, expected newtype variant"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": {"Set": 1, "Add": 1}}})",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {R"({"SetVelocity": {"track": 0, "notes": [], "change": "Double"}})",
         "unknown variant `Double`, expected one of `Set`, `Add`, `Scale`, `Clear`",
         "unknown variant `Double`, expected one of `Set`, `Add`, `Scale`, `Clear`"},
        // Payloads inside an edit fail the edit with their own text.
        {R"({"SetTrackProps": {"track": 0, "props": {}}})", "OK", "OK"},
        {R"({"SetTrackProps": {"track": 0, "props": [null]}})",
         "invalid length 1, expected struct TrackProps with 17 elements",
         "invalid length 1, expected struct TrackProps with 17 elements"},
        {R"({"Paste": {"track": 0, "at": 0, "clip": [{"strings": 6, "slots": [], "velocities": [[0, 0, 300]]}]}})",
         "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {R"({"Paste": {"track": 0, "at": 0, "clip": {}}})", "invalid type: map, expected a sequence",
         "invalid type: map, expected a sequence"},
        // The first fault in document order wins; missing keys only after the whole map.
        {R"({"SetNote": {"space": "x", "track": -1}})", "invalid type: string \"x\", expected usize",
         "invalid type: string \"x\", expected usize"},
        {R"({"SetNote": {"value": "Nothing"}})",
         "unknown variant `Nothing`, expected one of `Empty`, `Fret`, `Muted`, `Stop`",
         "unknown variant `Nothing`, expected one of `Empty`, `Fret`, `Muted`, `Stop`"},
    };
    // Both readers run on the same text, and a mismatch prints the input, which is the only way to
    // find the row in the table. EXPECT lets the remaining rows run after a failure.
    for (const SharedCase& c : cases) {
        // A fault in the first bad member read is reported even if other keys are missing:
        // {"value": "Nothing"} complains about the variant, not about the missing track.
        EXPECT_EQ(via_value(c.input), c.value) << c.input;
        // Inputs are whole edits, so a fault deep inside, such as a velocity of 300 in a pasted
        // clip, must come out with its own text and without a path added around it.
        EXPECT_EQ(via_buffered(c.input), c.buffered) << c.input;
    }
}

TEST(EditJson, OptionalFieldsReadAsNone) {
    // The results are dereferenced without a check because the texts are fixed and well formed. In
    // the array form each place must be present, so an unset technique is given as null.
    auto e = decode_edit(*json::parse_buffered_text(R"({"SetTechnique": [0, 3, 1, null]})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, Edit(Edit::SetTechnique{0, 3, 1, std::nullopt}));
    // The key "after" is left out here rather than null, and both must read as unset.
    auto t = edit_from_value(*json::parse_text(R"({"AddTrack": {"kind": {"Guitar": {"strings": 7}}}})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, Edit(Edit::AddTrack{InstrumentKind::Guitar{7}, std::nullopt}));
    // The title is present but empty and the other four keys are missing, which sets the two cases
    // side by side in one edit.
    auto info = edit_from_value(*json::parse_text(R"({"SetSongInfo": {"title": ""}})"));
    ASSERT_TRUE(info);
    SongInfo want;
    want.title = "";
    // Only the title may be set. If an empty string were read as unset, or a missing key as an
    // empty string, the comparison would fail.
    EXPECT_EQ(*info, Edit(Edit::SetSongInfo{want}));
}

}  // namespace
}  // namespace ortle::core
