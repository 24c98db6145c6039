/*
 * Reads JSON by recursive descent, moving one index forward over the bytes. Methods return false
 * on failure and callers pass that up; error() and peek_error() keep the first failure, so cleanup
 * that runs into a second one does no harm. The sequence and map accessors handle commas, brackets
 * and keys while the caller reads each element. read_node builds either tree through them, and
 * skip_value checks grammar without building anything. parse_text and parse_buffered_text read one
 * value, require the end of the text and turn a failure into a message.
 */
#include "ortle/json/read/text_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ortle/base/utf8.hpp"
#include "ortle/json/record/budget.hpp"

namespace ortle::json {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes a string scan stops at: the quote, the backslash and the control characters.
struct StopTable {
    // Filled at compile time and indexed by the byte itself, so the scan in parse_str makes one
    // lookup per byte. Bytes from 0x80 up are not stops; they are checked as UTF-8 after the scan.
    bool stop[256] = {};
    constexpr StopTable() {
        for (int c = 0; c < 0x20; ++c) stop[c] = true;
        stop[static_cast<int>('"')] = true;
        stop[static_cast<int>('\\')] = true;
    }
};
constexpr StopTable kStop;

}  // namespace

// Line and column are worked out only when the message is asked for, because that means counting
// line breaks from the start of the text.
std::string TextReader::message() const {
    if (!f_.positioned) return f_.message;
    const TextPosition p = position_of_index(text_, f_.index);
    return f_.message + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

// For a byte that has already been consumed: i_ stands just past it, so the index counts it in. A
// failure already recorded is left alone.
bool TextReader::error(std::string_view code) {
    if (!f_.failed) {
        f_.set(std::string(code));
        f_.positioned = true;
        f_.index = i_;
    }
    return false;
}

// For a byte that was looked at but not consumed, hence one further than i_ and no further than
// the end. In "[x" the reader stands at 1 when it refuses x, and index 2 gives column 2, where x
// is.
bool TextReader::peek_error(std::string_view code) {
    if (!f_.failed) {
        f_.set(std::string(code));
        f_.positioned = true;
        f_.index = i_ + 1 < n_ ? i_ + 1 : n_;
    }
    return false;
}

// Matches what follows a literal's first letter, which the caller has consumed. A wrong byte is
// consumed before the error, so the position names that byte; text that ends early is reported as
// an end of text instead.
bool TextReader::parse_ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
        if (i_ >= n_) return error(syntax::eof_value);
        const int c = s_[i_++];
        if (c != static_cast<unsigned char>(*p)) return error(syntax::expected_ident);
    }
    return true;
}

// Follows the JSON number grammar. A number without fraction or exponent that fits 64 bits is
// an integer, unsigned from 0 up ("-0" included) and signed below; everything else becomes a
// double, and one beyond the double range is "number out of range".
bool TextReader::parse_number(bool positive, detail::Number& out, bool* zero_mantissa) {
    // The caller has consumed a minus sign, so a negative number starts one byte back and the text
    // later given to from_chars includes the sign.
    const std::size_t start = positive ? i_ : i_ - 1;
    if (i_ >= n_) return error(syntax::eof_value);
    const int first = s_[i_++];
    bool nonzero = false;
    if (first == '0') {
        // A zero must stand alone before the fraction or exponent: 0.5 passes and 05 does not.
        if (is_digit(peek())) return peek_error(syntax::invalid_number);
    } else if (first >= '1' && first <= '9') {
        nonzero = true;
        while (is_digit(peek())) ++i_;
    } else {
        return error(syntax::invalid_number);
    }
    const std::size_t int_end = i_;
    bool is_float = false;
    if (peek() == '.') {
        is_float = true;
        ++i_;
        const std::size_t frac_start = i_;
        while (i_ < n_ && is_digit(s_[i_])) {
            if (s_[i_] != '0') nonzero = true;
            ++i_;
        }
        // At least one digit must follow the point: "1." at the end of the text is an early end,
        // and "1.x" is an invalid number.
        if (i_ == frac_start) return peek_error(i_ < n_ ? syntax::invalid_number : syntax::eof_value);
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        ++i_;
        bool positive_exp = true;
        if (peek() == '+') ++i_;
        else if (peek() == '-') {
            positive_exp = false;
            ++i_;
        }
        if (i_ >= n_) return error(syntax::eof_value);
        const int d = s_[i_++];
        if (!is_digit(d)) return error(syntax::invalid_number);
        std::int32_t exp = d - '0';
        constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
        while (is_digit(peek())) {
            const int digit = s_[i_++] - '0';
            // Tests before multiplying, so exp never overflows. With 214748364 read so far, a 7
            // still fits and gives 2147483647, while an 8 does not.
            if (exp >= max / 10 && (exp > max / 10 || digit > max % 10)) {
                // An exponent past 32 bits: infinite unless the value is zero or shrinks.
                if (nonzero && positive_exp) return error(syntax::number_out_of_range);
                while (is_digit(peek())) ++i_;
                // Left for a zero with any exponent or a number that shrinks to nothing:
                // 1e-99999999999 gives 0 and -0e99999999999 gives -0. The remaining digits are
                // skipped first, so the reader stands after the number.
                out.kind = detail::Number::F64;
                out.f = positive ? 0.0 : -0.0;
                if (zero_mantissa) *zero_mantissa = !nonzero;
                return true;
            }
            exp = exp * 10 + digit;
        }
    }
    if (zero_mantissa) *zero_mantissa = !nonzero;
    const char* b = reinterpret_cast<const char*>(s_) + start;
    const char* e = reinterpret_cast<const char*>(s_) + i_;
    if (!is_float) {
        std::uint64_t v = 0;
        const char* digits = positive ? b : b + 1;
        // Fails for digits beyond 64 bits, and the number is then read as a double below:
        // 18446744073709551616 takes that way.
        const auto r = std::from_chars(digits, reinterpret_cast<const char*>(s_) + int_end, v);
        if (r.ec == std::errc()) {
            if (positive || v == 0) {
                out.kind = detail::Number::U64;
                out.u = v;
            } else if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
                out.kind = detail::Number::I64;
                // Subtracting while still unsigned wraps to the right bit pattern, even for the
                // lowest value, whose magnitude has no signed counterpart to negate. For 5 it
                // gives 2^64 - 5, which converts to -5.
                out.i = static_cast<std::int64_t>(0 - v);
            } else {
                // Fits 64 unsigned bits but lies below the signed range, as -9223372036854775809
                // does, so it becomes the nearest double.
                out.kind = detail::Number::F64;
                out.f = -static_cast<double>(v);
            }
            return true;
        }
    }
    double d = 0;
    const auto r = std::from_chars(b, e, d);
    // from_chars reports too large and too small alike and leaves d unchanged. The estimate below
    // adds the place of the first nonzero digit to the exponent: 1e400 gives 1 + 400 and is
    // refused, while 0.001e-400 gives -2 - 400 and becomes 0. Values this far out are nowhere near
    // magnitude 0, so the sign is enough.
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: find the decimal magnitude to tell which.
        long long magnitude = 0;
        const char* p = positive ? b : b + 1;
        const char* int_stop = reinterpret_cast<const char*>(s_) + int_end;
        if (!(int_stop - p == 1 && *p == '0')) {
            magnitude = int_stop - p;
        } else {
            // A number starting with 0 can be out of range only if its fraction holds a nonzero
            // digit, so a point does follow here.
            const char* q = int_stop + 1;  // after '.'
            while (q < e && *q == '0') {
                --magnitude;
                ++q;
            }
        }
        const char* ep = b;
        while (ep < e && *ep != 'e' && *ep != 'E') ++ep;
        if (ep < e) {
            // Cannot overflow, because the exponent passed the 32-bit check above.
            long long x = 0;
            const char* q = ep + 1;
            bool neg = false;
            if (*q == '+') ++q;
            else if (*q == '-') {
                neg = true;
                ++q;
            }
            while (q < e) x = x * 10 + (*q++ - '0');
            magnitude += neg ? -x : x;
        }
        if (magnitude > 0) return error(syntax::number_out_of_range);
        d = positive ? 0.0 : -0.0;
    } else if (r.ec != std::errc() || !std::isfinite(d)) {
        return error(syntax::number_out_of_range);
    }
    out.kind = detail::Number::F64;
    out.f = d;
    return true;
}

// Reads exactly four digits, highest first, in either case: 00e9 gives 14 * 16 + 9 = 233.
bool TextReader::decode_hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
        if (i_ >= n_) return error(syntax::eof_string);
        const int v = hex_value(s_[i_++]);
        if (v < 0) return error(syntax::unexpected_end_of_hex_escape);
        out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
}

bool TextReader::parse_unicode_escape(std::string& out) {
    std::uint32_t n1 = 0;
    if (!decode_hex4(n1)) return false;
    // A trailing half with no leading half before it stands for no character. Refusing it keeps
    // surrogates out of the UTF-8 output.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(syntax::lone_leading_surrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
        base::append_utf8(out, static_cast<char32_t>(n1));
        return true;
    }
    // A leading surrogate: its trailing half must follow as another \u escape.
    for (const char expected : {'\\', 'u'}) {
        if (i_ >= n_) return error(syntax::eof_string);
        if (s_[i_++] != static_cast<unsigned char>(expected)) return error(syntax::lone_leading_surrogate);
    }
    std::uint32_t n2 = 0;
    if (!decode_hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error(syntax::lone_leading_surrogate);
    // Each half carries ten bits above an offset of 0x10000. For D83D and DE00 that is 0x3D << 10
    // = 0xF400, with 0x200 makes 0xF600, and plus the offset 0x1F600.
    const std::uint32_t c = (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    base::append_utf8(out, static_cast<char32_t>(c));
    return true;
}

bool TextReader::parse_escape(std::string& out) {
    if (i_ >= n_) return error(syntax::eof_string);
    const int c = s_[i_++];
    switch (c) {
        case '"': out.push_back('"'); return true;
        case '\\': out.push_back('\\'); return true;
        case '/': out.push_back('/'); return true;
        case 'b': out.push_back('\b'); return true;
        case 'f': out.push_back('\f'); return true;
        case 'n': out.push_back('\n'); return true;
        case 'r': out.push_back('\r'); return true;
        case 't': out.push_back('\t'); return true;
        case 'u': return parse_unicode_escape(out);
        default: return error(syntax::invalid_escape);
    }
}

// Expects the opening quotation mark to be consumed. A string without escapes comes back as a view
// into the text; one with escapes is put together in scratch_ and viewed there. The next parse_str
// clears scratch_, so a caller must copy the result before reading on if it needs it longer.
bool TextReader::parse_str(std::string_view& out) {
    std::size_t start = i_;
    bool copied = false;
    bool high = false;
    scratch_.clear();
    for (;;) {
        while (i_ < n_ && !kStop.stop[s_[i_]]) {
            // Notes whether there is a byte outside ASCII, so the UTF-8 check is skipped for
            // strings that have none. Escapes need no note, since what they append is already well
            // formed.
            high |= s_[i_] >= 0x80;
            ++i_;
        }
        if (i_ >= n_) return error(syntax::eof_string);
        const unsigned char c = s_[i_];
        if (c == '"') {
            const char* seg = reinterpret_cast<const char*>(s_) + start;
            if (copied) {
                scratch_.append(seg, i_ - start);
                out = scratch_;
            } else {
                out = std::string_view(seg, i_ - start);
            }
            ++i_;
            if (high && !base::is_valid_utf8(out)) return error(syntax::invalid_unicode);
            return true;
        }
        if (c == '\\') {
            // Copies the plain run before the backslash; the decoded escape is then appended after
            // it, and start moves on to where the next run begins.
            scratch_.append(reinterpret_cast<const char*>(s_) + start, i_ - start);
            copied = true;
            ++i_;
            if (!parse_escape(scratch_)) return false;
            start = i_;
            continue;
        }
        // Consumed first, so that error() gives the position of the control character itself.
        ++i_;
        return error(syntax::control_character);
    }
}

bool TextReader::parse_object_colon() {
    const int c = skip_ws();
    if (c == ':') {
        eat();
        return true;
    }
    return peek_error(c < 0 ? syntax::eof_object : syntax::expected_colon);
}

// Closes a list once the caller wants no more elements, which may be before its end. After one
// element, [1,2] gives trailing characters and [1,] a trailing comma.
bool TextReader::end_seq() {
    const int c = skip_ws();
    if (c == ']') {
        eat();
        return true;
    }
    if (c == ',') {
        eat();
        const int d = skip_ws();
        return peek_error(d == ']' ? syntax::trailing_comma : syntax::trailing_characters);
    }
    return peek_error(c < 0 ? syntax::eof_list : syntax::trailing_characters);
}

// Unlike end_seq, reports a trailing comma at any comma, whatever follows it.
bool TextReader::end_map() {
    const int c = skip_ws();
    if (c == '}') {
        eat();
        return true;
    }
    if (c == ',') return peek_error(syntax::trailing_comma);
    return peek_error(c < 0 ? syntax::eof_object : syntax::trailing_characters);
}

bool TextReader::end() {
    if (skip_ws() >= 0) return peek_error(syntax::trailing_characters);
    return true;
}

// Reads the value that was found, so the message can quote it, and returns false on every path. If
// the value is itself malformed, the syntax error is reported instead. Lists and objects are named
// without being entered.
bool TextReader::peek_invalid_type(std::string_view expected) {
    const int c = peek();
    switch (c) {
        case 'n':
            eat();
            if (!parse_ident("ull")) return false;
            f_.set(invalid_type(found_null, expected));
            break;
        case 't':
            eat();
            if (!parse_ident("rue")) return false;
            f_.set(invalid_type(found_bool(true), expected));
            break;
        case 'f':
            eat();
            if (!parse_ident("alse")) return false;
            f_.set(invalid_type(found_bool(false), expected));
            break;
        case '"': {
            eat();
            std::string_view s;
            if (!parse_str(s)) return false;
            f_.set(invalid_type(found_string(s), expected));
            break;
        }
        case '[': f_.set(invalid_type(found_sequence, expected)); break;
        case '{': f_.set(invalid_type(found_map, expected)); break;
        default: {
            if (c == '-' || is_digit(c)) {
                const bool positive = c != '-';
                if (!positive) eat();
                detail::Number n;
                if (!parse_number(positive, n)) return false;
                switch (n.kind) {
                    case detail::Number::U64: f_.set(invalid_type(found_u64(n.u), expected)); break;
                    case detail::Number::I64: f_.set(invalid_type(found_i64(n.i), expected)); break;
                    case detail::Number::F64: f_.set(invalid_type(found_f64(n.f), expected)); break;
                }
                break;
            }
            return peek_error(c < 0 ? syntax::eof_value : syntax::expected_value);
        }
    }
    fix_position();
    return false;
}

bool TextReader::read_bool(bool& out) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    if (c == 't') {
        eat();
        if (!parse_ident("rue")) return false;
        out = true;
        return true;
    }
    if (c == 'f') {
        eat();
        if (!parse_ident("alse")) return false;
        out = false;
        return true;
    }
    return peek_invalid_type("a boolean");
}

bool TextReader::read_number(detail::Number& out, std::string_view expected) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    if (c == '-') {
        // The sign is consumed and a first digit is not, as parse_number expects; it finds the
        // sign again one byte back.
        eat();
        return parse_number(false, out);
    }
    if (is_digit(c)) return parse_number(true, out);
    return peek_invalid_type(expected);
}

bool TextReader::read_string_view(std::string_view& out, std::string_view expected) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    if (c == '"') {
        eat();
        return parse_str(out);
    }
    return peek_invalid_type(expected);
}

bool TextReader::read_string(std::string& out, std::string_view expected) {
    std::string_view v;
    if (!read_string_view(v, expected)) return false;
    // Copies, because the view may point into scratch_, which the next string overwrites.
    out.assign(v);
    return true;
}

// Consumes a null and leaves anything else unread for the caller. An end of text is no error here,
// so the read that follows has to report it, but a word starting with n must be null.
bool TextReader::option_null(bool& is_null) {
    is_null = false;
    if (skip_ws() == 'n') {
        eat();
        if (!parse_ident("ull")) return false;
        is_null = true;
    }
    return true;
}

bool TextReader::read_unit(std::string_view expected) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    if (c == 'n') {
        eat();
        return parse_ident("ull");
    }
    return peek_invalid_type(expected);
}

// A value tree and the buffered form are built alike; they differ only in what an object
// becomes: a tree sorts its members (the last of a repeated key wins), the buffered form keeps
// them in text order.
template <class Node>
bool TextReader::read_node(Node& out) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    switch (c) {
        case 'n':
            eat();
            if (!parse_ident("ull")) return false;
            out = Node();
            return true;
        case 't':
            eat();
            if (!parse_ident("rue")) return false;
            out = Node(true);
            return true;
        case 'f':
            eat();
            if (!parse_ident("alse")) return false;
            out = Node(false);
            return true;
        case '"': {
            eat();
            std::string_view s;
            if (!parse_str(s)) return false;
            // The node gets its own copy, since s lasts only until the next string is read.
            out = Node(std::string(s));
            return true;
        }
        case '[': {
            // Counts the level before the bracket is consumed. From here on the loop breaks rather
            // than returns, so that leave() runs on failure too and the depth stays balanced.
            if (!enter()) return false;
            eat();
            std::vector<Node> items;
            TextSeqAccess a(*this);
            bool ok = true;
            for (;;) {
                bool has = false;
                Node v;
                if (!a.next(has, [&](TextReader& r) { return r.read_node(v); })) {
                    ok = false;
                    break;
                }
                if (!has) break;
                // Charged for each element before the list grows, so a spent budget stops a long
                // list early. With no budget on this thread the charge succeeds.
                if (!ReadBudget::take(sizeof(Node))) {
                    ok = fail(ReadBudget::spent_message());
                    break;
                }
                items.push_back(std::move(v));
            }
            leave();
            // Runs after a failed element as well; its own error is then dropped, because the
            // first one is kept, and ok still makes the read fail.
            const bool e = end_seq();
            if (!(ok && e)) return false;
            out = Node(std::move(items));
            return true;
        }
        case '{': {
            if (!enter()) return false;
            eat();
            std::vector<std::pair<std::string, Node>> entries;
            TextMapAccess m(*this);
            bool ok = true;
            for (;;) {
                bool has = false;
                std::string_view k;
                if (!m.next_key(k, has)) {
                    ok = false;
                    break;
                }
                if (!has) break;
                // Must be copied before the value is read: a string inside the value would
                // overwrite scratch_, which k may view.
                std::string key(k);
                Node v;
                if (!m.value([&](TextReader& r) { return r.read_node(v); })) {
                    ok = false;
                    break;
                }
                if (!ReadBudget::take(sizeof(std::pair<std::string, Node>))) {
                    ok = fail(ReadBudget::spent_message());
                    break;
                }
                entries.emplace_back(std::move(key), std::move(v));
            }
            leave();
            const bool e = end_map();
            if (!(ok && e)) return false;
            // Entries are gathered in text order for both kinds of node, repeated keys included;
            // only the tree sorts them and drops repeats, once the object is complete.
            if constexpr (std::is_same_v<Node, Value>) out = Value(Object::from_entries(std::move(entries)));
            else out = Node(std::move(entries));
            return true;
        }
        default:
            if (c == '-' || is_digit(c)) {
                const bool positive = c != '-';
                if (!positive) eat();
                detail::Number n;
                if (!parse_number(positive, n)) return false;
                switch (n.kind) {
                    case detail::Number::U64: out = Node(n.u); break;
                    case detail::Number::I64: out = Node(n.i); break;
                    case detail::Number::F64: out = Node(n.f); break;
                }
                return true;
            }
            return peek_error(syntax::expected_value);
    }
}

bool TextReader::read_value(Value& out) { return read_node(out); }

bool TextReader::read_buffered(Buffered& out) { return read_node(out); }

// A number skipped inside an ignored value: only its grammar is checked.
bool TextReader::ignore_number() {
    // At the end of the text 0 stands in for the missing byte and fails as an invalid number.
    // Since no value is worked out, 1e999 passes here, though parse_number refuses it.
    const int first = i_ < n_ ? s_[i_++] : 0;
    if (first == '0') {
        if (is_digit(peek())) return peek_error(syntax::invalid_number);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek())) ++i_;
    } else {
        return error(syntax::invalid_number);
    }
    if (peek() == '.') {
        ++i_;
        const std::size_t frac = i_;
        while (is_digit(peek())) ++i_;
        if (i_ == frac) return peek_error(syntax::invalid_number);
    }
    if (peek() == 'e' || peek() == 'E') {
        ++i_;
        if (peek() == '+' || peek() == '-') ++i_;
        const int d = i_ < n_ ? s_[i_++] : 0;
        if (!is_digit(d)) return error(syntax::invalid_number);
        while (is_digit(peek())) ++i_;
    }
    return true;
}

// Skips a value of any depth without counting levels; the open brackets are kept on a
// byte stack, so memory stays within the size of the text.
bool TextReader::skip_value() {
    // The innermost open container is held in enclosing and those outside it on the stack. In
    // [[1],2] the second bracket pushes the first; after 1 the inner list closes and the outer one
    // is popped, the comma leads on to 2, and the last bracket finds the stack empty and ends the
    // skip.
    std::string stack;
    int enclosing = 0;
    for (;;) {
        const int c = skip_ws();
        if (c < 0) return peek_error(syntax::eof_value);
        int frame = 0;
        switch (c) {
            case 'n': eat(); if (!parse_ident("ull")) return false; break;
            case 't': eat(); if (!parse_ident("rue")) return false; break;
            case 'f': eat(); if (!parse_ident("alse")) return false; break;
            case '-': eat(); if (!ignore_number()) return false; break;
            case '"': {
                eat();
                std::string_view s;
                if (!parse_str(s)) return false;
                break;
            }
            case '[':
            case '{':
                if (enclosing) stack.push_back(static_cast<char>(enclosing));
                enclosing = 0;
                eat();
                frame = c;
                break;
            default:
                if (is_digit(c)) {
                    if (!ignore_number()) return false;
                    break;
                }
                return peek_error(syntax::expected_value);
        }
        bool accept_comma;
        if (frame) {
            // Right after an opening bracket a closing one may follow but a comma may not.
            accept_comma = false;
        } else if (enclosing) {
            frame = enclosing;
            enclosing = 0;
            accept_comma = true;
        } else if (!stack.empty()) {
            frame = static_cast<unsigned char>(stack.back());
            stack.pop_back();
            accept_comma = true;
        } else {
            return true;
        }
        // Closes as many containers as end at this point, then stops after a comma or before a
        // first element. Nothing checks here what follows the comma, so in [1,] the closing
        // bracket is refused as a value on the next round.
        for (;;) {
            const int d = skip_ws();
            if (d == ',' && accept_comma) {
                eat();
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                eat();
                // The outermost container has just closed, so the whole value is skipped.
                if (stack.empty()) return true;
                frame = static_cast<unsigned char>(stack.back());
                stack.pop_back();
                accept_comma = true;
                continue;
            }
            if (d >= 0) {
                if (accept_comma)
                    return peek_error(frame == '[' ? syntax::expected_list_comma_or_end
                                                   : syntax::expected_object_comma_or_end);
                break;
            }
            return peek_error(frame == '[' ? syntax::eof_list : syntax::eof_object);
        }
        // Consumes the key and colon, so the outer loop always starts at a value, in an object as
        // in a list.
        if (frame == '{') {
            const int k = skip_ws();
            if (k == '"') {
                eat();
                std::string_view s;
                if (!parse_str(s)) return false;
            } else {
                return peek_error(k < 0 ? syntax::eof_object : syntax::key_must_be_string);
            }
            const int colon = skip_ws();
            if (colon == ':') eat();
            else return peek_error(colon < 0 ? syntax::eof_object : syntax::expected_colon);
        }
        if (enclosing) stack.push_back(static_cast<char>(enclosing));
        enclosing = frame;
    }
}

// Moves to where the next element starts, or sets has to false and leaves the closing bracket for
// end_seq. A comma before the first element is not consumed; it stays for whatever reads the
// element.
bool TextSeqAccess::step(bool& has) {
    int c = r_.skip_ws();
    if (c == ']') {
        has = false;
        return true;
    }
    if (c == ',' && !first_) {
        r_.eat();
        c = r_.skip_ws();
    } else if (c >= 0) {
        if (!first_) return r_.peek_error(syntax::expected_list_comma_or_end);
        first_ = false;
    } else {
        return r_.peek_error(syntax::eof_list);
    }
    // Reached with a closing bracket only after a comma, because a list that ends properly has
    // returned above.
    if (c == ']') return r_.peek_error(syntax::trailing_comma);
    if (c < 0) return r_.peek_error(syntax::eof_value);
    has = true;
    return true;
}

// Hands out the key and leaves the colon unread. The closing brace is not consumed either but left
// for end_map. The key is a view with the short life that parse_str gives it.
bool TextMapAccess::next_key(std::string_view& key, bool& has) {
    int c = r_.skip_ws();
    if (c == '}') {
        has = false;
        return true;
    }
    if (c == ',' && !first_) {
        r_.eat();
        c = r_.skip_ws();
    } else if (c >= 0) {
        if (!first_) return r_.peek_error(syntax::expected_object_comma_or_end);
        first_ = false;
    } else {
        return r_.peek_error(syntax::eof_object);
    }
    if (c == '"') {
        r_.eat();
        if (!r_.parse_str(key)) return false;
        has = true;
        return true;
    }
    if (c == '}') return r_.peek_error(syntax::trailing_comma);
    if (c < 0) return r_.peek_error(syntax::eof_value);
    return r_.peek_error(syntax::key_must_be_string);
}

bool TextVariantAccess::unit() {
    // Without content there is nothing left to read; with content, it has to be null.
    if (!content_) return true;
    return r_.read_unit("unit");
}

base::Result<Value> parse_text(std::string_view text) {
    ReadFailure f;
    TextReader r(text, f);
    Value v;
    // end() turns down anything but whitespace after the value, so "1 2" fails although its first
    // value was read.
    if (r.read_value(v) && r.end()) return v;
    r.fix_position();
    return base::fail(r.message());
}

base::Result<Buffered> parse_buffered_text(std::string_view text) {
    ReadFailure f;
    TextReader r(text, f);
    Buffered v;
    if (r.read_buffered(v) && r.end()) return v;
    r.fix_position();
    return base::fail(r.message());
}

}  // namespace ortle::json
