#pragma once
// The JSON form of the song model's payload types: cell values, instrument kinds, track
// properties, song info, copied clips, and the note places and fret objects of the edit
// command. Described once for the JSON record layer, so that they are written (compact text or
// value tree) and read (text, value tree, buffered content) with the layer's rules and texts:
// unit variants as bare names, every field written in order with null for an absent optional,
// unknown keys skipped, repeated and missing keys refused, integers held to their width.

#include "ortle/base/result.hpp"
#include "ortle/core/song/values.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"
#include "ortle/json/value/value.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ortle::core {

namespace note_value {
// "Empty", "Muted", "Stop" as names; {"Fret": 5}.
inline auto describe_json(json::Tag<NoteValue::Variant>) {
    return json::externally_tagged<NoteValue::Variant>(
        "NoteValue", json::unit<Empty>("Empty"), json::newtype("Fret", &Fret::fret), json::unit<Muted>("Muted"),
        json::unit<Stop>("Stop"));
}
}  // namespace note_value

inline auto describe_json(json::Tag<NoteValue>) { return json::transparent(&NoteValue::value); }

namespace instrument_kind {
inline auto describe_json(json::Tag<Guitar>) {
    return json::record<Guitar>("Guitar", json::field("strings", &Guitar::strings));
}
inline auto describe_json(json::Tag<Bass>) {
    return json::record<Bass>("Bass", json::field("strings", &Bass::strings));
}
// {"Guitar": {"strings": 7}}, {"Bass": {"strings": 5}}, "Banjo", "Drums".
inline auto describe_json(json::Tag<InstrumentKind::Variant>) {
    return json::externally_tagged<InstrumentKind::Variant>("InstrumentKind", json::fields<Guitar>("Guitar"),
                                                            json::fields<Bass>("Bass"), json::unit<Banjo>("Banjo"),
                                                            json::unit<Drums>("Drums"));
}
}  // namespace instrument_kind

inline auto describe_json(json::Tag<InstrumentKind>) { return json::transparent(&InstrumentKind::value); }

inline auto describe_json(json::Tag<TrackProps>) {
    using T = TrackProps;
    return json::record<T>(
        "TrackProps", json::field("instrument_kind", &T::instrument_kind), json::field("tuning", &T::tuning),
        json::field("program", &T::program), json::field("lets_ring", &T::lets_ring), json::field("bank", &T::bank),
        json::field("volume", &T::volume), json::field("pan", &T::pan), json::field("reverb", &T::reverb),
        json::field("chorus", &T::chorus), json::field("modulation", &T::modulation),
        json::field("pitch_bend", &T::pitch_bend), json::field("transpose", &T::transpose),
        json::field("midi_channel", &T::midi_channel), json::field("highest_fret", &T::highest_fret),
        json::field("display_midi_numbers", &T::display_midi_numbers), json::field("top_text", &T::top_text),
        json::field("bottom_text", &T::bottom_text));
}

inline auto describe_json(json::Tag<SongInfo>) {
    using T = SongInfo;
    return json::record<T>("SongInfo", json::field("title", &T::title), json::field("artist", &T::artist),
                           json::field("album", &T::album), json::field("transcribed_by", &T::transcribed_by),
                           json::field("comment", &T::comment));
}

// A clip's velocity map as [space, string, velocity] triples: written in key order; read in
// any order, the later of two triples for one note winning.
struct VelocityTriples {
    using Triple = std::tuple<std::uint32_t, std::uint8_t, std::uint8_t>;
    template <class W>
    static void write(W& w, const std::map<NotePlace, std::uint8_t>& m) {
        w.begin_array();
        for (const auto& [place, velocity] : m) json::write(w, Triple{place.space, place.string, velocity});
        w.end_array();
    }
    template <class R>
    static bool read(R& r, std::map<NotePlace, std::uint8_t>& out) {
        std::vector<Triple> triples;
        if (!json::read(r, triples)) return false;
        for (const auto& [space, string, velocity] : triples) out.insert_or_assign(NotePlace{space, string}, velocity);
        return true;
    }
    static json::SchemaNode schema(json::SchemaWriter& s) { return json::schema_of<std::vector<Triple>>(s); }
};

inline auto describe_json(json::Tag<Clip>) {
    return json::record<Clip>("Clip", json::field("strings", &Clip::strings), json::field("slots", &Clip::slots),
                              json::field("velocities", &Clip::velocities).with<VelocityTriples>());
}

// One note of the edit command's velocity changes: a space and a string of the full 64-bit range.
struct NotePlaceJson {
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    bool operator==(const NotePlaceJson&) const = default;
};

inline auto describe_json(json::Tag<NotePlaceJson>) {
    return json::record<NotePlaceJson>("NotePlace",
                                       json::field("space", &NotePlaceJson::space).with<json::Usize>(),
                                       json::field("string", &NotePlaceJson::string).with<json::Usize>());
}

// The fret object of the edit command's note: {"fret": 5}.
struct FretJson {
    std::uint8_t fret = 0;
    bool operator==(const FretJson&) const = default;
};
// The text form of the edit command's note.
struct NoteTextJson {
    std::string text;
    bool operator==(const NoteTextJson&) const = default;
};
// A note of the edit command: the fret object (an object only) or else a text.
using NoteJson = std::variant<FretJson, NoteTextJson>;

inline auto describe_json(json::Tag<FretJson>) {
    return json::record<FretJson>("Fret", json::field("fret", &FretJson::fret));
}
inline auto describe_json(json::Tag<NoteJson>) {
    return json::untagged<NoteJson>("NoteJson", json::fields<FretJson>("Fret"),
                                    json::newtype("Text", &NoteTextJson::text));
}

// Readers of one parsed JSON value; each returns the value or the reader's one-line failure.
base::Result<TrackProps> decode_track_props(const json::Value& v);
base::Result<SongInfo> decode_song_info(const json::Value& v);
base::Result<Clip> decode_clip(const json::Value& v);
// A list of clips (the clips of a paste); anything but an array is refused ("a sequence").
base::Result<std::vector<Clip>> decode_clips(const json::Value& v);
base::Result<InstrumentKind> decode_instrument_kind(const json::Value& v);
base::Result<NoteValue> decode_note_value(const json::Value& v);
base::Result<NotePlaceJson> decode_note_place(const json::Value& v);
// The fret number of the fret object {"fret": n}; an array or any other form is refused.
base::Result<std::uint8_t> decode_fret(const json::Value& v);
// A note of the edit command: the fret object, else a text, else
// "data did not match any variant of untagged enum NoteJson".
base::Result<NoteJson> decode_note_json(const json::Value& v);

}  // namespace ortle::core
