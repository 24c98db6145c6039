/*
 * Turns the statements of a TurtleGraph into port and parameter records. Small queries walk the
 * statements of one subject, and port_details combines them into the fields that ports and
 * parameters share, with fixed values where a statement is absent or unreadable.
 * describe_port_from and describe_parameter then add what differs between the two. When many ports
 * are described, statements_about_each can split the graph by subject first; a piece then goes in
 * as `about`, while `graph` stays whole for the nodes a port merely refers to. Ports whose bounds
 * are fractions of the sample rate are complete only after scale_sample_rate_ports.
 */
#include "lv2host/lv2_description.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "lv2host/lv2_vocabulary.hpp"
#include "ortle/base/text.hpp"

namespace ortle::plughost {

namespace {

// The IEEE total order of doubles as a signed integer key (-0 before +0).
std::int64_t total_order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    // A negative double has its sign bit set, and its other bits grow as the value falls, so they
    // are flipped to make the key fall too. -0 becomes -1, just below the 0 of +0.
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the whole text is a decimal number: [+-] digits [. digits] [(e|E) [+-] digits], with at
// least one digit before the exponent.
bool is_decimal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
    // fail.
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exponent;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (exponent == 0) return false;
    }
    return i == t.size();
}

locale_t c_locale() {
    // Made once, on the first call, and kept for the life of the process. strtod_l reads "." as
    // the decimal point through it, whatever locale the process has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

struct UnitText {
    std::string_view local;
    std::string_view text;
};

// Keyed by the part of the unit's IRI after the units namespace; the match is exact, case
// included. The degree sign is spelled as its two UTF-8 bytes.
constexpr std::array<UnitText, 18> kUnits{{
    {"s", "s"}, {"ms", "ms"}, {"m", "m"}, {"cm", "cm"}, {"mm", "mm"}, {"hz", "Hz"}, {"khz", "kHz"},
    {"mhz", "MHz"}, {"db", "dB"}, {"pc", "%"}, {"bpm", "BPM"}, {"bar", "bars"}, {"beat", "beats"},
    {"frame", "frames"}, {"oct", "oct"}, {"cent", "ct"}, {"semitone12TET", "st"}, {"degree", "\xC2\xB0"},
}};

// Only the first unit node counts. A symbol written in the graph wins over the table, so a bundle
// can define its own unit or rename a standard one; a unit with neither gives an empty text.
std::string unit_text(const TurtleGraph& graph, const TurtleGraph& about, std::string_view node) {
    const auto units = objects_of(about, node, lv2::units_unit);
    if (units.empty()) return {};
    const std::string& unit = units.front();
    if (auto symbol = first_literal(graph, unit, lv2::units_symbol)) return *symbol;
    if (std::string_view(unit).starts_with(lv2::units_namespace)) {
        const std::string_view local = std::string_view(unit).substr(lv2::units_namespace.size());
        for (const UnitText& u : kUnits)
            if (u.local == local) return std::string(u.text);
    }
    return {};
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Drops the fraction toward zero and saturates at 0 and `max` (NaN cannot occur: numbers are finite).
std::uint64_t saturate(double value, std::uint64_t max) {
    if (!(value > 0)) return 0;
    // Compared before the cast, because converting a double beyond the target's range is undefined
    // behaviour.
    if (value >= static_cast<double>(max)) return max;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

std::vector<std::string> objects_of(const TurtleGraph& graph, std::string_view subject, std::string_view predicate) {
    std::vector<std::string> out;
    for_each_statement(graph, subject, [&](const TurtleTriple& t) {
        if (!t.object.literal && t.predicate == predicate) out.push_back(t.object.text);
        // Returning true carries the walk on to the subject's next statement, so every match is
        // gathered.
        return true;
    });
    return out;
}

std::optional<std::string> first_literal(const TurtleGraph& graph, std::string_view subject,
                                         std::string_view predicate) {
    std::optional<std::string> found;
    for_each_statement(graph, subject, [&](const TurtleTriple& t) {
        if (t.object.literal && t.predicate == predicate) found = t.object.text;
        // Ends the walk at the first match; going on would let a later literal overwrite it.
        return !found;
    });
    return found;
}

std::optional<double> read_lv2_number(std::string_view text) {
    const std::string trimmed(base::trim_white_space(text));
    // The grammar is checked before the conversion because strtod_l alone also takes "inf", "nan"
    // and hexadecimal such as "0x10".
    if (!is_decimal(trimmed)) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(trimmed.c_str(), &end, c_locale());
    // A number too large for a double comes back from strtod_l as infinity and is refused here.
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> number_of(const TurtleGraph& graph, std::string_view subject, std::string_view predicate) {
    const auto text = first_literal(graph, subject, predicate);
    return text ? read_lv2_number(*text) : std::nullopt;
}

std::vector<std::string> subjects_of_type(const TurtleGraph& graph, std::string_view type_iri) {
    std::vector<std::string> out;
    // The type is the object here, so the index by subject is no help and every triple is looked
    // at.
    for (const TurtleTriple& t : graph.triples)
        if (!t.object.literal && t.predicate == lv2::rdf_type && t.object.text == type_iri) out.push_back(t.subject);
    return out;
}

namespace {

// Whether `node` has a node object `object` under `predicate`.
bool has_object(const TurtleGraph& graph, std::string_view node, std::string_view predicate, std::string_view object) {
    bool found = false;
    for_each_statement(graph, node, [&](const TurtleTriple& t) {
        // `found` is assigned anew for each statement, so the walk has to stop at the first hit;
        // the next statement would reset it to false.
        found = !t.object.literal && t.predicate == predicate && t.object.text == object;
        return !found;
    });
    return found;
}

}  // namespace

bool has_type(const TurtleGraph& graph, std::string_view node, std::string_view type_iri) {
    return has_object(graph, node, lv2::rdf_type, type_iri);
}

bool has_port_property(const TurtleGraph& graph, std::string_view node, std::string_view property) {
    return has_object(graph, node, lv2::portProperty, property);
}

namespace {

// read_port_details with the statements about the node in `about` (the whole graph or a part of
// it) and those of its scale points and unit in `graph`.
Lv2PortDescription port_details(const TurtleGraph& graph, const TurtleGraph& about, std::string_view node) {
    Lv2PortDescription d;
    for (const std::string& point : objects_of(about, node, lv2::scalePoint)) {
        // Value and label belong to the scale point's own node, which is why they are read from
        // `graph`: `about` may hold the port's statements alone. A point lacking either one is
        // dropped.
        const auto value = number_of(graph, point, lv2::rdf_value);
        auto label = first_literal(graph, point, lv2::rdfs_label);
        if (value && label) d.scale_points.push_back({*value, std::move(*label)});
    }
    std::stable_sort(d.scale_points.begin(), d.scale_points.end(), [](const auto& a, const auto& b) {
        // Comparing keys gives a strict order even between -0 and +0, and the stable sort leaves
        // points of equal value in reading order.
        return total_order_key(a.value) < total_order_key(b.value);
    });
    d.minimum = number_of(about, node, lv2::minimum).value_or(0.0);
    d.maximum = number_of(about, node, lv2::maximum).value_or(1.0);
    const double fallback = d.minimum;
    d.sample_rate = has_port_property(about, node, lv2::sampleRate);
    // A sample-rate port's default is clamped once its bounds are scaled (scale_sample_rate_ports).
    d.default_value = number_of(about, node, lv2::default_).value_or(fallback);
    // std::clamp needs its lower bound not to exceed its upper one, and a bundle may give them
    // reversed. A minimum of 5 with no maximum leaves 5 and 1, so the default is held within 1 to
    // 5.
    if (!d.sample_rate) d.default_value = std::clamp(d.default_value, std::min(d.minimum, d.maximum), std::max(d.minimum, d.maximum));
    d.toggled = has_port_property(about, node, lv2::toggled);
    d.integer = has_port_property(about, node, lv2::integer) || has_port_property(about, node, lv2::enumeration);
    d.logarithmic = has_port_property(about, node, lv2::pprops_logarithmic);
    d.unit = unit_text(graph, about, node);
    return d;
}

}  // namespace

Lv2PortDescription read_port_details(const TurtleGraph& graph, std::string_view node) {
    return port_details(graph, graph, node);
}

// Multiplies in place and leaves the sample_rate mark set, so a description must pass through here
// only once. With bounds 0 and 0.5 at 48000 the range becomes 0 to 24000, and a default of 440
// stays 440; clamped before scaling, it would have become 0.5.
void scale_sample_rate_ports(Lv2PluginDescription& description, double sample_rate) {
    for (Lv2PortDescription& port : description.ports) {
        if (!port.sample_rate) continue;
        port.minimum *= sample_rate;
        port.maximum *= sample_rate;
        // The default stays as written (plug-ins give it in the port's own unit), within the range.
        port.default_value =
            std::clamp(port.default_value, std::min(port.minimum, port.maximum), std::max(port.minimum, port.maximum));
    }
}

std::unordered_map<std::string, TurtleGraph> statements_about_each(const TurtleGraph& graph,
                                                                  const std::vector<std::string>& nodes) {
    std::unordered_map<std::string, TurtleGraph> out;
    for (const std::string& node : nodes) {
        const auto [it, added] = out.try_emplace(node);
        // A node listed twice is filled only once; a second walk would add each of its statements
        // again.
        if (!added) continue;
        // A named graph, not the binding itself: clang before 16 cannot capture structured bindings.
        TurtleGraph& about = it->second;
        for_each_statement(graph, node, [&](const TurtleTriple& t) {
            add_triple(about, t);
            return true;
        });
    }
    return out;
}

std::optional<Lv2PortDescription> describe_port(const TurtleGraph& graph, std::string_view port) {
    return describe_port_from(graph, graph, port);
}

std::optional<Lv2PortDescription> describe_port_from(const TurtleGraph& graph, const TurtleGraph& about,
                                                     std::string_view port) {
    const auto index = number_of(about, port, lv2::index);
    // Without a readable index the port cannot be placed, so nothing else is read.
    if (!index) return std::nullopt;
    Lv2PortDescription d = port_details(graph, about, port);
    // The fraction is dropped and the result held to 32 bits: 2.7 gives 2 and -1 gives 0.
    d.index = static_cast<std::uint32_t>(saturate(*index, 4294967295u));
    // A port may carry several types, and the first match in this order decides: one typed as both
    // control and CV counts as control. With none of the four the kind stays `other`.
    if (has_type(about, port, lv2::AudioPort)) {
        d.kind = Lv2PortKind::audio;
    } else if (has_type(about, port, lv2::ControlPort)) {
        d.kind = Lv2PortKind::control;
    } else if (has_type(about, port, lv2::atom_AtomPort)) {
        d.kind = Lv2PortKind::atom;
    } else if (has_type(about, port, lv2::CVPort)) {
        d.kind = Lv2PortKind::cv;
    }
    const auto designations = objects_of(about, port, lv2::designation);
    // Only the first designation is compared below; further ones have no effect on latency, hidden
    // or control_designation.
    const std::string designation = designations.empty() ? std::string() : designations.front();
    d.symbol = first_literal(about, port, lv2::symbol).value_or("");
    d.name = first_literal(about, port, lv2::name).value_or("");
    d.input = has_type(about, port, lv2::InputPort);
    d.side_chain = has_port_property(about, port, lv2::isSideChain);
    d.latency = designation == lv2::latency || has_port_property(about, port, lv2::reportsLatency);
    d.hidden = designation == lv2::enabled || designation == lv2::freeWheeling ||
               has_port_property(about, port, lv2::pprops_notOnGUI);
    const auto supports = objects_of(about, port, lv2::atom_supports);
    d.midi = contains(supports, lv2::midi_MidiEvent);
    d.patch_message = contains(supports, lv2::patch_Message);
    d.control_designation = designation == lv2::control;
    // Without a readable size the field keeps its 0, which also stands for zero and negative
    // sizes.
    if (const auto size = number_of(about, port, lv2::rsz_minimumSize)) d.minimum_size = saturate(*size, 1'048'576u);
    return d;
}

std::optional<Lv2PortDescription> describe_parameter(const TurtleGraph& graph, std::string_view property,
                                                     std::uint32_t position) {
    auto label = first_literal(graph, property, lv2::rdfs_label);
    // The label serves as the parameter's name, and a property without one is left out before its
    // details are read.
    if (!label) return std::nullopt;
    Lv2PortDescription d = port_details(graph, graph, property);
    d.symbol = std::string(property);
    d.name = std::move(*label);
    const auto ranges = objects_of(graph, property, lv2::rdfs_range);
    if (!ranges.empty()) d.range = ranges.front();
    d.kind = Lv2PortKind::control;
    d.input = true;
    // Added in 64 bits, so a position near the 32-bit limit stops at 4294967295 instead of
    // wrapping round to a small port index. Position 3 gives 10003.
    d.index = static_cast<std::uint32_t>(std::min<std::uint64_t>(10000u + static_cast<std::uint64_t>(position), 4294967295u));
    return d;
}

}  // namespace ortle::plughost
