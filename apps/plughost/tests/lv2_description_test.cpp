/*
 * Tests how single values, ports and parameters are read out of a Turtle graph, without touching
 * the disk. Each graph is parsed from a string with shared prefix lines in front, then queried by
 * full IRI. The number and query tests cover the basic lookups; the port and parameter tests cover
 * the defaults, limits and precedence of the descriptions.
 */
#include "lv2host/lv2_description.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ortle::plughost {
namespace {

constexpr std::string_view kDescriptionPrefixes =
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n";

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a parse error
// the test goes on with whatever graph there is. The path given to the parser names the document;
// the text itself comes from memory.
TurtleGraph graph_of(std::string_view body) {
    TurtleGraph graph;
    const auto read =
        read_turtle_bytes(graph, "/t.lv2/t.ttl", std::string(kDescriptionPrefixes) + std::string(body));
    EXPECT_TRUE(read) << (read ? "" : read.error());
    return graph;
}

TEST(Lv2Number, StrictDecimalsOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Space around a number is trimmed, including a multi-byte Unicode space. That literal is
    // split before the 7 because a hex escape would otherwise swallow the digit. Too small a
    // number becomes 0, as 1e-400 does, but too large a one, 1e400, is refused. Words such as inf,
    // hexadecimal and a decimal comma are refused too.
    for (const Case& c : std::initializer_list<Case>{
             {" 0.5 ", 0.5}, {"+2", 2.0}, {"-1.25e2", -125.0}, {".5", 0.5}, {"5.", 5.0}, {"1E-3", 0.001},
             {"\xE2\x80\x83" "7\n", 7.0}, {"1e-400", 0.0},
             {"inf", std::nullopt}, {"NaN", std::nullopt}, {"0,5", std::nullopt}, {"1e400", std::nullopt},
             {"abc", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},
             {"0x10", std::nullopt}, {"1 2", std::nullopt}, {"--1", std::nullopt},
         }) {
        EXPECT_EQ(read_lv2_number(c.text), c.value) << c.text;
    }
}

TEST(Lv2Queries, FirstStatementCountsAndLiteralsAreNotNodes) {
    const TurtleGraph g = graph_of(
        "<urn:p> lv2:index \"x\" , 3 ; rdfs:label <urn:l> , \"second\" ; lv2:port <urn:a> , \"lit\" , <urn:a> ;"
        " a lv2:Plugin , lv2:Plugin ; lv2:portProperty lv2:toggled .\n<urn:q> a lv2:Plugin .\n");
    // No such statement exists for urn:p, which gives the same empty answer as a value that isn't
    // a number.
    EXPECT_EQ(number_of(g, "urn:p", lv2_binary_iri), std::nullopt);
    EXPECT_EQ(number_of(g, "urn:p", "http://lv2plug.in/ns/lv2core#index"), std::nullopt);  // "x" comes first
    // Unlike number_of, which gives up when the first object is no number, this passes over the
    // IRI urn:l and takes the first literal.
    EXPECT_EQ(first_literal(g, "urn:p", "http://www.w3.org/2000/01/rdf-schema#label"), "second");
    // The literal is left out, but the repeated IRI stays: duplicates are for the caller to
    // handle.
    EXPECT_EQ(objects_of(g, "urn:p", "http://lv2plug.in/ns/lv2core#port"), (std::vector<std::string>{"urn:a", "urn:a"}));
    // One entry per type statement, in order, so urn:p appears twice.
    EXPECT_EQ(subjects_of_type(g, "http://lv2plug.in/ns/lv2core#Plugin"),
              (std::vector<std::string>{"urn:p", "urn:p", "urn:q"}));
    EXPECT_TRUE(has_type(g, "urn:q", "http://lv2plug.in/ns/lv2core#Plugin"));
    EXPECT_FALSE(has_type(g, "urn:q", "http://lv2plug.in/ns/lv2core#InstrumentPlugin"));
    EXPECT_TRUE(has_port_property(g, "urn:p", "http://lv2plug.in/ns/lv2core#toggled"));
}

// A unit is looked up by its IRI, and a units:symbol on the unit wins. A literal or an unknown
// unit gives an empty text. A minimum size loses its fraction, 8192.7 giving 8192, and is capped
// at 1048576, so 2000000 gives that.
TEST(Lv2Port, SharedFieldsKindsAndFlags) {
    struct Case {
        const char* what;
        const char* port;  // the statements of <urn:port>
        void (*check)(const std::optional<Lv2PortDescription>&);
    };
    // Without a number as its first index value a port has no description at all. A number outside
    // the range is brought into it instead: 5000000000 gives 4294967295, -1 gives 0, and 2.9 is
    // cut to 2.
    const std::vector<Case> cases{
        {"no index", "lv2:symbol \"s\" .", [](const auto& d) { EXPECT_FALSE(d); }},
        {"index not a number first", "lv2:index \"one\" , 1 .", [](const auto& d) { EXPECT_FALSE(d); }},
        {"bare port", "lv2:index 0 .",
         [](const auto& d) {
             ASSERT_TRUE(d);
             // An index alone is enough for a port. The remaining fields take defaults, with a
             // range of 0 to 1 and a default value of 0.
             EXPECT_EQ(d->kind, Lv2PortKind::other);
             EXPECT_FALSE(d->input);
             EXPECT_EQ(d->minimum, 0);
             EXPECT_EQ(d->maximum, 1);
             EXPECT_EQ(d->default_value, 0);
             EXPECT_EQ(d->symbol, "");
         }},
        {"index saturates", "lv2:index 5000000000 .", [](const auto& d) { EXPECT_EQ(d->index, 4294967295u); }},
        {"index drops its fraction", "lv2:index 2.9 .", [](const auto& d) { EXPECT_EQ(d->index, 2u); }},
        {"index below 0", "lv2:index -1 .", [](const auto& d) { EXPECT_EQ(d->index, 0u); }},
        {"minimum above maximum", "lv2:index 0 ; lv2:minimum 10 ; lv2:maximum 0 .",
         [](const auto& d) {
             // The reversed range is kept as written. With no default given, the value is the
             // minimum, 10, although that lies above the maximum.
             EXPECT_EQ(d->default_value, 10);
             EXPECT_EQ(d->minimum, 10);
             EXPECT_EQ(d->maximum, 0);
         }},
        {"default clamped", "lv2:index 0 ; lv2:minimum 0 ; lv2:maximum 1 ; lv2:default 5 .",
         [](const auto& d) { EXPECT_EQ(d->default_value, 1); }},
        {"minimum not a number", "lv2:index 0 ; lv2:minimum \"abc\" ; lv2:maximum 4 ; lv2:default \" 0.5 \" .",
         [](const auto& d) {
             // A minimum that can't be read counts as 0 and doesn't spoil the port. The default is
             // a quoted text with spaces, and it still reads as 0.5.
             EXPECT_EQ(d->minimum, 0);
             EXPECT_EQ(d->default_value, 0.5);
         }},
        {"audio before CV, input", "lv2:index 0 ; a lv2:CVPort , lv2:AudioPort , lv2:InputPort .",
         [](const auto& d) {
             // The kind follows a fixed order of preference, not the order of the statements: CV
             // is written first here, and audio still wins.
             EXPECT_EQ(d->kind, Lv2PortKind::audio);
             EXPECT_TRUE(d->input);
         }},
        {"control before atom, output", "lv2:index 0 ; a atom:AtomPort , lv2:ControlPort , lv2:OutputPort .",
         [](const auto& d) {
             EXPECT_EQ(d->kind, Lv2PortKind::control);
             EXPECT_FALSE(d->input);
         }},
        {"atom with midi and patch", "lv2:index 0 ; a atom:AtomPort ; atom:supports midi:MidiEvent , patch:Message .",
         [](const auto& d) {
             EXPECT_EQ(d->kind, Lv2PortKind::atom);
             EXPECT_TRUE(d->midi);
             EXPECT_TRUE(d->patch_message);
         }},
        {"designated latency", "lv2:index 0 ; lv2:designation lv2:latency .",
         [](const auto& d) {
             // Latency can be given by a designation or by a port property, as in the next case; a
             // designation of latency alone doesn't hide the port.
             EXPECT_TRUE(d->latency);
             EXPECT_FALSE(d->hidden);
         }},
        {"reports latency", "lv2:index 0 ; lv2:portProperty lv2:reportsLatency .",
         [](const auto& d) { EXPECT_TRUE(d->latency); }},
        {"free wheeling is hidden", "lv2:index 0 ; lv2:designation lv2:freeWheeling .",
         [](const auto& d) { EXPECT_TRUE(d->hidden); }},
        {"second designation is not read", "lv2:index 0 ; lv2:designation lv2:control , lv2:enabled .",
         [](const auto& d) {
             // Only the first designation is looked at, so lv2:enabled in second place has no
             // effect.
             EXPECT_TRUE(d->control_designation);
             EXPECT_FALSE(d->hidden);
         }},
        {"not on GUI, side chain", "lv2:index 0 ; lv2:portProperty pprops:notOnGUI , lv2:isSideChain .",
         [](const auto& d) {
             EXPECT_TRUE(d->hidden);
             EXPECT_TRUE(d->side_chain);
         }},
        {"integer by enumeration", "lv2:index 0 ; lv2:portProperty lv2:enumeration , pprops:logarithmic , lv2:toggled .",
         [](const auto& d) {
             // lv2:enumeration alone makes the port an integer one; lv2:integer isn't stated here.
             EXPECT_TRUE(d->integer);
             EXPECT_TRUE(d->logarithmic);
             EXPECT_TRUE(d->toggled);
         }},
        {"minimum size capped", "lv2:index 0 ; rsz:minimumSize 2000000 .",
         [](const auto& d) { EXPECT_EQ(d->minimum_size, 1048576u); }},
        {"minimum size fraction", "lv2:index 0 ; rsz:minimumSize 8192.7 .",
         [](const auto& d) { EXPECT_EQ(d->minimum_size, 8192u); }},
        {"unit table", "lv2:index 0 ; units:unit units:degree .", [](const auto& d) { EXPECT_EQ(d->unit, "\xC2\xB0"); }},
        {"unit pc", "lv2:index 0 ; units:unit units:pc .", [](const auto& d) { EXPECT_EQ(d->unit, "%"); }},
        {"unit symbol wins", "lv2:index 0 ; units:unit [ units:symbol \"dBFS\" ] .",
         [](const auto& d) { EXPECT_EQ(d->unit, "dBFS"); }},
        {"unit as literal", "lv2:index 0 ; units:unit \"dB\" .", [](const auto& d) { EXPECT_EQ(d->unit, ""); }},
        {"unknown unit", "lv2:index 0 ; units:unit units:km .", [](const auto& d) { EXPECT_EQ(d->unit, ""); }},
        {"scale points sorted stably",
         "lv2:index 0 ; lv2:scalePoint [ rdf:value 3 ; rdfs:label \"three\" ] , [ rdf:value 1 ; rdfs:label \"one\" ] ,"
         " [ rdf:value 2 ; rdfs:label \"two\" ] , [ rdf:value 1.0 ; rdfs:label \"one again\" ] ,"
         " [ rdf:value 0.0 ; rdfs:label \"+0\" ] , [ rdf:value -0.0 ; rdfs:label \"-0\" ] ,"
         " [ rdf:value 4 ] , [ rdf:value \"x\" ; rdfs:label \"bad\" ] .",
         [](const auto& d) {
             std::vector<std::string> labels;
             for (const auto& p : d->scale_points) labels.push_back(p.label);
             // The point without a label and the one without a number are dropped. 1 and 1.0 are
             // equal and keep their written order, but -0 goes ahead of +0 although it was written
             // after it, so the sort tells the two zeros apart by sign.
             EXPECT_EQ(labels, (std::vector<std::string>{"-0", "+0", "one", "one again", "two", "three"}));
             // An ordinary comparison treats -0.0 and 0.0 as equal; only the sign bit shows which
             // one came first.
             EXPECT_TRUE(std::signbit(d->scale_points[0].value));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case supplies just the predicates and the closing dot, and gets a graph of its own,
        // so no statement about urn:port carries over.
        const TurtleGraph g = graph_of(std::string("<urn:port> ") + c.port + "\n");
        c.check(describe_port(g, "urn:port"));
    }
}

TEST(Lv2Parameter, LabelledPropertiesOnly) {
    const TurtleGraph g = graph_of(
        "<urn:gain> rdfs:label \"Gain\" ; rdfs:range atom:Float ; lv2:minimum -90 ; lv2:maximum 6 ; lv2:default 0 .\n"
        "<urn:file> rdfs:range atom:Path .\n");
    const auto gain = describe_parameter(g, "urn:gain", 2);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->symbol, "urn:gain");
    EXPECT_EQ(gain->name, "Gain");
    // The third argument is the parameter's position, added to 10000, so position 2 gives 10002.
    EXPECT_EQ(gain->index, 10002u);
    EXPECT_EQ(gain->range, "http://lv2plug.in/ns/ext/atom#Float");
    // A parameter has no port type of its own and is described as a control input, with the same
    // range fields as a port.
    EXPECT_EQ(gain->kind, Lv2PortKind::control);
    EXPECT_TRUE(gain->input);
    EXPECT_EQ(gain->minimum, -90);
    EXPECT_EQ(gain->default_value, 0);
    // Without an rdfs:label there is no description, even though the range is known.
    EXPECT_FALSE(describe_parameter(g, "urn:file", 0));
}

}  // namespace
}  // namespace ortle::plughost
