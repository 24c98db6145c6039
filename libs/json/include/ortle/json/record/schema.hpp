#pragma once
// Descriptions of JSON types as JSON: what a described type (record.hpp, variants.hpp), a
// standard type or a codec reads and writes, for generators on the other side of a JSON link.
//
//     json::SchemaWriter s;
//     json::SchemaNode mix = json::schema_of<Mix>(s);        // {"kind":"ref","name":"Mix"}
//     s.types();                                             // "Mix" → its record, by name
//
// A type description is one of {"kind": "null" | "bool" | "integer" | "number" | "string" |
// "json" | "any"}, {"kind":"array","items":T}, {"kind":"tuple","items":[T…]}, {"kind":"map","values":T}
// (text-keyed object), {"kind":"nullable","type":T}, {"kind":"ref","name":N}, and the named
// kinds "record" (fields with key, type, required), "enum" (values) and "variant" (tagging,
// tag, content, alternatives with name, shape and type). Named types stand once in types(),
// by name, and are referred to everywhere else; that also ends recursion. "json" is a value left
// open on purpose (a json::Value member: whatever JSON another party sends is carried through);
// "any" is a value whose codec does not describe itself.
//
// A codec of its own (Field::with<C>(), a hand-written Codec<T>) describes itself with
//     static json::SchemaNode schema(json::SchemaWriter&);
// and without one its values are "any". The codecs of codec.hpp are described here.

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::json {

// A JSON value whose object members keep their order (a schema diffs well when its keys stand
// in a fixed order).
class SchemaNode {
public:
    enum class Kind : std::uint8_t { String, Bool, Integer, Array, Object };

    static SchemaNode text(std::string_view s) {
        SchemaNode n(Kind::String);
        n.text_ = std::string(s);
        return n;
    }
    static SchemaNode flag(bool b) {
        SchemaNode n(Kind::Bool);
        n.flag_ = b;
        return n;
    }
    static SchemaNode integer(std::int64_t i) {
        SchemaNode n(Kind::Integer);
        n.integer_ = i;
        return n;
    }
    static SchemaNode array() { return SchemaNode(Kind::Array); }
    static SchemaNode object() { return SchemaNode(Kind::Object); }
    // {"kind": kind}
    static SchemaNode of_kind(std::string_view kind) { return object().set("kind", text(kind)); }

    // Adds a member to an object (after the ones it has).
    SchemaNode& set(std::string_view key, SchemaNode v) & {
        members_.emplace_back(std::string(key), std::move(v));
        return *this;
    }
    SchemaNode&& set(std::string_view key, SchemaNode v) && { return std::move(set(key, std::move(v))); }
    // Adds an item to an array.
    SchemaNode& push(SchemaNode v) {
        items_.push_back(std::move(v));
        return *this;
    }

    Kind kind() const { return kind_; }
    const std::string& as_text() const { return text_; }
    bool as_flag() const { return flag_; }
    const std::vector<SchemaNode>& items() const { return items_; }
    const std::vector<std::pair<std::string, SchemaNode>>& members() const { return members_; }
    // The member under `key`, or nullptr.
    const SchemaNode* get(std::string_view key) const {
        for (const auto& [k, v] : members_)
            if (k == key) return &v;
        return nullptr;
    }

    template <class W>
    void write(W& w) const {
        switch (kind_) {
            case Kind::String: w.string(text_); return;
            case Kind::Bool: w.boolean(flag_); return;
            case Kind::Integer: w.i64(integer_); return;
            case Kind::Array:
                w.begin_array();
                for (const SchemaNode& i : items_) i.write(w);
                w.end_array();
                return;
            case Kind::Object:
                w.begin_object();
                for (const auto& [k, v] : members_) {
                    w.key(k);
                    v.write(w);
                }
                w.end_object();
                return;
        }
    }

    friend bool operator==(const SchemaNode&, const SchemaNode&) = default;

private:
    explicit SchemaNode(Kind k) : kind_(k) {}

    Kind kind_;
    bool flag_ = false;
    std::int64_t integer_ = 0;
    std::string text_;
    std::vector<SchemaNode> items_;
    std::vector<std::pair<std::string, SchemaNode>> members_;
};

// Compact text of a node.
inline std::string write_compact(const SchemaNode& node) {
    std::string out;
    TextWriter<false> w(out);
    node.write(w);
    return out;
}

// Pretty text of a node: two spaces per level, as json::write_pretty writes.
inline std::string write_pretty(const SchemaNode& node) {
    std::string out;
    TextWriter<true> w(out);
    node.write(w);
    return out;
}

// Collects the named types that descriptions refer to.
class SchemaWriter {
public:
    // The reference to the named type of C++ type `type`; `describe()` gives its description the
    // first time the type is met (a type met again while it is being described is referred to).
    // A second C++ type described under a name already taken stands under its own C++ name
    // (`TabChain` beside the collaboration's `Tab`), then under that name with its enclosing
    // scopes before it (`DesktopTransposed`). A template's instance has no name of its own: as a
    // union's alternative it stands under the alternative's name before the described one
    // (`LaneOf<LaneKind::Tab>`, the alternative "tab" of `Lane`: `TabLane`), else under the scopes
    // of its first type argument before the described name (a `std::variant` of
    // `ortle::desktop::targets` types described as `Target`: `TargetsTarget`). A number after the
    // name only when all of these are taken.
    template <class F>
    SchemaNode named(std::string_view name, std::type_index type, F&& describe) {
        const std::string alternative = std::exchange(alternative_, std::string());
        for (const auto& [t, n] : names_)
            if (t == type) return ref(n);
        std::string unique(name);
        if (types_.count(unique)) unique = unclashed(name, type, alternative);
        names_.emplace_back(type, unique);
        types_.emplace(unique, SchemaNode::of_kind("any"));  // until described: a recursive use refers
        SchemaNode described = describe();
        described = with_name(std::move(described), unique);
        types_.insert_or_assign(unique, std::move(described));
        return ref(unique);
    }

    // Every named type met, by name in ascending byte order.
    const std::map<std::string, SchemaNode>& types() const { return types_; }
    // {"Name": description, …}
    SchemaNode types_node() const {
        SchemaNode out = SchemaNode::object();
        for (const auto& [n, t] : types_) out.set(n, t);
        return out;
    }

    static SchemaNode ref(std::string_view name) { return SchemaNode::of_kind("ref").set("name", SchemaNode::text(name)); }

    // The name of the union alternative whose type the next `named` call describes (UnionDesc sets
    // it before describing an alternative's type and clears it after).
    void alternative_next(std::string_view name) { alternative_ = std::string(name); }

private:
    // The C++ type's name as written ("ortle::desktop::TabChain"); empty when it cannot be read.
    static std::string plain_name(std::type_index type) {
        int status = 0;
        char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        std::string out = status == 0 && plain != nullptr ? std::string(plain) : std::string();
        std::free(plain);
        return out;
    }

    // A C++ name as scopes, outermost first ("ortle::desktop::TabChain" → ortle, desktop,
    // TabChain); a template's arguments stay in the last.
    static std::vector<std::string> scopes_of(std::string_view full) {
        std::vector<std::string> scopes;
        if (full.empty()) return scopes;
        std::size_t from = 0;
        int depth = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (full[i] == '<') ++depth;
            else if (full[i] == '>') --depth;
            else if (depth == 0 && full.compare(i, 2, "::") == 0) {
                scopes.emplace_back(full.substr(from, i - from));
                from = i + 2;
                ++i;
            }
        }
        scopes.emplace_back(full.substr(from));
        return scopes;
    }

    // The first argument of a template's instance ("std::variant<a::B, a::C>" → "a::B"); empty
    // when the name is no template's or its first argument is no type (a value, "(a::Kind)0").
    static std::string first_type_argument(std::string_view full) {
        const std::size_t open = full.find('<');
        if (open == std::string_view::npos) return {};
        int depth = 0;
        std::size_t end = open + 1;
        for (; end < full.size(); ++end) {
            if (full[end] == '<') ++depth;
            else if (full[end] == '>' && depth-- == 0) break;
            else if (full[end] == ',' && depth == 0) break;
        }
        const std::string_view argument = full.substr(open + 1, end - open - 1);
        if (argument.empty() || !(std::isalpha(static_cast<unsigned char>(argument[0])) || argument[0] == '_')) return {};
        return std::string(argument);
    }

    static std::string capitalised(std::string text) {
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text;
    }

    // A name free of the taken ones for a type whose described name is taken (`named`).
    std::string unclashed(std::string_view name, std::type_index type, const std::string& alternative) const {
        const auto usable = [&](const std::string& n) {
            if (n.empty() || n == name || types_.count(n)) return false;
            for (char c : n)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
            return true;
        };
        // The enclosing scopes inwards of the outermost (the project's own namespace), each with
        // a capital first letter, before `last`.
        const auto scoped = [&](const std::vector<std::string>& scopes, std::string last) -> std::string {
            if (usable(last)) return last;
            for (std::size_t k = scopes.size() - 1; k-- > 1;) {
                last = capitalised(scopes[k]) + last;
                if (usable(last)) return last;
            }
            return {};
        };
        const std::string full = plain_name(type);
        const std::vector<std::string> scopes = scopes_of(full);
        if (!scopes.empty())
            if (std::string own = scoped(scopes, scopes.back()); !own.empty()) return own;
        if (!alternative.empty())
            if (std::string own = capitalised(alternative) + std::string(name); usable(own)) return own;
        // The described name stands where the argument's own name stood.
        if (const std::vector<std::string> argument = scopes_of(first_type_argument(full)); !argument.empty())
            if (std::string own = scoped(argument, std::string(name)); !own.empty()) return own;
        std::string numbered(name);
        for (int k = 2; types_.count(numbered); ++k) numbered = std::string(name) + std::to_string(k);
        return numbered;
    }

    // A description's "name" member says the name it stands under.
    static SchemaNode with_name(SchemaNode d, const std::string& name) {
        SchemaNode out = SchemaNode::object();
        for (const auto& [k, v] : d.members()) out.set(k, k == "name" ? SchemaNode::text(name) : v);
        return out;
    }

    std::vector<std::pair<std::type_index, std::string>> names_;
    std::map<std::string, SchemaNode> types_;
    std::string alternative_;  // alternative_next, taken by the next `named`
};

template <class T, class C = Codec<T>>
SchemaNode schema_of(SchemaWriter& s);

namespace detail {

template <class C>
concept SelfDescribing = requires(SchemaWriter& s) {
    { C::schema(s) } -> std::same_as<SchemaNode>;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};
template <class T, std::size_t N>
struct IsTuple<std::array<T, N>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {};

inline SchemaNode nullable(SchemaNode t) {
    if (const SchemaNode* k = t.get("kind");
        k && (k->as_text() == "nullable" || k->as_text() == "any" || k->as_text() == "json" || k->as_text() == "null"))
        return t;
    return SchemaNode::of_kind("nullable").set("type", std::move(t));
}

template <class C, class Tuple, std::size_t... I>
SchemaNode tuple_items(SchemaWriter& s, std::index_sequence<I...>) {
    SchemaNode items = SchemaNode::array();
    auto one = [&](auto tag) {
        using Item = typename decltype(tag)::type;
        if constexpr (std::is_void_v<C>) items.push(schema_of<Item>(s));
        else items.push(schema_of<Item, C>(s));
    };
    (one(Tag<std::tuple_element_t<I, Tuple>>{}), ...);
    (void)one;
    return SchemaNode::of_kind("tuple").set("items", std::move(items));
}

// The description of T written with its own codec.
template <class T>
SchemaNode own_schema(SchemaWriter& s) {
    if constexpr (std::is_same_v<T, bool>) {
        return SchemaNode::of_kind("bool");
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
        return SchemaNode::of_kind("integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        return SchemaNode::of_kind("number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        return SchemaNode::of_kind("string");
    } else if constexpr (std::is_same_v<T, Value>) {
        return SchemaNode::of_kind("json");
    } else if constexpr (IsOptional<T>::value) {
        return nullable(schema_of<typename T::value_type>(s));
    } else if constexpr (IsPatch<T>::value) {
        return nullable(schema_of<std::remove_cvref_t<decltype(*std::declval<const T&>().get())>>(s));
    } else if constexpr (IsVector<T>::value) {
        return SchemaNode::of_kind("array").set("items", schema_of<typename T::value_type>(s));
    } else if constexpr (IsTuple<T>::value) {
        return tuple_items<void, T>(s, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (IsMap<T>::value) {
        // Integer keys are written as decimal text: a text-keyed object all the same.
        return SchemaNode::of_kind("map").set("values", schema_of<typename T::mapped_type>(s));
    } else if constexpr (Described<T>) {
        // A description of its own making (not record, names, union or transparent) that does
        // not describe itself reads and writes values the schema cannot name.
        if constexpr (requires { description<T>().schema(s); }) return description<T>().schema(s);
        else return SchemaNode::of_kind("any");
    } else if constexpr (SelfDescribing<Codec<T>>) {
        return Codec<T>::schema(s);
    } else {
        return SchemaNode::of_kind("any");
    }
}

// The description of T written with the codec C.
template <class T, class C>
struct CodecSchema {
    static SchemaNode of(SchemaWriter& s) {
        if constexpr (SelfDescribing<C>) return C::schema(s);
        else return SchemaNode::of_kind("any");
    }
};
template <class T>
struct CodecSchema<T, Codec<T>> {
    static SchemaNode of(SchemaWriter& s) { return own_schema<T>(s); }
};
template <class T>
struct CodecSchema<T, Usize> {
    static SchemaNode of(SchemaWriter&) { return SchemaNode::of_kind("integer"); }
};
template <class T>
struct CodecSchema<T, PathString> {
    static SchemaNode of(SchemaWriter&) { return SchemaNode::of_kind("string"); }
};
template <class T>
struct CodecSchema<T, FiniteF32> {
    static SchemaNode of(SchemaWriter&) { return SchemaNode::of_kind("number"); }
};
template <class T>
struct CodecSchema<T, NullAsNaN> {
    static SchemaNode of(SchemaWriter&) { return nullable(SchemaNode::of_kind("number")); }
};
template <class T, class C>
struct CodecSchema<std::optional<T>, OptionalOf<C>> {
    static SchemaNode of(SchemaWriter& s) { return nullable(schema_of<T, C>(s)); }
};
template <class T, class C>
struct CodecSchema<std::vector<T>, ListOf<C>> {
    static SchemaNode of(SchemaWriter& s) { return SchemaNode::of_kind("array").set("items", schema_of<T, C>(s)); }
};
template <class T, std::size_t N, class C>
struct CodecSchema<std::vector<T>, ListAtMost<N, C>> {
    static SchemaNode of(SchemaWriter& s) {
        using Item = std::conditional_t<std::is_void_v<C>, Codec<T>, C>;
        return SchemaNode::of_kind("array").set("items", schema_of<T, Item>(s));
    }
};
template <class A, class B, class C>
struct CodecSchema<std::pair<A, B>, PairOf<C>> {
    static SchemaNode of(SchemaWriter& s) {
        return detail::tuple_items<C, std::pair<A, B>>(s, std::make_index_sequence<2>{});
    }
};

}  // namespace detail

// The description of values of type T as the codec C writes and reads them.
template <class T, class C>
SchemaNode schema_of(SchemaWriter& s) {
    return detail::CodecSchema<T, C>::of(s);
}

// ---- the descriptions' own schemas (called by schema_of through description<T>().schema(s))

template <class T, class... F>
template <class S>
SchemaNode RecordDesc<T, F...>::schema(S& s) const {
    return s.named(name_, typeid(T), [&] {
        SchemaNode list = SchemaNode::array();
        std::apply([&](const auto&... f) { (list.push(f.schema(s, all_defaulted_, null_floats_)), ...); }, fields_);
        return SchemaNode::of_kind("record").set("name", SchemaNode::text(name_)).set("fields", std::move(list));
    });
}

template <class T, class M, class C>
template <class S>
SchemaNode Field<T, M, C>::schema(S& s, bool record_defaulted, bool null_floats) const {
    SchemaNode type = schema_of<M, C>(s);
    bool reads_null = null_as_.has_value();
    if constexpr (std::is_same_v<C, Codec<M>> && std::is_floating_point_v<M>) reads_null = reads_null || null_floats;
    if (reads_null) type = detail::nullable(std::move(type));
    // Required only when a reader must find it and a writer always writes it: a member the writer
    // leaves out (when empty, absent or at its default) may be missing from what the reader of a
    // reply gets, whatever this side's own reader demands.
    const bool required = presence_ == Presence::Required && !default_ && !record_defaulted && omit_ == Omit::Never;
    return SchemaNode::object()
        .set("key", SchemaNode::text(key_))
        .set("type", std::move(type))
        .set("required", SchemaNode::flag(required));
}

template <class E>
template <class S>
SchemaNode NamesDesc<E>::schema(S& s) const {
    return s.named(type_name_, typeid(E), [&] {
        SchemaNode values = SchemaNode::array();
        for (const Entry& e : entries_) values.push(SchemaNode::text(e.name));
        return SchemaNode::of_kind("enum").set("name", SchemaNode::text(type_name_)).set("values", std::move(values));
    });
}

template <class T, class M>
template <class S>
SchemaNode TransparentDesc<T, M>::schema(S& s) const {
    return schema_of<M>(s);
}

template <class V, UnionShape Shape, class... Alts>
template <class S>
SchemaNode UnionDesc<V, Shape, Alts...>::schema(S& s) const {
    return s.named(name_, typeid(V), [&] {
        static constexpr std::string_view tagging[] = {"external", "internal", "adjacent", "untagged"};
        SchemaNode d = SchemaNode::of_kind("variant")
                           .set("name", SchemaNode::text(name_))
                           .set("tagging", SchemaNode::text(tagging[static_cast<std::size_t>(shape_)]));
        if (shape_ == UnionShape::Internal || shape_ == UnionShape::Adjacent) d.set("tag", SchemaNode::text(tag_));
        if (shape_ == UnionShape::Adjacent) d.set("content", SchemaNode::text(content_));
        SchemaNode alternatives = SchemaNode::array();
        auto one = [&](const auto& alt) {
            using Alt = std::remove_cvref_t<decltype(alt)>;
            SchemaNode a = SchemaNode::object().set("name", SchemaNode::text(alt.name));
            if constexpr (Alt::kind == AltKind::Unit) {
                a.set("shape", SchemaNode::text("unit"));
            } else if constexpr (Alt::kind == AltKind::Fields) {
                s.alternative_next(alt.name);
                a.set("shape", SchemaNode::text("fields")).set("type", schema_of<typename Alt::Type>(s));
            } else {
                using Member = std::remove_cvref_t<decltype(std::declval<typename Alt::Type>().*(alt.member))>;
                s.alternative_next(alt.name);
                a.set("shape", SchemaNode::text("newtype"))
                    .set("type", schema_of<Member, typename Alt::MemberCodec>(s));
            }
            s.alternative_next({});
            alternatives.push(std::move(a));
        };
        std::apply([&](const auto&... alt) { (one(alt), ...); }, alts_);
        d.set("alternatives", std::move(alternatives));
        return d;
    });
}

}  // namespace ortle::json
