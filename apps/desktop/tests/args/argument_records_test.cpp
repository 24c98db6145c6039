/*
 * Feeds JSON texts to the readers of the command arguments and checks the record that comes out,
 * or the exact wording of the refusal. The tests hand tables of rows to one shared routine, which
 * parses the text, reads the parsed value with the codec of the type under test and compares the
 * outcome with the row. Rows cover the object form and, where the type has one, the array form of
 * the same record, so a change to field order, defaults or error wording shows up here. The last
 * test also goes the other way and pins the text written for a theme and its gradients. No state
 * passes between tests, and rows don't depend on one another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "args/argument_records.hpp"
#include "ortle/project/effects/chain_ref.hpp"
#include "args/key_maps.hpp"
#include "dispatch/take.hpp"
#include "args/theme.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace argument_records_test {

using namespace ortle;
using namespace ortle::desktop;
using ortle::project::AudioChain;
using ortle::project::BusChain;
using ortle::project::ChainRef;
using ortle::project::MasterChain;
using ortle::project::MidiChain;
using ortle::project::TabChain;

namespace {

// One reading of an argument's value: the record it gives, or the reader's sentence. The
// sentences are those of the serde / serde_json pair for the same shapes (floats in this
// system's layout), except where a comment says the system's own rule differs.
template <class T>
struct Case {
    // Has to be well-formed JSON: a text that does not parse ends its table at once instead of
    // counting as a refused value.
    std::string input;
    // Present when the reading must succeed. An empty optional means that it must fail with
    // `message`.
    std::optional<T> value;
    // Compared whole, so a change of one backquote or comma fails the row. Rows that succeed leave
    // it "" and it is not looked at.
    std::string message;
};

// Runs one table. C defaults to the codec registered for T; pass another where the same C++ type
// is read under different rules, as with RemapCodec or the usize list. The ASSERT lines return
// from this function only, so the first row that breaks one skips the rest of its table, while the
// calling test goes on to its next table. T needs an operator==.
template <class T, class C = json::Codec<T>>
void check(const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        // Failures in all tables are raised from the same few lines below, so the input text is
        // what tells the rows apart.
        SCOPED_TRACE(c.input);
        auto parsed = json::parse_text(c.input);
        ASSERT_TRUE(parsed) << parsed.error();
        auto read = args::read_with<T, C>(*parsed);
        if (c.value) {
            ASSERT_TRUE(read) << read.error();
            // A mismatch is reported just as false, without the two values; look at the traced
            // input to find the row.
            EXPECT_TRUE(*read == *c.value);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.message);
        }
    }
}

// The kinds stand in a fixed order that the reader's sentence has to repeat. It is a std::string
// so that rows can join it to a literal with +.
const std::string kChainKinds = "expected one of `tab`, `audio`, `midi`, `bus`, `master`";

}  // namespace

// In an object the tag may stand before or after `id`, unknown keys are skipped, and `master`
// ignores an `id` given to it. In an array the tag comes first and the lengths in the sentences
// count only what follows it: ["bus","b-1","x"] is reported as length 2, and ["master",1] as
// length 1 where 0 is expected. Arrays are therefore stricter than objects about extras. Kinds are
// matched with their case, so `Tab` is unknown.
TEST(ArgumentRecords, ChainRef) {
    check<ChainRef>({
        {R"({"kind":"tab","id":"t-1"})", TabChain{"t-1"}, ""},
        {R"({"id":"t-1","kind":"tab"})", TabChain{"t-1"}, ""},
        {R"({"kind":"audio","id":"a-2"})", AudioChain{"a-2"}, ""},
        {R"({"kind":"midi","id":"m-1"})", MidiChain{"m-1"}, ""},
        {R"({"kind":"master","id":"x"})", MasterChain{}, ""},
        {R"({"kind":"master"})", MasterChain{}, ""},
        {R"({"kind":"bus","id":"b","extra":[1]})", BusChain{"b"}, ""},
        {R"(["bus","b-1"])", BusChain{"b-1"}, ""},
        {R"(["master"])", MasterChain{}, ""},
        {R"({"kind":"tab"})", std::nullopt, "missing field `id`"},
        {R"({"kind":"Tab","id":"t-1"})", std::nullopt, "unknown variant `Tab`, " + kChainKinds},
        {R"({"id":"t-1"})", std::nullopt, "missing field `kind`"},
        {R"(["bus"])", std::nullopt, "invalid length 0, expected struct variant ChainRef::Bus with 1 element"},
        {R"(["tab"])", std::nullopt, "invalid length 0, expected struct variant ChainRef::Tab with 1 element"},
        {R"(["bus","b-1","x"])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
        {R"(["master",1])", std::nullopt, "invalid length 1, expected 0 elements in sequence"},
        {R"([])", std::nullopt, "missing field `kind`"},
        {R"("master")", std::nullopt, "invalid type: string \"master\", expected internally tagged enum ChainRef"},
        {R"(5)", std::nullopt, "invalid type: integer `5`, expected internally tagged enum ChainRef"},
        {R"(null)", std::nullopt, "invalid type: null, expected internally tagged enum ChainRef"},
        {R"({"kind":1,"id":"a"})", std::nullopt, "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind":null})", std::nullopt, "invalid type: null, expected variant identifier"},
        {R"({"kind":"audio","id":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
        {R"({"kind":"midi","id":null})", std::nullopt, "invalid type: null, expected a string"},
    });
}

// The name is optional for `current` and required for `preset`. Leaving it out works only in an
// object: ["current"] fails with length 0, while ["current",null] fills the place and gives an
// empty name. With two variants the sentence joins them with "or"; the longer list of chain kinds
// above uses "one of".
TEST(ArgumentRecords, RigIn) {
    check<RigIn>({
        {R"({"type":"current"})", CurrentRig{}, ""},
        {R"({"type":"current","name":null})", CurrentRig{}, ""},
        {R"({"type":"current","name":"A"})", CurrentRig{"A"}, ""},
        {R"({"type":"preset","name":"Crunch"})", PresetRig{"Crunch"}, ""},
        {R"(["current",null])", CurrentRig{}, ""},
        {R"(["preset","x"])", PresetRig{"x"}, ""},
        {R"({"type":"preset"})", std::nullopt, "missing field `name`"},
        {R"({"name":"x"})", std::nullopt, "missing field `type`"},
        {R"({"type":"Preset","name":"x"})", std::nullopt, "unknown variant `Preset`, expected `current` or `preset`"},
        {R"("current")", std::nullopt, "invalid type: string \"current\", expected internally tagged enum RigIn"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected internally tagged enum RigIn"},
        {R"(["current"])", std::nullopt, "invalid length 0, expected struct variant RigIn::Current with 1 element"},
        {R"({"type":"preset","name":3})", std::nullopt, "invalid type: integer `3`, expected a string"},
    });
}

// Absent fields, in either form, take the record's defaults (serde reports a short array).
TEST(ArgumentRecords, Windows) {
    // Array elements fill the fields in declaration order, so [0.03] replaces the first number and
    // keeps 0.1, 0.15 and false. An integer is accepted for a floating point field ({"perfect":1}
    // gives 1.0) but not for the boolean. Null does not count as absent: it is refused even though
    // the field has a default. The length in the last array row is that of the whole array, 5 for
    // four fields, since there is no tag to leave out.
    check<Windows>({
        {R"({})", Windows{}, ""},
        {R"([])", Windows{}, ""},
        {R"({"ok":0.2})", Windows{0.05, 0.1, 0.2, false}, ""},
        {R"([0.03])", Windows{0.03, 0.1, 0.15, false}, ""},
        {R"({"perfect":1,"unknown":[]})", Windows{1.0, 0.1, 0.15, false}, ""},
        {R"([0.1,0.2,0.3,true])", Windows{0.1, 0.2, 0.3, true}, ""},
        {R"({"anyOctave":1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
        {R"({"perfect":"a"})", std::nullopt, "invalid type: string \"a\", expected f64"},
        {R"({"perfect":null})", std::nullopt, "invalid type: null, expected f64"},
        {R"([0.1,0.2,0.3,true,5])", std::nullopt, "invalid length 5, expected fewer elements in array"},
        {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct Windows"},
        {R"(null)", std::nullopt, "invalid type: null, expected struct Windows"},
    });
}

// Absent fields, in either form, take their defaults (serde reports a short array).
TEST(ArgumentRecords, AudioSetupJson) {
    // Null clears `device` and `sampleRate`, which are optional, but is refused for `driver`,
    // which has a default and yet must be a string when present. The two kinds of number error
    // differ: 48000.0 is the wrong type although it is whole, while -1 and 4294967296 are integers
    // outside the range of u32, whose largest value is 4294967295, and so are invalid values.
    check<AudioSetupJson>({
        {R"({})", AudioSetupJson{}, ""},
        {R"([])", AudioSetupJson{}, ""},
        {R"({"driver":"jack","device":"X"})", AudioSetupJson{"jack", "X", {}, {}}, ""},
        {R"({"device":null,"sampleRate":null})", AudioSetupJson{}, ""},
        {R"(["asio",null,44100])", AudioSetupJson{"asio", {}, 44100u, {}}, ""},
        {R"({"driver":"wasapi","sampleRate":48000,"bufferFrames":256})", AudioSetupJson{"wasapi", {}, 48000u, 256u}, ""},
        {R"({"driver":null})", std::nullopt, "invalid type: null, expected a string"},
        {R"({"sampleRate":48000.0})", std::nullopt, "invalid type: floating point `48000.0`, expected u32"},
        {R"({"sampleRate":-1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
        {R"({"bufferFrames":4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        {R"(3)", std::nullopt, "invalid type: integer `3`, expected struct AudioSetupJson"},
    });
}

// Both fields are required, so a short array is an error here, unlike in the two records above.
// `project` takes any JSON value and keeps it as it came. Null is a real value for it:
// {"song":"s","project":null} succeeds, while leaving the key out gives a missing field.
TEST(ArgumentRecords, SnapshotData) {
    check<SnapshotData>({
        {R"({"song":"s","project":null})", SnapshotData{"s", json::Value()}, ""},
        {R"({"project":{"a":[1]},"song":"s"})", SnapshotData{"s", json::Object{{"a", json::Array{json::Value(1)}}}}, ""},
        {R"(["s",[1]])", SnapshotData{"s", json::Array{json::Value(1)}}, ""},
        {R"({"song":"s"})", std::nullopt, "missing field `project`"},
        {R"({"project":{}})", std::nullopt, "missing field `song`"},
        {R"(["s"])", std::nullopt, "invalid length 1, expected struct SnapshotData with 2 elements"},
        {R"(["s",1,2])", std::nullopt, "invalid length 3, expected fewer elements in array"},
        {R"({"song":5,"project":1})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {R"("s")", std::nullopt, "invalid type: string \"s\", expected struct SnapshotData"},
    });
}

// A choice is written as a bare word or as a map with that word as its single key and null as the
// value. An empty map and a map with two keys get the same sentence, and a value other than null
// is refused as not being a unit. The word must match exactly, including its case.
TEST(ArgumentRecords, ChoiceWords) {
    check<Sharing>({
        {R"("private")", Sharing::Private, ""},
        {R"("shared")", Sharing::Shared, ""},
        {R"({"shared":null})", Sharing::Shared, ""},
        {R"("Shared")", std::nullopt, "unknown variant `Shared`, expected `private` or `shared`"},
        {R"({"shared":1})", std::nullopt, "invalid type: integer `1`, expected unit"},
        {R"({"shared":null,"private":null})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"(1)", std::nullopt, "invalid type: integer `1`, expected string or map"},
        {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
        {R"(["shared"])", std::nullopt, "invalid type: sequence, expected string or map"},
    });
    // The same rules hold for this choice. The trailing blank in "melody " shows that words are
    // not trimmed before they are compared.
    check<ToMidi>({
        {R"("drums")", ToMidi::Drums, ""},
        {R"({"melody":null})", ToMidi::Melody, ""},
        {R"("melody ")", std::nullopt, "unknown variant `melody `, expected `melody` or `drums`"},
    });
}

// Keys are the note numbers written plainly; serde would also take "036" and "+36".
TEST(ArgumentRecords, Remap) {
    // Keys and values both have to fit u8 but fail differently. A bad key is reported as a string
    // of the wrong type whatever is wrong with it, so "256" and "x" get the same kind of sentence,
    // while the value 300 is an invalid value. RemapCodec is named because the keys follow its own
    // rule: one plain spelling per number, so no two different keys can mean the same note.
    check<Remap, RemapCodec>({
        {R"({"36":38})", Remap{{36, 38}}, ""},
        {R"({"255":255,"0":0})", Remap{{0, 0}, {255, 255}}, ""},
        {R"({})", Remap{}, ""},
        {R"({"300":1})", std::nullopt, "invalid type: string \"300\", expected u8"},
        {R"({"256":1})", std::nullopt, "invalid type: string \"256\", expected u8"},
        {R"({"x":1})", std::nullopt, "invalid type: string \"x\", expected u8"},
        {R"({"-1":1})", std::nullopt, "invalid type: string \"-1\", expected u8"},
        {R"({"":1})", std::nullopt, "invalid type: string \"\", expected u8"},
        {R"({"036":1})", std::nullopt, "invalid type: string \"036\", expected u8"},
        {R"({"+36":1})", std::nullopt, "invalid type: string \"+36\", expected u8"},
        {R"({" 36":1})", std::nullopt, "invalid type: string \" 36\", expected u8"},
        {R"({"36":300})", std::nullopt, "invalid value: integer `300`, expected u8"},
        {R"({"36":-1})", std::nullopt, "invalid value: integer `-1`, expected u8"},
        {R"({"36":1.5})", std::nullopt, "invalid type: floating point `1.5`, expected u8"},
        {R"({"36":"38"})", std::nullopt, "invalid type: string \"38\", expected u8"},
        {R"([[36,38]])", std::nullopt, "invalid type: sequence, expected a map"},
    });
}

TEST(ArgumentRecords, PunchParamsAndLists) {
    // A punch range is an array of exactly two numbers with no object form. Integers widen, so
    // [1.5,2] gives 1.5 and 2.0. Too few elements are measured against the tuple size, too many
    // get the general array sentence.
    check<PunchRange>({
        {R"([1,2])", PunchRange{1.0, 2.0}, ""},
        {R"([1.5,2])", PunchRange{1.5, 2.0}, ""},
        {R"([1])", std::nullopt, "invalid length 1, expected a tuple of size 2"},
        {R"([])", std::nullopt, "invalid length 0, expected a tuple of size 2"},
        {R"([1,2,3])", std::nullopt, "invalid length 3, expected fewer elements in array"},
        {R"({"a":1})", std::nullopt, "invalid type: map, expected a tuple of size 2"},
        {R"(1)", std::nullopt, "invalid type: integer `1`, expected a tuple of size 2"},
        {R"(["1",2])", std::nullopt, "invalid type: string \"1\", expected f64"},
    });
    // Parameter values are kept as raw JSON, even a null inside a list, so nothing about their
    // types is checked at this stage. Only the outer shape has to be a map.
    check<AddinParams>({
        {R"({"b":1,"a":[null]})", AddinParams{{"a", json::Array{json::Value()}}, {"b", json::Value(1)}}, ""},
        {R"([])", std::nullopt, "invalid type: sequence, expected a map"},
        {R"(5)", std::nullopt, "invalid type: integer `5`, expected a map"},
    });
    // Both ends of the range, 0 and 255, are accepted and the first number past each end is
    // refused. 1.0 fails by type: a whole value does not turn a floating point number into an
    // integer.
    check<std::vector<std::uint8_t>>({
        {R"([0,255])", std::vector<std::uint8_t>{0, 255}, ""},
        {R"([256])", std::nullopt, "invalid value: integer `256`, expected u8"},
        {R"([-1])", std::nullopt, "invalid value: integer `-1`, expected u8"},
        {R"([1.0])", std::nullopt, "invalid type: floating point `1.0`, expected u8"},
        {R"({})", std::nullopt, "invalid type: map, expected a sequence"},
    });
    // The element codec is named explicitly, and its sentences speak of usize although the
    // elements are stored as std::uint64_t.
    check<std::vector<std::uint64_t>, json::ListOf<json::Usize>>({
        {R"([0,3])", std::vector<std::uint64_t>{0, 3}, ""},
        {R"([-1])", std::nullopt, "invalid value: integer `-1`, expected usize"},
        {R"([1.5])", std::nullopt, "invalid type: floating point `1.5`, expected usize"},
        {R"([null])", std::nullopt, "invalid type: null, expected usize"},
    });
}

// All four fields are required in either form, so three elements are reported against 4, and the
// unknown key `notes` is skipped. The numbers are exact in binary, 0.75 and 0.5 included, so
// comparing the f32 `fit` for equality is sound.
TEST(ArgumentRecords, DetectedChord) {
    check<DetectedChord>({
        {R"({"space":4,"seconds":1.5,"name":"Am","fit":0.75,"notes":[]})", DetectedChord{4.0, 1.5, "Am", 0.75f}, ""},
        {R"([4.0,1.5,"Am",0.5])", DetectedChord{4.0, 1.5, "Am", 0.5f}, ""},
        {R"([4.0,1.5,"Am"])", std::nullopt, "invalid length 3, expected struct DetectedChord with 4 elements"},
        {R"({"space":4,"seconds":1.5,"name":"Am"})", std::nullopt, "missing field `fit`"},
        {R"({"space":4,"seconds":1.5,"name":"Am","fit":null})", std::nullopt, "invalid type: null, expected f32"},
        {R"([4.0,1.5,"Am",0.5,1])", std::nullopt, "invalid length 5, expected fewer elements in array"},
        {R"("Am")", std::nullopt, "invalid type: string \"Am\", expected struct DetectedChord"},
    });
}

TEST(ArgumentRecords, SongQuery) {
    // The expected queries are filled in by field name, which keeps the rows below readable and
    // leaves the untouched fields at their defaults.
    SongQuery blues;
    blues.q = "blues";
    SongQuery paged;
    paged.instrument = "bass";
    paged.difficulty = 3u;
    paged.offset = 40u;
    paged.limit = 20u;
    // The array form has eight places. In [null,"bass",null,3,null,null,40,20] the second is the
    // instrument, the fourth the difficulty and the last two the offset and limit; moving a field
    // in the record would move these values. Null means not given, but it still counts towards the
    // length, so nine nulls are too many. The unknown key `page` is skipped.
    check<SongQuery>({
        {R"({})", SongQuery{}, ""},
        {R"([])", SongQuery{}, ""},
        {R"({"q":"blues","page":2})", blues, ""},
        {R"({"q":"blues","tuning":null,"sort":null})", blues, ""},
        {R"([null,"bass",null,3,null,null,40,20])", paged, ""},
        {R"({"limit":-5})", std::nullopt, "invalid value: integer `-5`, expected u32"},
        {R"({"offset":1.5})", std::nullopt, "invalid type: floating point `1.5`, expected u32"},
        {R"({"artistId":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
        {R"([null,null,null,null,null,null,null,null,null])", std::nullopt,
         "invalid length 9, expected fewer elements in array"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected struct SongQuery"},
    });
}

TEST(ArgumentRecords, GradientAndTheme) {
    // Nested records choose their form one by one: the first stop is an object and the second an
    // array, inside a gradient that is an object. An error deep inside comes out as the inner
    // reader's sentence, with no path to the element.
    check<Gradient>({
        {R"({"angle":105,"stops":[{"color":"#000","at":0},["#fff",1]]})",
         Gradient{105.0f, {{"#000", 0.0f}, {"#fff", 1.0f}}}, ""},
        {R"([90])", std::nullopt, "invalid length 1, expected struct Gradient with 2 elements"},
        {R"({"stops":[]})", std::nullopt, "missing field `angle`"},
        {R"({"angle":90,"stops":[{"color":"#000","at":"0"}]})", std::nullopt,
         "invalid type: string \"0\", expected f32"},
    });

    // Holds what a theme has when its text stops after the eighth field: no texture and no
    // gradients.
    Theme eight{"ortle-theme/1", "dusk", "Dusk", "", true, {{"ink", "#eee"}}, {"Noto Sans", "DejaVu Sans Mono"},
                Density::Comfortable, Texture::None, {}};
    // Copied from `eight`, so the two differ only in the author, the texture and the one gradient
    // set below.
    Theme walnut = eight;
    walnut.author = "Me";
    walnut.texture = Texture::Walnut;
    walnut.gradients["header"] = Gradient{90.0f, {{"#111", 0.0f}}};
    // Left without its closing bracket so that rows can end it after eight elements or add a
    // ninth, tenth and eleventh.
    const std::string kEight =
        R"(["ortle-theme/1","dusk","Dusk","",true,{"ink":"#eee"},["Noto Sans","DejaVu Sans Mono"],"comfortable")";
    // Only the last two places may be left off an array. A shorter one is measured against all 10
    // fields, as the row with length 4 shows. The author may be missing from an object, but an
    // array has to hold its place with a string, since null is refused there. Null is refused for
    // the texture too, because a choice that has a default is still not optional.
    check<Theme>({
        {kEight + "]", eight, ""},
        {R"(["ortle-theme/1","dusk","Dusk","Me",true,{"ink":"#eee"},{"ui":"Noto Sans","tab":"DejaVu Sans Mono"},)"
         R"("comfortable","walnut",{"header":[90,[["#111",0]]]}])",
         walnut, ""},
        {R"({"format":"ortle-theme/1","id":"dusk","name":"Dusk","dark":true,"colors":{"ink":"#eee"},)"
         R"("fonts":{"ui":"Noto Sans","tab":"DejaVu Sans Mono"},"density":{"comfortable":null},"version":2})",
         eight, ""},
        {R"(["ortle-theme/1","dusk","Dusk",null])", std::nullopt, "invalid type: null, expected a string"},
        {R"(["ortle-theme/1","dusk","Dusk","Me"])", std::nullopt,
         "invalid length 4, expected struct Theme with 10 elements"},
        {kEight + R"(,"none",{},1])", std::nullopt, "invalid length 11, expected fewer elements in array"},
        {kEight + R"(,null])", std::nullopt, "invalid type: null, expected string or map"},
        {kEight + R"(,"Walnut"])", std::nullopt,
         "unknown variant `Walnut`, expected one of `none`, `tweed`, `vinyl`, `pearloid`, `walnut`, `sunburst`"},
        {R"(["ortle-theme/1","dusk","Dusk","",true,{"ink":"#eee"},["Noto Sans","DejaVu Sans Mono"],"Compact"])",
         std::nullopt, "unknown variant `Compact`, expected `compact` or `comfortable`"},
        {R"(["ortle-theme/1","dusk","Dusk","",true,{"ink":5},["a","b"],"compact"])", std::nullopt,
         "invalid type: integer `5`, expected a string"},
        {R"("dusk")", std::nullopt, "invalid type: string \"dusk\", expected struct Theme"},
    });

    // Written with `author` and `texture` always, `gradients` only when there are some, and the
    // colours in byte order.
    Theme ordered = eight;
    // Given out of order on purpose; the text below must have accent, editor, ink.
    ordered.colors = {{"ink", "#1"}, {"editor", "#2"}, {"accent", "#3"}};
    // Fonts are written as an object and the choices as bare words, although the reader also takes
    // other forms. The text is compared exactly, so field order and the lack of blanks are part of
    // what is checked.
    EXPECT_EQ(json::write_compact(ordered),
              R"({"format":"ortle-theme/1","id":"dusk","name":"Dusk","author":"","dark":true,)"
              R"("colors":{"accent":"#3","editor":"#2","ink":"#1"},"fonts":{"ui":"Noto Sans","tab":"DejaVu Sans Mono"},)"
              R"("density":"comfortable","texture":"none"})");
    // Whole floats keep their decimal part, so 90.0f is written as 90.0 and not as 90. Stops are
    // written as objects even where they could be read from arrays.
    EXPECT_EQ(json::write_compact(walnut.gradients), R"({"header":{"angle":90.0,"stops":[{"color":"#111","at":0.0}]}})");
}

}  // namespace argument_records_test
