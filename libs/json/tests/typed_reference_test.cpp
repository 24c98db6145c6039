/*
 * Reads a table of JSON inputs into the jt types and compares each outcome, success or the exact
 * error sentence, with the recorded one. The test walks the rows and turns the type name in each
 * into a template argument, which run-time data cannot supply by itself. The helper then takes the
 * input along three routes: straight from text, from a parsed value tree, and from buffered
 * content. The routes differ in wording and sometimes in what they accept, so a row keeps one
 * expectation for each. Rows share no state and can stand in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_records.hpp"

using namespace ortle::json;

namespace {

// One row: a target type, a document and three expected outcomes. The struct is an aggregate that
// the table fills by position, and all five members are strings, so two swapped entries still
// compile and show up only as failed comparisons. The outcomes record success or the message,
// never the value that was read: the row {"small": 1e39} expects OK on each route but does not say
// what the float then holds. A check on read values therefore needs a test of its own or another
// member here.
struct TypedCase {
    // Selects the C++ type. ReferenceTable compares it, with case, against the names it knows, and
    // it also labels failure messages. It is plain text that must be kept in step with that list
    // by hand; nothing derives it from the type. Types such as MidiOut, Bass and PlaceEnv have no
    // name of their own there and are reached through the union that holds them, for instance
    // MidiOut through a SoundSource row whose tag is "midiOut".
    std::string type;
    std::string input;
    std::string text;      // reading the text ("OK" when it reads)
    std::string value;     // reading the value tree parsed from it ("-" when it does not parse)
    std::string buffered;  // reading its buffered form
};

// Reference sentences of the widely used Rust serde/serde_json pair for the same shapes, with
// floats in this system's layout, and a position on every failure read from text (the
// reference leaves it off when a top-level union fails after being read whole). Four rows
// follow this system's own rules instead: a record whose fields all have defaults accepts a
// short array, a struct variant's array with elements left over in buffered content is
// "invalid length N, expected K elements in sequence", and "-0" is the integer 0.
const std::vector<TypedCase> kCases = {
        {"Rec", "{\"a\": 1, \"f\": 2}", "OK", "OK", "OK"},
        {"Rec", "{\"f\": 2, \"a\": 1, \"zzz\": [1, {\"x\": [}]}", "expected value at line 1 column 36", "-", "-"},
        {"Rec", "{\"f\": 2, \"a\": 1, \"zzz\": [1, {\"x\": null}]}", "OK", "OK", "OK"},
        {"Rec", "{}", "missing field `a` at line 1 column 2", "missing field `a`", "missing field `a`"},
        {"Rec", "{\"a\": 1}", "missing field `f` at line 1 column 8", "missing field `f`", "missing field `f`"},
        {"Rec", "{\"a\": 256, \"f\": 1}", "invalid value: integer `256`, expected u8 at line 1 column 9", "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8"},
        {"Rec", "{\"a\": -1, \"f\": 1}", "invalid value: integer `-1`, expected u8 at line 1 column 8", "invalid value: integer `-1`, expected u8", "invalid value: integer `-1`, expected u8"},
        {"Rec", "{\"a\": 2.0, \"f\": 1}", "invalid type: floating point `2.0`, expected u8 at line 1 column 9", "invalid type: floating point `2.0`, expected u8", "invalid type: floating point `2.0`, expected u8"},
        {"Rec", "{\"a\": 1e0, \"f\": 1}", "invalid type: floating point `1.0`, expected u8 at line 1 column 9", "invalid type: floating point `1.0`, expected u8", "invalid type: floating point `1.0`, expected u8"},
        {"Rec", "{\"a\": \"1\", \"f\": 1}", "invalid type: string \"1\", expected u8 at line 1 column 9", "invalid type: string \"1\", expected u8", "invalid type: string \"1\", expected u8"},
        {"Rec", "{\"a\": null, \"f\": 1}", "invalid type: null, expected u8 at line 1 column 10", "invalid type: null, expected u8", "invalid type: null, expected u8"},
        {"Rec", "{\"a\": true, \"f\": 1}", "invalid type: boolean `true`, expected u8 at line 1 column 10", "invalid type: boolean `true`, expected u8", "invalid type: boolean `true`, expected u8"},
        {"Rec", "{\"a\": [1], \"f\": 1}", "invalid type: sequence, expected u8 at line 1 column 6", "invalid type: sequence, expected u8", "invalid type: sequence, expected u8"},
        {"Rec", "{\"a\": {}, \"f\": 1}", "invalid type: map, expected u8 at line 1 column 6", "invalid type: map, expected u8", "invalid type: map, expected u8"},
        {"Rec", "{\"a\": 1, \"a\": 1, \"f\": 1}", "duplicate field `a` at line 1 column 12", "OK", "duplicate field `a`"},
        {"Rec", "{\"a\": 1 , \"a\" : 1, \"f\": 1}", "duplicate field `a` at line 1 column 14", "OK", "duplicate field `a`"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"b\": null, \"c\": 3}", "OK", "OK", "OK"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"c\": null}", "invalid type: null, expected f64 at line 1 column 26", "invalid type: null, expected f64", "invalid type: null, expected f64"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"c\": \"x\"}", "invalid type: string \"x\", expected f64 at line 1 column 25", "invalid type: string \"x\", expected f64", "invalid type: string \"x\", expected f64"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"d\": null}", "invalid type: null, expected a sequence at line 1 column 26", "invalid type: null, expected a sequence", "invalid type: null, expected a sequence"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"d\": [1, 40000]}", "invalid value: integer `40000`, expected i16 at line 1 column 31", "invalid value: integer `40000`, expected i16", "invalid value: integer `40000`, expected i16"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": \"always\"}", "unknown variant `always`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute` at line 1 column 30", "unknown variant `always`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`", "unknown variant `always`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": \"AlwaysPlay\"}", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute` at line 1 column 34", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": {\"alwaysPlay\": null}}", "OK", "OK", "OK"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": {\"alwaysPlay\": 1}}", "invalid type: integer `1`, expected unit at line 1 column 38", "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": {}}", "expected value at line 1 column 24", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": {\"alwaysPlay\": null, \"alwaysMute\": null}}", "expected value at line 1 column 41", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": 5}", "expected value at line 1 column 23", "invalid type: integer `5`, expected string or map", "invalid type: integer `5`, expected string or map"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": [1]}", "expected value at line 1 column 23", "invalid type: sequence, expected string or map", "invalid type: sequence, expected string or map"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"e\": null}", "expected value at line 1 column 23", "invalid type: null, expected string or map", "invalid type: null, expected string or map"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"g\": null}", "OK", "OK", "OK"},
        {"Rec", "{\"a\": 1, \"f\": 1, \"g\": -5}", "invalid value: integer `-5`, expected u32 at line 1 column 24", "invalid value: integer `-5`, expected u32", "invalid value: integer `-5`, expected u32"},
        {"Rec", "{\"a\": 1, \"f\": 2147483648}", "invalid value: integer `2147483648`, expected i32 at line 1 column 24", "invalid value: integer `2147483648`, expected i32", "invalid value: integer `2147483648`, expected i32"},
        {"Rec", "{\"a\": 1, \"f\": -2147483649}", "invalid value: integer `-2147483649`, expected i32 at line 1 column 25", "invalid value: integer `-2147483649`, expected i32", "invalid value: integer `-2147483649`, expected i32"},
        {"Rec", "{\"a\": 1, \"f\": 18446744073709551616}", "invalid type: floating point `1.8446744073709552e+19`, expected i32 at line 1 column 34", "invalid type: floating point `1.8446744073709552e+19`, expected i32", "invalid type: floating point `1.8446744073709552e+19`, expected i32"},
        {"Rec", "{\"c\": \"x\", \"a\": 300}", "invalid type: string \"x\", expected f64 at line 1 column 9", "invalid value: integer `300`, expected u8", "invalid type: string \"x\", expected f64"},
        {"Rec", "{\"b\": 5, \"a\": 300}", "invalid type: integer `5`, expected a string at line 1 column 7", "invalid value: integer `300`, expected u8", "invalid type: integer `5`, expected a string"},
        {"Rec", "[1, null, 2.5, [], \"alwaysMute\", 7, null]", "OK", "OK", "OK"},
        {"Rec", "[1, null]", "invalid length 5, expected struct Rec with 7 elements at line 1 column 9", "invalid length 5, expected struct Rec with 7 elements", "invalid length 5, expected struct Rec with 7 elements"},
        {"Rec", "[1]", "invalid length 1, expected struct Rec with 7 elements at line 1 column 3", "invalid length 1, expected struct Rec with 7 elements", "invalid length 1, expected struct Rec with 7 elements"},
        {"Rec", "[1, \"x\", 2.5, [], \"alwaysMute\", 7]", "OK", "OK", "OK"},
        {"Rec", "[1, \"x\", 2.5, [], \"alwaysMute\", 7, 1, 9]", "trailing characters at line 1 column 39", "invalid length 8, expected fewer elements in array", "invalid length 8, expected 7 elements in sequence"},
        {"Rec", "[]", "invalid length 0, expected struct Rec with 7 elements at line 1 column 2", "invalid length 0, expected struct Rec with 7 elements", "invalid length 0, expected struct Rec with 7 elements"},
        {"Rec", "\"x\"", "invalid type: string \"x\", expected struct Rec at line 1 column 3", "invalid type: string \"x\", expected struct Rec", "invalid type: string \"x\", expected struct Rec"},
        {"Rec", "5", "invalid type: integer `5`, expected struct Rec at line 1 column 1", "invalid type: integer `5`, expected struct Rec", "invalid type: integer `5`, expected struct Rec"},
        {"Rec", "null", "invalid type: null, expected struct Rec at line 1 column 4", "invalid type: null, expected struct Rec", "invalid type: null, expected struct Rec"},
        {"Rec", "{\"a\": 1, \"f\": 1,}", "trailing comma at line 1 column 17", "-", "-"},
        {"Rec", "{\"a\": 1, \"f\": 1} x", "trailing characters at line 1 column 18", "-", "-"},
        {"Rec", "{\"a\": 1\n, \"f\": 1, \"b\": 3}", "invalid type: integer `3`, expected a string at line 2 column 16", "invalid type: integer `3`, expected a string", "invalid type: integer `3`, expected a string"},
        {"Settings", "{}", "OK", "OK", "OK"},
        {"Settings", "[]", "OK", "OK", "OK"},
        {"Settings", "[1]", "OK", "OK", "OK"},
        {"Settings", "[1, \"x\", null, 4]", "trailing characters at line 1 column 16", "invalid length 4, expected fewer elements in array", "invalid length 4, expected 3 elements in sequence"},
        {"Settings", "{\"a\": null}", "invalid type: null, expected u8 at line 1 column 10", "invalid type: null, expected u8", "invalid type: null, expected u8"},
        {"Settings", "{\"c\": null}", "OK", "OK", "OK"},
        {"Guide", "\"alwaysPlay\"", "OK", "OK", "OK"},
        {"Guide", "\"AlwaysPlay\"", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute` at line 1 column 12", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`", "unknown variant `AlwaysPlay`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {"Guide", "5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map", "invalid type: integer `5`, expected string or map"},
        {"Guide", "true", "expected value at line 1 column 1", "invalid type: boolean `true`, expected string or map", "invalid type: boolean `true`, expected string or map"},
        {"Guide", "{\"alwaysPlay\": 1}", "invalid type: integer `1`, expected unit at line 1 column 16", "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit"},
        {"Guide", "{\"alwaysPlay\": null, \"x\": 1}", "expected value at line 1 column 19", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"Guide", "{\"nope\": null}", "unknown variant `nope`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute` at line 1 column 7", "unknown variant `nope`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`", "unknown variant `nope`, expected one of `muteUnderClips`, `alwaysPlay`, `alwaysMute`"},
        {"Guide", "{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"SoundSource", "{\"type\": \"builtIn\"}", "OK", "OK", "OK"},
        {"SoundSource", "{\"type\": \"builtIn\", \"port\": 3}", "OK", "OK", "OK"},
        {"SoundSource", "{\"port\": 3, \"type\": \"midiOut\"}", "OK", "OK", "OK"},
        {"SoundSource", "{\"port\": 3, \"type\": \"midiOut\", \"channel\": 300}", "invalid value: integer `300`, expected u8 at line 1 column 46", "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {"SoundSource", "{\"port\": 3}", "missing field `type` at line 1 column 11", "missing field `type`", "missing field `type`"},
        {"SoundSource", "{\"type\": \"midi\"}", "unknown variant `midi`, expected one of `builtIn`, `midiOut`, `plugin` at line 1 column 15", "unknown variant `midi`, expected one of `builtIn`, `midiOut`, `plugin`", "unknown variant `midi`, expected one of `builtIn`, `midiOut`, `plugin`"},
        {"SoundSource", "{\"type\": 1}", "invalid type: integer `1`, expected variant identifier at line 1 column 10", "invalid type: integer `1`, expected variant identifier", "missing field `port`"},
        {"SoundSource", "{\"type\": \"builtIn\", \"type\": \"builtIn\"}", "duplicate field `type` at line 1 column 26", "OK", "duplicate field `type`"},
        {"SoundSource", "{\"type\": \"midiOut\", \"port\": 1, \"port\": 2}", "duplicate field `port` at line 1 column 41", "OK", "duplicate field `port`"},
        {"SoundSource", "{\"type\": \"midiOut\"}", "missing field `port` at line 1 column 19", "missing field `port`", "missing field `port`"},
        {"SoundSource", "[\"midiOut\", 3, null]", "OK", "OK", "OK"},
        {"SoundSource", "[\"midiOut\", 3]", "invalid length 1, expected struct variant SoundSource::MidiOut with 2 elements at line 1 column 14", "invalid length 1, expected struct variant SoundSource::MidiOut with 2 elements", "invalid length 1, expected struct variant SoundSource::MidiOut with 2 elements"},
        {"SoundSource", "[\"midiOut\", 3, null, 4]", "invalid length 3, expected 2 elements in sequence at line 1 column 23", "invalid length 3, expected 2 elements in sequence", "invalid length 3, expected 2 elements in sequence"},
        {"SoundSource", "[\"builtIn\"]", "OK", "OK", "OK"},
        {"SoundSource", "[\"builtIn\", 1]", "invalid length 1, expected 0 elements in sequence at line 1 column 14", "invalid length 1, expected 0 elements in sequence", "invalid length 1, expected 0 elements in sequence"},
        {"SoundSource", "[]", "missing field `type` at line 1 column 2", "missing field `type`", "missing field `type`"},
        {"SoundSource", "[1]", "invalid type: integer `1`, expected variant identifier at line 1 column 2", "invalid type: integer `1`, expected variant identifier", "invalid length 0, expected struct variant SoundSource::MidiOut with 2 elements"},
        {"SoundSource", "\"builtIn\"", "invalid type: string \"builtIn\", expected internally tagged enum SoundSource at line 1 column 9", "invalid type: string \"builtIn\", expected internally tagged enum SoundSource", "invalid type: string \"builtIn\", expected internally tagged enum SoundSource"},
        {"SoundSource", "null", "invalid type: null, expected internally tagged enum SoundSource at line 1 column 4", "invalid type: null, expected internally tagged enum SoundSource", "invalid type: null, expected internally tagged enum SoundSource"},
        {"SoundSource", "{\"type\": \"plugin\", \"path\": \"x\"}", "OK", "OK", "OK"},
        {"SoundSource", "{\"type\": \"plugin\", \"path\": 5}", "invalid type: integer `5`, expected a string at line 1 column 29", "invalid type: integer `5`, expected a string", "invalid type: integer `5`, expected a string"},
        {"SoundSource", "{\"type\": \"midiOut\", \"port\": 1, \"channel\": {\"x\": 1}}", "invalid type: map, expected u8 at line 1 column 51", "invalid type: map, expected u8", "invalid type: map, expected u8"},
        {"Holder", "{\"source\": {\"type\": \"midiOut\"}, \"name\": \"x\"}", "missing field `port` at line 1 column 30", "missing field `port`", "missing field `port`"},
        {"Holder", "{\"name\": \"x\", \"source\": {\"type\": \"midiOut\"}}", "missing field `port` at line 1 column 44", "missing field `port`", "missing field `port`"},
        {"Holder", "{\"name\": \"x\", \"source\": {\"type\": \"midiOut\"}\n}", "missing field `port` at line 2 column 1", "missing field `port`", "missing field `port`"},
        {"Holder", "{\"source\": {\"port\": 1}, \"name\": \"x\"}", "missing field `type` at line 1 column 22", "missing field `type`", "missing field `type`"},
        {"Holder", "{\"source\": {\"type\": \"nope\"}, \"name\": \"x\"}", "unknown variant `nope`, expected one of `builtIn`, `midiOut`, `plugin` at line 1 column 26", "unknown variant `nope`, expected one of `builtIn`, `midiOut`, `plugin`", "unknown variant `nope`, expected one of `builtIn`, `midiOut`, `plugin`"},
        {"Holders", "{\"list\": [{\"type\": \"builtIn\"}, {\"type\": \"midiOut\"}, {\"type\": \"builtIn\"}]}", "missing field `port` at line 1 column 52", "missing field `port`", "missing field `port`"},
        {"Holders", "{\"list\": [{\"type\": \"builtIn\"}, {\"type\": \"midiOut\"} ]}", "missing field `port` at line 1 column 52", "missing field `port`", "missing field `port`"},
        {"InstrumentKind", "\"Banjo\"", "OK", "OK", "OK"},
        {"InstrumentKind", "\"Guitar\"", "invalid type: unit variant, expected struct variant at line 1 column 8", "invalid type: unit variant, expected struct variant", "invalid type: unit variant, expected struct variant"},
        {"InstrumentKind", "{\"Guitar\": {\"strings\": 6}}", "OK", "OK", "OK"},
        {"InstrumentKind", "{\"Guitar\": {}}", "missing field `strings` at line 1 column 13", "missing field `strings`", "missing field `strings`"},
        {"InstrumentKind", "{\"Guitar\": {\"strings\": 6, \"x\": 1}}", "OK", "OK", "OK"},
        {"InstrumentKind", "{\"Guitar\": [6]}", "OK", "invalid type: sequence, expected struct variant", "OK"},
        {"InstrumentKind", "{\"Guitar\": [6, 7]}", "trailing characters at line 1 column 16", "invalid type: sequence, expected struct variant", "invalid length 2, expected 1 element in sequence"},
        {"InstrumentKind", "{\"Guitar\": 6}", "invalid type: integer `6`, expected struct variant InstrumentKind::Guitar at line 1 column 12", "invalid type: integer `6`, expected struct variant", "invalid type: integer `6`, expected struct variant"},
        {"InstrumentKind", "{\"Guitar\": null}", "invalid type: null, expected struct variant InstrumentKind::Guitar at line 1 column 15", "invalid type: null, expected struct variant", "invalid type: null, expected struct variant"},
        {"InstrumentKind", "{\"Guitar\": {\"strings\": 6}, \"Bass\": {\"strings\": 4}}", "expected value at line 1 column 25", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"InstrumentKind", "{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"InstrumentKind", "{\"Banjo\": null}", "OK", "OK", "OK"},
        {"InstrumentKind", "{\"Banjo\": {}}", "invalid type: map, expected unit at line 1 column 10", "invalid type: map, expected unit", "OK"},
        {"InstrumentKind", "{\"Banjo\": 5}", "invalid type: integer `5`, expected unit at line 1 column 11", "invalid type: integer `5`, expected unit", "invalid type: integer `5`, expected unit"},
        {"InstrumentKind", "{\"Piano\": null}", "unknown variant `Piano`, expected one of `Guitar`, `Bass`, `Banjo`, `Drums` at line 1 column 8", "unknown variant `Piano`, expected one of `Guitar`, `Bass`, `Banjo`, `Drums`", "unknown variant `Piano`, expected one of `Guitar`, `Bass`, `Banjo`, `Drums`"},
        {"InstrumentKind", "7", "expected value at line 1 column 1", "invalid type: integer `7`, expected string or map", "invalid type: integer `7`, expected string or map"},
        {"InstrumentKind", "[1]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map", "invalid type: sequence, expected string or map"},
        {"NoteValue", "{\"Fret\": 5}", "OK", "OK", "OK"},
        {"NoteValue", "{\"Fret\": 300}", "invalid value: integer `300`, expected u8 at line 1 column 12", "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {"NoteValue", "\"Fret\"", "invalid type: unit variant, expected newtype variant at line 1 column 6", "invalid type: unit variant, expected newtype variant", "invalid type: unit variant, expected newtype variant"},
        {"NoteValue", "{\"Fret\": null}", "invalid type: null, expected u8 at line 1 column 13", "invalid type: null, expected u8", "invalid type: null, expected u8"},
        {"NoteValue", "{\"Fret\": 5, \"Muted\": null}", "expected value at line 1 column 10", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"NoteValue", "\"Stop\"", "OK", "OK", "OK"},
        {"NoteJson", "{\"fret\": 3}", "OK", "OK", "OK"},
        {"NoteJson", "\"x\"", "OK", "OK", "OK"},
        {"NoteJson", "[3]", "data did not match any variant of untagged enum NoteJson at line 1 column 3", "data did not match any variant of untagged enum NoteJson", "data did not match any variant of untagged enum NoteJson"},
        {"NoteJson", "{\"fret\": 300}", "data did not match any variant of untagged enum NoteJson at line 1 column 13", "data did not match any variant of untagged enum NoteJson", "data did not match any variant of untagged enum NoteJson"},
        {"NoteJson", "5", "data did not match any variant of untagged enum NoteJson at line 1 column 1", "data did not match any variant of untagged enum NoteJson", "data did not match any variant of untagged enum NoteJson"},
        {"Op", "{\"kind\": \"Tab\", \"op\": {\"edit\": 1}}", "OK", "OK", "OK"},
        {"Op", "{\"op\": {\"edit\": 1}, \"kind\": \"Tab\"}", "OK", "OK", "OK"},
        {"Op", "{\"kind\": \"Clear\"}", "OK", "OK", "OK"},
        {"Op", "{\"kind\": \"Tab\"}", "missing field `op` at line 1 column 15", "missing field `op`", "missing field `op`"},
        {"Op", "{\"op\": {\"edit\": 1}}", "missing field `kind` at line 1 column 19", "missing field `kind`", "missing field `kind`"},
        {"Op", "{}", "missing field `kind` at line 1 column 2", "missing field `kind`", "missing field `kind`"},
        {"Op", "{\"kind\": \"Tab\", \"x\": 1, \"op\": {\"edit\": 1}}", "OK", "OK", "OK"},
        {"Op", "{\"kind\": \"Tab\", \"op\": {\"edit\": 1}, \"kind\": \"Tab\"}", "duplicate field `kind` at line 1 column 41", "OK", "duplicate field `kind`"},
        {"Op", "[\"Tab\", {\"edit\": 1}]", "OK", "OK", "OK"},
        {"Op", "[\"Tab\"]", "invalid length 1, expected adjacently tagged enum Op at line 1 column 7", "invalid length 1, expected adjacently tagged enum Op", "invalid length 1, expected adjacently tagged enum Op"},
        {"Op", "[]", "invalid length 0, expected adjacently tagged enum Op at line 1 column 2", "invalid length 0, expected adjacently tagged enum Op", "invalid length 0, expected adjacently tagged enum Op"},
        {"Op", "5", "invalid type: integer `5`, expected adjacently tagged enum Op at line 1 column 1", "invalid type: integer `5`, expected adjacently tagged enum Op", "invalid type: integer `5`, expected adjacently tagged enum Op"},
        {"Misc", "{\"triple\": [1, 2, 3]}", "OK", "OK", "OK"},
        {"Misc", "{\"triple\": [1, 2]}", "invalid length 2, expected a tuple of size 3 at line 1 column 17", "invalid length 2, expected a tuple of size 3", "invalid length 2, expected a tuple of size 3"},
        {"Misc", "{\"triple\": [1, 2, 3, 4]}", "trailing characters at line 1 column 22", "invalid length 4, expected fewer elements in array", "invalid length 4, expected 3 elements in sequence"},
        {"Misc", "{\"triple\": 5}", "invalid type: integer `5`, expected a tuple of size 3 at line 1 column 12", "invalid type: integer `5`, expected a tuple of size 3", "invalid type: integer `5`, expected a tuple of size 3"},
        {"Misc", "{\"pairs\": [[1, 2], [3]]}", "invalid length 1, expected a tuple of size 2 at line 1 column 22", "invalid length 1, expected a tuple of size 2", "invalid length 1, expected a tuple of size 2"},
        {"Misc", "{\"pairs\": [[1, 2], {\"a\": 1}]}", "invalid type: map, expected a tuple of size 2 at line 1 column 19", "invalid type: map, expected a tuple of size 2", "invalid type: map, expected a tuple of size 2"},
        {"Misc", "{\"params\": {\"b\": 1, \"a\": 2.5, \"b\": 3}}", "OK", "OK", "OK"},
        {"Misc", "{\"params\": {\"a\": \"x\"}}", "invalid type: string \"x\", expected f64 at line 1 column 20", "invalid type: string \"x\", expected f64", "invalid type: string \"x\", expected f64"},
        {"Misc", "{\"params\": []}", "invalid type: sequence, expected a map at line 1 column 11", "invalid type: sequence, expected a map", "invalid type: sequence, expected a map"},
        {"Misc", "{\"small\": 1e39}", "OK", "OK", "OK"},
        {"Misc", "{\"small\": 0.1}", "OK", "OK", "OK"},
        {"Misc", "{\"big\": 9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27", "invalid value: integer `9223372036854775808`, expected i64", "invalid value: integer `9223372036854775808`, expected i64"},
        {"Misc", "{\"sb\": -129}", "invalid value: integer `-129`, expected i8 at line 1 column 11", "invalid value: integer `-129`, expected i8", "invalid value: integer `-129`, expected i8"},
        {"Misc", "{\"sb\": 128}", "invalid value: integer `128`, expected i8 at line 1 column 10", "invalid value: integer `128`, expected i8", "invalid value: integer `128`, expected i8"},
        {"Misc", "{\"flag\": 1}", "invalid type: integer `1`, expected a boolean at line 1 column 10", "invalid type: integer `1`, expected a boolean", "invalid type: integer `1`, expected a boolean"},
        {"Misc", "{\"flag\": \"true\"}", "invalid type: string \"true\", expected a boolean at line 1 column 15", "invalid type: string \"true\", expected a boolean", "invalid type: string \"true\", expected a boolean"},
        {"Misc", "{\"any\": {\"a\": [1, 2.0, null]}}", "OK", "OK", "OK"},
        {"Misc", "{\"small\": 1e400}", "number out of range at line 1 column 15", "-", "-"},
        {"Misc", "{\"small\": -0}", "OK", "OK", "OK"},
        {"Misc", "{\"big\": -0}", "OK", "OK", "OK"},
        {"Misc", "{\"big\": 1.5e300}", "invalid type: floating point `1.5e+300`, expected i64 at line 1 column 15", "invalid type: floating point `1.5e+300`, expected i64", "invalid type: floating point `1.5e+300`, expected i64"},
        {"Misc", "{\"big\": 0.000001}", "invalid type: floating point `1e-6`, expected i64 at line 1 column 16", "invalid type: floating point `1e-6`, expected i64", "invalid type: floating point `1e-6`, expected i64"},
        {"Misc", "{\"big\": 1e20}", "invalid type: floating point `1e+20`, expected i64 at line 1 column 12", "invalid type: floating point `1e+20`, expected i64", "invalid type: floating point `1e+20`, expected i64"},
        {"Env", "{\"op\": \"Edit\", \"edit\": {\"Banjo\": {}}}", "OK", "OK", "OK"},
        {"Env", "{\"op\": \"Edit\", \"edit\": {\"Guitar\": [6]}}", "OK", "OK", "OK"},
        {"Env", "{\"op\": \"Edit\", \"edit\": {\"Guitar\": [6, 7]}}", "invalid length 2, expected 1 element in sequence at line 1 column 42", "invalid length 2, expected 1 element in sequence", "invalid length 2, expected 1 element in sequence"},
        {"Env", "{\"op\": \"Edit\", \"edit\": \"Guitar\"}", "invalid type: unit variant, expected struct variant at line 1 column 32", "invalid type: unit variant, expected struct variant", "invalid type: unit variant, expected struct variant"},
        {"Env", "{\"op\": \"Edit\", \"edit\": {\"Guitar\": {\"strings\": 1, \"strings\": 2}}}", "duplicate field `strings` at line 1 column 64", "OK", "duplicate field `strings`"},
        {"Env", "{\"op\": \"Edit\", \"edit\": 5}", "invalid type: integer `5`, expected string or map at line 1 column 25", "invalid type: integer `5`, expected string or map", "invalid type: integer `5`, expected string or map"},
        {"Env", "{\"op\": \"Edit\", \"edit\": {}}", "invalid value: map, expected map with a single key at line 1 column 26", "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {"Env", "{\"op\": \"Place\", \"rec\": {\"a\": 1, \"a\": 2, \"f\": 1}}", "duplicate field `a` at line 1 column 48", "OK", "duplicate field `a`"},
        {"Env", "{\"op\": \"Place\", \"rec\": [1, null, 0, [], \"alwaysMute\", 1, null, 5]}", "invalid length 8, expected 7 elements in sequence at line 1 column 66", "invalid length 8, expected 7 elements in sequence", "invalid length 8, expected 7 elements in sequence"},
        {"Env", "{\"op\": \"Place\", \"rec\": {\"a\": 1, \"f\": 1, \"e\": {\"alwaysPlay\": {}}}}", "OK", "OK", "OK"},
        {"Env", "{\"op\": \"Place\", \"rec\": {\"a\": 1, \"f\": 1, \"e\": 1}}", "invalid type: integer `1`, expected string or map at line 1 column 48", "invalid type: integer `1`, expected string or map", "invalid type: integer `1`, expected string or map"},
        {"Env", "{\"op\": \"Place\", \"rec\": {\"a\": 1, \"f\": 1, \"e\": 3}}", "invalid type: integer `3`, expected string or map at line 1 column 48", "invalid type: integer `3`, expected string or map", "invalid type: integer `3`, expected string or map"},
        {"Env", "{\"op\": \"Nest\", \"src\": {\"type\": 1, \"port\": 2}}", "OK", "OK", "OK"},
        {"Env", "{\"op\": \"Nest\", \"src\": {\"type\": 5}}", "invalid value: integer `5`, expected variant index 0 <= i < 3 at line 1 column 34", "invalid value: integer `5`, expected variant index 0 <= i < 3", "invalid value: integer `5`, expected variant index 0 <= i < 3"},
        {"Env", "{\"op\": \"Nest\", \"src\": {\"type\": -1}}", "invalid type: integer `-1`, expected variant identifier at line 1 column 35", "invalid type: integer `-1`, expected variant identifier", "invalid type: integer `-1`, expected variant identifier"},
        {"Env", "{\"op\": \"Tup\", \"t\": [1, 2, 3]}", "invalid length 3, expected 2 elements in sequence at line 1 column 29", "invalid length 3, expected 2 elements in sequence", "invalid length 3, expected 2 elements in sequence"},
        {"Env", "{\"op\": \"Tup\", \"t\": [1]}", "invalid length 1, expected a tuple of size 2 at line 1 column 23", "invalid length 1, expected a tuple of size 2", "invalid length 1, expected a tuple of size 2"},
        {"Env", "{\"op\": \"Tup\"}", "missing field `t` at line 1 column 13", "missing field `t`", "missing field `t`"},
        {"Env", "{\"op\": 0, \"edit\": \"Banjo\"}", "invalid type: integer `0`, expected variant identifier at line 1 column 8", "invalid type: integer `0`, expected variant identifier", "OK"},
};

// Runs one row against T, which the caller must have matched to c.type, as nothing here compares
// the two. The text route comes first because it has an expectation for every row, malformed input
// included; the other two run only once the input has parsed as plain JSON. The three outcomes can
// all differ. For InstrumentKind, {"Guitar": [6, 7]} gives "trailing characters" with a position
// from text, "invalid type: sequence, expected struct variant" from the tree, and "invalid length
// 2, expected 1 element in sequence" from buffered content.
template <class T>
void check(const TypedCase& c) {
    // Brings a read result into the form the table stores: OK on success, the error sentence
    // otherwise. The parameter is generic so that one lambda serves the results of all three
    // readers; it asks of them only a test for success and an error() that combines with a string.
    // The test comes first, so error() is called on failures alone. The return type is deduced by
    // value, so no reference into the temporary result leaves the lambda. The value read on
    // success is dropped.
    auto show = [](const auto& r) { return r ? std::string("OK") : r.error(); };
    EXPECT_EQ(show(read_text<T>(c.input)), c.text) << c.type << " text: " << c.input;
    // Parses with no target type, so the outcome depends on the JSON alone and not on T. The tree
    // is then the source for the second route. Repeated keys do not stop the parser, and the tree
    // no longer shows them to the typed reader: {"a": 1, "a": 1, "f": 1} reads as Rec from the
    // tree, while the text and buffered routes report a duplicate field.
    auto v = parse_text(c.input);
    // The dash marks input that the untyped parser must refuse, which leaves no tree to read. Four
    // rows use it: a broken array under an unknown key, a comma before the closing brace, text
    // after the end of the document, and the number 1e400, which is out of range even for a
    // double. By contrast 1e39 parses, being too large only for a float, and its row expects OK.
    // Input that is valid JSON but wrong for T must not carry the dash, since it parses and would
    // fail the next check.
    if (c.value == "-") {
        // Checks only that parsing fails, not what the parser says; the sentence for this input
        // has been compared on the text route above. If the input does parse, the failure shows
        // the document so that the row can be found. A non-fatal check is enough here, because the
        // function returns straight after it whichever way it goes.
        EXPECT_FALSE(v) << c.input;
        // Leaves before v is dereferenced, as on the expected path it holds no tree. The buffered
        // route is skipped as well, so the dash in the last column of such a row is never compared
        // and another text there would change nothing. The reverse does not hold: the dash has its
        // special meaning in the value column only. Put in the buffered column alone, it would be
        // compared as an ordinary sentence and fail.
        return;
    }
    // Has to be the fatal form, since the next step dereferences v. A fatal GoogleTest assertion
    // returns from the enclosing function, which must therefore return void, as check does. It
    // ends this row only: the loop in ReferenceTable does not look at the outcome and goes on to
    // the next one. Rows that expect a typed error still have to pass here. For example {"a": 256,
    // "f": 1} is well-formed JSON, and 256 is wrong only once it is read as a u8.
    ASSERT_TRUE(v) << c.input;
    EXPECT_EQ(show(read_value<T>(*v)), c.value) << c.type << " value: " << c.input;
    // Starts again from the input text and not from v, so repeated keys are still seen and
    // reported. Sentences have no position. Buffered content is looser in places: {"Banjo": {}}
    // reads here and on neither other route. A number can also serve as the tag: for SoundSource,
    // {"type": 1} picks the case at index 1, midiOut, and so fails with "missing field `port`",
    // where the other two routes reject the integer itself. In the same way [1] ends in a length
    // error naming SoundSource::MidiOut.
    EXPECT_EQ(show(read_buffered_text<T>(c.input)), c.buffered) << c.type << " buffered: " << c.input;
}

}  // namespace

TEST(TypedRead, ReferenceTable) {
    // Takes each row by reference to avoid copying five strings. The loop runs to the end whatever
    // a row does: the checks are non-fatal or return only from check, so one run lists every
    // mismatch in the table and not just the first. The table is a namespace-scope constant of
    // this same source, set up before the tests run. With no rows the loop would do nothing and
    // the test would still pass.
    for (const auto& c : kCases) {
        // Turns the run-time name into a compile-time type. Each branch instantiates check for its
        // type, so a missing or broken description stops the build even if no row uses it. Whole
        // strings are compared, so "Holder" does not catch "Holders" and the order of branches is
        // free. A name without a branch falls to the last else, which records a failure showing
        // the name, so a misspelt row cannot pass unread. A new type needs both a branch here and
        // rows that carry its name.
        if (c.type == "Rec") check<jt::Rec>(c);
        else if (c.type == "Settings") check<jt::Settings>(c);
        else if (c.type == "Guide") check<jt::Guide>(c);
        else if (c.type == "SoundSource") check<jt::SoundSource>(c);
        else if (c.type == "Holder") check<jt::Holder>(c);
        else if (c.type == "Holders") check<jt::Holders>(c);
        else if (c.type == "InstrumentKind") check<jt::InstrumentKind>(c);
        else if (c.type == "NoteValue") check<jt::NoteValue>(c);
        else if (c.type == "NoteJson") check<jt::NoteJson>(c);
        else if (c.type == "Op") check<jt::Op>(c);
        else if (c.type == "Misc") check<jt::Misc>(c);
        else if (c.type == "Env") check<jt::Env>(c);
        else ADD_FAILURE() << c.type;
    }
}
