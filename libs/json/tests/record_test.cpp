/*
 * Checks how described structs, enums and unions turn into JSON and back. The describe_json
 * overloads set keys, defaults, omission rules and member codecs, which the write and read
 * functions then follow. Write tests compare exact text, read tests compare values and messages,
 * and random records go through four forms and must come back equal. Further records cover integer
 * keys, floats written as null, codecs with checks, and one struct with two JSON forms.
 * Descriptions and tests depend on each other: a changed key, order or default alters the expected
 * texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_test_records.hpp"

using namespace ortle::json;

namespace demo {
namespace json = ortle::json;

enum class Kind { Group, Return, Cue };
// Tag<Kind> makes demo an associated namespace, so an unqualified call finds this overload. For
// that it has to stay in the namespace of the type it describes.
inline auto describe_json(json::Tag<Kind>) {
    return json::names<Kind>("BusKind", {{Kind::Group, "group"}, {Kind::Return, "return"}, {Kind::Cue, "cue"}});
}

// A record using every omission mark, with keys given out of alphabetical order.
struct Status {
    bool ready = false;
    float level = 0.0f;
    std::optional<std::string> device;
    std::optional<std::uint8_t> mtc;
    std::vector<std::uint32_t> rates;
    double gain = 1.0;
    // Needs no omission mark: an absent Patch is left out when written, while one set to null is
    // written as null.
    json::Patch<std::string> name;
    Kind kind = Kind::Group;
    std::map<std::string, double> params;
    std::size_t count = 0;
    bool asio = false;
    friend bool operator==(const Status&, const Status&) = default;
};
inline auto describe_json(json::Tag<Status>) {
    // An omission mark must go with a default that restores the same value. gain is left out at
    // 1.0 and an absent gain reads as 1.0; sampleRates is left out when empty and defaults to
    // empty. The order of the fields is the order of the keys in written text.
    return json::record<Status>("AudioStatus", json::field("ready", &Status::ready),
                                json::field("level", &Status::level),
                                json::field("device", &Status::device),
                                json::field("mtcFps", &Status::mtc).omit_when_absent(),
                                json::field("sampleRates", &Status::rates).defaulted().omit_when_empty(),
                                json::field("gain", &Status::gain).default_value(1.0).omit_when_default(),
                                json::field("name", &Status::name),
                                json::field("kind", &Status::kind).defaulted(),
                                json::field("params", &Status::params).defaulted(),
                                json::field("count", &Status::count).defaulted().with<json::Usize>(),
                                json::field("asioAvailable", &Status::asio).defaulted());
}

struct Empty {
    std::optional<int> a;
    std::vector<int> b;
};
// Both members may be left out, so an Empty without content is written as an object with no keys.
inline auto describe_json(json::Tag<Empty>) {
    return json::record<Empty>("Empty", json::field("a", &Empty::a).omit_when_absent(),
                               json::field("b", &Empty::b).omit_when_empty());
}

struct Three {
    json::Patch<std::uint8_t> color;
    std::uint8_t track = 0;
    friend bool operator==(const Three&, const Three&) = default;
};
// color may be missing because it is a Patch; track has no default and must be given. The messages
// use the name CellPatch.
inline auto describe_json(json::Tag<Three>) {
    return json::record<Three>("CellPatch", json::field("color", &Three::color), json::field("track", &Three::track));
}

struct Flagged {
    std::uint8_t x = 7;
};
inline auto describe_json(json::Tag<Flagged>) {
    // The rule for leaving x out is independent of its initial value: the initial 7 is written and
    // 0 is not.
    return json::record<Flagged>("Flagged", json::field("x", &Flagged::x).omit_when([](const std::uint8_t& v) {
        return v == 0;
    }));
}

struct Deep {
    std::string name;
    json::Value view;
};
inline auto describe_json(json::Tag<Deep>) {
    return json::record<Deep>("Project", json::field("name", &Deep::name).defaulted(),
                              json::field("view", &Deep::view).defaulted());
}

}  // namespace demo

TEST(RecordWrite, DeclaredOrderOmissionAndNull) {
    demo::Status s;
    s.ready = true;
    s.level = 0.1f;
    s.kind = demo::Kind::Cue;
    // device has no omission mark and shows as null, and params shows as {} for the same reason.
    // mtcFps, sampleRates, gain at its default and the absent name are missing. The float prints
    // as 0.1, the shortest text that gives the same float.
    EXPECT_EQ(write_compact(s),
              R"({"ready":true,"level":0.1,"device":null,"kind":"cue","params":{},"count":0,"asioAvailable":false})");
    s.device = "hw:0";
    s.mtc = 30;
    s.rates = {44100, 48000};
    s.gain = 0.5;
    s.name = Patch<std::string>::null();
    s.params = {{"b", 1.0}, {"B", 2.0}, {"a", 3.0}};
    s.count = 3;
    // JSON has no NaN, so the member is written as null.
    s.level = std::nanf("");
    EXPECT_EQ(write_compact(s),
              R"({"ready":true,"level":null,"device":"hw:0","mtcFps":30,"sampleRates":[44100,48000],"gain":0.5,)"
              R"("name":null,"kind":"cue","params":{"B":2.0,"a":3.0,"b":1.0},"count":3,"asioAvailable":false})");
}

TEST(RecordWrite, ValueFormSortsKeysAndWidensFloats) {
    demo::Status s;
    s.ready = true;
    s.level = 0.1f;
    s.name = std::string("x");
    // A tree stores doubles and sorts its keys. 0.1f widened to a double is not 0.1, hence the
    // long digits in the text, but narrowing it again gives exactly the same float. Omission marks
    // apply to trees as well.
    const Value v = to_value(s);
    EXPECT_EQ(write_compact(v),
              R"({"asioAvailable":false,"count":0,"device":null,"kind":"group","level":0.10000000149011612,)"
              R"("name":"x","params":{},"ready":true})");
    // Both forms read back to the same record.
    auto a = read_value<demo::Status>(v);
    auto b = read_text<demo::Status>(write_compact(s));
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, s);
    EXPECT_EQ(*b, s);
}

TEST(RecordWrite, PrettyAndEmpty) {
    // An object without keys stays on one line in the pretty form too.
    EXPECT_EQ(write_compact(demo::Empty{}), "{}");
    EXPECT_EQ(write_pretty(demo::Empty{}), "{}");
    demo::Empty e;
    e.b = {1, 2};
    EXPECT_EQ(write_pretty(e), "{\n  \"b\": [\n    1,\n    2\n  ]\n}");
    jt::Holders h;
    h.list = {jt::MidiOut{2, std::nullopt}, jt::BuiltIn{}};
    EXPECT_EQ(write_pretty(h),
              "{\n  \"list\": [\n    {\n      \"type\": \"midiOut\",\n      \"port\": 2,\n      \"channel\": null\n"
              "    },\n    {\n      \"type\": \"builtIn\"\n    }\n  ]\n}");
    EXPECT_EQ(write_compact(std::vector<int>{}), "[]");
    EXPECT_EQ(write_compact(std::optional<int>{}), "null");
    demo::Flagged f;
    EXPECT_EQ(write_compact(f), R"({"x":7})");
    f.x = 0;
    EXPECT_EQ(write_compact(f), "{}");
}

TEST(RecordWrite, UnionShapes) {
    // Internally tagged: the tag first when written directly, sorted among the fields in a tree.
    const jt::SoundSource midi = jt::MidiOut{3, 1};
    EXPECT_EQ(write_compact(midi), R"({"type":"midiOut","port":3,"channel":1})");
    EXPECT_EQ(write_compact(to_value(midi)), R"({"channel":1,"port":3,"type":"midiOut"})");
    EXPECT_EQ(write_compact(jt::SoundSource{jt::BuiltIn{}}), R"({"type":"builtIn"})");
    // Externally tagged.
    EXPECT_EQ(write_compact(jt::InstrumentKind{jt::Banjo{}}), R"("Banjo")");
    EXPECT_EQ(write_compact(jt::InstrumentKind{jt::Guitar{6}}), R"({"Guitar":{"strings":6}})");
    // The value of Fret stands directly under its name, with no object around it, unlike Guitar in
    // the line above.
    EXPECT_EQ(write_compact(jt::NoteValue{jt::Fret{5}}), R"({"Fret":5})");
    // Adjacently tagged and untagged.
    EXPECT_EQ(write_compact(jt::Op{jt::TabOp{1}}), R"({"kind":"Tab","op":{"edit":1}})");
    // A variant without content has no "op" key at all, rather than a null one.
    EXPECT_EQ(write_compact(jt::Op{jt::ClearOp{}}), R"({"kind":"Clear"})");
    EXPECT_EQ(write_compact(jt::NoteJson{jt::NoteText{"x"}}), R"("x")");
    EXPECT_EQ(write_compact(jt::NoteJson{jt::FretObject{2}}), R"({"fret":2})");
    EXPECT_EQ(write_compact(jt::Env{jt::TupEnv{{1, 2}}}), R"({"op":"Tup","t":[1,2]})");
    // The name of the variant held, whatever the shape.
    EXPECT_EQ(description<jt::SoundSource>().name_of(midi), "midiOut");
    EXPECT_EQ(description<jt::InstrumentKind>().name_of(jt::InstrumentKind{jt::Banjo{}}), "Banjo");
    EXPECT_EQ(description<jt::NoteJson>().name_of(jt::NoteJson{jt::NoteText{"x"}}), "Text");
}

TEST(RecordRead, ThreeStatesAndPositionalDefaults) {
    auto absent = read_text<demo::Three>(R"({"track": 1})");
    auto null = read_text<demo::Three>(R"({"track": 1, "color": null})");
    auto set = read_text<demo::Three>(R"({"color": 4, "track": 1})");
    // A plain optional could not tell the first two texts apart: a missing key leaves the member
    // absent, an explicit null makes it null.
    ASSERT_TRUE(absent && null && set);
    EXPECT_TRUE(absent->color.is_absent());
    EXPECT_TRUE(null->color.is_null());
    ASSERT_TRUE(set->color.is_set());
    EXPECT_EQ(set->color.value(), 4);
    EXPECT_EQ(write_compact(*absent), R"({"track":1})");
    EXPECT_EQ(write_compact(*null), R"({"color":null,"track":1})");
    // The three-state member has a default, the plain one needs its element.
    EXPECT_EQ(read_text<demo::Three>("[]").error(), "invalid length 1, expected struct CellPatch with 2 elements at line 1 column 2");
    // The null counts as the element for color, so the column moves to 6 while the missing index
    // stays 1.
    EXPECT_EQ(read_text<demo::Three>("[null]").error(),
              "invalid length 1, expected struct CellPatch with 2 elements at line 1 column 6");
    EXPECT_TRUE(read_text<demo::Three>("[null, 3]"));
    // A default given on the field is what an absent key takes.
    auto st = read_text<demo::Status>(R"({"ready": false, "level": 1, "device": null, "name": "n"})");
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(st->gain, 1.0);
    // The Usize codec names the expected type. The message has no line and column because the
    // value comes from a tree.
    EXPECT_EQ(read_value<demo::Status>(*parse_text(R"({"ready": true, "level": 1, "device": null, "count": -1})"))
                  .error(),
              "invalid value: integer `-1`, expected usize");
}

TEST(RecordRead, NamesFromAnyPath) {
    EXPECT_EQ(*read_text<demo::Kind>(R"("return")"), demo::Kind::Return);
    // A name may also be the single key of an object whose value is null. Two keys are refused,
    // even when both are known names.
    EXPECT_EQ(*read_value<demo::Kind>(*parse_text(R"({"group": null})")), demo::Kind::Group);
    // Names are matched with their case, so Group is not group.
    EXPECT_EQ(read_value<demo::Kind>(*parse_text(R"("Group")")).error(),
              "unknown variant `Group`, expected one of `group`, `return`, `cue`");
    EXPECT_EQ(read_value<demo::Kind>(*parse_text("2")).error(), "invalid type: integer `2`, expected string or map");
    EXPECT_EQ(read_value<demo::Kind>(*parse_text(R"({"group": null, "cue": null})")).error(),
              "invalid value: map, expected map with a single key");
}

TEST(RecordRead, NestingLimitCountsTheRecord) {
    // The record is the first level: 127 levels in all read, 128 are refused.
    const std::string ok = "{\"view\": " + std::string(126, '[') + std::string(126, ']') + "}";
    EXPECT_TRUE(read_text<demo::Deep>(ok));
    // The prefix takes nine bytes and its brace is level 1, so the 127th array is level 128, at
    // column 9 + 127 = 136.
    const std::string deep = "{\"view\": " + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_EQ(read_text<demo::Deep>(deep).error(), "recursion limit exceeded at line 1 column 136");
    // A skipped key's value has no depth limit and still must be well formed.
    const std::string skipped = "{\"other\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_TRUE(read_text<demo::Deep>(skipped));
    const std::string broken = "{\"other\": " + std::string(5000, '[') + std::string(4999, ']') + "}";
    // One closing bracket is missing, so the brace arrives where a comma or bracket was due: 10 +
    // 5000 + 4999 bytes come first, which puts it at column 10010.
    EXPECT_EQ(read_text<demo::Deep>(broken).error(), "expected `,` or `]` at line 1 column 10010");
}

namespace {

// Joins up to five pieces chosen to need care when written: quotation mark, backslash, control
// characters and multi-byte characters. The result can be empty.
std::string random_text(std::mt19937& rng) {
    static const char* const pieces[] = {"a", "é", "\"", "\\", "\t", "\x01", "/", "ü", "😀", " ", "Z"};
    std::string s;
    const int n = static_cast<int>(rng() % 6);
    // The 11 must match the number of pieces; with a shorter table it would index past the end.
    for (int i = 0; i < n; ++i) s += pieces[rng() % 11];
    return s;
}

// The results are finite, which the round trip needs: NaN and infinity are written as null.
double random_double(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0: return static_cast<double>(static_cast<std::int32_t>(rng()));
        // The cast to int comes before the subtraction, because the generator's unsigned result
        // would wrap below zero. The exponent runs from -100 to 99, far inside the range of a
        // double.
        case 1: return std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 200) - 100);
        case 2: return -std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 60) - 30);
        default: return 0.0;
    }
}

Value random_value(std::mt19937& rng, int depth) {
    // Past depth 3 only the six scalar cases remain. Containers can therefore sit at depths 0 to
    // 3, which ends the recursion at four levels.
    switch (rng() % (depth > 3 ? 6 : 8)) {
        case 0: return Value();
        case 1: return Value(rng() % 2 == 0);
        case 2: return Value(static_cast<std::uint64_t>(rng()) << 20);
        case 3: return Value(-static_cast<std::int64_t>(rng() % 1000) - 1);
        // The extra -1 keeps the number between -1000 and -1. The parser returns negative whole
        // numbers as I64 but 0 as U64, and equality takes the kind into account.
        case 4: return Value(random_double(rng));
        case 5: return Value(random_text(rng));
        case 6: {
            Array a;
            for (unsigned i = rng() % 4; i > 0; --i) a.push_back(random_value(rng, depth + 1));
            return Value(std::move(a));
        }
        default: {
            Object o;
            // Short random keys can repeat or be empty, so an object may end up with fewer entries
            // than the loop has turns.
            for (unsigned i = rng() % 4; i > 0; --i) o.insert(random_text(rng), random_value(rng, depth + 1));
            return Value(std::move(o));
        }
    }
}

jt::SoundSource random_source(std::mt19937& rng) {
    switch (rng() % 3) {
        case 0: return jt::BuiltIn{};
        case 1: {
            jt::MidiOut m{static_cast<std::uint8_t>(rng()), std::nullopt};
            if (rng() % 2) m.channel = static_cast<std::uint8_t>(rng());
            return m;
        }
        default: return jt::Plugin{random_text(rng), static_cast<std::uint32_t>(rng())};
    }
}

jt::Rec random_rec(std::mt19937& rng) {
    jt::Rec r;
    r.a = static_cast<std::uint8_t>(rng());
    // About half the records leave the optional empty, so both states are written and read.
    if (rng() % 2) r.b = random_text(rng);
    r.c = random_double(rng);
    for (unsigned i = rng() % 4; i > 0; --i) r.d.push_back(static_cast<std::int16_t>(rng()));
    r.e = static_cast<jt::Guide>(rng() % 3);
    r.f = static_cast<std::int32_t>(rng());
    // Covers the three states of a Patch; the first case leaves the member absent.
    switch (rng() % 3) {
        case 0: break;
        case 1: r.g = Patch<std::uint32_t>::null(); break;
        default: r.g = static_cast<std::uint32_t>(rng());
    }
    return r;
}

jt::Misc random_misc(std::mt19937& rng) {
    jt::Misc m;
    if (rng() % 2) m.triple = std::make_tuple(static_cast<std::uint32_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
    // The cast to 64 bits comes before the shift, which leaves room for values up to nearly 2^62.
    for (unsigned i = rng() % 3; i > 0; --i) m.pairs.emplace_back(rng(), static_cast<std::uint64_t>(rng()) << 30);
    for (unsigned i = rng() % 3; i > 0; --i) m.params[random_text(rng)] = random_double(rng);
    if (rng() % 2) m.kind = rng() % 2 ? jt::InstrumentKind{jt::Bass{static_cast<std::uint8_t>(rng())}} : jt::InstrumentKind{jt::Drums{}};
    if (rng() % 2) m.note = rng() % 2 ? jt::NoteValue{jt::Fret{static_cast<std::uint8_t>(rng())}} : jt::NoteValue{jt::Stop{}};
    // A whole number below 100000 fits a float exactly, and ldexp changes just the exponent, so no
    // rounding happens before the value is written.
    if (rng() % 2) m.small = std::ldexp(static_cast<float>(rng() % 100000), static_cast<int>(rng() % 60) - 30);
    if (rng() % 2) m.big = static_cast<std::int64_t>(rng()) * -977;
    if (rng() % 2) m.sb = static_cast<std::int8_t>(rng());
    if (rng() % 2) m.flag = rng() % 2;
    // Some(null) would read back as nothing: an optional value cannot tell them apart.
    if (Value any = random_value(rng, 0); !any.is_null()) m.any = std::move(any);
    return m;
}

// Sends one value through compact text, pretty text, a tree and buffered content, and expects an
// equal value from each. T needs operator== and a description. A failed ASSERT leaves this helper
// alone, so the calling loop goes on with the next value.
template <class T>
void round_trip(const T& v) {
    auto text = read_text<T>(write_compact(v));
    ASSERT_TRUE(text) << text.error() << "\n" << write_compact(v);
    // Comparing with == inside EXPECT_TRUE lets the failure show both values as JSON.
    EXPECT_TRUE(*text == v) << write_compact(v) << "\nread back: " << write_compact(*text);
    auto pretty = read_text<T>(write_pretty(v));
    ASSERT_TRUE(pretty) << pretty.error();
    EXPECT_TRUE(*pretty == v) << write_pretty(v);
    // The one path here that does not go through text: floats widen to double in the tree and
    // narrow back.
    auto tree = read_value<T>(to_value(v));
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_TRUE(*tree == v) << write_compact(to_value(v));
    auto buffered = read_buffered_text<T>(write_compact(v));
    ASSERT_TRUE(buffered) << buffered.error();
    EXPECT_TRUE(*buffered == v);
}

}  // namespace

TEST(RecordRoundTrip, RandomRecordsReadBackOnEveryPath) {
    // The fixed seed repeats the same sequence, so a failure comes back on the next run.
    std::mt19937 rng(20261217);
    // Each turn makes eight round trips, 2400 in all.
    for (int i = 0; i < 300; ++i) {
        round_trip(random_rec(rng));
        round_trip(random_misc(rng));
        jt::Holders h;
        for (unsigned k = rng() % 4; k > 0; --k) h.list.push_back(random_source(rng));
        round_trip(h);
        round_trip(jt::Env{jt::PlaceEnv{random_rec(rng)}});
        round_trip(jt::Env{jt::NestEnv{random_source(rng)}});
        round_trip(jt::Op{jt::TabOp{static_cast<std::uint8_t>(rng())}});
        round_trip(jt::NoteJson{jt::NoteText{random_text(rng)}});
        round_trip(random_value(rng, 0));
    }
}

namespace demo {

struct Odd {
    std::map<std::uint32_t, std::string> names;
    std::string path;
    std::optional<std::size_t> index;
    std::vector<std::size_t> counts;
    float level = 0;
};
// with<> replaces the codec of a member. OptionalOf and ListOf pass Usize on to the contents, so
// an error inside them still says "expected usize".
inline auto describe_json(json::Tag<Odd>) {
    return json::record<Odd>("Odd", json::field("names", &Odd::names).defaulted(),
                             json::field("path", &Odd::path).defaulted().with<json::PathString>(),
                             json::field("index", &Odd::index).with<json::OptionalOf<json::Usize>>(),
                             json::field("counts", &Odd::counts).defaulted().with<json::ListOf<json::Usize>>(),
                             json::field("level", &Odd::level).defaulted());
}

}  // namespace demo

TEST(RecordRead, IntegerKeysCodecsAndFloatNarrowing) {
    demo::Odd o;
    o.names = {{10, "ten"}, {2, "two"}};
    o.index = 4;
    // Integer keys become strings. Text follows the map's numeric order, 2 before 10, while the
    // tree in the next check sorts the keys as strings, "10" before "2".
    EXPECT_EQ(write_compact(o), R"({"names":{"2":"two","10":"ten"},"path":"","index":4,"counts":[],"level":0.0})");
    EXPECT_EQ(write_compact(to_value(o)), R"({"counts":[],"index":4,"level":0.0,"names":{"10":"ten","2":"two"},"path":""})");
    auto back = read_text<demo::Odd>(write_compact(o));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->names, o.names);
    // The key is a string in JSON but must hold a number, so "x" fails before its value matters.
    EXPECT_EQ(read_value<demo::Odd>(*parse_text(R"({"names": {"x": "y"}, "index": null})")).error(),
              "invalid value: expected key to be a number in quotes");
    EXPECT_EQ(read_value<demo::Odd>(*parse_text(R"({"path": 5, "index": null})")).error(),
              "invalid type: integer `5`, expected path string");
    EXPECT_EQ(read_value<demo::Odd>(*parse_text(R"({"index": -2})")).error(),
              "invalid value: integer `-2`, expected usize");
    EXPECT_EQ(read_value<demo::Odd>(*parse_text(R"({"index": null, "counts": [1, 2.5]})")).error(),
              "invalid type: floating point `2.5`, expected usize");
    // 1e39 is a valid double but too large for a float. Narrowing gives infinity instead of an
    // error, unlike 1e400, which the parser refuses as out of range.
    auto huge = read_text<demo::Odd>(R"({"index": null, "level": 1e39})");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(huge->level));
    // The largest float in its short spelling must come back as that float and not round up to
    // infinity.
    auto edge = read_text<demo::Odd>(R"({"index": null, "level": 3.4028235e38})");
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->level, std::numeric_limits<float>::max());
}

namespace demo {

struct Send {
    float level_db = 0;
    double at = 0;
    std::map<std::string, float> params;
    std::optional<float> peak;
    float pan = 0;
    friend bool operator==(const Send&, const Send&) = default;
};
// null_floats() lets the float members read null as NaN, and null_as() gives levelDb a value of
// its own for null. That undoes the writing of non-finite floats as null, except that the kind of
// non-finite value is lost where no null_as() names it.
inline auto describe_json(json::Tag<Send>) {
    return json::record<Send>("Send",
                              json::field("levelDb", &Send::level_db)
                                  .defaulted()
                                  .null_as(-std::numeric_limits<float>::infinity()),
                              json::field("at", &Send::at).defaulted(), json::field("params", &Send::params).defaulted(),
                              json::field("peak", &Send::peak), json::field("pan", &Send::pan).defaulted())
        .all_defaulted()
        .null_floats();
}
struct Plain {
    float level = 0;
    friend bool operator==(const Plain&, const Plain&) = default;
};
inline auto describe_json(json::Tag<Plain>) {
    return json::record<Plain>("Plain", json::field("level", &Plain::level).defaulted());
}

// A member codec with a check of its own.
struct Decibels {
    // The writer is a template parameter, so the same codec serves text and trees.
    template <class W>
    static void write(W& w, const float& v) {
        w.f32(v);
    }
    template <class R>
    static bool read(R& r, float& out) {
        // The json:: is needed, since this member, also called read, would hide the library's
        // function. Its own error is passed on unchanged, so "loud" is reported as a wrong type.
        if (!json::read(r, out)) return false;
        // fail() supplies the result when the check does not hold, so 24 passes and 30 is refused.
        // The value is already in out by then, which callers must not use after a failure.
        return out <= 24.0f || r.fail("gain above 24 dB");
    }
};
struct Gain {
    float db = 0;
    std::string name;
};
inline auto describe_json(json::Tag<Gain>) {
    return json::record<Gain>("Gain", json::field("db", &Gain::db).with<Decibels>(), json::field("name", &Gain::name));
}
// The same member in a record that reads null floats as NaN: its own codec still reads it.
struct Trim {
    float db = 0;
};
// The codec on the field takes precedence over null_floats(), so null is refused here instead of
// becoming NaN.
inline auto describe_json(json::Tag<Trim>) {
    return json::record<Trim>("Trim", json::field("db", &Trim::db).with<Decibels>()).null_floats();
}

// A record in two JSON forms: its own, and a thin tag's with other keys and a default.
struct Region {
    std::uint32_t from = 0;
    std::uint8_t in_time_of = 0;
    bool operator==(const Region&) const = default;
};
inline auto describe_json(json::Tag<Region>) {
    return json::record<Region>("Region", json::field("from", &Region::from),
                                json::field("in_time_of", &Region::in_time_of));
}
// Adds no members, so the type serves just to select another description for the same data. Being
// an aggregate with a base, it is filled with nested braces, as in {{4, 3}}.
struct RegionCamel : Region {};
inline auto describe_json(json::Tag<RegionCamel>) {
    using T = RegionCamel;
    // T has to be written out: &T::from names a member inherited from Region, so its type is a
    // pointer to member of Region and deduction would pick the base.
    return json::record<T>("RegionCamel", json::field<T>("from", &T::from),
                           json::field<T>("inTimeOf", &T::in_time_of).default_value(2));
}

// Names made at run time, from a table kept elsewhere.
enum class Shade { Light, Dark };
struct ShadeName {
    Shade shade;
    std::string_view name;
};
inline constexpr ShadeName kShadeNames[] = {{Shade::Light, "light"}, {Shade::Dark, "dark"}};
// A description may be built in a loop, provided the entries hold the same pairs on each call. The
// names view string literals, which last for the whole program.
inline auto describe_json(json::Tag<Shade>) {
    std::vector<json::NamesDesc<Shade>::Entry> entries;
    for (const ShadeName& row : kShadeNames) entries.push_back({row.shade, row.name});
    return json::names<Shade>("Shade", std::move(entries));
}

}  // namespace demo

TEST(Record, NonFiniteFloatsWrittenAsNullReadBack) {
    demo::Send s;
    s.level_db = -std::numeric_limits<float>::infinity();
    s.at = std::numeric_limits<double>::quiet_NaN();
    // Infinity in the map is written as null like NaN and returns as NaN, so this record does not
    // come back equal.
    s.params = {{"drive", std::numeric_limits<float>::infinity()}, {"mix", 0.5f}};
    const std::string text = write_compact(s);
    EXPECT_EQ(text, R"({"levelDb":null,"at":null,"params":{"drive":null,"mix":0.5},"peak":null,"pan":0.0})");
    for (const auto& r : {read_text<demo::Send>(text), read_value<demo::Send>(to_value(s)),
                          read_text<demo::Send>(write_pretty(s))}) {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->level_db, -std::numeric_limits<float>::infinity());
        EXPECT_TRUE(std::isnan(r->at));
        EXPECT_TRUE(std::isnan(r->params.at("drive")));
        EXPECT_EQ(r->params.at("mix"), 0.5f);
        EXPECT_FALSE(r->peak);
        // NaN is unequal to itself, so the records cannot be compared with ==. Writing the result
        // again and comparing texts shows that nothing else changed.
        EXPECT_EQ(write_compact(*r), text);
    }
    // The positional form reads null the same way.
    auto positional = read_text<demo::Send>("[null, 1, {}, null, null]");
    // The elements follow the order of the fields: the first null is levelDb and gives minus
    // infinity, the last is pan and gives NaN.
    ASSERT_TRUE(positional);
    EXPECT_TRUE(std::isinf(positional->level_db));
    EXPECT_TRUE(std::isnan(positional->pan));
    // Without the rule a float refuses null, and other kinds still refuse it with the rule.
    EXPECT_EQ(read_text<demo::Plain>(R"({"level": null})").error(), "invalid type: null, expected f32 at line 1 column 14");
    // The rule reaches the floats inside the map but not the map itself.
    EXPECT_EQ(read_text<demo::Send>(R"({"params": null})").error(), "invalid type: null, expected a map at line 1 column 15");
    EXPECT_EQ(read_text<demo::Send>(R"({"at": "x"})").error(), "invalid type: string \"x\", expected f64 at line 1 column 10");
}

TEST(RecordRead, MemberCodecHook) {
    EXPECT_EQ(read_text<demo::Gain>(R"({"db": 30, "name": "x"})").error(), "gain above 24 dB at line 1 column 9");
    // The codec's own message gets a position from the text reader and none from a tree.
    EXPECT_EQ(read_value<demo::Gain>(*parse_text(R"({"db": 30, "name": "x"})")).error(), "gain above 24 dB");
    EXPECT_EQ(read_text<demo::Gain>(R"({"db": "loud", "name": "x"})").error(),
              "invalid type: string \"loud\", expected f32 at line 1 column 13");
    auto ok = read_text<demo::Gain>(R"({"db": -6.5, "name": "x"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->db, -6.5f);
    EXPECT_EQ(write_compact(*ok), R"({"db":-6.5,"name":"x"})");
    const auto over = read_text<demo::Trim>(R"({"db": 30})");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "gain above 24 dB at line 1 column 10");
    // The check on 24 dB is not reached here: reading the float fails first, with the ordinary
    // type message.
    const auto null_db = read_text<demo::Trim>(R"({"db": null})");
    ASSERT_FALSE(null_db);
    EXPECT_EQ(null_db.error(), "invalid type: null, expected f32 at line 1 column 11");
}

TEST(Record, ThinTagGivesInheritedMembersAnotherForm) {
    const demo::RegionCamel camel{{4, 3}};
    EXPECT_EQ(write_compact(camel), R"({"from":4,"inTimeOf":3})");
    // The static type chooses the description, so the cast to the base writes the same object with
    // the other key.
    EXPECT_EQ(write_compact(static_cast<const demo::Region&>(camel)), R"({"from":4,"in_time_of":3})");
    // in_time_of is not a key of this form. It is skipped like other unknown keys, its 9 is
    // dropped and the member takes the default 2.
    auto read = read_text<demo::RegionCamel>(R"({"from": 4, "in_time_of": 9})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (demo::Region{4, 2}));
    // One element is enough, because the second member has a default in this form.
    auto positional = read_value<demo::RegionCamel>(*parse_text("[7]"));
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, (demo::Region{7, 2}));
    // A missing key is known only at the end of the object, so the column is that of the closing
    // brace.
    EXPECT_EQ(read_text<demo::RegionCamel>(R"({"inTimeOf": 3})").error(), "missing field `from` at line 1 column 15");
    EXPECT_EQ(read_text<demo::Region>(R"({"from": 4})").error(), "missing field `in_time_of` at line 1 column 11");
}

TEST(Record, ThinTagReadsOnTheBufferedPathToo) {
    auto read = read_buffered_text<demo::RegionCamel>(R"({"inTimeOf": 5, "from": 1})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (demo::Region{1, 5}));
    auto positional = read_buffered_text<demo::RegionCamel>("[8]");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, (demo::Region{8, 2}));
    // A record refuses a repeated key here, whereas parse_text keeps the last value for one.
    EXPECT_EQ(read_buffered_text<demo::RegionCamel>(R"({"from": 1, "from": 2})").error(), "duplicate field `from`");
    EXPECT_EQ(read_buffered_text<demo::RegionCamel>(R"({"from": -1})").error(),
              "invalid value: integer `-1`, expected u32");
}

TEST(RecordRead, NamesMadeAtRunTime) {
    EXPECT_EQ(write_compact(demo::Shade::Dark), R"("dark")");
    EXPECT_EQ(*read_text<demo::Shade>(R"("light")"), demo::Shade::Light);
    EXPECT_EQ(*read_buffered_text<demo::Shade>(R"({"dark": null})"), demo::Shade::Dark);
    // With two names the message joins them by "or"; the three names of Kind are listed after "one
    // of".
    EXPECT_EQ(read_value<demo::Shade>(*parse_text(R"("Dark")")).error(),
              "unknown variant `Dark`, expected `light` or `dark`");
}
