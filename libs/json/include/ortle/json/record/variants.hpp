#pragma once
// Descriptions of enumerations and unions (included by record.hpp).
//
// json::names<E>: an enum class written as one of its names ("alwaysPlay"); read from the
// name or from {"alwaysPlay": null}.
// A union is a std::variant with one struct per variant, described in one of four shapes:
//   externally_tagged  "Name" for a variant without content, {"Name": content} otherwise
//   internally_tagged  {"type": "name", ...the variant's fields}; also ["name", fields...]
//   adjacently_tagged  {"kind": "name", "op": content}; also ["name", content]
//   untagged           the variant's own form; each variant is tried in order when reading
// Alternatives: unit<A>("name"), fields<A>("name") (A has its own record description; its
// messages say "struct variant Union::Name"), newtype("name", &A::member) (the content is the
// member's value; ".with<Codec>()" reads and writes it with another codec). ".ident()" sets
// the name used in "struct variant Union::Ident" (by default the JSON name with its first
// letter in upper case). json::transparent(&T::member) describes a struct written as one member.

#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::json {

namespace detail {

// Turns a variant name or index into its position; the messages of each failure.
struct Identifiers {
    std::vector<std::string_view> names;
    bool names_only = false;  // a variant index is refused as a value of the wrong kind

    bool identify_name(std::string_view s, std::size_t& index, ReadFailure& f) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == s) {
                index = i;
                return true;
            }
        }
        return f.set(unknown_variant(s, names));
    }
    bool identify_index(std::uint64_t u, std::size_t& index, ReadFailure& f) const {
        if (names_only) return f.set(invalid_type(found_u64(u), "variant identifier"));
        if (u < names.size()) {
            index = static_cast<std::size_t>(u);
            return true;
        }
        return f.set(invalid_value(found_u64(u), "variant index 0 <= i < " + std::to_string(names.size())));
    }
};

// The lookups a reading visitor offers for a variant's name or index, answered by a
// description's identifiers.
struct IdentifyBy {
    const Identifiers& ids;
    bool identify_name(std::string_view s, std::size_t& i, ReadFailure& f) const { return ids.identify_name(s, i, f); }
    bool identify_index(std::uint64_t u, std::size_t& i, ReadFailure& f) const { return ids.identify_index(u, i, f); }
};

// How often T is among the alternatives of the variant V.
template <class T, class V>
struct CountOf;
template <class T, class... A>
struct CountOf<T, std::variant<A...>> {
    static constexpr std::size_t value = (std::size_t{std::is_same_v<T, A>} + ... + 0);
};
template <class T, class V>
constexpr std::size_t count_of() {
    return CountOf<T, V>::value;
}

inline std::string default_ident(std::string_view name) {
    std::string s(name);
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace detail

template <class E>
class NamesDesc {
public:
    struct Entry {
        E value;
        std::string_view name;
    };

    NamesDesc(std::string_view type_name, std::vector<Entry> entries)
        : type_name_(type_name), entries_(std::move(entries)) {
        for (const Entry& e : entries_) ids_.names.push_back(e.name);
    }

    std::string_view name_of(E v) const {
        for (const Entry& e : entries_)
            if (e.value == v) return e.name;
        return {};
    }

    template <class W>
    void write(W& w, const E& v) const { w.string(name_of(v)); }
    // The reference to the enumeration's description (schema.hpp).
    template <class S>
    SchemaNode schema(S& s) const;

    template <class R>
    bool read(R& r, E& out) const {
        Visitor vis{{ids_}, *this, out};
        return r.read_enum(vis);
    }

private:
    struct Visitor : detail::IdentifyBy {
        const NamesDesc& d;
        E& out;
        template <class A>
        bool visit_variant(A& a, std::size_t i) {
            if (!a.unit()) return false;
            out = d.entries_[i].value;
            return true;
        }
    };

    std::string_view type_name_;
    std::vector<Entry> entries_;
    detail::Identifiers ids_;
};

// An enumeration written as its names.
template <class E>
NamesDesc<E> names(std::string_view type_name, std::initializer_list<typename NamesDesc<E>::Entry> entries) {
    return NamesDesc<E>(type_name, std::vector<typename NamesDesc<E>::Entry>(entries));
}
// The same from entries made at run time (one column of a table that names the values in
// several forms, say).
template <class E>
NamesDesc<E> names(std::string_view type_name, std::vector<typename NamesDesc<E>::Entry> entries) {
    return NamesDesc<E>(type_name, std::move(entries));
}

// ---- alternatives of a union

enum class AltKind : std::uint8_t { Unit, Fields, Newtype };

template <class A, AltKind K, class M = void, class C = Codec<M>>
struct Alt {
    using Type = A;
    using MemberCodec = C;
    static constexpr AltKind kind = K;
    std::string_view name;
    std::string ident;
    M A::*member = nullptr;

    Alt ident_as(std::string_view id) const {
        Alt a = *this;
        a.ident = std::string(id);
        return a;
    }
    // The content written and read with another codec (see Field::with).
    template <class C2>
    Alt<A, K, M, C2> with() const {
        return {name, ident, member};
    }
};

template <class A, AltKind K, class C>
struct Alt<A, K, void, C> {
    using Type = A;
    static constexpr AltKind kind = K;
    std::string_view name;
    std::string ident;

    Alt ident_as(std::string_view id) const {
        Alt a = *this;
        a.ident = std::string(id);
        return a;
    }
};

// A variant without content.
template <class A>
Alt<A, AltKind::Unit> unit(std::string_view name) {
    return {name, detail::default_ident(name)};
}
// A variant whose content is the fields of A's own record description.
template <class A>
Alt<A, AltKind::Fields> fields(std::string_view name) {
    return {name, detail::default_ident(name)};
}
// A variant whose content is one value, held in a member of A.
template <class A, class M>
Alt<A, AltKind::Newtype, M> newtype(std::string_view name, M A::*member) {
    return {name, detail::default_ident(name), member};
}

// ---- a type that stands for one of its members

// A struct whose JSON form is that of one member (a wrapper around a std::variant, say).
template <class T, class M>
class TransparentDesc {
public:
    explicit TransparentDesc(M T::*member) : member_(member) {}
    // The member's description (schema.hpp).
    template <class S>
    SchemaNode schema(S& s) const;
    template <class W>
    void write(W& w, const T& v) const { Codec<M>::write(w, v.*member_); }
    template <class R>
    bool read(R& r, T& out) const { return Codec<M>::read(r, out.*member_); }

private:
    M T::*member_;
};

// T is written and read as its member.
template <class T, class M>
TransparentDesc<T, M> transparent(M T::*member) {
    return TransparentDesc<T, M>(member);
}

enum class UnionShape : std::uint8_t { External, Internal, Adjacent, Untagged };

// The shape is part of the type: a union's reader and writer instantiate only the code of its own
// shape, not that of the other three for every alternative (and the records beneath them).
template <class V, UnionShape Shape, class... Alts>
class UnionDesc {
public:
    static constexpr std::size_t size = sizeof...(Alts);

    UnionDesc(std::string_view name, std::string_view tag, std::string_view content, Alts... alts)
        : name_(name), tag_(tag), content_(content), alts_(std::move(alts)...) {
        static_assert(std::variant_size_v<V> == sizeof...(Alts), "describe every alternative of the variant once");
        static_assert(((detail::count_of<typename Alts::Type, V>() == 1) && ...),
                      "each described alternative must be a distinct type of the variant");
        std::apply([&](const auto&... a) { (ids_.names.push_back(a.name), ...); }, alts_);
        std::apply([&](const auto&... a) { (whats_.push_back("struct variant " + std::string(name) + "::" + a.ident), ...); },
                   alts_);
        switch (Shape) {
            case UnionShape::Internal: expecting_ = "internally tagged enum " + std::string(name); break;
            case UnionShape::Adjacent: expecting_ = "adjacently tagged enum " + std::string(name); break;
            default: expecting_ = "enum " + std::string(name); break;
        }
    }

    template <class W>
    void write(W& w, const V& v) const {
        for_alt_of(v, [&](const auto& alt, const auto& value) { write_alt(w, alt, value); });
    }

    template <class R>
    bool read(R& r, V& out) const {
        if constexpr (Shape == UnionShape::External) {
            ExternalVisitor vis{{ids_}, *this, out};
            return r.read_enum(vis);
        } else if constexpr (Shape == UnionShape::Internal) {
            return read_internal(r, out);
        } else if constexpr (Shape == UnionShape::Adjacent) {
            return read_adjacent(r, out);
        } else {
            return read_untagged(r, out);
        }
    }

    // A tag that must be a variant's name: the index that buffered content otherwise also
    // takes for it is refused ("invalid type: integer `2`, expected variant identifier").
    UnionDesc names_only() const {
        UnionDesc d = *this;
        d.ids_.names_only = true;
        return d;
    }

    // The reference to the union's description (schema.hpp).
    template <class S>
    SchemaNode schema(S& s) const;

    // The JSON name of the variant that v holds.
    std::string_view name_of(const V& v) const {
        std::string_view name;
        for_alt_of(v, [&](const auto& alt, const auto&) { name = alt.name; });
        return name;
    }

private:
    // Calls f(alternative, value) for the alternative that v holds.
    template <class F>
    void for_alt_of(const V& v, F&& f) const {
        std::apply(
            [&](const auto&... alt) {
                (void)((std::holds_alternative<typename std::remove_cvref_t<decltype(alt)>::Type>(v)
                            ? (f(alt, std::get<typename std::remove_cvref_t<decltype(alt)>::Type>(v)), true)
                            : false) ||
                       ...);
            },
            alts_);
    }
    // Calls f(alternative) for the alternative at index i; returns f's result.
    template <class F>
    bool with_alt(std::size_t i, F&& f) const {
        return with_alt_impl(i, f, std::make_index_sequence<size>{});
    }
    template <class F, std::size_t... I>
    bool with_alt_impl(std::size_t i, F& f, std::index_sequence<I...>) const {
        bool ok = false;
        (void)((i == I ? (ok = f(std::get<I>(alts_), I), true) : false) || ...);
        return ok;
    }

    // Reads alternative i into out: read(alt, index, value) fills a default-built value of the
    // alternative's type, which out takes when the read succeeds.
    template <class F>
    bool read_alt(std::size_t i, V& out, F&& read) const {
        return with_alt(i, [&](const auto& alt, std::size_t index) {
            using A = typename std::remove_cvref_t<decltype(alt)>::Type;
            A value{};
            if (!read(alt, index, value)) return false;
            out.template emplace<A>(std::move(value));
            return true;
        });
    }

    template <class W, class Alt, class A>
    void write_content(W& w, const Alt& alt, const A& value) const {
        if constexpr (Alt::kind == AltKind::Fields) description<A>().write(w, value);
        else if constexpr (Alt::kind == AltKind::Newtype) Alt::MemberCodec::write(w, value.*(alt.member));
        else w.null();
    }

    template <class W, class Alt, class A>
    void write_alt(W& w, const Alt& alt, const A& value) const {
        if constexpr (Shape == UnionShape::External) {
            if constexpr (Alt::kind == AltKind::Unit) {
                w.string(alt.name);
            } else {
                w.begin_object();
                w.key(alt.name);
                write_content(w, alt, value);
                w.end_object();
            }
        } else if constexpr (Shape == UnionShape::Internal) {
            w.begin_object();
            w.key(tag_);
            w.string(alt.name);
            if constexpr (Alt::kind == AltKind::Fields) {
                description<A>().write_fields(w, value);
            } else if constexpr (Alt::kind == AltKind::Newtype) {
                using M = std::remove_cvref_t<decltype(value.*(alt.member))>;
                if constexpr (Described<M>) description<M>().write_fields(w, value.*(alt.member));
            }
            w.end_object();
        } else if constexpr (Shape == UnionShape::Adjacent) {
            w.begin_object();
            w.key(tag_);
            w.string(alt.name);
            if constexpr (Alt::kind != AltKind::Unit) {
                w.key(content_);
                write_content(w, alt, value);
            }
            w.end_object();
        } else {
            write_content(w, alt, value);
        }
    }

    // Reads the content of alternative i from reader r (any kind) into out.
    template <class R>
    bool read_content(R& r, std::size_t i, V& out) const {
        return read_alt(i, out, [&](const auto& alt, std::size_t index, auto& value) {
            using Alt = std::remove_cvref_t<decltype(alt)>;
            using A = typename Alt::Type;
            if constexpr (Alt::kind == AltKind::Fields) return description<A>().read_as(r, value, whats_[index]);
            else if constexpr (Alt::kind == AltKind::Newtype) return Alt::MemberCodec::read(r, value.*(alt.member));
            else return r.read_unit("unit variant " + std::string(name_) + "::" + alt.ident);
        });
    }

    struct ExternalVisitor : detail::IdentifyBy {
        const UnionDesc& d;
        V& out;
        template <class Acc>
        bool visit_variant(Acc& a, std::size_t i) {
            return d.read_alt(i, out, [&](const auto& alt, std::size_t index, auto& value) {
                using Alt = std::remove_cvref_t<decltype(alt)>;
                using A = typename Alt::Type;
                if constexpr (Alt::kind == AltKind::Unit) {
                    return a.unit();
                } else if constexpr (Alt::kind == AltKind::Newtype) {
                    return a.newtype([&](auto& r) { return Alt::MemberCodec::read(r, value.*(alt.member)); });
                } else {
                    StructVisitor<A> sv{value, d.whats_[index]};
                    return a.struct_variant(sv);
                }
            });
        }
    };

    // Reads a struct variant's fields through the record description of A.
    template <class A>
    struct StructVisitor {
        A& out;
        const std::string& what;
        std::string expecting() const { return what; }
        template <class M>
        bool visit_map(M& m) {
            return description<A>().visit_map_as(m, out, what);
        }
        template <class S>
        bool visit_seq(S& s) {
            return description<A>().visit_seq_as(s, out, what);
        }
    };

    // Gathers an internally tagged union: the tag, and everything else in buffered form.
    struct TaggedVisitor : detail::IdentifyBy {
        const UnionDesc& d;
        std::size_t index = 0;
        bool has_tag = false;
        bool as_seq = false;
        Buffered::Map rest;
        Buffered::Seq rest_seq;

        std::string expecting() const { return d.expecting_; }
        template <class M>
        bool visit_map(M& m) {
            rest.reserve(m.size_hint() < 16384 ? m.size_hint() : 16384);
            for (;;) {
                std::string_view key;
                bool has = false;
                if (!m.next_key(key, has)) return false;
                if (!has) break;
                if (key == d.tag_) {
                    if (has_tag) return m.fail(duplicate_field(d.tag_));
                    if (!m.value([&](auto& r) { return r.read_identifier(*this, index); })) return false;
                    has_tag = true;
                    continue;
                }
                std::string k(key);
                Buffered b;
                if (!m.value([&](auto& r) { return r.read_buffered(b); })) return false;
                rest.emplace_back(std::move(k), std::move(b));
            }
            if (!has_tag) return m.fail(missing_field(d.tag_));
            return true;
        }
        template <class S>
        bool visit_seq(S& s) {
            as_seq = true;
            bool has = false;
            if (!s.next(has, [&](auto& r) { return r.read_identifier(*this, index); })) return false;
            if (!has) return s.fail(missing_field(d.tag_));
            for (;;) {
                Buffered b;
                if (!s.next(has, [&](auto& r) { return r.read_buffered(b); })) return false;
                if (!has) return true;
                rest_seq.push_back(std::move(b));
            }
        }
    };

    template <class R>
    bool read_internal(R& r, V& out) const {
        TaggedVisitor tv{{ids_}, *this};
        if (!r.read_struct(tv)) return false;
        const Buffered content = tv.as_seq ? Buffered(std::move(tv.rest_seq)) : Buffered(std::move(tv.rest));
        BufferedReader br(content, r.failure());
        return read_alt(tv.index, out, [&](const auto& alt, std::size_t index, auto& value) {
            using Alt = std::remove_cvref_t<decltype(alt)>;
            using A = typename Alt::Type;
            if constexpr (Alt::kind == AltKind::Unit) {
                // A variant without fields ignores the other keys, but takes no further elements.
                const auto* seq = content.as_seq();
                return !seq || seq->empty() || br.fail(invalid_length(seq->size(), elements_in_sequence(0)));
            } else if constexpr (Alt::kind == AltKind::Fields) {
                return description<A>().read_as(br, value, whats_[index]);
            } else {
                return Alt::MemberCodec::read(br, value.*(alt.member));
            }
        });
    }

    struct AdjacentVisitor : detail::IdentifyBy {
        const UnionDesc& d;
        V& out;
        ReadFailure* failure;
        std::string expecting() const { return d.expecting_; }
        // 0: tag, 1: content, 2: end; other keys are skipped.
        template <class M>
        bool next_relevant(M& m, int& which) {
            for (;;) {
                std::string_view key;
                bool has = false;
                if (!m.next_key(key, has)) return false;
                if (!has) {
                    which = 2;
                    return true;
                }
                if (key == d.tag_) {
                    which = 0;
                    return true;
                }
                if (key == d.content_) {
                    which = 1;
                    return true;
                }
                if (!m.skip_value()) return false;
            }
        }
        template <class M>
        bool no_more(M& m) {
            int which = 0;
            if (!next_relevant(m, which)) return false;
            if (which == 0) return m.fail(duplicate_field(d.tag_));
            if (which == 1) return m.fail(duplicate_field(d.content_));
            return true;
        }
        template <class M>
        bool visit_map(M& m) {
            int which = 0;
            if (!next_relevant(m, which)) return false;
            if (which == 2) return m.fail(missing_field(d.tag_));
            if (which == 0) {
                std::size_t index = 0;
                if (!m.value([&](auto& r) { return r.read_identifier(*this, index); })) return false;
                if (!next_relevant(m, which)) return false;
                if (which == 0) return m.fail(duplicate_field(d.tag_));
                if (which == 2) {
                    bool unit = false;
                    d.with_alt(index, [&](const auto& alt, std::size_t) {
                        unit = std::remove_cvref_t<decltype(alt)>::kind == AltKind::Unit;
                        return true;
                    });
                    if (!unit) return m.fail(missing_field(d.content_));
                    Buffered null;
                    BufferedReader br(null, *failure);
                    return d.read_content(br, index, out);
                }
                if (!m.value([&](auto& r) { return d.read_content(r, index, out); })) return false;
                return no_more(m);
            }
            // The content came first: keep it until the tag is known.
            Buffered content;
            if (!m.value([&](auto& r) { return r.read_buffered(content); })) return false;
            if (!next_relevant(m, which)) return false;
            if (which == 1) return m.fail(duplicate_field(d.content_));
            if (which == 2) return m.fail(missing_field(d.tag_));
            std::size_t index = 0;
            if (!m.value([&](auto& r) { return r.read_identifier(*this, index); })) return false;
            BufferedReader br(content, *failure);
            if (!d.read_content(br, index, out)) return false;
            return no_more(m);
        }
        template <class S>
        bool visit_seq(S& s) {
            std::size_t index = 0;
            bool has = false;
            if (!s.next(has, [&](auto& r) { return r.read_identifier(*this, index); })) return false;
            if (!has) return s.fail(invalid_length(0, d.expecting_));
            if (!s.next(has, [&](auto& r) { return d.read_content(r, index, out); })) return false;
            if (!has) return s.fail(invalid_length(1, d.expecting_));
            return true;
        }
    };

    template <class R>
    bool read_adjacent(R& r, V& out) const {
        AdjacentVisitor vis{{ids_}, *this, out, &r.failure()};
        return r.read_struct(vis);
    }

    template <class R>
    bool read_untagged(R& r, V& out) const {
        Buffered content;
        if (!r.read_buffered(content)) return false;
        for (std::size_t i = 0; i < size; ++i) {
            ReadFailure attempt;
            BufferedReader br(content, attempt);
            if (read_content_untagged(br, i, out)) return true;
        }
        return r.fail(untagged_mismatch(name_));
    }

    template <class R>
    bool read_content_untagged(R& r, std::size_t i, V& out) const {
        return read_alt(i, out, [&](const auto& alt, std::size_t index, auto& value) {
            using Alt = std::remove_cvref_t<decltype(alt)>;
            using A = typename Alt::Type;
            if constexpr (Alt::kind == AltKind::Fields) {
                // An untagged variant with fields is an object only, never the array form.
                return r.node().as_map() && description<A>().read_as(r, value, whats_[index]);
            } else if constexpr (Alt::kind == AltKind::Newtype) {
                return Alt::MemberCodec::read(r, value.*(alt.member));
            } else {
                bool is_null = false;
                return r.option_null(is_null) && is_null;
            }
        });
    }

    static constexpr UnionShape shape_ = Shape;
    std::string_view name_;
    std::string_view tag_;
    std::string_view content_;
    std::tuple<Alts...> alts_;
    detail::Identifiers ids_;
    std::vector<std::string> whats_;
    std::string expecting_;
};

template <class V, class... Alts>
UnionDesc<V, UnionShape::External, Alts...> externally_tagged(std::string_view name, Alts... alts) {
    return UnionDesc<V, UnionShape::External, Alts...>(name, {}, {}, std::move(alts)...);
}
template <class V, class... Alts>
UnionDesc<V, UnionShape::Internal, Alts...> internally_tagged(std::string_view name, std::string_view tag, Alts... alts) {
    return UnionDesc<V, UnionShape::Internal, Alts...>(name, tag, {}, std::move(alts)...);
}
template <class V, class... Alts>
UnionDesc<V, UnionShape::Adjacent, Alts...> adjacently_tagged(std::string_view name, std::string_view tag,
                                                              std::string_view content, Alts... alts) {
    return UnionDesc<V, UnionShape::Adjacent, Alts...>(name, tag, content, std::move(alts)...);
}
template <class V, class... Alts>
UnionDesc<V, UnionShape::Untagged, Alts...> untagged(std::string_view name, Alts... alts) {
    return UnionDesc<V, UnionShape::Untagged, Alts...>(name, {}, {}, std::move(alts)...);
}

}  // namespace ortle::json
