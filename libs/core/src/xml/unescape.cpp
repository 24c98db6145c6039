// Reference decoding for XML text runs and attribute values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/numbers.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

// The character a reference name (between "&" and ";") stands for, as UTF-8, or none.
bool decode_reference(std::string_view name, std::string& out) {
    if (name == "lt") { out += '<'; return true; }
    if (name == "gt") { out += '>'; return true; }
    if (name == "amp") { out += '&'; return true; }
    if (name == "quot") { out += '"'; return true; }
    if (name == "apos") { out += '\''; return true; }
    if (name.size() < 2 || name.front() != '#') return false;
    std::optional<std::uint32_t> code;
    if (name[1] == 'x' || name[1] == 'X') code = base::parse_u32(name.substr(2), 16);
    else code = base::parse_u32(name.substr(1), 10);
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
