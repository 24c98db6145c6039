#pragma once
// The JSON form of edits, as shared editing carries them: "RemoveUnusedBars" as its bare name,
// every other edit as {"Name": content}, the content an object of the variant's fields in
// declared order (none left out, absent optionals as null), or the `SongInfo` object itself for
// "SetSongInfo". Edits are read from buffered content (which keeps repeated keys and also
// takes the array form of a variant's fields and {} for a variant without content) or from a
// parsed value (objects only); both refuse with the JSON reader's one-line texts.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/json.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

#include <string>
#include <string_view>

namespace ortle::core {

// "Top", "Bottom".
inline auto describe_json(json::Tag<TextLine>) {
    return json::names<TextLine>("TextLine", {{TextLine::Top, "Top"}, {TextLine::Bottom, "Bottom"}});
}

// "StrokeDown" … "PitchBend".
inline auto describe_json(json::Tag<EffectKind>) {
    return json::names<EffectKind>("EffectKind", {{EffectKind::StrokeDown, "StrokeDown"},
                                                  {EffectKind::StrokeUp, "StrokeUp"},
                                                  {EffectKind::Tempo, "Tempo"},
                                                  {EffectKind::Instrument, "Instrument"},
                                                  {EffectKind::Volume, "Volume"},
                                                  {EffectKind::Pan, "Pan"},
                                                  {EffectKind::Chorus, "Chorus"},
                                                  {EffectKind::Reverb, "Reverb"},
                                                  {EffectKind::Modulation, "Modulation"},
                                                  {EffectKind::PitchBend, "PitchBend"}});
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

namespace edit_variants {

using Index = json::Usize;
using Indices = json::ListOf<json::Usize>;

inline auto describe_json(json::Tag<SetNote>) {
    using T = SetNote;
    return json::record<T>("SetNote", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(),
                           json::field("string", &T::string).with<Index>(), json::field("value", &T::value));
}
inline auto describe_json(json::Tag<SetTechnique>) {
    using T = SetTechnique;
    return json::record<T>("SetTechnique", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(),
                           json::field("string", &T::string).with<Index>(), json::field("technique", &T::technique));
}
inline auto describe_json(json::Tag<SetText>) {
    using T = SetText;
    return json::record<T>("SetText", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(), json::field("line", &T::line),
                           json::field("ch", &T::ch));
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
    using T = MoveNoteString;
    return json::record<T>("MoveNoteString", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(),
                           json::field("string", &T::string).with<Index>(), json::field("up", &T::up));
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
inline auto describe_json(json::Tag<SetTrackEffect>) {
    using T = SetTrackEffect;
    return json::record<T>("SetTrackEffect", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(), json::field("kind", &T::kind),
                           json::field("value", &T::value));
}
inline auto describe_json(json::Tag<RemoveTrackEffect>) {
    using T = RemoveTrackEffect;
    return json::record<T>("RemoveTrackEffect", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(), json::field("kind", &T::kind));
}
inline auto describe_json(json::Tag<AddTrack>) {
    using T = AddTrack;
    return json::record<T>("AddTrack", json::field("kind", &T::kind),
                           json::field("after", &T::after).with<json::OptionalOf<Index>>());
}
inline auto describe_json(json::Tag<DeleteTrack>) {
    return json::record<DeleteTrack>("DeleteTrack", json::field("track", &DeleteTrack::track).with<Index>());
}
inline auto describe_json(json::Tag<MoveTrack>) {
    return json::record<MoveTrack>("MoveTrack", json::field("from", &MoveTrack::from).with<Index>(),
                                   json::field("to", &MoveTrack::to).with<Index>());
}
inline auto describe_json(json::Tag<SetTrackProps>) {
    return json::record<SetTrackProps>("SetTrackProps",
                                       json::field("track", &SetTrackProps::track).with<Index>(),
                                       json::field("props", &SetTrackProps::props));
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
    using T = RemoveTimeRegion;
    return json::record<T>("RemoveTimeRegion", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(), json::field("portion", &T::portion));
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
