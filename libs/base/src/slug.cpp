#include "ortle/base/slug.hpp"

#include "ortle/base/utf8.hpp"

namespace ortle::base {

void append_slug_chars(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
            ++i;
        } else {
            // A multi-byte character is one character: one hyphen for all its bytes.
            const auto decoded = decode_utf8_at(text, i);
            out += '-';
            i += decoded ? decoded->length : 1;
        }
    }
}

}  // namespace ortle::base
