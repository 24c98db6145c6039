/*
 * Turns a preset's Turtle statements into port values and typed state bytes for a plug-in.
 * read_preset_values collects the preset's port and state nodes with the statements about each,
 * and matches port symbols against the plug-in's description. Literals in state nodes pass through
 * lv2_state_literal, which picks a parser by datatype and stores the result as raw bytes; IRIs are
 * stored directly as text. An entry that does not convert or match is dropped alone, so the rest
 * of the preset still loads.
 */
#include "lv2host/lv2_presets.hpp"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "lv2host/lv2_vocabulary.hpp"
#include "plugin/state_encoding.hpp"

namespace ortle::plughost {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Narrows the view without copying, so the result points into the caller's text; white space alone
// comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The length follows from T, so callers must pass the width the atom type has: an int32_t of 258
// gives 02 01 00 00.
template <class T>
std::vector<std::uint8_t> bytes_of(T value) {
    // x86-64 is little-endian: the value's own bytes are the stored form.
    std::vector<std::uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// An optional sign and decimal digits only, within T.
template <class T>
std::optional<T> whole_number(std::string_view text) {
    // from_chars takes a minus but no plus, so a plus is stripped and remembered, while a minus
    // stays in text and is left out of the digit test only. After a plus no second sign passes:
    // "+-5" fails on its '-'.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    const std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    T value{};
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    // 2147483648 is all digits but past a 32-bit T: from_chars reports it out of range, and the
    // result is none rather than a wrapped number.
    if (done.ec != std::errc() || done.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// A floating-point number in decimal or exponent form (an optional sign first); none for the
// infinities, NaN and numbers past the double range.
std::optional<double> floating(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reads "inf" and "nan" as numbers, hence the finite test; "1e400" fails by its
    // error code and "1.5x" by the unread tail.
    if (done.ec != std::errc() || done.ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool is_blank_node(std::string_view node) { return node.substr(0, 2) == "_:"; }

}  // namespace

std::optional<Lv2StateProperty> lv2_state_literal(std::string_view key, std::string_view lexical,
                                                  std::string_view datatype) {
    const std::string_view text = trimmed(lexical);
    Lv2StateProperty out{std::string(key), {}, {}};
    if (datatype == lv2::xsd_int || datatype == lv2::xsd_short || datatype == lv2::xsd_byte ||
        datatype == lv2::xsd_integer) {
        const auto value = whole_number<std::int32_t>(text);
        if (!value) return std::nullopt;
        out.type = LV2_ATOM__Int;
        out.bytes = bytes_of(*value);
    } else if (datatype == lv2::xsd_long) {
        const auto value = whole_number<std::int64_t>(text);
        if (!value) return std::nullopt;
        out.type = LV2_ATOM__Long;
        out.bytes = bytes_of(*value);
    } else if (datatype == lv2::xsd_float || datatype == lv2::xsd_decimal) {
        const auto value = floating(text);
        // 1e39 is finite as a double but not as a float, so the narrowed value is tested too.
        if (!value || !std::isfinite(static_cast<float>(*value))) return std::nullopt;
        out.type = LV2_ATOM__Float;
        out.bytes = bytes_of(static_cast<float>(*value));
    } else if (datatype == lv2::xsd_double) {
        const auto value = floating(text);
        if (!value) return std::nullopt;
        out.type = LV2_ATOM__Double;
        out.bytes = bytes_of(*value);
    } else if (datatype == lv2::xsd_boolean) {
        // The atom's body is 32 bits wide, so true is stored as 01 00 00 00. This branch never
        // returns none.
        out.type = LV2_ATOM__Bool;
        out.bytes = bytes_of(std::int32_t{text == "1" || text == "true" ? 1 : 0});
    } else if (datatype == lv2::xsd_base64Binary) {
        auto decoded = base64_decode(text);
        if (!decoded) return std::nullopt;
        out.type = LV2_ATOM__Chunk;
        out.bytes = std::move(*decoded);
    } else {
        out.type = LV2_ATOM__String;
        // Empty text still yields one zero byte, so a reader finds the end of the string.
        out.bytes.assign(text.begin(), text.end());
        out.bytes.push_back(0);
    }
    return out;
}

Lv2PresetValues read_preset_values(const TurtleGraph& graph, const Lv2PluginDescription& plugin,
                                   std::string_view preset) {
    Lv2PresetValues out;
    const std::vector<std::string> ports = objects_of(graph, preset, lv2::port);
    const auto about_ports = statements_about_each(graph, ports);
    for (const std::string& node : ports) {
        const TurtleGraph& about = about_ports.at(node);
        const auto symbol = first_literal(about, node, lv2::symbol);
        const auto value = number_of(about, node, lv2::pset_value);
        if (!symbol || !value) continue;
        const Lv2PortDescription* target = nullptr;
        // The first control input with this symbol wins. The parameter loop below leaves at once
        // when target is set, so a parameter counts only if no port matched.
        for (const Lv2PortDescription& port : plugin.ports) {
            if (port.kind == Lv2PortKind::control && port.input && port.symbol == *symbol) {
                target = &port;
                break;
            }
        }
        for (const Lv2PortDescription& parameter : plugin.writable_parameters) {
            if (target != nullptr) break;
            if (parameter.symbol == *symbol) target = &parameter;
        }
        if (target == nullptr) continue;
        // std::clamp needs low <= high, which a reversed description would break. With minimum 10
        // and maximum 0, a value of 12 becomes 10.
        const double low = std::min(target->minimum, target->maximum);
        const double high = std::max(target->minimum, target->maximum);
        out.ports.emplace_back(target->index, std::clamp(*value, low, high));
    }

    const std::vector<std::string> states = objects_of(graph, preset, lv2::state_state);
    const auto about_states = statements_about_each(graph, states);
    for (const std::string& node : states) {
        for (const TurtleTriple& t : about_states.at(node).triples) {
            if (t.object.literal) {
                if (auto property = lv2_state_literal(t.predicate, t.object.text, t.object.datatype)) {
                    out.state.push_back(std::move(*property));
                }
                continue;
            }
            if (is_blank_node(t.object.text)) continue;
            Lv2StateProperty property{t.predicate, LV2_ATOM__URI, {}};
            std::string text = t.object.text;
            if (const auto path = file_iri_to_path(t.object.text)) {
                property.type = LV2_ATOM__Path;
                text = path->string();
            }
            property.bytes.assign(text.begin(), text.end());
            property.bytes.push_back(0);
            out.state.push_back(std::move(property));
        }
    }
    return out;
}

}  // namespace ortle::plughost
