// Reference decoding for XML text runs and attribute values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/utf8.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

std::optional<unsigned> digit_value(char c, unsigned radix) {
    unsigned v;
    if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'z') v = static_cast<unsigned>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z') v = static_cast<unsigned>(c - 'A') + 10;
    else return std::nullopt;
    if (v >= radix) return std::nullopt;
    return v;
}

// Digits read as an unsigned 32-bit number: one leading "+" allowed, nothing else but
// digits of the radix, at least one digit, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view digits, unsigned radix) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        auto d = digit_value(c, radix);
        if (!d) return std::nullopt;
        value = value * radix + *d;
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The character a reference name (between "&" and ";") stands for, as UTF-8, or none.
bool decode_reference(std::string_view name, std::string& out) {
    if (name == "lt") { out += '<'; return true; }
    if (name == "gt") { out += '>'; return true; }
    if (name == "amp") { out += '&'; return true; }
    if (name == "quot") { out += '"'; return true; }
    if (name == "apos") { out += '\''; return true; }
    if (name.size() < 2 || name.front() != '#') return false;
    std::optional<std::uint32_t> code;
    if (name[1] == 'x' || name[1] == 'X') code = parse_u32(name.substr(2), 16);
    else code = parse_u32(name.substr(1), 10);
    if (!code || (*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF) return false;
    base::append_utf8(out, static_cast<char32_t>(*code));
    return true;
}

}  // namespace

std::string xml_unescape(std::string_view text) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The first ";" at or after some point stays the first one for every later "&" before
    // it, so it is searched again only once passed: one forward pass in all.
    std::size_t semi = 0;
    bool semi_known = false;
    while (amp != std::string_view::npos) {
        out.append(text, pos, amp - pos);
        if (!semi_known || semi <= amp) {
            semi = text.find(';', amp + 1);
            semi_known = true;
        }
        if (semi == std::string_view::npos) {
            pos = amp;
            break;
        }
        if (decode_reference(text.substr(amp + 1, semi - amp - 1), out)) {
            pos = semi + 1;
        } else {
            out += '&';
            pos = amp + 1;
        }
        amp = text.find('&', pos);
    }
    out.append(text, pos);
    return out;
}

}  // namespace ortle::core
