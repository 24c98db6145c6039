#pragma once
// Writing and reading any type that has a codec (included by record.hpp).

#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/tree_readers.hpp"
#include "ortle/json/record/codec.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::json {

// Appends the compact text of v (no whitespace, members in declared order).
template <class T>
void append_compact(std::string& out, const T& v) {
    CompactWriter w(out);
    Codec<T>::write(w, v);
}

// The compact text of v in pieces: the text of each json::Written inside it shared, what is
// written around them in pieces between (the same bytes as write_compact once joined).
template <class T>
PiecedText write_compact_pieces(const T& v) {
    PiecedText pieces;
    std::string rest;
    CompactWriter w(rest, pieces);
    Codec<T>::write(w, v);
    pieces.add(std::move(rest));
    return pieces;
}

// Appends the pretty text of v; `level` is the nesting level v stands at.
template <class T>
void append_pretty(std::string& out, const T& v, int level = 0) {
    PrettyWriter w(out, level);
    Codec<T>::write(w, v);
}

// The compact text of v.
template <class T>
std::string write_compact(const T& v) {
    std::string out;
    append_compact(out, v);
    return out;
}

// The pretty text of v (two spaces per level, no final line break).
template <class T>
std::string write_pretty(const T& v) {
    std::string out;
    append_pretty(out, v);
    return out;
}

// The value tree of v: members sorted by key, floats widened exactly, non-finite as null.
template <class T>
Value to_value(const T& v) {
    ValueBuilder b;
    Codec<T>::write(b, v);
    return b.take();
}

// Reads a T from one JSON text; the sentence of a failure ends with " at line L column C".
template <class T>
base::Result<T> read_text(std::string_view text) {
    ReadFailure f;
    TextReader r(text, f);
    T out{};
    if (Codec<T>::read(r, out)) {
        if (r.end()) return out;
    }
    // A failure found after the value was read whole (a union's variant) points where reading stopped.
    r.fix_position();
    return base::fail(r.message());
}

namespace detail {

// Reads a T from a value tree or buffered content (no position in the sentence).
template <class T, class Node>
base::Result<T> read_tree(const Node& v) {
    ReadFailure f;
    TreeReader<Node> r(v, f);
    T out{};
    if (Codec<T>::read(r, out)) return out;
    return base::fail(f.message);
}

}  // namespace detail

// Reads a T from a value tree (no position in the sentence).
template <class T>
base::Result<T> read_value(const Value& v) {
    return detail::read_tree<T>(v);
}

// Reads a T from buffered content (the form a tagged union's content is read in).
template <class T>
base::Result<T> read_buffered(const Buffered& v) {
    return detail::read_tree<T>(v);
}

// Reads a T from JSON text through the buffered form (members in text order, repeated keys
// kept), as a message whose parts are split out before they are read: syntax failures carry
// their position, reading failures none.
template <class T>
base::Result<T> read_buffered_text(std::string_view text) {
    auto b = parse_buffered_text(text);
    if (!b) return base::fail(b.error());
    return read_buffered<T>(*b);
}

}  // namespace ortle::json
