#pragma once
// How each C++ type is written and read: Codec<T>. The standard types are covered here;
// records, enumerations and unions get theirs from their description (record.hpp,
// variants.hpp). A type with no description may specialise Codec<T> by hand:
//
//   template <> struct ortle::json::Codec<Odd> {
//       template <class W> static void write(W& w, const Odd& v);   // w: any writer
//       template <class R> static bool read(R& r, Odd& out);        // r: any reader
//   };
//
// A reader's calls return false once the read has failed (the failure is kept in the reader);
// `out` starts default-constructed.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ortle/json/read/messages.hpp"
#include "ortle/json/record/budget.hpp"
#include "ortle/json/read/visit.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::json {

// Names the type whose description describe_json(Tag<T>) returns (found by argument-
// dependent lookup in the type's own namespace).
template <class T>
struct Tag {
    using type = T;
};

template <class T, class = void>
struct Codec;

// A type's description as JSON (schema.hpp), and the writer that gathers the named ones.
class SchemaNode;
class SchemaWriter;

template <class W, class T>
void write(W& w, const T& v) {
    Codec<T>::write(w, v);
}

template <class R, class T>
bool read(R& r, T& out) {
    return Codec<T>::read(r, out);
}

// A member with three states: absent (leave the target as it is), null (remove its value)
// and a value (set it). Written: absent leaves the key out, null is null.
template <class T>
class Patch {
public:
    Patch() = default;
    Patch(T v) : state_(Set), value_(std::move(v)) {}
    static Patch absent() { return Patch(); }
    static Patch null() {
        Patch p;
        p.state_ = Null;
        return p;
    }

    bool is_absent() const { return state_ == Absent; }
    bool is_null() const { return state_ == Null; }
    bool is_set() const { return state_ == Set; }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // The value as an optional: none for absent and for null.
    const std::optional<T>& get() const { return value_; }

    friend bool operator==(const Patch& a, const Patch& b) { return a.state_ == b.state_ && a.value_ == b.value_; }

private:
    enum State : std::uint8_t { Absent, Null, Set };
    State state_ = Absent;
    std::optional<T> value_;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsPatch : std::false_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class V>
struct IsTextMap<std::map<std::string, V>> : std::true_type {};
template <class T>
struct IsPatch<Patch<T>> : std::true_type {};

// Elements reserved ahead of a list: never more than 1 MiB worth.
template <class T>
std::size_t cautious_reserve(std::size_t hint) {
    constexpr std::size_t cap = (std::size_t{1} << 20) / (sizeof(T) ? sizeof(T) : 1);
    return hint < cap ? hint : cap;
}

template <class T, class C = Codec<T>>
struct ListVisitor {
    std::vector<T>& out;
    std::string expecting() const { return "a sequence"; }
    template <class A>
    bool visit_seq(A& a) {
        out.reserve(cautious_reserve<T>(a.size_hint()));
        for (;;) {
            T item{};
            bool has = false;
            if (!a.next(has, [&](auto& r) { return C::read(r, item); })) return false;
            if (!has) return true;
            if (!ReadBudget::take(sizeof(T))) return a.fail(ReadBudget::spent_message());
            out.push_back(std::move(item));
        }
    }
};

// Reads each element with the codec C, or with the element type's own when C is void.
template <class C, class Tuple, std::size_t... I>
bool read_tuple_items(Tuple& t, auto& a, std::string_view expected, std::index_sequence<I...>) {
    bool ok = true;
    std::size_t k = 0;
    auto one = [&](auto& slot) {
        using Item = std::remove_cvref_t<decltype(slot)>;
        using ItemCodec = std::conditional_t<std::is_void_v<C>, Codec<Item>, C>;
        bool has = false;
        if (!a.next(has, [&](auto& r) { return ItemCodec::read(r, slot); })) return false;
        if (!has) return a.fail(invalid_length(k, expected));
        ++k;
        return true;
    };
    ((ok = ok && one(std::get<I>(t))), ...);
    return ok;
}

template <class Tuple, class C = void>
struct TupleVisitor {
    Tuple& out;
    static constexpr std::size_t size = std::tuple_size_v<Tuple>;
    std::string expecting() const { return "a tuple of size " + std::to_string(size); }
    template <class A>
    bool visit_seq(A& a) {
        return read_tuple_items<C>(out, a, expecting(), std::make_index_sequence<size>{});
    }
};

template <class K, class V, class C = Codec<V>>
struct MapVisitor {
    std::map<K, V>& out;
    std::string expecting() const { return "a map"; }
    template <class M>
    bool visit_map(M& m) {
        for (;;) {
            std::string_view k;
            bool has = false;
            if (!m.next_key(k, has)) return false;
            if (!has) return true;
            K key{};
            if constexpr (std::is_same_v<K, std::string>) {
                key.assign(k);
            } else {
                const auto res = std::from_chars(k.data(), k.data() + k.size(), key);
                if (res.ec != std::errc() || res.ptr != k.data() + k.size() || k.empty())
                    return m.fail(std::string(syntax::expected_numeric_key));
            }
            V item{};
            if (!m.value([&](auto& r) { return C::read(r, item); })) return false;
            // A map node holds its key and value beside four words of its tree.
            if (!ReadBudget::take(sizeof(std::pair<const K, V>) + 4 * sizeof(void*))) return m.fail(ReadBudget::spent_message());
            out.insert_or_assign(std::move(key), std::move(item));
        }
    }
};

}  // namespace detail

template <>
struct Codec<bool> {
    template <class W>
    static void write(W& w, bool v) { w.boolean(v); }
    template <class R>
    static bool read(R& r, bool& out) { return r.read_bool(out); }
};

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
    template <class W>
    static void write(W& w, I v) {
        if constexpr (std::is_signed_v<I>) w.i64(static_cast<std::int64_t>(v));
        else w.u64(static_cast<std::uint64_t>(v));
    }
    template <class R>
    static bool read(R& r, I& out) { return r.read_int(out, detail::number_name<I>()); }
};

template <class F>
struct Codec<F, std::enable_if_t<std::is_same_v<F, double> || std::is_same_v<F, float>>> {
    template <class W>
    static void write(W& w, F v) {
        if constexpr (std::is_same_v<F, float>) w.f32(v);
        else w.f64(v);
    }
    template <class R>
    static bool read(R& r, F& out) { return r.read_float(out, detail::number_name<F>()); }
};

template <>
struct Codec<std::string> {
    template <class W>
    static void write(W& w, const std::string& v) { w.string(v); }
    template <class R>
    static bool read(R& r, std::string& out) { return r.read_string(out, "a string"); }
};

template <>
struct Codec<Value> {
    template <class W>
    static void write(W& w, const Value& v) { write_value(w, v); }
    template <class R>
    static bool read(R& r, Value& out) { return r.read_value(out); }
};

// An optional value whose value uses the codec C: OptionalOf<Usize>; null when empty.
template <class C>
struct OptionalOf {
    template <class W, class T>
    static void write(W& w, const std::optional<T>& v) {
        if (v) C::write(w, *v);
        else w.null();
    }
    template <class R, class T>
    static bool read(R& r, std::optional<T>& out) {
        bool is_null = false;
        if (!r.option_null(is_null)) return false;
        if (is_null) {
            out.reset();
            return true;
        }
        return C::read(r, out.emplace());
    }
};

template <class T>
struct Codec<std::optional<T>> : OptionalOf<Codec<T>> {};

template <class T>
struct Codec<Patch<T>> {
    template <class W>
    static void write(W& w, const Patch<T>& v) {
        if (v.is_set()) Codec<T>::write(w, v.value());
        else w.null();
    }
    template <class R>
    static bool read(R& r, Patch<T>& out) {
        bool is_null = false;
        if (!r.option_null(is_null)) return false;
        if (is_null) {
            out = Patch<T>::null();
            return true;
        }
        T v{};
        if (!Codec<T>::read(r, v)) return false;
        out = Patch<T>(std::move(v));
        return true;
    }
};

// A list whose items use the codec C: ListOf<Usize>.
template <class C>
struct ListOf {
    template <class W, class T>
    static void write(W& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& e : v) C::write(w, e);
        w.end_array();
    }
    template <class R, class T>
    static bool read(R& r, std::vector<T>& out) {
        detail::ListVisitor<T, C> vis{out};
        return r.read_seq(vis);
    }
};

template <class T>
struct Codec<std::vector<T>> : ListOf<Codec<T>> {};

// Pairs, tuples and fixed arrays are arrays of exactly their size.
template <class Tuple>
struct TupleCodec {
    template <class W>
    static void write(W& w, const Tuple& v) {
        w.begin_array();
        std::apply([&](const auto&... e) { (Codec<std::remove_cvref_t<decltype(e)>>::write(w, e), ...); }, v);
        w.end_array();
    }
    template <class R>
    static bool read(R& r, Tuple& out) {
        detail::TupleVisitor<Tuple> vis{out};
        return r.read_seq(vis);
    }
};
template <class A, class B>
struct Codec<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... T>
struct Codec<std::tuple<T...>> : TupleCodec<std::tuple<T...>> {};
template <class T, std::size_t N>
struct Codec<std::array<T, N>> : TupleCodec<std::array<T, N>> {};

// Maps with text keys (in ascending byte order) or integer keys (as decimal text).
template <class K, class V>
struct Codec<std::map<K, V>, std::enable_if_t<std::is_same_v<K, std::string> || std::is_integral_v<K>>> {
    template <class W>
    static void write(W& w, const std::map<K, V>& m) {
        w.begin_object();
        for (const auto& [k, v] : m) {
            if constexpr (std::is_same_v<K, std::string>) {
                w.key(k);
            } else {
                char buf[24];
                const auto res = std::to_chars(buf, buf + sizeof buf, k);
                w.key(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
            }
            Codec<V>::write(w, v);
        }
        w.end_object();
    }
    template <class R>
    static bool read(R& r, std::map<K, V>& out) {
        detail::MapVisitor<K, V> vis{out};
        return r.read_map(vis);
    }
};

// Codecs to name in .with<…>() for members whose expected text differs from their type's.

// A count or index: expected text "usize".
struct Usize {
    template <class W, class I>
    static void write(W& w, const I& v) { w.u64(static_cast<std::uint64_t>(v)); }
    template <class R, class I>
    static bool read(R& r, I& out) { return r.read_int(out, "usize"); }
};

// A file path held as text: expected text "path string".
struct PathString {
    template <class W>
    static void write(W& w, const std::string& v) { w.string(v); }
    template <class R>
    static bool read(R& r, std::string& out) { return r.read_string(out, "path string"); }
};

// A float that reads null as NaN: null is how every float that is not finite is written, so
// reading it back keeps a written record readable. Written like any float.
struct NullAsNaN {
    template <class W, class F>
    static void write(W& w, const F& v) { Codec<F>::write(w, v); }
    template <class R, class F>
    static bool read(R& r, F& out) {
        bool is_null = false;
        if (!r.option_null(is_null)) return false;
        if (is_null) {
            out = std::numeric_limits<F>::quiet_NaN();
            return true;
        }
        return Codec<F>::read(r, out);
    }
};

// A list of at most N items whose items use the codec C (by default the item type's own). A
// longer list is counted to its end without keeping the surplus items, then refused:
// "invalid length 5, expected at most 4 elements".
template <std::size_t N, class C = void>
struct ListAtMost {
    template <class W, class T>
    static void write(W& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& e : v) ItemCodec<T>::write(w, e);
        w.end_array();
    }
    template <class R, class T>
    static bool read(R& r, std::vector<T>& out) {
        Visitor<T> vis{out};
        return r.read_seq(vis);
    }

private:
    template <class T>
    using ItemCodec = std::conditional_t<std::is_void_v<C>, Codec<T>, C>;

    template <class T>
    struct Visitor {
        std::vector<T>& out;
        std::string expecting() const { return "a sequence"; }
        template <class A>
        bool visit_seq(A& a) {
            out.reserve(detail::cautious_reserve<T>(a.size_hint() < N ? a.size_hint() : N));
            bool has = false;
            while (out.size() < N) {
                T item{};
                if (!a.next(has, [&](auto& r) { return ItemCodec<T>::read(r, item); })) return false;
                if (!has) return true;
                if (!ReadBudget::take(sizeof(T))) return a.fail(ReadBudget::spent_message());
                out.push_back(std::move(item));
            }
            std::uint64_t count = N;
            for (;;) {
                if (!a.next(has, [](auto& r) { return r.skip_value(); })) return false;
                if (!has) break;
                ++count;
            }
            if (count == N) return true;
            return a.fail(invalid_length(count, "at most " + std::to_string(N) + (N == 1 ? " element" : " elements")));
        }
    };
};

// A float that must stay finite: a number beyond the f32 range (which would narrow to an
// infinity that writers turn into null) is "invalid value: floating point `1e39`, expected f32".
struct FiniteF32 {
    template <class W>
    static void write(W& w, float v) { w.f32(v); }
    template <class R>
    static bool read(R& r, float& out) {
        double d = 0;
        if (!r.read_float(d, "f32")) return false;
        const float f = detail::narrow_to_float(d);
        if (f - f != 0.0f) {
            r.fail(invalid_value(found_f64(d), "f32"));
            if constexpr (requires { r.fix_position(); }) r.fix_position();
            return false;
        }
        out = f;
        return true;
    }
};

// A pair whose two elements use the codec C: PairOf<Usize> reads [3, 1], expected text
// "a tuple of size 2".
template <class C>
struct PairOf {
    template <class W, class A, class B>
    static void write(W& w, const std::pair<A, B>& v) {
        w.begin_array();
        C::write(w, v.first);
        C::write(w, v.second);
        w.end_array();
    }
    template <class R, class A, class B>
    static bool read(R& r, std::pair<A, B>& out) {
        detail::TupleVisitor<std::pair<A, B>, C> vis{out};
        return r.read_seq(vis);
    }
};

}  // namespace ortle::json
