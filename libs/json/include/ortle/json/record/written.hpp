#pragma once
// A value written once and put in place again: the compact text of one whole value, made by
// this module's compact writer and shared, so that a larger text holding the same value takes
// the text as it stands instead of writing the value again — copied into a text written as one
// string, shared as a piece of a text written in pieces (write_compact_pieces). Only the compact
// writer takes such a text (a pretty text would lay it out anew, and the value form's floats and
// key order differ: value_form_of gives the value form's own compact text).
//
//   json::Written track = json::Written::of(view);                 // written once
//   json::append_compact(reply, std::vector{track, other});         // copied into a reply
//   json::write_compact_pieces(std::vector{track, other});          // shared by a reply in pieces
//
// A long list can be held the same way in runs of its items (WrittenItems): each run the compact
// texts of a few neighbouring items with the commas between them, the list's text the runs in
// order within brackets, so that a run whose items did not change keeps its text.
//
//   json::WrittenItems notes{{json::Written::items_of(std::span(first)), json::Written::items_of(std::span(rest))}};

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/json/record/codec.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/record/schema.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::json {

class Written {
public:
    // The text of null.
    Written() = default;

    // The compact text of v, written into `room` bytes reserved for it (a guess of its length).
    template <class T>
    static Written of(const T& v, std::size_t room = 0) {
        auto text = std::make_shared<std::string>();
        text->reserve(room);
        append_compact(*text, v);
        return Written(std::move(text));
    }
    // The compact text of v's value form (members sorted by key, floats widened exactly).
    template <class T>
    static Written value_form_of(const T& v) {
        return Written(std::make_shared<const std::string>(write_compact(to_value(v))));
    }

    // The compact texts of the items, comma-separated, without the brackets of their list
    // (an empty text for no items): a run of a WrittenItems list.
    template <class T>
    static Written items_of(std::span<const T> items, std::size_t room = 0) {
        auto text = std::make_shared<std::string>();
        text->reserve(room);
        CompactWriter w(*text);
        w.begin_array();
        for (const T& item : items) json::write(w, item);
        w.end_array();
        text->pop_back();
        text->erase(0, 1);
        return Written(std::move(text));
    }

    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view("null"); }
    std::size_t size() const { return text().size(); }
    // The shared text itself.
    PiecedText::Piece piece() const {
        static const PiecedText::Piece null_text = std::make_shared<const std::string>("null");
        return text_ ? text_ : null_text;
    }

    // Equal texts, byte for byte.
    friend bool operator==(const Written& a, const Written& b) { return a.text() == b.text(); }

private:
    explicit Written(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

    std::shared_ptr<const std::string> text_;
};

// A list held in runs of its items' texts (Written::items_of), written as the one list they
// make; empty runs add nothing.
struct WrittenItems {
    std::vector<Written> runs;

    friend bool operator==(const WrittenItems&, const WrittenItems&) = default;
};

// A written text known to hold a value of type T (or, for WrittenItemsOf, a list of T): written as
// the text it holds, and described as T for the command schema.
template <class T>
struct WrittenOf : Written {
    WrittenOf() = default;
    WrittenOf(Written text) : Written(std::move(text)) {}  // NOLINT: a text taken as T's
};

template <class T>
struct WrittenItemsOf : WrittenItems {
    WrittenItemsOf() = default;
    WrittenItemsOf(WrittenItems items) : WrittenItems(std::move(items)) {}  // NOLINT: runs taken as T's
};

template <>
struct Codec<Written> {
    template <class W>
    static void write(W& w, const Written& v) {
        w.written(v.piece());
    }
};

template <>
struct Codec<WrittenItems> {
    template <class W>
    static void write(W& w, const WrittenItems& v) {
        w.begin_array();
        for (const Written& run : v.runs)
            if (run.size() != 0) w.written(run.piece());
        w.end_array();
    }
};

template <class T>
struct Codec<WrittenOf<T>> {
    template <class W>
    static void write(W& w, const WrittenOf<T>& v) {
        Codec<Written>::write(w, v);
    }
    static SchemaNode schema(SchemaWriter& s) { return schema_of<T>(s); }
};

template <class T>
struct Codec<WrittenItemsOf<T>> {
    template <class W>
    static void write(W& w, const WrittenItemsOf<T>& v) {
        Codec<WrittenItems>::write(w, v);
    }
    static SchemaNode schema(SchemaWriter& s) { return schema_of<std::vector<T>>(s); }
};

}  // namespace ortle::json
