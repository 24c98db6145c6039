#pragma once
// Typed JSON records: describe a type once, and that description writes it (compact text,
// pretty text, value tree) and reads it (from text, from a value tree, from buffered content),
// in object form and in the positional (array) form, with the exact refusal sentences.
//
// ---- Usage guide ----------------------------------------------------------------------
//
// Describe a record beside its type, in the type's namespace, with describe_json:
//
//     struct Mix {
//         double volume = 1.0;
//         float pan = 0.0f;
//         std::optional<std::string> label;          // null or absent: holds nothing
//         json::Patch<std::uint8_t> color;            // absent / null / a value
//         std::vector<EffectSpec> effects;            // nested described records
//         std::map<std::string, double> params;
//     };
//     inline auto describe_json(json::Tag<Mix>) {
//         return json::record<Mix>("Mix",                            // "struct Mix" in messages
//             json::field("volume", &Mix::volume).default_value(1.0),
//             json::field("pan", &Mix::pan).defaulted().omit_when_default(),
//             json::field("label", &Mix::label).omit_when_absent(),
//             json::field("color", &Mix::color),
//             json::field("effects", &Mix::effects).defaulted().omit_when_empty(),
//             json::field("params", &Mix::params).with<MyParamsCodec>());
//     }
//
// Fields are written in this order and form the positional array in this order.
//   required     plain members: absent is "missing field `volume`"
//   optional     std::optional members: absent or null hold nothing (positional: null needed)
//   three-state  json::Patch members: absent, null and a value are told apart; absent is not written
//   .defaulted()          absent keeps the value of a newly made record (T{})
//   .default_value(v)     absent takes v
//   .omit_when_absent() / .omit_when_empty() / .omit_when_default() / .omit_when(fn)
//   .null_as(v)           null reads as v (the stand-in for a non-finite float, −∞ for a level)
//   .with<Codec>()        an odd member: a struct with template static write(W&, const M&)
//                         and read(R&, M&) (see codec.hpp; json::Usize, json::PathString)
// record<T>(…).all_defaulted() lets every field be absent (a record "read with defaults").
// record<T>(…).null_floats() reads null in its float members (and float map values) as NaN:
// every non-finite float is written as null, so such a record still reads back.
//
// Enumerations and unions (variants.hpp), described the same way:
//     inline auto describe_json(json::Tag<Guide>) {           // enum class Guide
//         return json::names<Guide>("Guide", {{Guide::MuteUnderClips, "muteUnderClips"},
//                                             {Guide::AlwaysPlay, "alwaysPlay"}});
//     }
//     using SoundSource = std::variant<BuiltIn, MidiOut, Plugin>;   // one struct per variant
//     inline auto describe_json(json::Tag<SoundSource>) {
//         return json::internally_tagged<SoundSource>("SoundSource", "type",
//             json::unit<BuiltIn>("builtIn"),                 // {"type":"builtIn"}
//             json::fields<MidiOut>("midiOut"),               // MidiOut has its own describe_json;
//             json::fields<Plugin>("plugin"));                // messages say SoundSource::MidiOut
//     }
// Shapes: json::externally_tagged, json::internally_tagged, json::adjacently_tagged,
// json::untagged; alternatives json::unit<A>, json::fields<A>, json::newtype(name, &A::value).
//
// An odd member gets a codec of its own, found through .with<>():
//     struct Decibels {   // written as a number, read back with a check of its own
//         template <class W> static void write(W& w, const float& v) { w.f32(v); }
//         template <class R> static bool read(R& r, float& out) {
//             if (!json::read(r, out)) return false;            // the usual reading and texts
//             return out <= 24.0f || r.fail("gain above 24 dB");  // false with the sentence
//         }
//     };
//
// Then, for any described type (and vectors, optionals, maps, pairs of them, and Value):
//     std::string s = json::write_compact(mix);     // declared key order, no whitespace
//     std::string p = json::write_pretty(mix);      // two-space indent, no final newline
//     json::Value v = json::to_value(mix);          // keys sorted; floats widened exactly
//     base::Result<Mix> a = json::read_text<Mix>(text);   // "... at line 3 column 7"
//     base::Result<Mix> b = json::read_value<Mix>(value); // no position
//     base::Result<Mix> c = json::read_buffered_text<Mix>(text); // buffered path: repeated
//                                                   // keys seen, no position in reading failures
//     json::append_pretty(out, mix, level);         // into a document being written
// A failed read returns the sentence and nothing of the record.
// ----------------------------------------------------------------------------------------

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ortle/base/result.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/read/messages.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/read/tree_readers.hpp"
#include "ortle/json/record/codec.hpp"
#include "ortle/json/record/fields.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::json {

// A described type: describe_json(Tag<T>) is found for it.
template <class T>
concept Described = requires { describe_json(Tag<T>{}); };

// The description of T, built once.
template <class T>
const auto& description() {
    static const auto d = describe_json(Tag<T>{});
    return d;
}

// A newly made T, for defaults that come from the record's own initial values.
template <class T>
const T& fresh() {
    static const T t{};
    return t;
}

template <class T, class... F>
class RecordDesc {
public:
    static constexpr std::size_t size = sizeof...(F);

    RecordDesc(std::string_view name, F... fields)
        : name_(name), fields_(std::move(fields)...), expecting_("struct " + std::string(name)) {
        std::apply([&](const auto&... f) { keys_ = {f.key()...}; }, fields_);
    }

    // Every field may be absent (and left off the end of an array): it keeps T{}'s value.
    RecordDesc all_defaulted() const {
        RecordDesc d = *this;
        d.all_defaulted_ = true;
        return d;
    }

    // Reads null in a float member (and in a float value of a text-keyed map member) as NaN;
    // a field's .null_as(v) names its own stand-in. Every non-finite float is written as null,
    // so a record written with one reads back instead of failing.
    RecordDesc null_floats() const {
        RecordDesc d = *this;
        d.null_floats_ = true;
        return d;
    }

    std::string_view name() const { return name_; }
    // The reference to the record's description (schema.hpp).
    template <class S>
    SchemaNode schema(S& s) const;
    // "struct {Name}"
    const std::string& expecting() const { return expecting_; }

    template <class W>
    void write(W& w, const T& v) const {
        w.begin_object();
        write_fields(w, v);
        w.end_object();
    }
    // The members alone, for a union that writes its tag first.
    template <class W>
    void write_fields(W& w, const T& v) const {
        const T& f = fresh<T>();
        std::apply([&](const auto&... field) { (field.write(w, v, f), ...); }, fields_);
    }

    template <class R>
    bool read(R& r, T& out) const {
        return read_as(r, out, expecting_);
    }
    // Reads with another expected text ("struct variant E::V" for a union's variant).
    template <class R>
    bool read_as(R& r, T& out, std::string_view what) const {
        Visitor vis{*this, out, what};
        return r.read_struct(vis);
    }

    // Reads the members of an object or an array through an access object (used by unions).
    template <class M>
    bool visit_map_as(M& m, T& out, std::string_view what) const {
        Visitor vis{*this, out, what};
        return vis.visit_map(m);
    }
    template <class S>
    bool visit_seq_as(S& s, T& out, std::string_view what) const {
        Visitor vis{*this, out, what};
        return vis.visit_seq(s);
    }

    // The index of a key, or -1.
    int index_of(std::string_view key) const {
        for (std::size_t i = 0; i < size; ++i)
            if (keys_[i] == key) return static_cast<int>(i);
        return -1;
    }

private:
    struct Visitor {
        const RecordDesc& d;
        T& out;
        std::string_view what;

        std::string expecting() const { return std::string(what); }

        template <class M>
        bool visit_map(M& m) {
            std::bitset<size + 1> seen;
            for (;;) {
                std::string_view key;
                bool has = false;
                if (!m.next_key(key, has)) return false;
                if (!has) break;
                const int i = d.index_of(key);
                if (i < 0) {
                    if (!m.skip_value()) return false;
                    continue;
                }
                const auto k = static_cast<std::size_t>(i);
                if (seen[k]) return m.fail(duplicate_field(d.keys_[k]));
                seen.set(k);
                if (!m.value([&](auto& r) { return d.read_field(k, r, out, std::make_index_sequence<size>{}); }))
                    return false;
            }
            return d.finish_object(seen, out, m, std::make_index_sequence<size>{});
        }

        template <class A>
        bool visit_seq(A& a) {
            return d.read_positional(a, out, what, std::make_index_sequence<size>{});
        }
    };

    template <class R, std::size_t... I>
    bool read_field(std::size_t k, R& r, T& out, std::index_sequence<I...>) const {
        bool ok = false;
        (void)((k == I ? (ok = std::get<I>(fields_).read(r, out, null_floats_), true) : false) || ...);
        return ok;
    }

    template <class Bits, class M, std::size_t... I>
    bool finish_object(const Bits& seen, T& out, M& m, std::index_sequence<I...> fields) const {
        const std::size_t missing = fill_absent(seen, out, fields);
        if (missing == size) return true;
        return m.fail(missing_field(keys_[missing]));
    }

    // Fills each field the object lacked, up to the first that may not be absent; its index, or
    // `size` when none is missing. Apart from the reader, so that every reader kind shares it.
    template <class Bits, std::size_t... I>
    std::size_t fill_absent(const Bits& seen, T& out, std::index_sequence<I...>) const {
        std::size_t missing = size;
        auto one = [&](std::size_t i, const auto& field) {
            if (seen[i] || missing != size) return;
            if (!field.absent_in_object(out, all_defaulted_)) missing = i;
        };
        (one(I, std::get<I>(fields_)), ...);
        return missing;
    }

    // The elements in field order; once the array has ended, each field left must be one that
    // may be absent. One loop over the fields, reading each through read_field, so that a record
    // instantiates its fields' readers once per reader kind, not again for the array form.
    template <class A, std::size_t... I>
    bool read_positional(A& a, T& out, std::string_view what, std::index_sequence<I...> fields) const {
        bool ended = false;
        for (std::size_t i = 0; i < size; ++i) {
            if (!ended) {
                bool has = false;
                if (!a.next(has, [&](auto& r) { return read_field(i, r, out, fields); })) return false;
                if (has) continue;
                ended = true;
            }
            if (!absent_in_array(i, out, fields)) {
                a.fail(invalid_length(i, with_elements(what, size)));
                return false;
            }
        }
        return true;
    }

    template <std::size_t... I>
    bool absent_in_array(std::size_t k, T& out, std::index_sequence<I...>) const {
        bool ok = false;
        (void)((k == I ? (ok = std::get<I>(fields_).absent_in_array(out, all_defaulted_), true) : false) || ...);
        return ok;
    }

    std::string_view name_;
    std::tuple<F...> fields_;
    std::array<std::string_view, size> keys_{};
    std::string expecting_;
    bool all_defaulted_ = false;
    bool null_floats_ = false;
};

// The description of record T named `name` ("struct {name}" in messages) with its fields in order.
template <class T, class... F>
RecordDesc<T, F...> record(std::string_view name, F... fields) {
    static_assert((std::is_same_v<typename F::Record, T> && ...), "every field must be a member of the record");
    return RecordDesc<T, F...>(name, std::move(fields)...);
}

// Defined outside the class, so not inline: a type whose codec one file compiles for every
// program (compiled.hpp) is then generated there only, the other files calling it.
template <class T>
struct Codec<T, std::enable_if_t<Described<T>>> {
    template <class W>
    static void write(W& w, const T& v);
    template <class R>
    static bool read(R& r, T& out);
};

template <class T>
template <class W>
void Codec<T, std::enable_if_t<Described<T>>>::write(W& w, const T& v) {
    description<T>().write(w, v);
}

template <class T>
template <class R>
bool Codec<T, std::enable_if_t<Described<T>>>::read(R& r, T& out) {
    return description<T>().read(r, out);
}

}  // namespace ortle::json

#include "ortle/json/record/variants.hpp"
#include "ortle/json/record/io.hpp"
