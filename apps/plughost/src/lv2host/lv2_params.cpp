/*
 * Converts control values between a port's own unit and the 0 to 1 scale, renders them as text and
 * JSON, and finds a port or parameter from an id. lv2_param_entry builds on the normalising, step
 * and display functions, and both lookups share first_settable, so they agree on what may be set.
 * Nothing here keeps state: results depend on the description and value passed in, and a lookup
 * returns a pointer into the caller's own spans.
 */
#include "lv2host/lv2_params.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ortle::plughost {

namespace {

// The logarithmic formulas divide by the minimum and take logarithms of ratios to it, so a port
// marked logarithmic with a minimum of 0 or less is treated as linear.
bool logarithmic(const Lv2PortDescription& port) { return port.logarithmic && port.minimum > 0; }

bool same_ascii_case_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A to Z are folded; other bytes, UTF-8 sequences included, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An unsigned 32-bit decimal: digits, one optional leading "+", no overflow.
std::optional<std::uint32_t> decimal_index(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot itself overflow however long the
        // text is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string fixed(double value, int decimals) {
    // Room for the longest finite double in fixed notation, 309 digits before the point, with the
    // few decimals asked for here.
    char text[400];
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (done.ec != std::errc()) return "";
    return std::string(text, done.ptr);
}

// Ports are tried before parameters, so a port wins when both match. Ports must also be visible
// inputs, while parameters are taken unfiltered.
template <class Match>
const Lv2PortDescription* first_settable(std::span<const Lv2PortDescription> ports,
                                         std::span<const Lv2PortDescription> parameters, Match&& match) {
    for (const Lv2PortDescription& port : ports) {
        if (lv2_visible_input(port) && match(port)) return &port;
    }
    for (const Lv2PortDescription& parameter : parameters) {
        if (match(parameter)) return &parameter;
    }
    return nullptr;
}

}  // namespace

double lv2_normalised(const Lv2PortDescription& port, double plain) {
    const double min = port.minimum;
    const double max = port.maximum;
    // An empty or reversed range, or a NaN bound, gives 0 and avoids a division by zero.
    if (!(min < max)) return 0;
    // On a logarithmic port from 20 to 20000, 200 lies at log(10) / log(1000), a third of the way.
    const double r = logarithmic(port) ? std::log(plain / min) / std::log(max / min) : (plain - min) / (max - min);
    // A NaN value, or a negative one on a logarithmic port, comes back as NaN and not as a
    // position.
    if (std::isnan(r)) return r;
    return std::clamp(r, 0.0, 1.0);
}

float lv2_plain_value(const Lv2PortDescription& port, double normalised) {
    const double v = std::isnan(normalised) ? 0.0 : std::clamp(normalised, 0.0, 1.0);
    const double min = port.minimum;
    const double max = port.maximum;
    double x = logarithmic(port) ? min * std::pow(max / min, v) : min + (max - min) * v;
    if (port.toggled) {
        // Decided on the position and not on `x`, so a toggle switches at the middle whatever its
        // bounds or scale.
        x = v >= 0.5 ? max : min;
    } else if (port.integer) {
        x = std::round(x);
    }
    return static_cast<float>(x);
}

// Counts the intervals between values, not the values: a toggle has 1, four scale points on an
// integer port give 3, and 0 means continuous.
std::uint32_t lv2_steps(const Lv2PortDescription& port) {
    if (port.toggled) return 1;
    if (!port.integer) return 0;
    if (!port.scale_points.empty()) return static_cast<std::uint32_t>(port.scale_points.size() - 1);
    const double range = std::round(port.maximum - port.minimum);
    if (!(range > 0)) return 0;
    if (range >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(range);
}

std::string lv2_display(const Lv2PortDescription& port, float plain) {
    const double x = plain;
    for (const Lv2ScalePoint& point : port.scale_points) {
        // The tolerance absorbs float rounding: 0.1 arrives as about 0.1000000015 and still finds
        // its label. A label wins over On/Off and is shown without the unit.
        if (std::fabs(point.value - x) < 0.0001) return point.label;
    }
    if (port.toggled) return x > 0.5 ? "On" : "Off";
    std::string text;
    if (port.integer) {
        text = fixed(std::round(x) + 0.0, 0);  // + 0.0 turns a rounded -0 into 0
    } else {
        const double size = std::fabs(x);
        // Fewer decimals as the size grows: 440 gives "440", 44.1 gives "44.1" and 0.5 gives
        // "0.50".
        text = fixed(x, size >= 100 ? 0 : size >= 10 ? 1 : 2);
    }
    if (!port.unit.empty()) text += " " + port.unit;
    return text;
}

json::Value lv2_param_entry(const Lv2PortDescription& port, float plain, bool output) {
    return json::Object{{"default", lv2_normalised(port, port.default_value)},
                        {"display", lv2_display(port, plain)},
                        {"id", port.index},
                        {"output", output},
                        {"steps", lv2_steps(port)},
                        {"title", port.name},
                        {"units", port.unit},
                        {"value", lv2_normalised(port, plain)}};
}

bool lv2_visible_input(const Lv2PortDescription& port) {
    return port.kind == Lv2PortKind::control && port.input && !port.hidden;
}

bool lv2_visible_output(const Lv2PortDescription& port) {
    return port.kind == Lv2PortKind::control && !port.input && !port.latency && !port.hidden;
}

const Lv2PortDescription* find_lv2_param(std::span<const Lv2PortDescription> ports,
                                         std::span<const Lv2PortDescription> parameters, std::string_view id) {
    if (const auto index = decimal_index(id)) {
        // A number that matches no index falls through, so a parameter whose name is all digits
        // can still be found.
        if (const auto* found = find_lv2_param_index(ports, parameters, *index)) return found;
    }
    return first_settable(ports, parameters, [&](const Lv2PortDescription& port) {
        // Symbol and name are tested together on each entry, so an earlier entry's name beats a
        // later entry's symbol.
        return port.symbol == id || same_ascii_case_blind(port.name, id);
    });
}

const Lv2PortDescription* find_lv2_param_index(std::span<const Lv2PortDescription> ports,
                                               std::span<const Lv2PortDescription> parameters, std::uint32_t index) {
    return first_settable(ports, parameters, [&](const Lv2PortDescription& port) { return port.index == index; });
}

}  // namespace ortle::plughost
