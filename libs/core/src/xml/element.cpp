// Lookups on the XML element tree.

#include "ortle/core/xml/element.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "ortle/base/text.hpp"

namespace ortle::core {
namespace {

// Searches a built XmlElement tree for direct children, attributes and slash-separated paths, and
// reads what it finds as trimmed strings or doubles. Names match exactly, case included, and the
// first match in stored order wins. Returned pointers and string views refer into the caller's
// tree, so they last only while that tree stays alive and unchanged. Numbers from a child element
// pass through xml_child, xml_text and parse_number, which takes off the sign and the special
// words before parse_unsigned_decimal sees the digits.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: digits with an optional fraction and an optional exponent (the sign has
// already been taken off). Values too large for a double become infinity, too small ones zero.
std::optional<double> parse_unsigned_decimal(std::string_view text) {
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    // The decimal exponent of the first significant digit, to tell overflow from underflow.
    long long magnitude = 0;
    bool seen_significant = false;
    while (i < text.size() && is_decimal_digit(text[i])) {
        if (text[i] != '0') seen_significant = true;
        // Leading zeros don't count, so "0012" gives 2; in the fraction, zeros before the first
        // other digit count down, so "0.001" gives -2.
        if (seen_significant) ++magnitude;
        ++i, ++int_digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_decimal_digit(text[i])) {
            if (!seen_significant) {
                if (text[i] != '0') seen_significant = true;
                else --magnitude;
            }
            ++i, ++frac_digits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" go on, "." is refused.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const std::size_t exp_start = i;
        long long exponent = 0;
        while (i < text.size() && is_decimal_digit(text[i])) {
            // Further digits are consumed but no longer added once the exponent reaches this
            // bound, so a very long one can't overflow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == exp_start) return std::nullopt;
        magnitude += negative ? -exponent : exponent;
    }
    if (i != text.size()) return std::nullopt;
    if (!seen_significant) return 0.0;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same error: "1e999" has magnitude 1000
    // and becomes infinity, "1e-999" has -998 and becomes zero.
    if (ec == std::errc::result_out_of_range)
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<double> value;
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity"))
        value = std::numeric_limits<double>::infinity();
    else if (equals_ignoring_ascii_case(text, "nan"))
        value = std::numeric_limits<double>::quiet_NaN();
    else
        value = parse_unsigned_decimal(text);
    // Negating last gives "-inf" and "-0" their signs too. A second sign, as in "+-5", has already
    // failed as a non-digit.
    if (value && negative) *value = -*value;
    return value;
}

}  // namespace

const XmlElement* xml_child(const XmlElement& element, std::string_view name) {
    for (const auto& node : element.children)
        if (const XmlElement* child = node.element(); child && child->name == name) return child;
    return nullptr;
}

std::optional<std::string_view> xml_attribute(const XmlElement& element, std::string_view name) {
    for (const auto& [key, value] : element.attributes)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

std::string xml_text(const XmlElement& element) {
    // Recursion is bounded by the nesting depth the tokenizer allows.
    std::string joined;
    for (const auto& node : element.children) {
        // A node without text must hold an element, or this dereference is invalid. Nested text
        // arrives already trimmed, so "a <b> c </b>" joins to "a c".
        if (const std::string* text = node.text()) joined += *text;
        else joined += xml_text(*node.element());
    }
    const std::string_view trimmed = base::trim_white_space(joined);
    // The trimmed view points into the local string, so a shorter result is copied out before that
    // string goes.
    if (trimmed.size() == joined.size()) return joined;
    return std::string(trimmed);
}

const XmlElement* xml_path(const XmlElement& element, std::string_view path) {
    const XmlElement* at = &element;
    while (true) {
        const std::size_t slash = path.find('/');
        // Each step follows only the first child of that name. For "a/b", a second "a" is not
        // tried when the first has no "b".
        at = xml_child(*at, path.substr(0, slash));
        if (!at || slash == std::string_view::npos) return at;
        path.remove_prefix(slash + 1);
    }
}

std::string xml_path_text(const XmlElement& element, std::string_view path) {
    const XmlElement* found = xml_path(element, path);
    // A missing element and an empty one both give an empty string; callers who must tell them
    // apart need xml_path.
    return found ? xml_text(*found) : std::string();
}

std::optional<double> xml_child_number(const XmlElement& element, std::string_view name) {
    const XmlElement* child = xml_child(element, name);
    if (!child) return std::nullopt;
    return parse_number(xml_text(*child));
}

std::optional<double> xml_number(std::string_view text) { return parse_number(text); }

}  // namespace ortle::core
