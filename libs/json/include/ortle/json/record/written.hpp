#pragma once
// A value written once and put in place again: the compact text of one whole value, made by
// this module's compact writer and shared, so that a larger text holding the same value copies
// the text instead of writing the value again. Only the compact writer takes such a text as it
// stands (a pretty text would lay it out anew, and the value form's floats and key order differ).
//
//   json::Written track = json::Written::of(view);          // written once
//   json::append_compact(reply, std::vector{track, other});  // copied into each reply

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ortle/json/record/codec.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::json {

class Written {
public:
    // The text of null.
    Written() = default;

    // The compact text of v.
    template <class T>
    static Written of(const T& v) {
        auto text = std::make_shared<std::string>();
        append_compact(*text, v);
        return Written(std::move(text));
    }
    // The compact text of v's value form (members sorted by key, floats widened exactly).
    template <class T>
    static Written value_form_of(const T& v) {
        return Written(std::make_shared<std::string>(write_compact(to_value(v))));
    }

    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view("null"); }
    std::size_t size() const { return text().size(); }

    // Equal texts, byte for byte.
    friend bool operator==(const Written& a, const Written& b) { return a.text() == b.text(); }

private:
    explicit Written(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

    std::shared_ptr<const std::string> text_;
};

template <>
struct Codec<Written> {
    template <class W>
    static void write(W& w, const Written& v) {
        static_assert(std::is_same_v<W, CompactWriter>, "a written text goes only into compact text");
        // The writer puts what goes before a value (a comma, nothing after a key) and a null in
        // its place; the null gives way to the text.
        w.null();
        std::string& out = w.out();
        out.resize(out.size() - 4);
        out.append(v.text());
    }
};

}  // namespace ortle::json
