// LV2 presets: what a preset's Turtle gives against a description, and presets of Debian's
// bundles loaded into their plug-ins.
#include "host_test_values.hpp"
#include "lv2_rig.hpp"
#include "lv2host/lv2_presets.hpp"
#include "served_host.hpp"
#include "temp_folder.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

namespace ortle::plughost {
namespace {

using testing::write_text;

namespace fs = std::filesystem;
using testing::installed_bundle;
using testing::load_or_throw;
using testing::Lv2Blocks;
using testing::port_of;

// A true `zero` appends the terminator that string, path and URI atoms count in their size, so
// "word" gives five bytes. Raw data passes false, as a further byte would change its length.
std::vector<std::uint8_t> bytes(std::string_view text, bool zero) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    if (zero) out.push_back(0);
    return out;
}

// The width comes from the argument's type, so callers must choose it: 0.25f gives four bytes
// where 0.25 would give eight, and booleans are passed as std::int32_t because an atom Bool is 32
// bits wide.
template <class T> std::vector<std::uint8_t> atom_bytes(T value) {
    std::vector<std::uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

TEST(Lv2Presets, StateLiteralsAreTypedByTheirDatatype) {
    const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
    // `datatype` is the local name that the loop puts after the XSD namespace. Integer types up to
    // 32 bits share one atom type, and a value out of range is skipped rather than wrapped:
    // 2147483648 is one past the largest. In the same way 1e39 is too big for a float, whose limit
    // is about 3.4e38, but fits a double. A boolean that is neither "1" nor "true" counts as
    // false, and a datatype without a rule, such as unsignedInt, is kept as text.
    const struct Case {
        std::string lexical;
        std::string datatype;
        std::optional<std::string> type;  // none: the literal is skipped
        std::vector<std::uint8_t> value;
    } cases[] = {
        {" -2147483648 ", "int", LV2_ATOM__Int, atom_bytes(std::int32_t{-2147483647 - 1})},
        {"+7", "short", LV2_ATOM__Int, atom_bytes(std::int32_t{7})},
        {"2147483648", "integer", std::nullopt, {}},
        {"+-5", "byte", std::nullopt, {}},
        {"0x10", "int", std::nullopt, {}},
        {"1.0", "int", std::nullopt, {}},
        {"-9223372036854775808", "long", LV2_ATOM__Long, atom_bytes(std::int64_t{INT64_MIN})},
        {"9223372036854775808", "long", std::nullopt, {}},
        {"0.25", "float", LV2_ATOM__Float, atom_bytes(0.25f)},
        {"1e3", "decimal", LV2_ATOM__Float, atom_bytes(1000.0f)},
        {"1e39", "float", std::nullopt, {}},
        {"inf", "float", std::nullopt, {}},
        {"1e39", "double", LV2_ATOM__Double, atom_bytes(1e39)},
        {"1e400", "double", std::nullopt, {}},
        {"nan", "double", std::nullopt, {}},
        {"1", "boolean", LV2_ATOM__Bool, atom_bytes(std::int32_t{1})},
        {" true ", "boolean", LV2_ATOM__Bool, atom_bytes(std::int32_t{1})},
        {"TRUE", "boolean", LV2_ATOM__Bool, atom_bytes(std::int32_t{0})},
        {"yes", "boolean", LV2_ATOM__Bool, atom_bytes(std::int32_t{0})},
        {"AAEC/w==", "base64Binary", LV2_ATOM__Chunk, {0, 1, 2, 255}},
        {"AA EC", "base64Binary", std::nullopt, {}},
        {"  word  ", "string", LV2_ATOM__String, bytes("word", true)},
        {"12", "unsignedInt", LV2_ATOM__String, bytes("12", true)},
    };
    for (const Case& c : cases) {
        const auto got = lv2_state_literal("urn:k", c.lexical, xsd + c.datatype);
        // Checked before anything is dereferenced: past this line `got` and `c.type` are both set
        // or both empty, so the skip below covers the refused literals and `*c.type` is valid.
        ASSERT_EQ(got.has_value(), c.type.has_value()) << c.lexical << " " << c.datatype;
        if (!got) continue;
        EXPECT_EQ(got->key, "urn:k");
        EXPECT_EQ(got->type, *c.type) << c.lexical;
        EXPECT_EQ(got->bytes, c.value) << c.lexical << " " << c.datatype;
    }
}

// Serves for real ports and for writable parameters alike; in the test below the latter are told
// apart by indices from 10000. Fields not set here keep the defaults of the description.
Lv2PortDescription control(std::string symbol, std::uint32_t index, bool input, double min, double max) {
    Lv2PortDescription p;
    p.symbol = std::move(symbol);
    p.index = index;
    p.kind = Lv2PortKind::control;
    p.input = input;
    p.minimum = min;
    p.maximum = max;
    return p;
}

TEST(Lv2Presets, PortValuesAndStatePropertiesOfAPreset) {
    Lv2PluginDescription d;
    // "rev" has its minimum above its maximum on purpose, a pair for which std::clamp has no
    // defined result. "meter" is an output, which a preset must not set.
    d.ports = {control("gain", 0, true, -10, 10), control("rev", 1, true, 5, 1), control("enable", 2, true, 0, 1),
               control("meter", 3, false, 0, 1)};
    // Hidden ports still take preset values: the expected list holds {2, 0} for "enable".
    d.ports[2].hidden = true;
    // The second parameter shares the symbol "gain" with port 0. The port must win, so index 10001
    // never turns up in the expected values.
    d.writable_parameters = {control("urn:p#level", 10000, true, 0, 1), control("gain", 10001, true, 0, 100)};
    TurtleGraph graph;
    // The path is the base against which relative IRIs are resolved, which is how ir/a%20b.wav
    // ends up under /presets/x.lv2 with its %20 decoded to a space.
    ASSERT_TRUE(read_turtle_bytes(graph, "/presets/x.lv2/p.ttl", R"(
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
<urn:other> lv2:port [ lv2:symbol "gain" ; pset:value 3 ] .
<urn:preset> lv2:port
  [ lv2:symbol "gain" ; pset:value " 0.5 " ] ,
  [ lv2:symbol "rev" ; pset:value 9 ] ,
  [ lv2:symbol "enable" ; pset:value 0 ] ,
  [ lv2:symbol "meter" ; pset:value 1 ] ,
  [ lv2:symbol "urn:p#level" ; pset:value 3 ] ,
  [ lv2:symbol "nothing" ; pset:value 1 ] ,
  [ lv2:symbol "gain" ; pset:value "abc" ] ,
  [ lv2:symbol "gain" ; pset:value "inf" ] ,
  [ lv2:symbol "gain" ; pset:value -20 , 7 ] ,
  [ pset:value 1 ] ;
 state:state [
   <urn:k#int> "12"^^xsd:int ;
   <urn:k#over> "2147483648"^^xsd:int ;
   <urn:k#text> "  word  " ;
   <urn:k#file> <ir/a%20b.wav> ;
   <urn:k#uri> <http://example.org/x> ;
   <urn:k#blank> [ <urn:k#inner> 1 ] ;
   <urn:k#host> <file://elsewhere/x.wav>
 ] .
)"));
    const Lv2PresetValues got = read_preset_values(graph, d, "urn:preset");
    // In the order of the Turtle: " 0.5 " is trimmed, 9 becomes rev's minimum 5, 3 is limited to
    // level's maximum 1, and of the two values -20 and 7 the first is taken and limited to -10.
    // Both usable gain entries stay in the list, so order matters to whoever applies them. Text,
    // infinity, unknown or absent symbols and the ports of <urn:other> add nothing.
    const std::vector<std::pair<std::uint32_t, double>> ports = {{0, 0.5}, {1, 5}, {2, 0}, {10000, 1}, {0, -10}};
    EXPECT_EQ(got.ports, ports);
    const std::vector<Lv2StateProperty> state = {
        {"urn:k#int", LV2_ATOM__Int, atom_bytes(std::int32_t{12})},
        {"urn:k#text", LV2_ATOM__String, bytes("word", true)},
        // A local file's IRI is handed over as the file's path.
        {"urn:k#file", LV2_ATOM__Path, bytes("/presets/x.lv2/ir/a b.wav", true)},
        {"urn:k#uri", LV2_ATOM__URI, bytes("http://example.org/x", true)},
        {"urn:k#host", LV2_ATOM__URI, bytes("file://elsewhere/x.wav", true)},
    };
    EXPECT_EQ(got.state, state);
}

// eg-amp under another bundle of ours with presets that name its files.
struct AmpWithPresets {
    explicit AmpWithPresets(const fs::path& amp) {
        // The manifest names the installed binary and description by absolute file IRIs, so only
        // the presets live in the temporary bundle. This body may use `bundle` although it is
        // declared further down, because members are initialised before a constructor's body runs.
        write_text(bundle / "manifest.ttl", R"(
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<http://lv2plug.in/plugins/eg-amp> a lv2:Plugin ; lv2:binary <file://)" +
                                                 (amp / "amp.so").string() + R"(> ; rdfs:seeAlso <file://)" +
                                                 (amp / "amp.ttl").string() + R"(> .
<urn:p:loud> a pset:Preset ; lv2:appliesTo <http://lv2plug.in/plugins/eg-amp> ; rdfs:label "Loud" ;
  rdfs:seeAlso <loud.ttl> , <gone.ttl> , <loud.ttl> , <sub> .
<urn:p:unknown> a pset:Preset ; lv2:appliesTo <http://lv2plug.in/plugins/eg-amp> ; rdfs:label "Unknown" ;
  lv2:port [ lv2:symbol "volume" ; pset:value 1 ] .
<urn:p:stateful> a pset:Preset ; lv2:appliesTo <http://lv2plug.in/plugins/eg-amp> ; rdfs:label "Stateful" ;
  lv2:port [ lv2:symbol "gain" ; pset:value 5 ] ;
  <http://lv2plug.in/ns/ext/state#state> [ <urn:k> 1 ] .
<urn:p:broken> a pset:Preset ; lv2:appliesTo <http://lv2plug.in/plugins/eg-amp> ; rdfs:label "Broken" ;
  rdfs:seeAlso <broken.ttl> .
)");
        // Read once: the same statements twice would still give one value, the last.
        write_text(bundle / "loud.ttl", R"(
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
<urn:p:loud> lv2:port [ lv2:symbol "gain" ; pset:value 30 ] .
)");
        // The Loud preset's rdfs:seeAlso names this folder, and also gone.ttl, which is never
        // written. Neither may stop the preset from loading.
        fs::create_directories(bundle / "sub");
        // The statement has no object, so the Turtle doesn't parse.
        write_text(bundle / "broken.ttl", "<urn:p:broken> <urn:x> .\n");
    }
    // Must stay declared before `bundle`, whose initialiser reads `temp.path`; members are
    // initialised in the order of their declaration.
    base::testing::TempFolder temp{"lv2presets"};
    // Creates the folder as well as naming it, since the constructor's body writes files into it
    // straight away.
    fs::path bundle = [this] {
        fs::create_directories(temp.path / "amp.lv2");
        return temp.path / "amp.lv2";
    }();
};

TEST(Lv2Presets, LoadingAppliesValuesOrChangesNothing) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    AmpWithPresets made(*amp);
    auto plugin = load_or_throw(made.bundle, std::nullopt);
    const std::uint32_t gain = port_of(*plugin, "gain");
    // Presets that can't be loaded are listed too; their faults show only when they are chosen.
    EXPECT_EQ(plugin->preset_list(), json::Value(json::Array{
                                         json::Object{{"bank", ""}, {"id", "urn:p:loud"}, {"name", "Loud"}},
                                         json::Object{{"bank", ""}, {"id", "urn:p:unknown"}, {"name", "Unknown"}},
                                         json::Object{{"bank", ""}, {"id", "urn:p:stateful"}, {"name", "Stateful"}},
                                         json::Object{{"bank", ""}, {"id", "urn:p:broken"}, {"name", "Broken"}},
                                     }));
    const struct {
        std::string id;
        std::string error;
    } refused[] = {
        {"urn:p:none", "Simple Amplifier has no preset urn:p:none."},
        {"urn:p:unknown", "Simple Amplifier's preset \"Unknown\" has no values."},
        // Without a state interface the state fails the preset, and its port value stays unapplied.
        {"urn:p:stateful", "Simple Amplifier can't take saved settings."},
        {"urn:p:broken", (made.bundle / "broken.ttl").string() + ":"},
    };
    for (const auto& r : refused) {
        const auto loaded = plugin->load_preset(r.id);
        ASSERT_FALSE(loaded) << r.id;
        // Only the start is compared: for the broken file the expected text ends at the colon, and
        // the parser's own message follows.
        EXPECT_EQ(loaded.error().substr(0, r.error.size()), r.error);
        // The gain must still be at its default after each refusal. The stateful preset would
        // leave 5 here if its port value were applied before its state was refused.
        EXPECT_EQ(plugin->control_value(gain), 0.0f) << r.id;
    }
    // gain runs -90 to 24 dB: 30 is limited to 24.
    ASSERT_TRUE(plugin->load_preset("urn:p:loud"));
    EXPECT_EQ(plugin->control_value(gain), 24.0f);
}

TEST(Lv2Presets, DebianPresetsLoad) {
    NEED_BUNDLE(pan, "PingPongPan.lv2");
    NEED_BUNDLE(fat1, "fat1.lv2");
    // Through the host: the "loadPreset" reply's parameters hold the preset's values.
    testing::Served s;
    ASSERT_NE(s.ask(R"({"op":"load","kind":"lv2","path":")" + pan->string() + R"("})").find(R"("ok":true)"),
              std::string::npos);
    // Set by its symbol, the parameter comes back in the reply, read from the plug-in.
    const std::string by_symbol = s.ask(R"({"op":"set","param":"freq","value":0.1})");
    // The comma after the 4 in the search below keeps an id such as 40 from matching.
    ASSERT_NE(by_symbol.find(R"("ok":true)"), std::string::npos) << by_symbol;
    EXPECT_NE(by_symbol.find(R"("id":4,)"), std::string::npos) << by_symbol;
    EXPECT_EQ(by_symbol.find(R"("param":null)"), std::string::npos) << by_symbol;
    // Both parameters are moved before the preset is loaded, so that loading it has something to
    // change.
    ASSERT_NE(s.ask(R"({"op":"set","param":"width","value":0.2})").find(R"("ok":true)"), std::string::npos);
    const std::string reply = s.ask(R"({"op":"loadPreset","id":"http://distrho.sf.net/plugins/PingPongPan#preset001"})");
    // Display and id are searched as one string to tie the value to its parameter; this relies on
    // the reply writing the two keys next to each other in this order.
    EXPECT_NE(reply.find(R"("display":"50.0","id":4,)"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"("display":"75.0 %","id":5,)"), std::string::npos) << reply;

    auto tuner = load_or_throw(*fat1, "http://gareus.org/oss/lv2/fat1");
    const json::Value list = tuner->preset_list();
    // Without this an empty list would pass the loop below unnoticed.
    ASSERT_GE(list.as_array()->size(), 2u);
    for (const json::Value& preset : *list.as_array()) {
        const std::string& id = *preset.get("id")->as_string();
        ASSERT_TRUE(tuner->load_preset(id)) << id;
    }
    // Loaded again by name because the loop leaves the plug-in with whichever preset came last.
    ASSERT_TRUE(tuner->load_preset("http://gareus.org/oss/lv2/fat1/pset#live"));
    EXPECT_EQ(tuner->control_value(port_of(*tuner, "corr")), 0.83999997f);
    EXPECT_EQ(tuner->control_value(port_of(*tuner, "fastmode")), 1.0f);
}

// midichord's "Triad" turns one note into a major chord on its MIDI output.
TEST(Lv2Presets, MidichordTriadPlaysTheChord) {
    NEED_BUNDLE(filter, "midifilter.lv2");
    auto plugin = load_or_throw(*filter, "http://gareus.org/oss/lv2/midifilter#midichord", 48000, 256);
    ASSERT_TRUE(plugin->load_preset("http://gareus.org/oss/lv2/midifilter/presets#chord_major3"));
    std::optional<std::uint32_t> midi_out;
    for (const auto& port : plugin->description().ports) {
        if (port.kind == Lv2PortKind::atom && !port.input) midi_out = port.index;
    }
    ASSERT_TRUE(midi_out);
    const MidiEvent note{0, 0x90, 60, 100};
    Lv2Blocks blocks(0, 0, 256);
    blocks.run(*plugin, 0, 256, std::span(&note, 1));
    // The output sequence's MIDI events: their note-ons' keys.
    const auto buffer = plugin->atom_buffer(*midi_out);
    // An atom's size leaves out its own 8-byte header, so the sequence ends at 8 + size. Events
    // start at 16, after that header and the 8-byte sequence body. An empty sequence has size 8
    // and ends at 16, so the loop doesn't run.
    std::uint32_t size = 0;
    std::memcpy(&size, buffer.data(), 4);
    std::vector<int> keys;
    for (std::size_t at = 16; at + 16 <= 8 + std::size_t{size};) {
        // Each event is an 8-byte time, a 4-byte size, a 4-byte type and then the body, hence the
        // offsets 8 and 16.
        std::uint32_t event_size = 0;
        std::memcpy(&event_size, buffer.data() + at + 8, 4);
        const std::uint8_t* body = buffer.data() + at + 16;
        // The mask drops the channel. A note-on with velocity 0 means note-off and isn't counted.
        if (event_size == 3 && (body[0] & 0xF0) == 0x90 && body[2] > 0) keys.push_back(body[1]);
        // Bodies are padded to 8 bytes, but the size doesn't include the padding: 3 rounds up to
        // 8, so three notes lie at 16, 40 and 64.
        at += 16 + ((event_size + 7) & ~7u);
    }
    // The plug-in may send the chord's notes in any order. Sorted, they are the root 60 with the
    // keys 4 and 7 semitones above it.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{60, 64, 67}));
}

// The impulse is named by a file IRI; the plug-in reads it as a path, through its worker.
TEST(Lv2Presets, ZeroconvoNoOpPassesItsInputThrough) {
    NEED_BUNDLE(convo, "zeroconvo.lv2");
    auto plugin = load_or_throw(*convo, "http://gareus.org/oss/lv2/zeroconvolv#Mono", 48000, 256);
    const auto loaded = plugin->load_preset("http://gareus.org/oss/lv2/zeroconvolv/pset#noopMono");
    ASSERT_TRUE(loaded) << loaded.error();
    Lv2Blocks blocks(1, 1, 48000);
    // A changing signal shows a wrong delay: at 0.01 radians a frame and amplitude 0.5, one
    // frame's shift gives a difference of up to 0.005, far above the limit at the end.
    for (std::size_t i = 0; i < blocks.in[0].size(); ++i) blocks.in[0][i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    blocks.run_all(*plugin, 256);
    // The plug-in fades the new impulse in over its first blocks; later it passes the input
    // unchanged, as late as the latency it reports.
    const std::size_t late = plugin->latency();
    // Also keeps the unsigned i - late below from wrapping: i starts at 24000, so the index is at
    // least 19905.
    ASSERT_LT(late, 4096u);
    double worst = 0;
    // Starts half a second in, at 48000 frames a second, to leave the fade out of the comparison.
    for (std::size_t i = 24000; i < blocks.in[0].size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::fabs(blocks.out[0][i] - blocks.in[0][i - late])));
    }
    EXPECT_LT(worst, 1e-5);
}

}  // namespace
}  // namespace ortle::plughost
