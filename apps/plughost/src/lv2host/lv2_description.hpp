#pragma once
// What an LV2 bundle says about a plug-in: its ports and writable parameters, its user interface
// and its presets, and the queries by which these are read from a TurtleGraph. A query reads only
// the statements of its subject (through the graph's subject index); where a property is given
// several times the first statement in reading order counts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ortle/plughost/bundle/turtle_graph.hpp"

namespace ortle::plughost {

struct Lv2ScalePoint {
    double value = 0;
    std::string label;
    friend bool operator==(const Lv2ScalePoint&, const Lv2ScalePoint&) = default;
};

enum class Lv2PortKind { audio, control, atom, cv, other };

// One port, or one writable parameter (symbol = the property's IRI, index 10000 + position).
struct Lv2PortDescription {
    std::string symbol;
    std::string name;
    std::uint32_t index = 0;
    Lv2PortKind kind = Lv2PortKind::other;
    bool input = false;  // typed lv2:InputPort; anything else is an output
    double default_value = 0;
    double minimum = 0;
    double maximum = 1;
    std::vector<Lv2ScalePoint> scale_points;  // ascending in the IEEE total order, stable
    std::string unit;
    std::string range;  // writable parameters: the first rdfs:range
    bool toggled = false;
    bool integer = false;  // lv2:integer or lv2:enumeration
    bool logarithmic = false;
    bool sample_rate = false;  // lv2:sampleRate: the bounds are fractions of the sample rate
    bool side_chain = false;
    bool latency = false;
    bool hidden = false;
    bool midi = false;
    bool patch_message = false;
    bool control_designation = false;
    std::uint64_t minimum_size = 0;  // at most 1,048,576
    friend bool operator==(const Lv2PortDescription&, const Lv2PortDescription&) = default;
};

struct Lv2UiDescription {
    std::string uri;
    std::filesystem::path binary;
    std::vector<std::string> missing_features;
    friend bool operator==(const Lv2UiDescription&, const Lv2UiDescription&) = default;
};

struct Lv2PresetDescription {
    std::string uri;
    std::string label;  // rdfs:label, else the uri
    std::vector<std::filesystem::path> files;  // its rdfs:seeAlso files, not tested
    friend bool operator==(const Lv2PresetDescription&, const Lv2PresetDescription&) = default;
};

struct Lv2PluginDescription {
    std::string uri;
    std::string name;     // doap:name, else rdfs:label, else the uri
    std::string vendor;   // foaf:name of a maintainer or developer, else a literal maintainer
    std::string version;  // "minor.micro", or "minor", or empty
    std::filesystem::path binary;
    std::filesystem::path bundle;  // as the reader was given it
    bool instrument = false;
    std::vector<std::string> missing_features;  // required features the host does not provide
    std::vector<Lv2PortDescription> ports;      // the description at position i has index i
    std::vector<Lv2PortDescription> writable_parameters;
    std::optional<Lv2UiDescription> ui;
    std::vector<Lv2PresetDescription> presets;
    friend bool operator==(const Lv2PluginDescription&, const Lv2PluginDescription&) = default;
};

// Node objects (IRIs and blank nodes) of the triples with this subject and predicate, repeats kept.
std::vector<std::string> objects_of(const TurtleGraph& graph, std::string_view subject, std::string_view predicate);

// The lexical text of the first literal object of this subject and predicate.
std::optional<std::string> first_literal(const TurtleGraph& graph, std::string_view subject, std::string_view predicate);

// A strict decimal number (sign, digits with an optional "." fraction, optional exponent), white
// space around it allowed; none for anything else and for values that are not finite ("inf",
// "0,5", 1e400).
std::optional<double> read_lv2_number(std::string_view text);

// read_lv2_number of first_literal: only that first literal is tried.
std::optional<double> number_of(const TurtleGraph& graph, std::string_view subject, std::string_view predicate);

// Subjects typed `type_iri` (rdf:type), in reading order, repeats kept.
std::vector<std::string> subjects_of_type(const TurtleGraph& graph, std::string_view type_iri);

bool has_type(const TurtleGraph& graph, std::string_view node, std::string_view type_iri);
bool has_port_property(const TurtleGraph& graph, std::string_view node, std::string_view property);

// The fields a port and a writable parameter share: scale points, minimum (else 0), maximum
// (else 1), the default (else the minimum, clamped between them), toggled, integer, logarithmic
// and the unit text; the rest is empty, with kind other.
Lv2PortDescription read_port_details(const TurtleGraph& graph, std::string_view node);

// The bounds (minimum and maximum) of the ports marked lv2:sampleRate, which the plug-in gives as
// fractions of the sample rate, multiplied by it, and the default (which plug-ins write in the
// port's own unit) clamped into them: the host offers, saves and sets such a port in the
// plug-in's own unit (a frequency in Hz).
void scale_sample_rate_ports(Lv2PluginDescription& description, double sample_rate);

// A port; none when it has no usable lv2:index.
std::optional<Lv2PortDescription> describe_port(const TurtleGraph& graph, std::string_view port);

// The statements about each of `nodes` as graphs of their own (reading order kept): queries about
// one node give the same answers over its statements as over the whole graph.
std::unordered_map<std::string, TurtleGraph> statements_about_each(const TurtleGraph& graph,
                                                                  const std::vector<std::string>& nodes);

// describe_port with the statements about the port already taken.
std::optional<Lv2PortDescription> describe_port_from(const TurtleGraph& graph, const TurtleGraph& about,
                                                     std::string_view port);

// A writable parameter at `position` among those kept; none when it has no rdfs:label.
std::optional<Lv2PortDescription> describe_parameter(const TurtleGraph& graph, std::string_view property,
                                                     std::uint32_t position);

}  // namespace ortle::plughost
