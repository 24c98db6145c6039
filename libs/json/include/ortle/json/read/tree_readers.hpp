/*
 * Walks a value that is already parsed and feeds it to visitors and read callbacks. A TreeReader
 * stands on one node; its calls for lists, maps, structs and enums make a short-lived access
 * object, which hands out the children through new TreeReaders. They share one ReadFailure by
 * reference, and a false return passes straight up to the caller. Nodes are borrowed, not owned,
 * so the tree has to outlive the readers and the string views taken from them.
 */
#pragma once
// Readers over a value tree and over the buffered form. They take the same calls as the text
// reader but carry no positions. They differ from it, and from each other, where their
// sources differ: an array with elements left over is "invalid length N, expected fewer
// elements in array" from a tree and "invalid length N, expected K elements in sequence"
// from the buffered form; only the buffered form names a variant by its index, takes an
// empty object for a variant without content, and can meet a key twice.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "ortle/json/read/buffered.hpp"
#include "ortle/json/read/messages.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/visit.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::json {

// What a value of a tree or of the buffered form is, as messages describe it.
std::string found_value(const Value& v);
std::string found_buffered(const Buffered& v);

namespace detail {

// Hides the different names for lists and maps in the two node types. The primary template stays
// undefined, so a reader over another node type does not compile. A null from seq or map means the
// node is of another kind, which is how TreeReader tests for it.
template <class Node>
struct NodeOps;

template <>
struct NodeOps<Value> {
    using Seq = Array;
    static const Array* seq(const Value& v) { return v.as_array(); }
    static const Object* map(const Value& v) { return v.as_object(); }
    static std::string found(const Value& v) { return found_value(v); }
};

template <>
struct NodeOps<Buffered> {
    using Seq = Buffered::Seq;
    static const Buffered::Seq* seq(const Buffered& v) { return v.as_seq(); }
    static const Buffered::Map* map(const Buffered& v) { return v.as_map(); }
    static std::string found(const Buffered& v) { return found_buffered(v); }
};

}  // namespace detail

template <class Node>
class TreeReader;

template <class Node>
class TreeSeqAccess {
public:
    static constexpr ReadPath path = std::is_same_v<Node, Value> ? ReadPath::Value : ReadPath::Buffered;
    using Seq = typename detail::NodeOps<Node>::Seq;
    TreeSeqAccess(const Seq& items, ReadFailure& f) : items_(items), f_(f) {}
    // The end of the list is has = false with a true return; false is kept for failure. The index
    // moves on before the callback runs, so an element counts as consumed even when its read
    // fails.
    template <class F>
    bool next(bool& has, F&& read) {
        if (i_ >= items_.size()) {
            has = false;
            return true;
        }
        has = true;
        TreeReader<Node> r(items_[i_++], f_);
        return read(r);
    }
    bool fail(std::string message) { return f_.set(std::move(message)); }
    std::size_t size_hint() const { return items_.size(); }
    // TreeReader::visit_items compares this with the list's size to find elements the visitor left
    // unread.
    std::size_t consumed() const { return i_; }

private:
    const Seq& items_;
    ReadFailure& f_;
    std::size_t i_ = 0;
};

template <class Node>
class TreeMapAccess {
public:
    static constexpr ReadPath path = std::is_same_v<Node, Value> ? ReadPath::Value : ReadPath::Buffered;
    using Map = std::conditional_t<std::is_same_v<Node, Value>, Object, Buffered::Map>;
    TreeMapAccess(const Map& entries, ReadFailure& f) : entries_(entries), f_(f) {}
    // Does not move on: a second call gives the same key again. The loop advances only through
    // value or skip_value, so one of them has to follow each key. The key is a view into the map's
    // own entry.
    bool next_key(std::string_view& key, bool& has) {
        if (it_ == entries_.end()) {
            has = false;
            return true;
        }
        has = true;
        key = it_->first;
        return true;
    }
    template <class F>
    bool value(F&& read) {
        // A reader that asks for a value before its key misuses the access object.
        if (it_ == entries_.end()) return f_.set("value is missing");
        TreeReader<Node> r(it_->second, f_);
        // Moving on before the read is fine because r already refers to the entry's value, and it
        // lets the callback's result be returned directly.
        ++it_;
        return read(r);
    }
    // Call only after next_key has set has to true; there is no end check here, and the iterator
    // must not be moved past the end.
    bool skip_value() {
        ++it_;
        return true;
    }
    bool fail(std::string message) { return f_.set(std::move(message)); }
    std::size_t size_hint() const { return entries_.size(); }

private:
    const Map& entries_;
    // Initialised from entries_, so entries_ has to stay declared above it.
    typename Map::const_iterator it_ = entries_.begin();
    ReadFailure& f_;
};

template <class Node>
class TreeVariantAccess {
public:
    static constexpr ReadPath path = std::is_same_v<Node, Value> ? ReadPath::Value : ReadPath::Buffered;
    // The content is null when the variant was given as a bare string, and points at the entry's
    // value when it was given as a map.
    TreeVariantAccess(const Node* content, ReadFailure& f) : content_(content), f_(f) {}
    // Both "A" and {"A": null} are accepted for a variant A without content.
    bool unit() {
        if (!content_) return true;
        return TreeReader<Node>(*content_, f_).read_unit("unit");
    }
    template <class F>
    bool newtype(F&& read) {
        if (!content_) return f_.set(invalid_type(found_unit_variant, "newtype variant"));
        TreeReader<Node> r(*content_, f_);
        return read(r);
    }
    template <class V>
    bool struct_variant(V& vis) {
        if (!content_) return f_.set(invalid_type(found_unit_variant, "struct variant"));
        TreeReader<Node> r(*content_, f_);
        // read_struct would also take an array, so the stricter rule for trees has to be checked
        // before calling it.
        if constexpr (std::is_same_v<Node, Value>) {
            // From a tree, a struct variant's content must be an object.
            if (!content_->is_object()) return f_.set(invalid_type(found_value(*content_), "struct variant"));
            return r.read_struct(vis);
        } else {
            // Lists pass too, their elements being taken by position. Testing here makes the
            // message say "struct variant" instead of the visitor's own expected text.
            if (!content_->as_map() && !content_->as_seq())
                return f_.set(invalid_type(found_buffered(*content_), "struct variant"));
            return r.read_struct(vis);
        }
    }
    bool fail(std::string message) { return f_.set(std::move(message)); }

private:
    const Node* content_;
    ReadFailure& f_;
};

template <class Node>
class TreeReader {
public:
    static constexpr ReadPath path = std::is_same_v<Node, Value> ? ReadPath::Value : ReadPath::Buffered;
    using Ops = detail::NodeOps<Node>;

    TreeReader(const Node& v, ReadFailure& f) : v_(v), f_(f) {}
    ReadFailure& failure() { return f_; }
    bool fail(std::string message) { return f_.set(std::move(message)); }
    const Node& node() const { return v_; }

    bool read_bool(bool& out) {
        if (const bool* b = v_.as_bool()) {
            out = *b;
            return true;
        }
        return mistyped("a boolean");
    }
    // Records which kind the node holds and leaves range checks to the caller. With 300 read into
    // an 8-bit unsigned integer, the kind is U64, take_number finds it out of range and reports an
    // invalid value. A node held as F64 is an invalid type for any integer, even if its value is
    // whole.
    bool read_number(detail::Number& n, std::string_view expected) {
        if (const auto* u = v_.as_u64()) {
            n.kind = detail::Number::U64;
            n.u = *u;
        } else if (const auto* i = v_.as_i64()) {
            n.kind = detail::Number::I64;
            n.i = *i;
        } else if (const auto* d = v_.as_f64()) {
            n.kind = detail::Number::F64;
            n.f = *d;
        } else {
            return mistyped(expected);
        }
        return true;
    }
    template <class I>
    bool read_int(I& out, std::string_view expected) {
        detail::Number n;
        return read_number(n, expected) && detail::take_number(f_, n, out, expected);
    }
    // Comes back through read_number, so integers are accepted and converted. A double such as
    // 1e39 read into a float becomes infinity, not a failure.
    template <class F>
    bool read_float(F& out, std::string_view expected) { return detail::read_float_from(*this, out, expected); }
    bool read_string_view(std::string_view& out, std::string_view expected) {
        if (const std::string* s = v_.as_string()) {
            out = *s;
            return true;
        }
        return mistyped(expected);
    }
    bool read_string(std::string& out, std::string_view expected) {
        if (const std::string* s = v_.as_string()) {
            out = *s;
            return true;
        }
        return mistyped(expected);
    }
    // Only looks at the node and cannot fail. When it is not null, the caller goes on to read the
    // value with this same reader.
    bool option_null(bool& is_null) {
        is_null = v_.kind() == Kind::Null;
        return true;
    }
    bool read_unit(std::string_view expected) {
        if (v_.kind() == Kind::Null) return true;
        if constexpr (std::is_same_v<Node, Buffered>) {
            if (v_.as_map() && v_.as_map()->empty()) return true;
        }
        return mistyped(expected);
    }
    bool read_value(Value& out) {
        if constexpr (std::is_same_v<Node, Value>) out = v_;
        else out = v_.to_value();
        return true;
    }
    bool read_buffered(Buffered& out) {
        if constexpr (std::is_same_v<Node, Value>) out = Buffered::from_value(v_);
        else out = v_;
        return true;
    }
    // Nothing to pass over: the access object has already stepped beyond this node.
    bool skip_value() { return true; }

    template <class V>
    bool read_seq(V& vis) {
        if (const auto* s = Ops::seq(v_)) return visit_items(*s, vis);
        return mistyped(vis.expecting());
    }
    template <class V>
    bool read_map(V& vis) {
        if (const auto* m = Ops::map(v_)) {
            TreeMapAccess<Node> a(*m, f_);
            return vis.visit_map(a);
        }
        return mistyped(vis.expecting());
    }
    // Accepts an array as well as an object, so the visitor needs both visit_seq and visit_map.
    // The array form goes through visit_items and is refused if elements are left over.
    template <class V>
    bool read_struct(V& vis) {
        if (const auto* s = Ops::seq(v_)) return visit_items(*s, vis);
        if (const auto* m = Ops::map(v_)) {
            TreeMapAccess<Node> a(*m, f_);
            return vis.visit_map(a);
        }
        return mistyped(vis.expecting());
    }
    template <class V>
    bool read_identifier(V& vis, std::size_t& index) {
        if (const std::string* s = v_.as_string()) return vis.identify_name(*s, index, f_);
        if constexpr (std::is_same_v<Node, Buffered>) {
            if (const auto* u = v_.as_u64()) return vis.identify_index(*u, index, f_);
        }
        return mistyped("variant identifier");
    }
    template <class V>
    bool read_enum(V& vis) {
        if (const auto* m = Ops::map(v_)) {
            // Also guards the begin() below, which needs an entry. A buffered map with the same
            // key twice has size 2 and is refused here.
            if (m->size() != 1) return f_.set(invalid_value(found_map, "map with a single key"));
            const auto& entry = *m->begin();
            std::size_t index = 0;
            // The name is settled before the content is touched, so an unknown variant is reported
            // ahead of any error inside it.
            if (!vis.identify_name(entry.first, index, f_)) return false;
            TreeVariantAccess<Node> a(&entry.second, f_);
            return vis.visit_variant(a, index);
        }
        if (const std::string* s = v_.as_string()) {
            std::size_t index = 0;
            if (!vis.identify_name(*s, index, f_)) return false;
            // With no content, unit succeeds while newtype and struct_variant fail.
            TreeVariantAccess<Node> a(nullptr, f_);
            return vis.visit_variant(a, index);
        }
        return mistyped("string or map");
    }

private:
    bool mistyped(std::string_view expected) { return f_.set(invalid_type(Ops::found(v_), expected)); }

    template <class Seq, class V>
    bool visit_items(const Seq& items, V& vis) {
        TreeSeqAccess<Node> a(items, f_);
        if (!vis.visit_seq(a)) return false;
        // Reached only if the visitor succeeded, so its own message is never replaced. Reading [1,
        // 2, 3] as a pair consumes 2 of 3 elements and fails with length 3. A visitor that reads
        // until has is false always passes this check.
        if (a.consumed() == items.size()) return true;
        if constexpr (std::is_same_v<Node, Value>) return f_.set(invalid_length(items.size(), "fewer elements in array"));
        else return f_.set(invalid_length(items.size(), elements_in_sequence(a.consumed())));
    }

    const Node& v_;
    ReadFailure& f_;
};

using ValueReader = TreeReader<Value>;
using BufferedReader = TreeReader<Buffered>;

}  // namespace ortle::json
