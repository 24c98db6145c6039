// The JSON form of the song model's payload types: written forms, and every reading path's
// acceptance and refusal texts.
#include "ortle/core/song/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

// What reading `text` as T gives on the value path and on the buffered path: "OK" or the text.
template <class T>
std::string through_value(const std::string& text) {
    // The value path has two stages, and a failure in the first gets the prefix "syntax: " so that
    // a malformed literal in a table can't pass for a refusal by the reader. None of the tables
    // here expects that prefix, so their inputs must all be well-formed JSON.
    auto v = json::parse_text(text);
    if (!v) return "syntax: " + v.error();
    auto r = json::read_value<T>(*v);
    return r ? "OK" : r.error();
}
template <class T>
std::string through_buffered(const std::string& text) {
    // One call both parses and reads here, so a syntax error would come back without a prefix of
    // its own.
    auto r = json::read_buffered_text<T>(text);
    return r ? "OK" : r.error();
}

// Each input carries two expectations because the paths can disagree on the same text. The rows
// that differ below concern overlong arrays, repeated keys and the payload shapes of enum
// variants.
struct SongCase {
    std::string input;
    std::string value;     // reading a parsed value
    std::string buffered;  // reading buffered content
};

// Callers must name T, since nothing in the arguments mentions it. The checks are EXPECT rather
// than ASSERT, so one failing row doesn't hide the rest, and the streamed input tells which row
// failed.
template <class T>
void check_cases(const std::vector<SongCase>& cases) {
    for (const SongCase& c : cases) {
        EXPECT_EQ(through_value<T>(c.input), c.value) << c.input;
        EXPECT_EQ(through_buffered<T>(c.input), c.buffered) << c.input;
    }
}

// The value read, after checking that reading succeeded.
template <class T>
T must(base::Result<T> r) {
    // ASSERT macros need a function returning void, so the failure is recorded by hand and a
    // default T is returned to let the test go on. T must therefore be default-constructible.
    if (!r) {
        ADD_FAILURE() << r.error();
        return T{};
    }
    // Dereferencing a named parameter gives an lvalue, so without the move the value would be
    // copied out.
    return std::move(*r);
}

// Holds one null for each TrackProps field. The array form is positional and must have exactly
// that length, so a new field changes this constant, the two neighbouring lengths and the expected
// texts.
constexpr const char* kNulls17 = "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]";

// Every field may be missing in the object form, and an unknown key such as "comment" is skipped
// whatever its value. Numbers are judged by how they are written as well as by range: 64.0 is
// refused as floating point although it is whole, and 18446744073709551616, one more than 64
// unsigned bits can hold, arrives as floating point too and is refused by type, not by range.
TEST(SongJson, TrackPropsReadsAndRefuses) {
    const std::string sixteen = "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]";
    // Cuts the closing bracket off the 17 nulls and appends one more element, giving 18.
    const std::string eighteen = std::string(kNulls17).substr(0, std::string(kNulls17).size() - 1) + ",null]";
    // For instrument_kind the paths differ in how strict they are about payloads. The value path
    // wants null for a kind without data and an object for one with data. The buffered path also
    // takes {} for Drums and a positional array for Guitar, so {"Guitar": [6]} reads there, while
    // [5, 1] and [] for Bass fail on their length. A repeated "volume" is an error on the buffered
    // path alone.
    check_cases<TrackProps>({
        {"{}", "OK", "OK"},
        {kNulls17, "OK", "OK"},
        {sixteen, "invalid length 16, expected struct TrackProps with 17 elements",
         "invalid length 16, expected struct TrackProps with 17 elements"},
        {eighteen, "invalid length 18, expected fewer elements in array",
         "invalid length 18, expected 17 elements in sequence"},
        {R"({"volume": 300})", "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {R"({"volume": 64.0})", "invalid type: floating point `64.0`, expected u8",
         "invalid type: floating point `64.0`, expected u8"},
        {R"({"volume": 1e2})", "invalid type: floating point `100.0`, expected u8",
         "invalid type: floating point `100.0`, expected u8"},
        {R"({"volume": "64"})", "invalid type: string \"64\", expected u8",
         "invalid type: string \"64\", expected u8"},
        {R"({"volume": 18446744073709551616})", "invalid type: floating point `1.8446744073709552e+19`, expected u8",
         "invalid type: floating point `1.8446744073709552e+19`, expected u8"},
        {R"({"volume": 255, "pan": 127})", "OK", "OK"},
        {R"({"transpose": -3, "midi_channel": -1})", "OK", "OK"},
        {R"({"transpose": 200})", "invalid value: integer `200`, expected i8",
         "invalid value: integer `200`, expected i8"},
        {R"({"tuning": [40, 32768]})", "invalid value: integer `32768`, expected i16",
         "invalid value: integer `32768`, expected i16"},
        {R"({"lets_ring": 1})", "invalid type: integer `1`, expected a boolean",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"comment": [1, {"x": "y"}], "volume": 3})", "OK", "OK"},
        {R"({"volume": 3, "volume": 3})", "OK", "duplicate field `volume`"},
        {R"({"instrument_kind": "Guitar"})", "invalid type: unit variant, expected struct variant",
         "invalid type: unit variant, expected struct variant"},
        {R"({"instrument_kind": {"Guitar": {}}})", "missing field `strings`", "missing field `strings`"},
        {R"({"instrument_kind": {"Guitar": {"strings": 7, "frets": "x"}}})", "OK", "OK"},
        {R"({"instrument_kind": {"Guitar": {"strings": 7}, "Bass": {"strings": 4}}})",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {R"({"instrument_kind": "Lute"})", "unknown variant `Lute`, expected one of `Guitar`, `Bass`, `Banjo`, `Drums`",
         "unknown variant `Lute`, expected one of `Guitar`, `Bass`, `Banjo`, `Drums`"},
        {R"({"instrument_kind": 4})", "invalid type: integer `4`, expected string or map",
         "invalid type: integer `4`, expected string or map"},
        {R"({"instrument_kind": {"Banjo": null}})", "OK", "OK"},
        {R"({"instrument_kind": {"Banjo": 5}})", "invalid type: integer `5`, expected unit",
         "invalid type: integer `5`, expected unit"},
        {R"({"instrument_kind": {"Drums": {}}})", "invalid type: map, expected unit", "OK"},
        {R"({"instrument_kind": {"Guitar": [6]}})", "invalid type: sequence, expected struct variant", "OK"},
        {R"({"instrument_kind": {"Bass": [5, 1]}})", "invalid type: sequence, expected struct variant",
         "invalid length 2, expected 1 element in sequence"},
        {R"({"instrument_kind": {"Bass": []}})", "invalid type: sequence, expected struct variant",
         "invalid length 0, expected struct variant InstrumentKind::Bass with 1 element"},
        {"\"props\"", "invalid type: string \"props\", expected struct TrackProps",
         "invalid type: string \"props\", expected struct TrackProps"},
    });
}

// Reads an object whose keys are out of field order, then uses the same value to fix the written
// form and both ways back.
TEST(SongJson, TrackPropsValuesAndWrittenForm) {
    // The parse result is dereferenced unchecked, so the literal has to stay valid JSON. The two
    // raw strings join into one text.
    auto read = json::read_value<TrackProps>(*json::parse_text(
        R"({"bottom_text": true, "tuning": [], "instrument_kind": {"Guitar": {"strings": 7}}, "volume": 127,)"
        R"( "transpose": -3, "midi_channel": -1, "pitch_bend": -32768})"));
    ASSERT_TRUE(read) << read.error();
    TrackProps want;
    want.instrument_kind = InstrumentKind::Guitar{7};
    // An empty tuning is a present value, not an absent one: it is written as [] where an absent
    // one is null. Assigning a bare {} here would clear the field instead.
    want.tuning = std::vector<std::int16_t>{};
    want.volume = 127;
    want.transpose = -3;
    want.midi_channel = -1;
    want.pitch_bend = -32768;
    want.bottom_text = true;
    EXPECT_EQ(*read, want);

    // Absent fields are written as null rather than left out. The comparison is on the exact text,
    // so it also fixes the key order and the lack of spaces.
    EXPECT_EQ(json::write_compact(TrackProps{}),
              R"({"instrument_kind":null,"tuning":null,"program":null,"lets_ring":null,"bank":null,"volume":null,)"
              R"("pan":null,"reverb":null,"chorus":null,"modulation":null,"pitch_bend":null,"transpose":null,)"
              R"("midi_channel":null,"highest_fret":null,"display_midi_numbers":null,"top_text":null,)"
              R"("bottom_text":null})");
    // Output order doesn't follow the input: bottom_text was the first key read and is the last
    // written.
    EXPECT_EQ(json::write_compact(want),
              R"({"instrument_kind":{"Guitar":{"strings":7}},"tuning":[],"program":null,"lets_ring":null,"bank":null,)"
              R"("volume":127,"pan":null,"reverb":null,"chorus":null,"modulation":null,"pitch_bend":-32768,)"
              R"("transpose":-3,"midi_channel":-1,"highest_fret":null,"display_midi_numbers":null,"top_text":null,)"
              R"("bottom_text":true})");
    // The all-absent value goes through as well, which shows that a written null reads back as
    // absent. One trip goes through the JSON tree, the other through text and the buffered reader.
    for (const TrackProps& p : {TrackProps{}, want}) {
        EXPECT_EQ(must(decode_track_props(json::to_value(p))), p);
        EXPECT_EQ(must(json::read_buffered_text<TrackProps>(json::write_compact(p))), p);
    }
}

// A variant without data is written as its bare name, and one with data as an object whose single
// key is the name.
TEST(SongJson, InstrumentKindsAndNoteValues) {
    // The wrapping matters: write_compact is called with the InstrumentKind itself, not with the
    // alternative Banjo.
    EXPECT_EQ(json::write_compact(InstrumentKind(InstrumentKind::Banjo{})), "\"Banjo\"");
    EXPECT_EQ(json::write_compact(InstrumentKind(InstrumentKind::Bass{5})), R"({"Bass":{"strings":5}})");
    EXPECT_EQ(json::write_compact(NoteValue(NoteValue::Stop{})), "\"Stop\"");
    EXPECT_EQ(json::write_compact(NoteValue(NoteValue::Fret{12})), R"({"Fret":12})");
    // Reading takes an object with a null payload as a second spelling of a variant without data.
    EXPECT_EQ(must(decode_instrument_kind(*json::parse_text(R"({"Drums": null})"))), InstrumentKind(InstrumentKind::Drums{}));
    // JSON limits a fret only to an unsigned byte, so 128 is accepted although
    // note_value_from_cell yields no fret above 127.
    EXPECT_EQ(must(decode_note_value(*json::parse_text(R"({"Fret": 128})"))), NoteValue(NoteValue::Fret{128}));
    EXPECT_EQ(must(decode_note_value(*json::parse_text(R"({"Muted": null})"))), NoteValue(NoteValue::Muted{}));
    // Variant names are case-sensitive, and two keys are refused even when both are known names.
    // "Fret" alone fails because that variant needs its number.
    check_cases<NoteValue>({
        {"\"Empty\"", "OK", "OK"},
        {R"({"Fret": 256})", "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8"},
        {R"({"Fret": 1, "Muted": null})", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key"},
        {"\"Fret\"", "invalid type: unit variant, expected newtype variant",
         "invalid type: unit variant, expected newtype variant"},
        {"\"fret\"", "unknown variant `fret`, expected one of `Empty`, `Fret`, `Muted`, `Stop`",
         "unknown variant `fret`, expected one of `Empty`, `Fret`, `Muted`, `Stop`"},
        {"[1]", "invalid type: sequence, expected string or map", "invalid type: sequence, expected string or map"},
    });
}

// Null and a missing key both read as absent, while "" reads as a present, empty string.
TEST(SongJson, SongInfoKeepsEmptyApartFromAbsent) {
    SongInfo info;
    EXPECT_EQ(json::write_compact(info),
              R"({"title":null,"artist":null,"album":null,"transcribed_by":null,"comment":null})");
    auto read = decode_song_info(*json::parse_text(R"({"title": "", "comment": "a\"b", "artist": null})"));
    ASSERT_TRUE(read);
    // An optional compared with a string is equal only if it holds one, so an absent title would
    // fail here.
    EXPECT_EQ(read->title, std::string());
    EXPECT_EQ(read->comment, std::string("a\"b"));
    EXPECT_FALSE(read->artist);
    EXPECT_FALSE(read->album);
    check_cases<SongInfo>({
        {R"(["t", null, null, null, null])", "OK", "OK"},
        {R"(["t"])", "invalid length 1, expected struct SongInfo with 5 elements",
         "invalid length 1, expected struct SongInfo with 5 elements"},
        {R"({"title": 5})", "invalid type: integer `5`, expected a string", "invalid type: integer `5`, expected a string"},
        {"5", "invalid type: integer `5`, expected struct SongInfo", "invalid type: integer `5`, expected struct SongInfo"},
    });
}

// Unlike the fields of TrackProps, all three fields are required, and {} is reported by the first
// of them, strings. Each velocity is a triple of space, string and velocity. 4294967296 is one
// more than a u32 can hold, so it is refused in the first place of a triple.
TEST(SongJson, ClipVelocityTriples) {
    check_cases<Clip>({
        {"{}", "missing field `strings`", "missing field `strings`"},
        {R"({"strings": 6, "slots": []})", "missing field `velocities`", "missing field `velocities`"},
        {R"({"velocities": [], "strings": 6})", "missing field `slots`", "missing field `slots`"},
        {R"({"strings": 6, "slots": [256], "velocities": []})", "invalid value: integer `256`, expected u8",
         "invalid value: integer `256`, expected u8"},
        {R"({"strings": 6, "slots": [], "velocities": [[0, 1]]})", "invalid length 2, expected a tuple of size 3",
         "invalid length 2, expected a tuple of size 3"},
        {R"({"strings": 6, "slots": [], "velocities": [[0, 1, 2, 3]]})",
         "invalid length 4, expected fewer elements in array", "invalid length 4, expected 3 elements in sequence"},
        {R"({"strings": 6, "slots": [], "velocities": [5]})", "invalid type: integer `5`, expected a tuple of size 3",
         "invalid type: integer `5`, expected a tuple of size 3"},
        {R"({"strings": 6, "slots": [], "velocities": [[4294967296, 0, 1]]})",
         "invalid value: integer `4294967296`, expected u32", "invalid value: integer `4294967296`, expected u32"},
        {R"([6, [], []])", "OK", "OK"},
        {R"([6, []])", "invalid length 2, expected struct Clip with 3 elements",
         "invalid length 2, expected struct Clip with 3 elements"},
    });

    // Triples in any order; the later of two for one note wins; written in note order.
    auto clip = decode_clip(*json::parse_text(
        R"({"strings": 4, "slots": [1, 2], "velocities": [[5, 0, 1], [0, 1, 100], [0, 0, 2], [0, 1, 90]]})"));
    ASSERT_TRUE(clip) << clip.error();
    // Four triples leave three entries: [0,1,90] replaces [0,1,100]. The entry at space 5 stays
    // although there are only two slots, so reading doesn't match velocities against slots.
    const std::map<NotePlace, std::uint8_t> want{{{0, 0}, 2}, {{0, 1}, 90}, {{5, 0}, 1}};
    EXPECT_EQ(clip->velocities, want);
    EXPECT_EQ(json::write_compact(*clip), R"({"strings":4,"slots":[1,2],"velocities":[[0,0,2],[0,1,90],[5,0,1]]})");

    // Keys go in as (4,1), (2,3), (2,1) and come out by space first, then string. The order is
    // that of the map, not of insertion.
    Clip added;
    added.velocities[{4, 1}] = 7;
    added.velocities[{2, 3}] = 8;
    added.velocities[{2, 1}] = 9;
    EXPECT_EQ(json::write_compact(added), R"({"strings":0,"slots":[],"velocities":[[2,1,9],[2,3,8],[4,1,7]]})");

    EXPECT_EQ(decode_clips(*json::parse_text("{}")).error(), "invalid type: map, expected a sequence");
    // Elements of one list may mix the positional and the named form.
    auto two = decode_clips(*json::parse_text(R"([[6, [], []], {"strings": 2, "slots": [0], "velocities": []}])"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2u);
    // One bad element fails the whole list, and the text doesn't say which element it was.
    EXPECT_EQ(decode_clips(*json::parse_text(R"([[6, [], []], {"strings": 2}])")).error(), "missing field `slots`");
}

// The positional form is space, then string, so [3, 2] is space 3 on string 2. With named keys the
// order is free.
TEST(SongJson, NotePlacesAndNotesOfTheEditCommand) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(must(decode_note_place(*json::parse_text("[3, 2]"))), (NotePlaceJson{3, 2}));
    // This is the largest 64-bit unsigned value, so the space must not pass through a signed or
    // floating type on its way.
    EXPECT_EQ(must(decode_note_place(*json::parse_text(R"({"string": 2, "space": 18446744073709551615})"))),
              (NotePlaceJson{18446744073709551615u, 2}));
    check_cases<NotePlaceJson>({
        {R"({"space": -1, "string": 0})", "invalid value: integer `-1`, expected usize",
         "invalid value: integer `-1`, expected usize"},
        {R"({"space": 1})", "missing field `string`", "missing field `string`"},
        {"[3]", "invalid length 1, expected struct NotePlace with 2 elements",
         "invalid length 1, expected struct NotePlace with 2 elements"},
        {"true", "invalid type: boolean `true`, expected struct NotePlace",
         "invalid type: boolean `true`, expected struct NotePlace"},
    });

    // decode_fret skips unknown keys but has no positional form, so [5] is refused. Its errors
    // name the exact cause.
    EXPECT_EQ(must(decode_fret(*json::parse_text(R"({"x": [], "fret": 5})"))), std::uint8_t{5});
    EXPECT_EQ(decode_fret(*json::parse_text("[5]")).error(),
              "invalid type: sequence, expected struct variant NoteJson::Fret");
    EXPECT_EQ(decode_fret(*json::parse_text("{}")).error(), "missing field `fret`");
    EXPECT_EQ(decode_fret(*json::parse_text(R"({"fret": 256})")).error(), "invalid value: integer `256`, expected u8");

    // No tag names the variant: an object with a valid "fret" gives FretJson, and a string gives
    // NoteTextJson.
    EXPECT_EQ(must(decode_note_json(*json::parse_text(R"({"fret": 7})"))), NoteJson(FretJson{7}));
    EXPECT_EQ(must(decode_note_json(*json::parse_text("\"x\""))), NoteJson(NoteTextJson{"x"}));
    // Once neither variant fits, the specific reason is lost: 256 gives the same text as null,
    // whereas decode_fret reports the range.
    for (const char* bad : {"null", "5", R"({"fret": 256})", "[5]", R"({"fret": "5"})"}) {
        auto buffered = json::read_buffered_text<NoteJson>(bad);
        EXPECT_EQ(decode_note_json(*json::parse_text(bad)).error(),
                  "data did not match any variant of untagged enum NoteJson")
            << bad;
        // Stops the test if the read succeeded, because error() on the next line is meant for a
        // failed result.
        ASSERT_FALSE(buffered) << bad;
        EXPECT_EQ(buffered.error(), "data did not match any variant of untagged enum NoteJson") << bad;
    }
    // A repeated "fret" fails the object only where the repetition is still seen.
    const std::string twice = R"({"fret": 1, "fret": 1})";
    // Both entries hold 1, so this doesn't show which of two differing values would be kept.
    EXPECT_EQ(must(decode_note_json(*json::parse_text(twice))), NoteJson(FretJson{1}));
    EXPECT_FALSE(json::read_buffered_text<NoteJson>(twice));
}

}  // namespace
}  // namespace ortle::core
