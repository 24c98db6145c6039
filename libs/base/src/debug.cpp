/*
 * Turns strings, floats and records into debug text, and floats also into a plainer display form.
 * Both float forms take their digits from shortest_decimal() and lay them out in float_text();
 * only the debug form uses exponents and the ".0" ending. debug_str() first turns its input into
 * valid UTF-8 and then escapes it scalar by scalar.
 */
#include "ortle/base/debug.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cmath>

#include "ortle/base/numbers.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::base {
namespace {

bool is_printable(char32_t c) {
    // The plain space is itself a space separator, so it must pass before the switch; a no-break
    // space (U+00A0) is refused.
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// `whole_suffix`: a whole number in plain notation ends in ".0" (the debug form) or not.
std::string float_text(const ShortestDecimal& d, bool scientific, bool whole_suffix = true) {
    std::string out = d.negative ? "-" : "";
    if (scientific) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        out += 'e';
        // `point` counts the digits before the decimal point, while the exponent assumes one such
        // digit: digits "125" with point -6 give "1.25e-7".
        out += std::to_string(d.point - 1);
        return out;
    }
    if (d.point <= 0) {
        out += "0.";
        // Digits "1" with point -2 give "0." + "00" + "1", that is 0.001.
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (static_cast<std::size_t>(d.point) >= d.digits.size()) {
        out += d.digits;
        // Digits "12" with point 4 need two zeros and give "1200", or "1200.0" with the suffix.
        out.append(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
        if (whole_suffix) out += ".0";
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(d.point));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(d.point));
    }
    return out;
}

template <class F>
std::string debug_float(F x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    const ShortestDecimal d = shortest_decimal(x);
    const F a = std::fabs(x);
    // Zero is below 1e-4 too, but must stay "0.0" and not become "0e0".
    const bool scientific = a != 0 && (a < F(1e-4) || a >= F(1e16));
    return float_text(d, scientific);
}

template <class F>
std::string display_float(F x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return float_text(shortest_decimal(x), false, false);
}

}  // namespace

std::string debug_str(std::string_view text) {
    const std::string valid = decode_utf8_lossy(text);
    std::string out = "\"";
    std::size_t i = 0;
    while (auto d = decode_utf8_at(valid, i)) {
        const char32_t c = d->scalar;
        switch (c) {
        case U'\0': out += "\\0"; break;
        case U'\t': out += "\\t"; break;
        case U'\r': out += "\\r"; break;
        case U'\n': out += "\\n"; break;
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        default:
            if (!is_printable(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND))
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else
                out.append(valid, i, d->length);
        }
        i += d->length;
    }
    return out + "\"";
}

std::string debug_f64(double x) { return debug_float(x); }
std::string debug_f32(float x) { return debug_float(x); }
std::string display_f64(double x) { return display_float(x); }
std::string display_f32(float x) { return display_float(x); }

std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields) {
    DebugRecord record(name);
    for (const DebugField& f : fields) record.field(f.name, f.text);
    return record.done();
}

}  // namespace ortle::base
