#include "ortle/json/write/format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ortle::json {
namespace {

// Lays out the shortest digits of a finite value; `lo`/`hi` bound the plain-notation window.
template <class F>
void append_float(std::string& out, F x, int lo, int hi) {
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    // p: "d[.ddd]e±xx"
    char digits[32];
    int n = 0;
    digits[n++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e') digits[n++] = *p++;
    }
    ++p;  // 'e'
    const bool neg_exp = *p == '-';
    ++p;
    int e = 0;
    while (p < end) e = e * 10 + (*p++ - '0');
    if (neg_exp) e = -e;
    while (n > 1 && digits[n - 1] == '0') --n;

    if (e >= lo && e <= hi) {
        if (e >= n - 1) {
            out.append(digits, static_cast<std::size_t>(n));
            out.append(static_cast<std::size_t>(e - n + 1), '0');
            out.append(".0");
        } else if (e >= 0) {
            out.append(digits, static_cast<std::size_t>(e + 1));
            out.push_back('.');
            out.append(digits + e + 1, static_cast<std::size_t>(n - e - 1));
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        }
        return;
    }
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    char eb[8];
    const auto er = std::to_chars(eb, eb + sizeof eb, e < 0 ? -e : e);
    out.append(eb, static_cast<std::size_t>(er.ptr - eb));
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

std::string float_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    std::string s;
    append_f64(s, x);
    return s;
}

}  // namespace ortle::json
