/*
 * Converts between Latin-1 and UTF-8, relying on Latin-1 byte values being equal to the first 256
 * code points.
 */
#include "ortle/base/latin1.hpp"

#include "ortle/base/utf8.hpp"

namespace ortle::base {

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The cast keeps bytes from 0x80 up from turning negative: 0xE9 must become U+00E9.
    for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string utf8_to_latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = decode_utf8_at(text, i);
        if (!d) {
            out.push_back('?');
            // Each undecodable byte costs one '?', whereas a valid scalar above 0xFF gives one '?'
            // for its whole sequence.
            ++i;
            continue;
        }
        out.push_back(d->scalar <= 0xFF ? static_cast<char>(static_cast<unsigned char>(d->scalar)) : '?');
        i += d->length;
    }
    return out;
}

}  // namespace ortle::base
