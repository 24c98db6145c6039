#include "ortle/json/write/format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "ortle/json/write/number_chars.hpp"

namespace ortle::json {
namespace {

// Lays out the shortest digits of a finite value; `lo`/`hi` bound the plain-notation window.
// The text is put together in a buffer on the stack and appended in one piece: appending it a
// few bytes at a time costs more than finding the digits. Digits and zeros are copied in blocks
// of a fixed size (the buffers have room for the overrun), which compile to a few moves. Writes
// at `o`, which has room for the text plus kBlock bytes of overrun, and returns the end.
template <class F>
char* float_chars(char* o, F x, int lo, int hi) {
    constexpr std::size_t kBlock = 32;  // more than the 17 digits of a double, the 15 zeros of a window
    char sci[64];
    const auto res = std::to_chars(sci, sci + 48, x, std::chars_format::scientific);
    const char* p = sci;
    const char* const end = res.ptr;
    // The longest text is 1 sign + "0." + 5 zeros + 17 digits, or 17 digits + 15 zeros + ".0".
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    // p: "d[.ddd]e±xx"
    char digits[2 * kBlock];
    int n = 1;
    digits[0] = *p++;
    if (*p == '.') {
        ++p;
        std::memcpy(digits + 1, p, kBlock);
        while (p[n - 1] != 'e') ++n;
        p += n - 1;
    }
    ++p;  // 'e'
    const bool neg_exp = *p == '-';
    ++p;
    int e = 0;
    while (p < end) e = e * 10 + (*p++ - '0');
    if (neg_exp) e = -e;
    while (n > 1 && digits[n - 1] == '0') --n;

    const auto put = [&o](const char* from, int count) {
        std::memcpy(o, from, kBlock);
        o += count;
    };
    const auto zeros = [&o](int count) {
        std::memset(o, '0', kBlock);
        o += count;
    };
    if (e >= lo && e <= hi) {
        if (e >= n - 1) {
            put(digits, n);
            zeros(e - n + 1);
            *o++ = '.';
            *o++ = '0';
        } else if (e >= 0) {
            put(digits, e + 1);
            *o++ = '.';
            put(digits + e + 1, n - e - 1);
        } else {
            *o++ = '0';
            *o++ = '.';
            zeros(-e - 1);
            put(digits, n);
        }
    } else {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            put(digits + 1, n - 1);
        }
        *o++ = 'e';
        *o++ = e < 0 ? '-' : '+';
        o = std::to_chars(o, o + 8, e < 0 ? -e : e).ptr;
    }
    return o;
}

template <class F>
void append_float(std::string& out, F x, int lo, int hi) {
    char buf[kNumberRoom];
    out.append(buf, static_cast<std::size_t>(float_chars(buf, x, lo, hi) - buf));
}

constexpr char kHex[] = "0123456789abcdef";

// Bytes that need an escape: the quote, the backslash and the control characters.
struct EscapeTable {
    bool escape[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c) escape[c] = true;
        escape[static_cast<int>('"')] = true;
        escape[static_cast<int>('\\')] = true;
    }
};
constexpr EscapeTable kEscape;
constexpr bool needs_escape(unsigned char c) { return kEscape.escape[c]; }

}  // namespace

void append_f64(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    append_float(out, x, -5, 15);
}

void append_f32(std::string& out, float x) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    append_float(out, x, -6, 12);
}

void append_u64(std::string& out, std::uint64_t x) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_i64(std::string& out, std::int64_t x) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (!needs_escape(c)) {
            ++p;
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(esc, 6);
            }
        }
        ++p;
        run = p;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.push_back('"');
}

char* f64_chars(char* out, double x) {
    if (!std::isfinite(x)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return float_chars(out, x, -5, 15);
}

char* f32_chars(char* out, float x) {
    if (!std::isfinite(x)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return float_chars(out, x, -6, 12);
}

char* u64_chars(char* out, std::uint64_t x) { return std::to_chars(out, out + kNumberRoom, x).ptr; }
char* i64_chars(char* out, std::int64_t x) { return std::to_chars(out, out + kNumberRoom, x).ptr; }

std::string float_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    std::string s;
    append_f64(s, x);
    return s;
}

}  // namespace ortle::json
