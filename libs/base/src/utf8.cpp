/*
 * Checks, repairs, cuts and converts UTF-8. Decoding rests on sequence_at, whose signed result
 * tells callers both whether a sequence is valid and how far to advance, so loops move on even
 * over bad input. The lossy functions put U+FFFD in place of bad bytes, while decode_utf16 gives
 * up on the first error. count_scalars and truncate_scalars skip decoding and just look for bytes
 * that are not continuation bytes.
 */
#include "ortle/base/utf8.hpp"

namespace ortle::base {
namespace {

// Length of the valid sequence at `i`, or the length of the maximal ill-formed subpart
// (at least 1) as a negative number.
int sequence_at(std::string_view s, std::size_t i, char32_t* scalar) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        *scalar = b0;
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    // C0 and C1 could only begin overlong forms and F5 and above would exceed U+10FFFF. Like a
    // stray continuation byte, they fall through to the last branch and count as one bad byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // Only the second byte has a narrower range. After E0 it starts at A0, which shuts out
        // overlong forms; after ED it ends at 9F, which shuts out the surrogates (ED A0 80 would
        // be U+D800).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        // In the same way, 90 after F0 shuts out overlong forms of values below 0x10000, and 8F
        // after F4 keeps the value within U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < need; ++k) {
        if (i + 1 + k >= s.size()) return -taken;
        const unsigned char b = byte(i + 1 + k);
        const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        // The offending byte is not part of the count, so the caller reads it again as a possible
        // start: E2 82 41 gives -2, and then 41 is decoded as "A".
        if (b < l || b > h) return -taken;
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++taken;
    }
    *scalar = cp;
    return taken;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        const int n = sequence_at(bytes, i, &c);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        const int n = sequence_at(bytes, i, &c);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // U+FFFD in UTF-8, once for each ill-formed subpart. One bad byte becomes three, so
            // the output can outgrow the reserved size.
            out.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<Decoded> decode_utf8_at(std::string_view text, std::size_t offset) {
    // The end of the text and an ill-formed sequence give the same empty result; a caller that
    // must tell them apart has to compare the offset with the size.
    if (offset >= text.size()) return std::nullopt;
    char32_t c;
    const int n = sequence_at(text, offset, &c);
    if (n < 0) return std::nullopt;
    return Decoded{c, static_cast<std::size_t>(n)};
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view truncate_scalars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls where the first unwanted character starts, so the last one kept has
            // all its bytes: "aéb" cut to 2 gives three bytes.
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

std::string_view truncate_utf8_bytes(std::string_view bytes, std::size_t max_bytes) {
    if (bytes.size() <= max_bytes) return bytes;
    std::size_t end = 0;
    while (end < bytes.size()) {
        char32_t c;
        const int n = sequence_at(bytes, end, &c);
        // An ill-formed subpart is cut byte by byte: each byte stands for a replacement character.
        const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
        // A character that does not fit whole is left out: "aé" with a limit of 2 gives "a".
        if (end + length > max_bytes) break;
        end += length;
    }
    return bytes.substr(0, end);
}

std::u16string encode_utf16_lossy(std::string_view bytes) {
    std::u16string out;
    // Enough for any input: a unit uses up at least one byte, and a surrogate pair uses four.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0xFFFD;
        const int n = sequence_at(bytes, i, &c);
        if (n < 0) c = 0xFFFD;
        i += static_cast<std::size_t>(n > 0 ? n : -n);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // For U+1F600, v is 0xF600 and the pair is D83D DE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// An odd number of bytes or an unpaired surrogate gives nullopt. A byte order mark is converted
// like any other character, and the byte order comes from big_endian alone.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    // Each unit gives at most three bytes (a pair gives four for two units).
    std::string out(units * 3, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const unsigned char* const start = o;
    const int hi = big_endian ? 0 : 1;
    const int lo = big_endian ? 1 : 0;
    std::size_t i = 0;
    while (i < units) {
        // Runs of ASCII, four units at a time: the high bytes are all zero and the low ones below 0x80.
        while (i + 4 <= units) {
            const unsigned char* p = in + 2 * i;
            if ((p[hi] | p[hi + 2] | p[hi + 4] | p[hi + 6]) != 0 || ((p[lo] | p[lo + 2] | p[lo + 4] | p[lo + 6]) & 0x80) != 0)
                break;
            o[0] = p[lo];
            o[1] = p[lo + 2];
            o[2] = p[lo + 4];
            o[3] = p[lo + 6];
            o += 4;
            i += 4;
        }
        // The run above may have used up the input; reading on would go past its end.
        if (i >= units) break;
        const unsigned char* p = in + 2 * i;
        char32_t c = static_cast<char32_t>((p[hi] << 8) | p[lo]);
        ++i;
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A low surrogate may not come first, and a high one needs a unit after it.
            if (c >= 0xDC00 || i >= units) return std::nullopt;
            const unsigned char* q = in + 2 * i;
            const char32_t low = static_cast<char32_t>((q[hi] << 8) | q[lo]);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            ++i;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    // Drops the unused tail: five ASCII units fill 5 of the 15 bytes set aside.
    out.resize(static_cast<std::size_t>(o - start));
    return out;
}

}  // namespace ortle::base
