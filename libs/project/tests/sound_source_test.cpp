/*
 * Pins down how a SoundSource, a variant with nine alternatives, travels through JSON text and
 * value trees, what its debug text looks like, and that a clone is independent. Valid samples go
 * through the shared round-trip helper, while exact strings fix key order, number formatting and
 * refusals. Malformed input runs as tables, from text, where a refusal ends in line and column,
 * and from a parsed value, where it has no position. KitPad, the record inside a kit, is also read
 * on its own, because some refusals and their positions differ there.
 */
#include "ortle/project/sources/sound_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// Puts a source one level down in another record, so nested reading and the positions of nested
// errors are covered too. The round-trip helper compares with ==, hence the defaulted operator.
struct Holder {
    SoundSource source;
    friend bool operator==(const Holder&, const Holder&) = default;
};
inline auto describe_json(json::Tag<Holder>) {
    // With `defaulted()` the member may be absent, so `{}` gives a Holder with a built-in source;
    // an explicit null is still refused.
    return json::record<Holder>("Holder", json::field("source", &Holder::source).defaulted());
}

// Covers each alternative at least once and optional members both set and empty. The AiDi seed
// 18446744073709551615 is the largest 64-bit unsigned value, which a detour through double would
// round; the External latency 70000 does not fit 16 bits. NaN must stay out of this list, since it
// is unequal to itself and would fail the == checks.
std::vector<SoundSource> every_source() {
    PluginRef ref{"vst3", "/p/Synth.vst3", "CID", "Synth", "Co", std::string("synth-1")};
    return {
        BuiltIn{},
        MidiOut{"Port A", 9},
        MidiOut{"", std::nullopt},
        Sampler{"Nylon"},
        Plugin{ref, std::string("a-2")},
        Plugin{PluginRef{}, std::nullopt},
        External{"Hw", 3, 2, 70000, -4.5f},
        AiDi{"DI Strat", AiDiMode::Live, "bundle-1", std::nullopt, 18446744073709551615ull},
        AiDi{"DI", AiDiMode::Render, "b", std::string("warm"), 7},
        Sample{"samples/a.wav", {{"root", 60}, {"loop", 1}}},
        Kit{{KitPad{36, "k.wav", {{"attack", 0.5f}}, -3, -1, 2}, KitPad{}}},
        Kit{},
        Instrument{"epiano", {}},
    };
}

TEST(SoundSourceJson, EveryAlternativeRoundTrips) {
    for (const SoundSource& s : every_source()) {
        // The helper's ASSERTs return only from the helper, so one failing sample does not stop
        // the loop; the trace tells which sample it was.
        SCOPED_TRACE(debug_text(s));
        testing::expect_round_trips(s);
        testing::expect_round_trips(Holder{s});
        EXPECT_EQ(clone_sound_source(s), s);
    }
}

// Keys come out in a fixed order with `type` first, not alphabetically. Other readers of the text
// may see a changed order or an omitted key, which a round trip alone would not reveal.
TEST(SoundSourceJson, WrittenForms) {
    // A default-constructed variant holds its first alternative, so BuiltIn has to stay first for
    // this to hold.
    EXPECT_EQ(json::write_compact(SoundSource{}), R"({"type":"builtIn"})");
    EXPECT_EQ(json::write_compact(SoundSource{MidiOut{"Synth", std::nullopt}}), R"({"type":"midiOut","port":"Synth","channel":null})");
    // An empty `input_from` leaves no key at all, whereas the empty `state` here and the empty
    // `channel` above are written as null.
    EXPECT_EQ(json::write_compact(SoundSource{Plugin{PluginRef{}, std::nullopt}}),
              R"({"type":"plugin","plugin":{"format":"","path":"","cid":"","name":"","vendor":"","state":null}})");
    EXPECT_EQ(json::write_compact(SoundSource{External{"Hw", 1, 2, 3, 0.5f}}),
              R"({"type":"external","port":"Hw","channel":1,"input":2,"latency":3,"gainDb":0.5})");
    EXPECT_EQ(json::write_compact(SoundSource{AiDi{"p", AiDiMode::Live, "b", std::nullopt, 5}}),
              R"({"type":"aiDi","profile":"p","mode":"live","bundle":"b","tone":null,"seed":5})");
    // Settings are written sorted by key whatever order they were given in, and whole floats keep
    // a decimal: b=1, a=2 becomes "a":2.0,"b":1.0.
    EXPECT_EQ(json::write_compact(SoundSource{Sample{"s.wav", {{"b", 1}, {"a", 2}}}}),
              R"({"type":"sample","file":"s.wav","settings":{"a":2.0,"b":1.0}})");
    EXPECT_EQ(json::write_compact(SoundSource{Kit{{KitPad{}}}}),
              R"({"type":"kit","pads":[{"key":0,"file":"","settings":{},"levelDb":0.0,"pan":0.0,"choke":0}]})");
    EXPECT_EQ(json::write_pretty(SoundSource{Instrument{"tape-cello", {}}}),
              "{\n  \"type\": \"instrument\",\n  \"kind\": \"tape-cello\",\n  \"settings\": {}\n}");
    // Going through a value tree loses the declared order: keys come out sorted, so `profile`
    // precedes `type`.
    EXPECT_EQ(json::write_compact(json::to_value(SoundSource{Sampler{"x"}})), R"({"profile":"x","type":"sampler"})");
}

TEST(SoundSourceJson, LenientForms) {
    const auto read = [](std::string_view text) {
        auto r = json::read_text<SoundSource>(text);
        EXPECT_TRUE(r) << text << ": " << r.error();
        // A refused text falls back to the built-in source, which could equal the expected value
        // of some cases; the EXPECT above has already recorded the failure by then.
        return r ? *r : SoundSource{};
    };
    EXPECT_EQ(read(R"({"type": "builtIn", "port": "x", "extra": [1, {"a": null}]})"), SoundSource{BuiltIn{}});
    // The tag may follow the members, so members met before `type` must be kept until the
    // alternative is known.
    EXPECT_EQ(read(R"({"port": "Synth", "type": "midiOut"})"), SoundSource(MidiOut{"Synth", std::nullopt}));
    EXPECT_EQ(json::write_compact(read(R"({"port": "Synth", "type": "midiOut"})")),
              R"({"type":"midiOut","port":"Synth","channel":null})");
    // In the array form the tag comes first and the members follow in declared order. The null for
    // `channel` has to be there: the malformed table refuses the same array without it.
    EXPECT_EQ(read(R"(["midiOut", "Synth", null])"), SoundSource(MidiOut{"Synth", std::nullopt}));
    EXPECT_EQ(read(R"(["builtIn"])"), SoundSource{BuiltIn{}});
    EXPECT_EQ(read(R"({"type": "plugin", "plugin": {}, "inputFrom": null})"), SoundSource(Plugin{PluginRef{}, std::nullopt}));
    // An enum may also be written as a map with one key, its variant name, whose value is null or
    // an empty map.
    EXPECT_EQ(read(R"({"type":"aiDi","profile":"p","mode":{"live":null},"bundle":"b","seed":1})"),
              SoundSource(AiDi{"p", AiDiMode::Live, "b", std::nullopt, 1}));
    EXPECT_EQ(read(R"({"type":"aiDi","profile":"p","mode":{"render":{}},"bundle":"b","seed":1})"),
              SoundSource(AiDi{"p", AiDiMode::Render, "b", std::nullopt, 1}));
    // An absent `channel` reads as empty and the integer 3 is accepted for a float gain. Latency
    // takes 70000, a value `input` refuses because it is 16 bits wide.
    EXPECT_EQ(read(R"({"type":"external","port":"p","input":0,"latency":70000,"gainDb":3})"),
              SoundSource(External{"p", std::nullopt, 0, 70000, 3.0f}));
    // Settings are a plain map, so a repeated key keeps the last value; a repeated record field is
    // an error instead.
    EXPECT_EQ(read(R"({"type":"sample","file":"f","settings":{"a":1,"a":2}})"), SoundSource(Sample{"f", {{"a", 2.0f}}}));
    // Pads may be objects or arrays, and a short array fills members from the front: [200] sets
    // only the key, and [] gives a default pad.
    EXPECT_EQ(read(R"({"type":"kit","pads":[{"key":36,"file":"x"},[200],[]]})"),
              SoundSource(Kit{{KitPad{36, "x", {}, 0, 0, 0}, KitPad{200, "", {}, 0, 0, 0}, KitPad{}}}));
    // A record without a source gets the built-in one; a record holding the source reads its union.
    EXPECT_EQ(json::read_text<Holder>("{}")->source, SoundSource{BuiltIn{}});
}

// Tag errors are reported where the tag stands, but member errors come at the end of the whole
// object, because members are read only after the tag is known. For the channel 256 case the
// number ends at column 42, yet the error names column 43, the closing brace.
TEST(SoundSourceJson, MalformedSources) {
    const std::string nine = "one of `builtIn`, `midiOut`, `sampler`, `plugin`, `external`, `aiDi`, `sample`, `kit`, `instrument`";
    const std::string unknown_b = "unknown variant `BuiltIn`, expected " + nine + " at line 1 column 18";
    const std::string unknown_m = "unknown variant `midiout`, expected " + nine + " at line 1 column 18";
    // When several members are missing, the first in declared order is named: an external source
    // with only a port reports `input`, not `latency`. Array lengths count the elements after the
    // tag, so ["midiOut", "Synth"] has length 1.
    testing::expect_text_errors<SoundSource>({
        {R"({"port": "x"})", "missing field `type` at line 1 column 13"},
        {"[]", "missing field `type` at line 1 column 2"},
        {R"({"type": "BuiltIn"})", unknown_b},
        {R"({"type": "midiout"})", unknown_m},
        {R"({"type": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
        {"null", "invalid type: null, expected internally tagged enum SoundSource at line 1 column 4"},
        {R"("builtIn")", "invalid type: string \"builtIn\", expected internally tagged enum SoundSource at line 1 column 9"},
        {R"({"type": "builtIn", "type": "kit"})", "duplicate field `type` at line 1 column 26"},
        {R"(["builtIn", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 14"},
        {R"({"type": "midiOut"})", "missing field `port` at line 1 column 19"},
        {R"({"type": "midiOut", "port": "a", "port": "b"})", "duplicate field `port` at line 1 column 45"},
        {R"(["midiOut", "Synth"])", "invalid length 1, expected struct variant SoundSource::MidiOut with 2 elements at line 1 column 20"},
        {R"(["midiOut", "Synth", null, 4])", "invalid length 3, expected 2 elements in sequence at line 1 column 29"},
        {R"(["sampler"])", "invalid length 0, expected struct variant SoundSource::Sampler with 1 element at line 1 column 11"},
        {R"(["kit"])", "invalid length 0, expected struct variant SoundSource::Kit with 1 element at line 1 column 7"},
        {R"({"type": "external", "port": "p", "input": 1})", "missing field `latency` at line 1 column 45"},
        {R"({"type": "external", "port": "p"})", "missing field `input` at line 1 column 33"},
        {R"({"type":"external","port":"p","input":70000,"latency":0,"gainDb":0})",
         "invalid value: integer `70000`, expected u16 at line 1 column 67"},
        {R"({"type":"midiOut","port":"p","channel":256})", "invalid value: integer `256`, expected u8 at line 1 column 43"},
        {R"({"type":"midiOut","port":"p","channel":1.0})", "invalid type: floating point `1.0`, expected u8 at line 1 column 43"},
        {R"({"type":"external","port":"p","input":0,"latency":-1,"gainDb":0})",
         "invalid value: integer `-1`, expected u32 at line 1 column 64"},
        {R"({"type":"aiDi","profile":"p","mode":{},"bundle":"b","seed":0})",
         "invalid value: map, expected map with a single key at line 1 column 61"},
        {R"({"type":"aiDi","profile":"p","mode":{"render":null,"live":null},"bundle":"b","seed":0})",
         "invalid value: map, expected map with a single key at line 1 column 86"},
        {R"({"type":"aiDi","profile":"p","mode":1,"bundle":"b","seed":0})",
         "invalid type: integer `1`, expected string or map at line 1 column 60"},
        {R"({"type":"aiDi","profile":"p","mode":"Live","bundle":"b","seed":0})",
         "unknown variant `Live`, expected `render` or `live` at line 1 column 65"},
        {R"({"type":"aiDi","profile":"p","mode":{"live":0},"bundle":"b","seed":0})",
         "invalid type: integer `0`, expected unit at line 1 column 69"},
        {R"({"type":"aiDi","profile":"p","mode":"live","bundle":"b"})", "missing field `seed` at line 1 column 56"},
        {R"({"type":"sample","file":"f"})", "missing field `settings` at line 1 column 28"},
        {R"({"type":"sample","file":"f","settings":null})", "invalid type: null, expected a map at line 1 column 44"},
        {R"({"type":"sample","file":"f","settings":{"a":true}})", "invalid type: boolean `true`, expected f32 at line 1 column 50"},
        {R"({"type":"kit","pads":{}})", "invalid type: map, expected a sequence at line 1 column 24"},
        {R"({"type":"kit","pads":[[1,"",{},0,0,0,0]]})", "invalid length 7, expected 6 elements in sequence at line 1 column 41"},
        {R"({"type":"kit","pads":[{"file":"a","file":"b"}]})", "duplicate field `file` at line 1 column 47"},
        {R"({"type":"plugin","plugin":7})", "invalid type: integer `7`, expected struct PluginRef at line 1 column 28"},
        {R"({"type":"instrument","kind":"epiano","settings":[]})", "invalid type: sequence, expected a map at line 1 column 51"},
    });
    // The position belongs to the nested source, not to the end of the text. With a comma next it
    // is column 30, the inner closing brace; with the outer brace next it is column 31, that outer
    // brace.
    testing::expect_text_errors<Holder>({
        {R"({"source": null})", "invalid type: null, expected internally tagged enum SoundSource at line 1 column 15"},
        {R"({"source": {"type": "midiOut"}, "x": 1})", "missing field `port` at line 1 column 30"},
        {R"({"source": {"type": "midiOut"}})", "missing field `port` at line 1 column 31"},
    });
    // These inputs must be valid JSON, since the helper parses them to a value before reading the
    // record.
    testing::expect_value_errors<SoundSource>({
        {R"({"type": "midiOut", "channel": 1})", "missing field `port`"},
        {R"(["midiOut", "Synth", null, 4])", "invalid length 3, expected 2 elements in sequence"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum SoundSource"},
        {R"({"type":"sample","file":"f","settings":{"a":[]}})", "invalid type: sequence, expected f32"},
    });
}

// JSON has no number for infinity or NaN, so these values change on the way; what must hold is
// that the written text can be read again.
TEST(SoundSourceJson, NonFiniteLevelsAndSettingsReopen) {
    const float inf = std::numeric_limits<float>::infinity();
    SoundSource kit = Kit{{KitPad{36, "k.wav", {{"cutoff", inf}}, -inf, std::numeric_limits<float>::quiet_NaN(), 0}}};
    SoundSource ext = External{"p", std::nullopt, 0, 0, -inf};
    SoundSource inst = Instrument{"epiano", {{"tone", -inf}}};
    for (const SoundSource& s : {kit, ext, inst}) {
        const std::string text = json::write_pretty(s);
        auto back = json::read_text<SoundSource>(text);
        ASSERT_TRUE(back) << back.error() << "\n" << text;
        // Compares texts rather than records because NaN never equals NaN. Writing the reread
        // source must give the same text, so repeated saving causes no further change.
        EXPECT_EQ(json::write_pretty(*back), text);
    }
    const auto kit_back = json::read_text<SoundSource>(json::write_compact(kit));
    ASSERT_TRUE(kit_back);
    const KitPad& pad = std::get<Kit>(*kit_back).pads.at(0);
    // A level of minus infinity returns as `silent_db`, while a non-finite pan or setting returns
    // as NaN, even the cutoff that started as plus infinity.
    EXPECT_EQ(pad.level_db, silent_db);
    EXPECT_TRUE(std::isnan(pad.pan));
    EXPECT_TRUE(std::isnan(pad.settings.at("cutoff")));
    // The same replacement applies to an external source's gain and on the value tree route.
    EXPECT_EQ(std::get<External>(*json::read_value<SoundSource>(json::to_value(ext))).gain_db, silent_db);
    // A number past the f32 range becomes an infinity and the source still reopens.
    auto huge = json::read_text<SoundSource>(R"({"type":"external","port":"p","input":0,"latency":0,"gainDb":1e39})");
    // 1e39 lies beyond the largest float, about 3.4e38, yet it is accepted here rather than
    // refused.
    ASSERT_TRUE(huge);
    EXPECT_TRUE(json::read_text<SoundSource>(json::write_compact(*huge)));
}

TEST(SoundSourceDebugText, EveryAlternative) {
    EXPECT_EQ(debug_text(SoundSource{}), "BuiltIn");
    // Quotes inside strings are escaped and a filled optional shows as Some(...).
    EXPECT_EQ(debug_text(SoundSource{MidiOut{"Synth \"1\"", 3}}), R"(MidiOut { port: "Synth \"1\"", channel: Some(3) })");
    EXPECT_EQ(debug_text(SoundSource{Sampler{"Nylon"}}), R"(Sampler { profile: "Nylon" })");
    // Member names are spelled as in C++, so `input_from` appears here where the JSON key is
    // `inputFrom`.
    EXPECT_EQ(debug_text(SoundSource{Plugin{PluginRef{"vst3", "/p", "c", "n", "v", std::nullopt}, std::string("a-1")}}),
              R"(Plugin { plugin: PluginRef { format: "vst3", path: "/p", cid: "c", name: "n", vendor: "v", state: None }, )"
              R"(input_from: Some("a-1") })");
    EXPECT_EQ(debug_text(SoundSource{External{"Hw", std::nullopt, 2, 480, -6.5f}}),
              R"(External { port: "Hw", channel: None, input: 2, latency: 480, gain_db: -6.5 })");
    EXPECT_EQ(debug_text(SoundSource{AiDi{"DI", AiDiMode::Render, "b1", std::string("warm"), 42}}),
              R"(AiDi { profile: "DI", mode: Render, bundle: "b1", tone: Some("warm"), seed: 42 })");
    // Very small and very large floats switch to exponent form, 1e-5 here and 1e16 in the kit
    // below, while 60 stays 60.0.
    EXPECT_EQ(debug_text(SoundSource{Sample{"a\\b.wav", {{"root", 60}, {"fine", 0.00001f}}}}),
              R"(Sample { file: "a\\b.wav", settings: {"fine": 1e-5, "root": 60.0} })");
    EXPECT_EQ(debug_text(SoundSource{Kit{{KitPad{36, "k.wav", {}, 0, 1e16f, 1}}}}),
              R"(Kit { pads: [KitPad { key: 36, file: "k.wav", settings: {}, level_db: 0.0, pan: 1e16, choke: 1 }] })");
    EXPECT_EQ(debug_text(SoundSource{Kit{}}), "Kit { pads: [] }");
    EXPECT_EQ(debug_text(SoundSource{Instrument{"epiano", {}}}), R"(Instrument { kind: "epiano", settings: {} })");
}

// Equality cannot tell a deep copy from one that shares its data, so this changes a pad's file and
// a nested setting in the clone and checks that the original kept both.
TEST(SoundSourceCopy, SharesNothing) {
    SoundSource original = Kit{{KitPad{36, "k.wav", {{"a", 1}}, 0, 0, 0}}};
    SoundSource copy = clone_sound_source(original);
    std::get<Kit>(copy).pads[0].settings["a"] = 2;
    std::get<Kit>(copy).pads[0].file = "other.wav";
    EXPECT_EQ(std::get<Kit>(original).pads[0].settings.at("a"), 1.0f);
    EXPECT_EQ(std::get<Kit>(original).pads[0].file, "k.wav");
}

TEST(KitPadJson, DefaultsAndLimits) {
    EXPECT_EQ(*json::read_text<KitPad>("{}"), KitPad{});
    EXPECT_EQ(json::write_compact(KitPad{}), R"({"key":0,"file":"","settings":{},"levelDb":0.0,"pan":0.0,"choke":0})");
    EXPECT_EQ(*json::read_text<KitPad>(R"({"key":36,"file":"x"})"), (KitPad{36, "x", {}, 0, 0, 0}));
    // The key is bounded only by its 8-bit type: 200 reads, 256 is refused below.
    EXPECT_EQ(json::read_text<KitPad>(R"({"key":200})")->key, 200);
    // Read directly, a pad reports an error at the offending value: in {"key":256} that is column
    // 10, the last digit. A seventh array element counts as trailing characters, at column 16
    // where it stands.
    testing::expect_text_errors<KitPad>({
        {R"({"key":256})", "invalid value: integer `256`, expected u8 at line 1 column 10"},
        {R"({"key":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 9"},
        {R"({"key":60.5})", "invalid type: floating point `60.5`, expected u8 at line 1 column 11"},
        {R"({"settings":[]})", "invalid type: sequence, expected a map at line 1 column 12"},
        {R"({"settings":{"a":"x"}})", "invalid type: string \"x\", expected f32 at line 1 column 20"},
        {R"({"file":"a","file":"b"})", "duplicate field `file` at line 1 column 18"},
        {R"([0,"",{},0,0,0,0])", "trailing characters at line 1 column 16"},
    });
    // The same seven-element array gets a different sentence from a value tree, where the full
    // length is known.
    testing::expect_value_errors<KitPad>({
        {R"([0,"",{},0,0,0,0])", "invalid length 7, expected fewer elements in array"},
        {R"("pad")", "invalid type: string \"pad\", expected struct KitPad"},
    });
}

}  // namespace
}  // namespace ortle::project
