/*
 * Defines plain value types and, for each one with a JSON shape of its own, a describe_json
 * overload that returns its description. The json::Tag argument carries no name or data; its type
 * alone selects the overload, and because a jt type is among its template arguments,
 * argument-dependent lookup can reach these functions from other namespaces. Unions are
 * std::variant aliases whose description names every alternative. Larger types embed smaller ones:
 * Env holds InstrumentKind, Rec and SoundSource, so a change to one of those changes what Env
 * reads.
 */
#pragma once
// Records, enumerations and unions of every shape, described for the JSON tests and the fuzz
// target: a required/optional/defaulted/three-state record, an all-defaulted record, names,
// internally, externally, adjacently tagged and untagged unions, tuples, maps and values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace jt {
namespace json = ortle::json;

enum class Guide { MuteUnderClips, AlwaysPlay, AlwaysMute };
// Names are matched with case: "alwaysPlay" reads, "AlwaysPlay" is an unknown variant. The error
// sentence lists the names in this order, so reordering the pairs changes expected texts.
inline auto describe_json(json::Tag<Guide>) {
    return json::names<Guide>("Guide", {{Guide::MuteUnderClips, "muteUnderClips"},
                                        {Guide::AlwaysPlay, "alwaysPlay"},
                                        {Guide::AlwaysMute, "alwaysMute"}});
}

struct Rec {
    std::uint8_t a = 0;
    std::optional<std::string> b;
    double c = 0;
    std::vector<std::int16_t> d;
    Guide e = Guide::MuteUnderClips;
    std::int32_t f = 0;
    json::Patch<std::uint32_t> g;
    // Exists only while each member type has operator== itself; a new member without one leaves
    // this deleted. Since c is a double, a record holding NaN is unequal to itself.
    friend bool operator==(const Rec&, const Rec&) = default;
};
inline auto describe_json(json::Tag<Rec>) {
    // The order is part of the format, because a record also reads from an array by position. From
    // [1, null], a and b are filled, c, d and e take their defaults, and the required f at index 5
    // is absent, hence "invalid length 5, expected struct Rec with 7 elements".
    return json::record<Rec>("Rec", json::field("a", &Rec::a), json::field("b", &Rec::b),
                             json::field("c", &Rec::c).defaulted(), json::field("d", &Rec::d).defaulted(),
                             json::field("e", &Rec::e).defaulted(), json::field("f", &Rec::f),
                             json::field("g", &Rec::g));
}

struct Settings {
    std::uint8_t a = 0;
    std::string b;
    std::optional<std::uint8_t> c;
    friend bool operator==(const Settings&, const Settings&) = default;
};
inline auto describe_json(json::Tag<Settings>) {
    // With all_defaulted even {} and [1] read, which Rec refuses. A default stands in for an
    // absent field only: an explicit null for a is still a type error.
    return json::record<Settings>("Settings", json::field("a", &Settings::a), json::field("b", &Settings::b),
                                  json::field("c", &Settings::c))
        .all_defaulted();
}

// Carries no data but still needs operator==, since comparing two SoundSource variants requires it
// of each alternative. Two values are equal at all times.
struct BuiltIn {
    friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
};
struct MidiOut {
    std::uint8_t port = 0;
    std::optional<std::uint8_t> channel;
    friend bool operator==(const MidiOut&, const MidiOut&) = default;
};
inline auto describe_json(json::Tag<MidiOut>) {
    // An absent channel is fine in an object but not in an array: ["midiOut", 3] fails with length
    // 1, counted without the tag.
    return json::record<MidiOut>("MidiOut", json::field("port", &MidiOut::port),
                                 json::field("channel", &MidiOut::channel));
}
struct Plugin {
    std::string path;
    std::uint32_t preset = 0;
    friend bool operator==(const Plugin&, const Plugin&) = default;
};
inline auto describe_json(json::Tag<Plugin>) {
    return json::record<Plugin>("Plugin", json::field("path", &Plugin::path),
                                json::field("preset", &Plugin::preset).defaulted());
}
using SoundSource = std::variant<BuiltIn, MidiOut, Plugin>;
inline auto describe_json(json::Tag<SoundSource>) {
    // The tag sits beside the fields and may follow them, as in {"port": 3, "type": "midiOut"}.
    // The order of cases matters: buffered content also accepts an index as tag, where 1 means
    // midiOut.
    return json::internally_tagged<SoundSource>("SoundSource", "type", json::unit<BuiltIn>("builtIn"),
                                                json::fields<MidiOut>("midiOut"), json::fields<Plugin>("plugin"));
}

struct Holder {
    SoundSource source;
    std::string name;
    friend bool operator==(const Holder&, const Holder&) = default;
};
inline auto describe_json(json::Tag<Holder>) {
    return json::record<Holder>("Holder", json::field("source", &Holder::source), json::field("name", &Holder::name));
}
struct Holders {
    std::vector<SoundSource> list;
    friend bool operator==(const Holders&, const Holders&) = default;
};
inline auto describe_json(json::Tag<Holders>) {
    return json::record<Holders>("Holders", json::field("list", &Holders::list));
}

struct Guitar {
    std::uint8_t strings = 0;
    friend bool operator==(const Guitar&, const Guitar&) = default;
};
inline auto describe_json(json::Tag<Guitar>) {
    return json::record<Guitar>("Guitar", json::field("strings", &Guitar::strings));
}
struct Bass {
    std::uint8_t strings = 0;
    friend bool operator==(const Bass&, const Bass&) = default;
};
inline auto describe_json(json::Tag<Bass>) {
    return json::record<Bass>("Bass", json::field("strings", &Bass::strings));
}
struct Banjo {
    friend bool operator==(const Banjo&, const Banjo&) = default;
};
struct Drums {
    friend bool operator==(const Drums&, const Drums&) = default;
};
using InstrumentKind = std::variant<Guitar, Bass, Banjo, Drums>;
inline auto describe_json(json::Tag<InstrumentKind>) {
    // A unit case reads from a bare string such as "Banjo"; "Guitar" alone is refused because a
    // case with fields needs its content.
    return json::externally_tagged<InstrumentKind>("InstrumentKind", json::fields<Guitar>("Guitar"),
                                                   json::fields<Bass>("Bass"), json::unit<Banjo>("Banjo"),
                                                   json::unit<Drums>("Drums"));
}

struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
struct Fret {
    std::uint8_t fret = 0;
    friend bool operator==(const Fret&, const Fret&) = default;
};
struct Muted {
    friend bool operator==(const Muted&, const Muted&) = default;
};
struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
};
using NoteValue = std::variant<Empty, Fret, Muted, Stop>;
inline auto describe_json(json::Tag<NoteValue>) {
    // The member itself is the content, so the JSON is {"Fret": 5} with no inner object, and 300
    // fails as a u8.
    return json::externally_tagged<NoteValue>("NoteValue", json::unit<Empty>("Empty"), json::newtype("Fret", &Fret::fret),
                                              json::unit<Muted>("Muted"), json::unit<Stop>("Stop"));
}

struct FretObject {
    std::uint8_t fret = 0;
    friend bool operator==(const FretObject&, const FretObject&) = default;
};
inline auto describe_json(json::Tag<FretObject>) {
    return json::record<FretObject>("FretObject", json::field("fret", &FretObject::fret));
}
struct NoteText {
    std::string text;
    friend bool operator==(const NoteText&, const NoteText&) = default;
};
using NoteJson = std::variant<FretObject, NoteText>;
inline auto describe_json(json::Tag<NoteJson>) {
    // Nothing in the JSON names the case, so its shape decides: an object gives FretObject, a
    // string gives NoteText. When neither fits, the particular reason is lost: {"fret": 300}
    // reports only that no variant matched.
    return json::untagged<NoteJson>("NoteJson", json::fields<FretObject>("Fret"), json::newtype("Text", &NoteText::text));
}

struct TabOp {
    std::uint8_t edit = 0;
    friend bool operator==(const TabOp&, const TabOp&) = default;
};
inline auto describe_json(json::Tag<TabOp>) { return json::record<TabOp>("TabOp", json::field("edit", &TabOp::edit)); }
struct ClearOp {
    friend bool operator==(const ClearOp&, const ClearOp&) = default;
};
using Op = std::variant<TabOp, ClearOp>;
inline auto describe_json(json::Tag<Op>) {
    // Tag and content are two separate keys in either order. Clear reads without "op", while Tab
    // without it is a missing field.
    return json::adjacently_tagged<Op>("Op", "kind", "op", json::fields<TabOp>("Tab"), json::unit<ClearOp>("Clear"));
}

struct Misc {
    std::optional<std::tuple<std::uint32_t, std::uint8_t, std::uint8_t>> triple;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    std::map<std::string, double> params;
    std::optional<InstrumentKind> kind;
    std::optional<NoteValue> note;
    std::optional<float> small;
    std::optional<std::int64_t> big;
    std::optional<std::int8_t> sb;
    std::optional<bool> flag;
    std::optional<json::Value> any;
    friend bool operator==(const Misc&, const Misc&) = default;
};
inline auto describe_json(json::Tag<Misc>) {
    // With every field defaulted, a test document can name a single field, such as {"sb": 128},
    // and fail for that field alone.
    return json::record<Misc>("Misc", json::field("triple", &Misc::triple), json::field("pairs", &Misc::pairs),
                              json::field("params", &Misc::params), json::field("kind", &Misc::kind),
                              json::field("note", &Misc::note), json::field("small", &Misc::small),
                              json::field("big", &Misc::big), json::field("sb", &Misc::sb),
                              json::field("flag", &Misc::flag), json::field("any", &Misc::any))
        .all_defaulted();
}

struct EditEnv {
    InstrumentKind edit;
    friend bool operator==(const EditEnv&, const EditEnv&) = default;
};
inline auto describe_json(json::Tag<EditEnv>) {
    return json::record<EditEnv>("EditEnv", json::field("edit", &EditEnv::edit));
}
struct PlaceEnv {
    Rec rec;
    friend bool operator==(const PlaceEnv&, const PlaceEnv&) = default;
};
inline auto describe_json(json::Tag<PlaceEnv>) {
    return json::record<PlaceEnv>("PlaceEnv", json::field("rec", &PlaceEnv::rec));
}
struct NestEnv {
    SoundSource src;
    friend bool operator==(const NestEnv&, const NestEnv&) = default;
};
inline auto describe_json(json::Tag<NestEnv>) {
    return json::record<NestEnv>("NestEnv", json::field("src", &NestEnv::src));
}
struct TupEnv {
    std::pair<std::uint64_t, std::uint64_t> t;
    friend bool operator==(const TupEnv&, const TupEnv&) = default;
};
inline auto describe_json(json::Tag<TupEnv>) { return json::record<TupEnv>("TupEnv", json::field("t", &TupEnv::t)); }
using Env = std::variant<EditEnv, PlaceEnv, NestEnv, TupEnv>;
inline auto describe_json(json::Tag<Env>) {
    // The content is buffered before the case reads it, so nested types follow the buffered rules
    // even from text: {"op": "Edit", "edit": {"Banjo": {}}} reads, though {"Banjo": {}} read
    // directly as InstrumentKind does not.
    return json::internally_tagged<Env>("Env", "op", json::fields<EditEnv>("Edit"), json::fields<PlaceEnv>("Place"),
                                        json::fields<NestEnv>("Nest"), json::fields<TupEnv>("Tup"));
}

}  // namespace jt
