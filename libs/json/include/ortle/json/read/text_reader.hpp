#pragma once
// The reader of JSON text. It walks the bytes once, keeps the byte index for the
// " at line L column C" of its messages, and refuses nesting past 127 levels. Typed records
// are read straight from it (ortle/json/record/record.hpp); parse_text() builds a Value.
//
// Where a message points: a syntax error found by looking at the next byte points at that
// byte; a value of the wrong kind or out of range at its last byte (at the byte before the
// bracket for an array or object); a failure of a record as a whole (a missing field, a
// repeated key, a short array) at the last byte read when the record's reader gave up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/read/messages.hpp"
#include "ortle/json/read/visit.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::json {

enum class ReadPath : std::uint8_t { Text, Value, Buffered };

// Parses one JSON text into a value tree; a repeated key keeps its last value.
base::Result<Value> parse_text(std::string_view text);
// The same into the buffered form (members in text order, repeated keys kept).
base::Result<Buffered> parse_buffered_text(std::string_view text);

class TextReader {
public:
    static constexpr ReadPath path = ReadPath::Text;
    static constexpr int max_depth = 128;

    TextReader(std::string_view text, ReadFailure& failure)
        : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), text_(text), f_(failure) {}

    ReadFailure& failure() { return f_; }
    // The failure as one sentence, with its position when it has one.
    std::string message() const;

    // ---- bytes
    int peek() const { return i_ < n_ ? s_[i_] : -1; }
    void eat() { ++i_; }
    // Skips whitespace and returns the next byte (not consumed), or -1 at the end.
    int skip_ws() {
        while (i_ < n_) {
            const unsigned char c = s_[i_];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') ++i_;
            else return c;
        }
        return -1;
    }
    std::size_t index() const { return i_; }

    // ---- failures (each returns false)
    bool error(std::string_view code);       // at the last byte read
    bool peek_error(std::string_view code);  // at the next byte
    bool fail(std::string message) { return f_.set(std::move(message)); }  // positioned later
    // Gives a failure that has no position yet the position of the last byte read.
    void fix_position() {
        if (f_.failed && !f_.positioned) {
            f_.positioned = true;
            f_.index = i_;
        }
    }

    // ---- pieces of syntax
    bool parse_ident(const char* rest);           // after the first letter of null/true/false
    bool parse_number(bool positive, detail::Number& out, bool* zero_mantissa = nullptr);
    bool parse_str(std::string_view& out);        // after the opening quote; out valid until next string
    bool parse_object_colon();
    bool end_seq();
    bool end_map();
    // Only whitespace may follow the top-level value.
    bool end();
    // Refuses what stands next as the wrong kind for `expected` (or with the syntax message).
    bool peek_invalid_type(std::string_view expected);
    // Counts one more level of nesting before an opening bracket; false past the limit.
    bool enter() {
        if (--depth_ == 0) return peek_error(syntax::recursion_limit);
        return true;
    }
    void leave() { ++depth_; }

    // ---- values
    bool read_bool(bool& out);
    bool read_number(detail::Number& out, std::string_view expected);
    template <class I>
    bool read_int(I& out, std::string_view expected) {
        detail::Number n;
        if (!read_number(n, expected)) return false;
        if (detail::take_number(f_, n, out, expected)) return true;
        fix_position();
        return false;
    }
    template <class F>
    bool read_float(F& out, std::string_view expected) { return detail::read_float_from(*this, out, expected); }
    bool read_string(std::string& out, std::string_view expected);
    bool read_string_view(std::string_view& out, std::string_view expected);
    // Consumes a null when one stands next (then is_null is true).
    bool option_null(bool& is_null);
    bool read_unit(std::string_view expected);
    // Any JSON value, nested at most to the limit.
    bool read_value(Value& out);
    bool read_buffered(Buffered& out);
    // Skips one well-formed value of any depth.
    bool skip_value();

    // Containers: the visitor gets an access object and reads the members through it.
    template <class V>
    bool read_seq(V& vis);
    template <class V>
    bool read_map(V& vis);
    template <class V>
    bool read_struct(V& vis);
    template <class V>
    bool read_enum(V& vis);
    // A variant name (strings only); `vis.identify_name` turns it into an index.
    template <class V>
    bool read_identifier(V& vis, std::size_t& index);

private:
    // An array or object (as the flags allow) through the visitor's visit_seq or visit_map.
    template <bool Arrays, bool Objects, class V>
    bool read_container(V& vis);
    // A Value or Buffered: the two trees are read from text alike.
    template <class Node>
    bool read_node(Node& out);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex4(std::uint32_t& out);
    bool ignore_number();

    const unsigned char* s_;
    std::size_t n_;
    std::string_view text_;
    std::size_t i_ = 0;
    int depth_ = max_depth;
    ReadFailure& f_;
    std::string scratch_;
};

// The members of an array being read from text.
class TextSeqAccess {
public:
    static constexpr ReadPath path = ReadPath::Text;
    explicit TextSeqAccess(TextReader& r) : r_(r) {}
    // Reads the next element with `read(TextReader&)`; has is false at the end of the array.
    template <class F>
    bool next(bool& has, F&& read) {
        if (!step(has)) return false;
        if (!has) return true;
        return read(r_);
    }
    bool fail(std::string message) { return r_.fail(std::move(message)); }
    std::size_t size_hint() const { return 0; }

private:
    bool step(bool& has);
    TextReader& r_;
    bool first_ = true;
};

// The members of an object being read from text.
class TextMapAccess {
public:
    static constexpr ReadPath path = ReadPath::Text;
    explicit TextMapAccess(TextReader& r) : r_(r) {}
    // The next key (valid until the next string is read); has is false at the end.
    bool next_key(std::string_view& key, bool& has);
    template <class F>
    bool value(F&& read) {
        if (!r_.parse_object_colon()) return false;
        return read(r_);
    }
    bool skip_value() { return r_.parse_object_colon() && r_.skip_value(); }
    bool fail(std::string message) { return r_.fail(std::move(message)); }
    std::size_t size_hint() const { return 0; }

private:
    TextReader& r_;
    bool first_ = true;
};

// An enumeration written as {"Name": content} in text.
class TextVariantAccess {
public:
    static constexpr ReadPath path = ReadPath::Text;
    explicit TextVariantAccess(TextReader& r, bool has_content) : r_(r), content_(has_content) {}
    bool unit();
    template <class F>
    bool newtype(F&& read) {
        if (!content_) return r_.fail(invalid_type(found_unit_variant, "newtype variant"));
        return read(r_);
    }
    template <class V>
    bool struct_variant(V& vis) {
        if (!content_) return r_.fail(invalid_type(found_unit_variant, "struct variant"));
        return r_.read_struct(vis);
    }
    bool fail(std::string message) { return r_.fail(std::move(message)); }

private:
    TextReader& r_;
    bool content_;
};

template <bool Arrays, bool Objects, class V>
bool TextReader::read_container(V& vis) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    bool ok;
    if ((Arrays && c == '[') || (Objects && c == '{')) {
        if (!enter()) return false;
        eat();
        bool r = false;
        if constexpr (Arrays) {
            if (c == '[') {
                TextSeqAccess a(*this);
                r = vis.visit_seq(a);
            }
        }
        if constexpr (Objects) {
            if (c == '{') {
                TextMapAccess m(*this);
                r = vis.visit_map(m);
            }
        }
        leave();
        const bool e = c == '[' ? end_seq() : end_map();
        ok = r && e;
    } else {
        ok = peek_invalid_type(vis.expecting());
    }
    if (!ok) fix_position();
    return ok;
}

template <class V>
bool TextReader::read_seq(V& vis) {
    return read_container<true, false>(vis);
}

template <class V>
bool TextReader::read_map(V& vis) {
    return read_container<false, true>(vis);
}

template <class V>
bool TextReader::read_struct(V& vis) {
    return read_container<true, true>(vis);
}

template <class V>
bool TextReader::read_identifier(V& vis, std::size_t& index) {
    const int c = skip_ws();
    if (c < 0) return peek_error(syntax::eof_value);
    bool ok;
    if (c == '"') {
        eat();
        std::string_view name;
        if (!parse_str(name)) return false;
        ok = vis.identify_name(name, index, f_);
    } else {
        ok = peek_invalid_type("variant identifier");
    }
    if (!ok) fix_position();
    return ok;
}

template <class V>
bool TextReader::read_enum(V& vis) {
    const int c = skip_ws();
    if (c == '{') {
        if (!enter()) return false;
        eat();
        std::size_t index = 0;
        bool ok = read_identifier(vis, index) && parse_object_colon();
        if (ok) {
            TextVariantAccess a(*this, true);
            ok = vis.visit_variant(a, index);
        }
        leave();
        if (!ok) return false;
        const int d = skip_ws();
        if (d == '}') {
            eat();
            return true;
        }
        return error(d < 0 ? syntax::eof_object : syntax::expected_value);
    }
    if (c == '"') {
        std::size_t index = 0;
        if (!read_identifier(vis, index)) return false;
        TextVariantAccess a(*this, false);
        return vis.visit_variant(a, index);
    }
    if (c < 0) return peek_error(syntax::eof_value);
    return peek_error(syntax::expected_value);
}

}  // namespace ortle::json
