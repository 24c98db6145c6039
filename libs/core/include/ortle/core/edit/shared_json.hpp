#pragma once
// The core edits' own JSON form, as shared editing carries them: "RemoveUnusedBars" as its bare
// name, every other edit as {"Name": content}, the content an object of the variant's fields in
// declared order (none left out, absent optionals as null), or the `SongInfo` object itself for
// "SetSongInfo". Edits are read from buffered content (which keeps repeated keys and also
// takes the array form of a variant's fields and {} for a variant without content) or from a
// parsed value (objects only); both refuse with the JSON reader's one-line texts. The front
// end's camelCase ops (editjson/edit_json.hpp) use the descriptions here of the records they
// share with the edits.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/json.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/record/compiled.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::core {

// "Top", "Bottom".
inline auto describe_json(json::Tag<TextLine>) {
    return json::names<TextLine>("TextLine", {{TextLine::Top, "Top"}, {TextLine::Bottom, "Bottom"}});
}

// The effect kinds with the names the two JSON forms give them: the core edits' ("StrokeDown")
// and the front end's ops' ("strokeDown", editjson/edit_json.hpp).
struct EffectKindNames {
    EffectKind kind;
    std::string_view edit;
    std::string_view op;
};
inline constexpr EffectKindNames kEffectKindNames[] = {
    {EffectKind::StrokeDown, "StrokeDown", "strokeDown"}, {EffectKind::StrokeUp, "StrokeUp", "strokeUp"},
    {EffectKind::Tempo, "Tempo", "tempo"},                {EffectKind::Instrument, "Instrument", "instrument"},
    {EffectKind::Volume, "Volume", "volume"},             {EffectKind::Pan, "Pan", "pan"},
    {EffectKind::Chorus, "Chorus", "chorus"},             {EffectKind::Reverb, "Reverb", "reverb"},
    {EffectKind::Modulation, "Modulation", "modulation"}, {EffectKind::PitchBend, "PitchBend", "pitchBend"},
};

// The description of E (EffectKind, or a type made from one) named by one column of the table.
template <class E>
auto effect_kind_names(std::string_view type_name, std::string_view EffectKindNames::*column) {
    std::vector<typename json::NamesDesc<E>::Entry> entries;
    for (const EffectKindNames& row : kEffectKindNames) entries.push_back({E(row.kind), row.*column});
    return json::names<E>(type_name, std::move(entries));
}

// "StrokeDown" … "PitchBend".
inline auto describe_json(json::Tag<EffectKind>) {
    return effect_kind_names<EffectKind>("EffectKind", &EffectKindNames::edit);
}

namespace velocity_change {
// {"Set": 100}, {"Add": -10}, {"Scale": 1.5}, "Clear". A factor that would not be finite as a
// 32-bit float is refused, so that no accepted factor is written as null.
inline auto describe_json(json::Tag<VelocityChange::Variant>) {
    return json::externally_tagged<VelocityChange::Variant>(
        "VelocityChange", json::newtype("Set", &Set::velocity), json::newtype("Add", &Add::amount),
        json::newtype("Scale", &Scale::factor).with<json::FiniteF32>(), json::unit<Clear>("Clear"));
}
}  // namespace velocity_change

inline auto describe_json(json::Tag<VelocityChange>) { return json::transparent(&VelocityChange::value); }

// The descriptions of an edit at one space of a track and of an edit at one note, for any record
// with those members: the core edits below and the front end's ops with the same members (whose
// values are of other types) share them.

// "track" and "space" (indexes), then the fields `more`.
template <class T, class... F>
auto track_space_record(std::string_view name, F... more) {
    return json::record<T>(name, json::field<T>("track", &T::track).template with<json::Usize>(),
                           json::field<T>("space", &T::space).template with<json::Usize>(), std::move(more)...);
}
// "track", "space" and "string" (indexes), then the field `last`.
template <class T, class F>
auto note_record(std::string_view name, F last) {
    return track_space_record<T>(name, json::field<T>("string", &T::string).template with<json::Usize>(),
                                 std::move(last));
}

namespace edit_variants {

using Index = json::Usize;
using Indices = json::ListOf<json::Usize>;

// The records that the front end's ops share (of other member types) have one description for
// both; the front end's op list adds its own names for the variants.
template <class V>
auto describe_json(json::Tag<SetNoteOf<V>>) {
    using T = SetNoteOf<V>;
    return note_record<T>("SetNote", json::field("value", &T::value));
}
template <class C>
auto describe_json(json::Tag<SetTechniqueOf<C>>) {
    using T = SetTechniqueOf<C>;
    return note_record<T>("SetTechnique", json::field("technique", &T::technique));
}
template <class L, class C>
auto describe_json(json::Tag<SetTextOf<L, C>>) {
    using T = SetTextOf<L, C>;
    return track_space_record<T>("SetText", json::field("line", &T::line), json::field("ch", &T::ch));
}
template <class K, class V>
auto describe_json(json::Tag<SetTrackEffectOf<K, V>>) {
    using T = SetTrackEffectOf<K, V>;
    return track_space_record<T>("SetTrackEffect", json::field("kind", &T::kind), json::field("value", &T::value));
}
template <class K>
auto describe_json(json::Tag<RemoveTrackEffectOf<K>>) {
    using T = RemoveTrackEffectOf<K>;
    return track_space_record<T>("RemoveTrackEffect", json::field("kind", &T::kind));
}
template <class K>
auto describe_json(json::Tag<AddTrackOf<K>>) {
    using T = AddTrackOf<K>;
    return json::record<T>("AddTrack", json::field("kind", &T::kind),
                           json::field("after", &T::after).template with<json::OptionalOf<Index>>());
}
template <class P>
auto describe_json(json::Tag<SetTrackPropsOf<P>>) {
    using T = SetTrackPropsOf<P>;
    return json::record<T>("SetTrackProps", json::field("track", &T::track).template with<Index>(),
                           json::field("props", &T::props));
}

inline auto describe_json(json::Tag<Clear>) {
    using T = Clear;
    return json::record<T>("Clear", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("from", &T::from).with<Index>(), json::field("to", &T::to).with<Index>(),
                           json::field("effects", &T::effects));
}
inline auto describe_json(json::Tag<InsertSpaces>) {
    using T = InsertSpaces;
    return json::record<T>("InsertSpaces", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("at", &T::at).with<Index>(), json::field("count", &T::count).with<Index>());
}
inline auto describe_json(json::Tag<DeleteSpaces>) {
    using T = DeleteSpaces;
    return json::record<T>("DeleteSpaces", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("at", &T::at).with<Index>(), json::field("count", &T::count).with<Index>());
}
inline auto describe_json(json::Tag<MoveNoteString>) {
    return note_record<MoveNoteString>("MoveNoteString", json::field("up", &MoveNoteString::up));
}
inline auto describe_json(json::Tag<Paste>) {
    using T = Paste;
    return json::record<T>("Paste", json::field("track", &T::track).with<Index>(),
                           json::field("at", &T::at).with<Index>(), json::field("clip", &T::clip));
}
inline auto describe_json(json::Tag<AddBarLine>) {
    return json::record<AddBarLine>("AddBarLine", json::field("space", &AddBarLine::space));
}
inline auto describe_json(json::Tag<RemoveBarLine>) {
    return json::record<RemoveBarLine>("RemoveBarLine", json::field("space", &RemoveBarLine::space));
}
inline auto describe_json(json::Tag<SetBarLine>) {
    using T = SetBarLine;
    return json::record<T>("SetBarLine", json::field("space", &T::space), json::field("double", &T::double_bar),
                           json::field("open_repeat", &T::open_repeat),
                           json::field("close_repeat", &T::close_repeat));
}
inline auto describe_json(json::Tag<AddBars>) {
    return json::record<AddBars>("AddBars", json::field("count", &AddBars::count),
                                 json::field("spaces", &AddBars::spaces));
}
inline auto describe_json(json::Tag<RemoveBarsAfter>) {
    return json::record<RemoveBarsAfter>("RemoveBarsAfter", json::field("space", &RemoveBarsAfter::space));
}
inline auto describe_json(json::Tag<DeleteTrack>) {
    return json::record<DeleteTrack>("DeleteTrack", json::field("track", &DeleteTrack::track).with<Index>());
}
inline auto describe_json(json::Tag<MoveTrack>) {
    return json::record<MoveTrack>("MoveTrack", json::field("from", &MoveTrack::from).with<Index>(),
                                   json::field("to", &MoveTrack::to).with<Index>());
}
inline auto describe_json(json::Tag<SetTempo>) {
    return json::record<SetTempo>("SetTempo", json::field("bpm", &SetTempo::bpm));
}
inline auto describe_json(json::Tag<SetTimeRegion>) {
    using T = SetTimeRegion;
    return json::record<T>("SetTimeRegion", json::field("track", &T::track).with<Index>(),
                           json::field("from", &T::from).with<Index>(), json::field("to", &T::to).with<Index>(),
                           json::field("spaces", &T::spaces), json::field("in_time_of", &T::in_time_of));
}
inline auto describe_json(json::Tag<RemoveTimeRegion>) {
    return track_space_record<RemoveTimeRegion>("RemoveTimeRegion",
                                                json::field("portion", &RemoveTimeRegion::portion));
}
inline auto describe_json(json::Tag<ShiftBarLines>) {
    return json::record<ShiftBarLines>("ShiftBarLines", json::field("at", &ShiftBarLines::at),
                                       json::field("count", &ShiftBarLines::count));
}
inline auto describe_json(json::Tag<RecreateBarLines>) {
    return json::record<RecreateBarLines>("RecreateBarLines", json::field("every", &RecreateBarLines::every));
}
inline auto describe_json(json::Tag<SetVelocity>) {
    using T = SetVelocity;
    return json::record<T>("SetVelocity", json::field("track", &T::track).with<Index>(),
                           json::field("notes", &T::notes).with<json::ListOf<json::PairOf<Index>>>(),
                           json::field("change", &T::change));
}

// The 27 variants in their declared order; messages say "struct variant Edit::SetNote".
inline auto describe_json(json::Tag<Edit::Variant>) {
    return json::externally_tagged<Edit::Variant>(
        "Edit", json::fields<SetNote>("SetNote"), json::fields<SetTechnique>("SetTechnique"),
        json::fields<SetText>("SetText"), json::fields<Clear>("Clear"), json::fields<InsertSpaces>("InsertSpaces"),
        json::fields<DeleteSpaces>("DeleteSpaces"), json::fields<MoveNoteString>("MoveNoteString"),
        json::fields<Paste>("Paste"), json::fields<AddBarLine>("AddBarLine"),
        json::fields<RemoveBarLine>("RemoveBarLine"), json::fields<SetBarLine>("SetBarLine"),
        json::fields<AddBars>("AddBars"), json::unit<RemoveUnusedBars>("RemoveUnusedBars"),
        json::fields<RemoveBarsAfter>("RemoveBarsAfter"), json::fields<SetTrackEffect>("SetTrackEffect"),
        json::fields<RemoveTrackEffect>("RemoveTrackEffect"), json::fields<AddTrack>("AddTrack"),
        json::fields<DeleteTrack>("DeleteTrack"), json::fields<MoveTrack>("MoveTrack"),
        json::fields<SetTrackProps>("SetTrackProps"), json::newtype("SetSongInfo", &SetSongInfo::info),
        json::fields<SetTempo>("SetTempo"), json::fields<SetTimeRegion>("SetTimeRegion"),
        json::fields<RemoveTimeRegion>("RemoveTimeRegion"), json::fields<ShiftBarLines>("ShiftBarLines"),
        json::fields<RecreateBarLines>("RecreateBarLines"), json::fields<SetVelocity>("SetVelocity"));
}

}  // namespace edit_variants

inline auto describe_json(json::Tag<Edit>) { return json::transparent(&Edit::op); }

// Reads one edit from buffered content (the edit of a shared change, split out of its message).
base::Result<Edit> decode_edit(const json::Buffered& content);
// Reads one edit from a parsed JSON value, in place or taken over.
base::Result<Edit> edit_from_value(const json::Value& value);
base::Result<Edit> edit_from_value(json::Value&& value);
// The edit as a parsed JSON value (the written form; a non-finite `Scale` factor as null).
json::Value edit_to_value(const Edit& edit);
// The edit as compact JSON text (the written form; a non-finite `Scale` factor as null).
std::string edit_json_text(const Edit& edit);

// Appends the member `key`: edit to the JSON object that the writer is writing.
template <class W>
void write_edit_json(W& writer, std::string_view key, const Edit& edit) {
    writer.key(key);
    json::write(writer, edit);
}

}  // namespace ortle::core

// Every program and test reads and writes edits: their codec is compiled in shared_json.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::core::Edit::Variant)
ORTLE_JSON_COMPILED_ONCE(ortle::core::Edit)
