#pragma once
// One member of a record description: its key, the member it fills, whether it may be
// absent, and when it is left out on writing. Built with json::field() (see record.hpp).

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ortle/json/record/codec.hpp"

namespace ortle::json {

// What an absent key means when reading.
enum class Presence : std::uint8_t {
    Required,   // absent: "missing field `key`"; in an array its element must be there
    Optional,   // a std::optional: absent or null hold nothing; in an array null must stand
    Defaulted,  // absent (or left off the end of an array) takes the default
    ThreeState  // a Patch: absent, null and a value are told apart; may be left off an array
};

// When a member is left out on writing (otherwise it is always written, none as null).
enum class Omit : std::uint8_t { Never, WhenAbsent, WhenEmpty, WhenDefault, WhenPredicate };

template <class T, class M, class C = Codec<M>>
class Field {
public:
    using Record = T;
    using Member = M;

    constexpr Field(std::string_view key, M T::*member) : key_(key), member_(member) {
        if constexpr (detail::IsOptional<M>::value) presence_ = Presence::Optional;
        else if constexpr (detail::IsPatch<M>::value) presence_ = Presence::ThreeState;
        else presence_ = Presence::Required;
    }

    // Absent (or left off the end of an array) keeps the value a newly made record holds.
    Field defaulted() const {
        Field f = *this;
        f.presence_ = Presence::Defaulted;
        return f;
    }
    // Absent takes this value.
    template <class V>
    Field default_value(V&& v) const {
        Field f = *this;
        f.presence_ = Presence::Defaulted;
        f.default_ = M(std::forward<V>(v));
        return f;
    }
    // Left out when an optional holds nothing.
    Field omit_when_absent() const {
        static_assert(detail::IsOptional<M>::value || detail::IsPatch<M>::value,
                      "omit_when_absent() is for std::optional and json::Patch members");
        return with_omit(Omit::WhenAbsent);
    }
    // Left out when a list, map or text is empty.
    Field omit_when_empty() const {
        static_assert(requires(const M& m) { m.empty(); }, "omit_when_empty() is for lists, maps and texts");
        return with_omit(Omit::WhenEmpty);
    }
    // Left out when equal to its default (the given default, else a new record's value).
    Field omit_when_default() const {
        Field f = with_omit(Omit::WhenDefault);
        f.same_ = [](const M& a, const M& b) { return a == b; };
        return f;
    }
    // Left out when the predicate holds for the member's value.
    Field omit_when(bool (*predicate)(const M&)) const {
        Field f = with_omit(Omit::WhenPredicate);
        f.predicate_ = predicate;
        return f;
    }
    // Reads `null` as this value: the stand-in for what a writer wrote as null (a float that is
    // not finite is written as null, so a level in dB may name −∞).
    template <class V>
    Field null_as(V&& v) const {
        Field f = *this;
        f.null_as_ = M(std::forward<V>(v));
        return f;
    }
    // Written and read with another codec (a struct with static write/read templates).
    template <class C2>
    Field<T, M, C2> with() const {
        Field<T, M, C2> f(key_, member_);
        f.presence_ = presence_;
        f.omit_ = omit_;
        f.default_ = default_;
        f.predicate_ = predicate_;
        f.same_ = same_;
        f.null_as_ = null_as_;
        return f;
    }

    std::string_view key() const { return key_; }
    Presence presence() const { return presence_; }
    // {"key", "type", "required"} (schema.hpp): required unless the record or the field may lack it.
    template <class S>
    SchemaNode schema(S& s, bool record_defaulted, bool null_floats) const;

    // ---- used by the record machinery
    bool omitted(const T& record, const T& fresh) const {
        const M& v = record.*member_;
        if constexpr (detail::IsPatch<M>::value) {
            if (v.is_absent()) return true;
        }
        switch (omit_) {
            case Omit::Never: return false;
            case Omit::WhenAbsent:
                if constexpr (detail::IsOptional<M>::value) return !v.has_value();
                else if constexpr (detail::IsPatch<M>::value) return v.is_absent();
                else return false;
            case Omit::WhenEmpty:
                if constexpr (requires { v.empty(); }) return v.empty();
                else return false;
            case Omit::WhenDefault: return same_(v, default_ ? *default_ : fresh.*member_);
            case Omit::WhenPredicate: return predicate_ && predicate_(v);
        }
        return false;
    }
    template <class W>
    void write(W& w, const T& record, const T& fresh) const {
        if (omitted(record, fresh)) return;
        w.key(key_);
        C::write(w, record.*member_);
    }
    // `null_floats`: the record reads null in a float member, or in a float value of a text-keyed
    // map member, as NaN (see RecordDesc::null_floats); a member with a codec of its own (.with<>())
    // is read by that codec alone.
    template <class R>
    bool read(R& r, T& out, bool null_floats = false) const {
        if (null_as_) {
            bool is_null = false;
            if (!r.option_null(is_null)) return false;
            if (is_null) {
                out.*member_ = *null_as_;
                return true;
            }
        }
        if constexpr (std::is_same_v<C, Codec<M>>) {
            if (null_floats) {
                if constexpr (std::is_floating_point_v<M>) {
                    return NullAsNaN::read(r, out.*member_);
                } else if constexpr (detail::IsTextMap<M>::value) {
                    if constexpr (std::is_floating_point_v<typename M::mapped_type>) {
                        detail::MapVisitor<std::string, typename M::mapped_type, NullAsNaN> vis{out.*member_};
                        return r.read_map(vis);
                    }
                }
            }
        }
        return C::read(r, out.*member_);
    }
    // The key is absent from an object: fills the member, or false when it is required.
    bool absent_in_object(T& out, bool record_defaulted) const {
        if (default_) {
            out.*member_ = *default_;
            return true;
        }
        if (presence_ == Presence::Defaulted || record_defaulted) return true;  // keeps the new record's value
        if constexpr (detail::IsOptional<M>::value) {
            (out.*member_).reset();
            return true;
        } else if constexpr (detail::IsPatch<M>::value) {
            out.*member_ = M::absent();
            return true;
        }
        return false;
    }
    // The array ended before this member: fills it, or false when it needs its element.
    bool absent_in_array(T& out, bool record_defaulted) const {
        if (default_) {
            out.*member_ = *default_;
            return true;
        }
        if (presence_ == Presence::Defaulted || record_defaulted) return true;
        if constexpr (detail::IsPatch<M>::value) {
            out.*member_ = M::absent();
            return true;
        }
        return false;
    }

private:
    template <class, class, class>
    friend class Field;
    Field with_omit(Omit o) const {
        Field f = *this;
        f.omit_ = o;
        return f;
    }

    std::string_view key_;
    M T::*member_;
    Presence presence_ = Presence::Required;
    Omit omit_ = Omit::Never;
    std::optional<M> default_;
    std::optional<M> null_as_;
    bool (*predicate_)(const M&) = nullptr;
    bool (*same_)(const M&, const M&) = nullptr;
};

// A member of record T under a JSON key.
template <class T, class M>
Field<T, M> field(std::string_view key, M T::*member) {
    return Field<T, M>(key, member);
}

// A member that record T has from a base class, named with T: json::field<T>("key", &T::key).
// A thin tag of a record (struct Tag : Record {}) describes its inherited members so, to give
// the same members another JSON form (other keys, other defaults).
template <class T, class B, class M>
    requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>)
Field<T, M> field(std::string_view key, M B::*member) {
    return Field<T, M>(key, static_cast<M T::*>(member));
}

}  // namespace ortle::json
