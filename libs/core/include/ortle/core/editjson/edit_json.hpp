#pragma once
// EditJson: the camelCase JSON form in which the front end, add-ins, MIDI input, the
// transcription into tab and the assistant ask for tab edits. One op is an object whose member
// "op" names one of 27 operations and whose other members are that operation's fields:
//     {"op": "setNote", "track": 0, "space": 4, "string": 2, "value": {"fret": 5}}
// or the same as an array: the op name, then the field values in field order
//     ["setNote", 0, 4, 2, {"fret": 5}]
// Reading checks form only (names, JSON types, number widths); whether the values make sense
// for a song is decided when the op is turned into core edits. Refusals use the JSON reader's
// texts ("missing field `track`", "unknown variant `SetNote`, expected one of `setNote`, …",
// "invalid length 3, expected struct variant EditJson::SetText with 4 elements" …).

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/edit/shared_json.hpp"
#include "ortle/core/song/json.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::core::editjson {

// The most ops one request holds, and the most items of any list inside an op; a longer list
// is "invalid length N, expected at most 1048576 elements".
inline constexpr std::size_t max_list_items = std::size_t{1} << 20;

using Index = json::Usize;                                      // expected text "usize"
using Indices = json::ListAtMost<max_list_items, json::Usize>;  // a list of indexes

// ---- NoteJson: what a cell holds in setNote: {"fret": 5} or a mark word ("x", "stop" …),
// tried in that order (other members of the fret object ignored)
using NoteJson = core::NoteJson;

// ---- KindJson: an instrument kind, {"type": "guitar", "strings": 7}

// The core's instrument kinds with their own descriptions; guitars and basses are thin tags
// (which make KindJson a type of its own), read and written as the core's records are.
namespace kind_json {
struct Guitar : InstrumentKind::Guitar {};
struct Bass : InstrumentKind::Bass {};
using Banjo = InstrumentKind::Banjo;
using Drums = InstrumentKind::Drums;
inline auto describe_json(json::Tag<Guitar>) { return json::description<InstrumentKind::Guitar>(); }
inline auto describe_json(json::Tag<Bass>) { return json::description<InstrumentKind::Bass>(); }
}  // namespace kind_json

// Guitar, bass, banjo, drums (the order of the core's instrument kinds); "type" is a name or,
// since the kind is always read from an edit's buffered content, the index 0–3 of one.
using KindJson = std::variant<kind_json::Guitar, kind_json::Bass, kind_json::Banjo, kind_json::Drums>;

namespace kind_json {
inline auto describe_json(json::Tag<KindJson>) {
    return json::internally_tagged<KindJson>("KindJson", "type", json::fields<Guitar>("guitar"),
                                             json::fields<Bass>("bass"), json::unit<Banjo>("banjo"),
                                             json::unit<Drums>("drums"));
}
}  // namespace kind_json

// ---- EffectKindJson: the kind of a track effect change, one of the core's kinds
// (EffectKindJson::Tempo …) under the front end's names

struct EffectKindJson {
    using enum EffectKind;
    EffectKind value = StrokeDown;

    EffectKindJson() = default;
    EffectKindJson(EffectKind k) : value(k) {}
    bool operator==(const EffectKindJson&) const = default;
};

// "strokeDown" … "pitchBend"; also read from {"tempo": null} or {"tempo": {}}.
inline auto describe_json(json::Tag<EffectKindJson>) {
    return effect_kind_names<EffectKindJson>("EffectKindJson", &EffectKindNames::op);
}

// ---- NotePlace: one note of a track, {"space": 3, "string": 1} or [3, 1]
using NotePlace = core::NotePlaceJson;

// ---- TrackPropsJson: a patch of a track's 17 properties, `TrackProps` with camelCase keys and
// the instrument kind given as a KindJson in "kind" (the inherited `instrument_kind` is not part
// of this form and stays empty); an absent or null member leaves the property unchanged

struct TrackPropsJson : TrackProps {
    std::optional<KindJson> kind;
    bool operator==(const TrackPropsJson&) const = default;
};
inline auto describe_json(json::Tag<TrackPropsJson>) {
    using T = TrackPropsJson;
    return json::record<T>(
        "TrackPropsJson", json::field("kind", &T::kind),
        json::field<T>("tuning", &T::tuning).with<json::OptionalOf<json::ListAtMost<max_list_items>>>(),
        json::field<T>("program", &T::program), json::field<T>("letsRing", &T::lets_ring),
        json::field<T>("bank", &T::bank), json::field<T>("volume", &T::volume), json::field<T>("pan", &T::pan),
        json::field<T>("reverb", &T::reverb), json::field<T>("chorus", &T::chorus),
        json::field<T>("modulation", &T::modulation), json::field<T>("pitchBend", &T::pitch_bend),
        json::field<T>("transpose", &T::transpose), json::field<T>("midiChannel", &T::midi_channel),
        json::field<T>("highestFret", &T::highest_fret),
        json::field<T>("displayMidiNumbers", &T::display_midi_numbers), json::field<T>("topText", &T::top_text),
        json::field<T>("bottomText", &T::bottom_text));
}

// ---- the 27 operations (track, space and string numbers count from 0)

// Ten are core edits as they stand, read and written in the core's own form (their keys are
// single words, and every field is required).
using MoveNoteString = Edit::MoveNoteString;
using AddBarLine = Edit::AddBarLine;
using RemoveBarLine = Edit::RemoveBarLine;
using RemoveUnusedBars = Edit::RemoveUnusedBars;
using RemoveBarsAfter = Edit::RemoveBarsAfter;
using DeleteTrack = Edit::DeleteTrack;
using MoveTrack = Edit::MoveTrack;
using SetTempo = Edit::SetTempo;
using ShiftBarLines = Edit::ShiftBarLines;
using RecreateBarLines = Edit::RecreateBarLines;

// Eight are core records in a form of the front end's own (camelCase keys, defaults, bounded
// track lists): thin tags that add nothing but their description below.
struct SetBarLine : Edit::SetBarLine {};
struct AddBars : Edit::AddBars {};
struct SetTimeRegion : Edit::SetTimeRegion {};
struct RemoveTimeRegion : Edit::RemoveTimeRegion {};
struct SetSongInfo : SongInfo {};
// These three begin with their track list; they are built as the core edits are, {tracks, …},
// which a base class alone would not allow (it would take the braced list for itself).
struct Clear : Edit::Clear {
    Clear() = default;
    Clear(std::vector<std::uint64_t> tracks, std::uint64_t from, std::uint64_t to, bool effects)
        : Edit::Clear{std::move(tracks), from, to, effects} {}
};
struct InsertSpaces : Edit::InsertSpaces {
    InsertSpaces() = default;
    InsertSpaces(std::vector<std::uint64_t> tracks, std::uint64_t at, std::uint64_t count)
        : Edit::InsertSpaces{std::move(tracks), at, count} {}
};
struct DeleteSpaces : Edit::DeleteSpaces {
    DeleteSpaces() = default;
    DeleteSpaces(std::vector<std::uint64_t> tracks, std::uint64_t at, std::uint64_t count)
        : Edit::DeleteSpaces{std::move(tracks), at, count} {}
};

// Seven are the core edits' records with members of other types (edit.hpp), described once
// for both: words where an edit holds values (note words; a technique or text character as a
// text of one 7-bit character, none or "" for none; the line as "top" or "bottom"; instrument
// and effect kinds), and an effect value wider than the edit's, which is clamped. An absent
// "after" adds the track at the end.
using SetNote = edit_variants::SetNoteOf<NoteJson>;
using SetTechnique = edit_variants::SetTechniqueOf<std::string>;
using SetText = edit_variants::SetTextOf<std::string, std::string>;
using SetTrackEffect = edit_variants::SetTrackEffectOf<EffectKindJson, std::int32_t>;
using RemoveTrackEffect = edit_variants::RemoveTrackEffectOf<EffectKindJson>;
using AddTrack = edit_variants::AddTrackOf<KindJson>;
using SetTrackProps = edit_variants::SetTrackPropsOf<TrackPropsJson>;

// Two are the front end's own: a clear given in plain song positions, and a velocity change
// given as four optional members of which exactly one must be there.
struct ClearPlain {
    std::vector<std::uint64_t> tracks;
    double from = 0;  // plain positions in untupled spaces
    double to = 0;
    bool effects = false;
    bool operator==(const ClearPlain&) const = default;
};
struct SetVelocity {
    std::uint64_t track = 0;
    std::vector<NotePlace> notes;
    std::optional<std::uint8_t> set;
    std::optional<std::int16_t> add;
    std::optional<float> scale;
    bool clear = false;
    bool operator==(const SetVelocity&) const = default;
};

// One op; the index of the alternative is the op's number 0-26 in this order.
using EditJson = std::variant<SetNote, SetTechnique, SetText, Clear, ClearPlain, InsertSpaces, DeleteSpaces,
                              MoveNoteString, SetVelocity, AddBarLine, RemoveBarLine, SetBarLine, AddBars,
                              RemoveUnusedBars, RemoveBarsAfter, SetTrackEffect, RemoveTrackEffect, AddTrack,
                              DeleteTrack, MoveTrack, SetTrackProps, SetSongInfo, SetTempo, SetTimeRegion,
                              RemoveTimeRegion, ShiftBarLines, RecreateBarLines>;

// ---- field descriptions of the thin tags and of the front end's own ops, in field order (which
// is also the order of the array form)

inline auto describe_json(json::Tag<Clear>) {
    using T = Clear;
    return json::record<T>("Clear", json::field<T>("tracks", &T::tracks).with<Indices>(),
                           json::field<T>("from", &T::from).with<Index>(), json::field<T>("to", &T::to).with<Index>(),
                           json::field<T>("effects", &T::effects).defaulted());
}
inline auto describe_json(json::Tag<InsertSpaces>) {
    using T = InsertSpaces;
    return json::record<T>("InsertSpaces", json::field<T>("tracks", &T::tracks).with<Indices>(),
                           json::field<T>("at", &T::at).with<Index>(),
                           json::field<T>("count", &T::count).with<Index>().default_value(1));
}
inline auto describe_json(json::Tag<DeleteSpaces>) {
    using T = DeleteSpaces;
    return json::record<T>("DeleteSpaces", json::field<T>("tracks", &T::tracks).with<Indices>(),
                           json::field<T>("at", &T::at).with<Index>(),
                           json::field<T>("count", &T::count).with<Index>().default_value(1));
}
inline auto describe_json(json::Tag<SetBarLine>) {
    using T = SetBarLine;
    return json::record<T>("SetBarLine", json::field<T>("space", &T::space), json::field<T>("double", &T::double_bar),
                           json::field<T>("openRepeat", &T::open_repeat),
                           json::field<T>("closeRepeat", &T::close_repeat));
}
inline auto describe_json(json::Tag<AddBars>) {
    using T = AddBars;
    return json::record<T>("AddBars", json::field<T>("count", &T::count),
                           json::field<T>("spaces", &T::spaces).default_value(16));
}
inline auto describe_json(json::Tag<SetTimeRegion>) {
    using T = SetTimeRegion;
    return json::record<T>("SetTimeRegion", json::field<T>("track", &T::track).with<Index>(),
                           json::field<T>("from", &T::from).with<Index>(), json::field<T>("to", &T::to).with<Index>(),
                           json::field<T>("spaces", &T::spaces), json::field<T>("inTimeOf", &T::in_time_of));
}
inline auto describe_json(json::Tag<RemoveTimeRegion>) {
    using T = RemoveTimeRegion;
    return track_space_record<T>("RemoveTimeRegion", json::field<T>("portion", &T::portion).defaulted());
}
inline auto describe_json(json::Tag<SetSongInfo>) {
    using T = SetSongInfo;
    return json::record<T>("SetSongInfo", json::field<T>("title", &T::title), json::field<T>("artist", &T::artist),
                           json::field<T>("album", &T::album), json::field<T>("transcribedBy", &T::transcribed_by),
                           json::field<T>("comment", &T::comment));
}

inline auto describe_json(json::Tag<ClearPlain>) {
    using T = ClearPlain;
    return json::record<T>("ClearPlain", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("from", &T::from), json::field("to", &T::to),
                           json::field("effects", &T::effects).defaulted());
}
inline auto describe_json(json::Tag<SetVelocity>) {
    using T = SetVelocity;
    return json::record<T>("SetVelocity", json::field("track", &T::track).with<Index>(),
                           json::field("notes", &T::notes).with<json::ListAtMost<max_list_items>>(),
                           json::field("set", &T::set), json::field("add", &T::add), json::field("scale", &T::scale),
                           json::field("clear", &T::clear).defaulted());
}

// {"op": name, fields…} or [name, values…]; messages say "struct variant EditJson::SetNote".
// The op is a name on every path (never a variant number).
inline auto describe_json(json::Tag<EditJson>) {
    return json::internally_tagged<EditJson>(
        "EditJson", "op", json::fields<SetNote>("setNote"), json::fields<SetTechnique>("setTechnique"),
        json::fields<SetText>("setText"), json::fields<Clear>("clear"), json::fields<ClearPlain>("clearPlain"),
        json::fields<InsertSpaces>("insertSpaces"), json::fields<DeleteSpaces>("deleteSpaces"),
        json::fields<MoveNoteString>("moveNoteString"), json::fields<SetVelocity>("setVelocity"),
        json::fields<AddBarLine>("addBarLine"), json::fields<RemoveBarLine>("removeBarLine"),
        json::fields<SetBarLine>("setBarLine"), json::fields<AddBars>("addBars"),
        json::unit<RemoveUnusedBars>("removeUnusedBars"), json::fields<RemoveBarsAfter>("removeBarsAfter"),
        json::fields<SetTrackEffect>("setTrackEffect"), json::fields<RemoveTrackEffect>("removeTrackEffect"),
        json::fields<AddTrack>("addTrack"), json::fields<DeleteTrack>("deleteTrack"),
        json::fields<MoveTrack>("moveTrack"), json::fields<SetTrackProps>("setTrackProps"),
        json::fields<SetSongInfo>("setSongInfo"), json::fields<SetTempo>("setTempo"),
        json::fields<SetTimeRegion>("setTimeRegion"), json::fields<RemoveTimeRegion>("removeTimeRegion"),
        json::fields<ShiftBarLines>("shiftBarLines"), json::fields<RecreateBarLines>("recreateBarLines"))
        .names_only();
}

// ---- reading and writing

// The op's name as written in "op" ("setNote" …).
std::string_view op_name(const EditJson& op);

// Reads one op from a JSON value (an object, or the array form).
base::Result<EditJson> read_edit_json(const json::Value& value);
// Reads one op from buffered content, which still holds a key given twice (refused).
base::Result<EditJson> read_edit_json(const json::Buffered& content);

// Reads an op list (a JSON array) in order; the first op that fails gives the whole refusal.
// Refuses a value that is no array ("… expected a sequence") and more than max_list_items ops.
base::Result<std::vector<EditJson>> read_edit_json_list(const json::Value& value);
base::Result<std::vector<EditJson>> read_edit_json_list(const json::Buffered& content);
// The same from JSON text; a refusal then ends with " at line L column C".
base::Result<std::vector<EditJson>> read_edit_json_list_text(std::string_view text);

// The op as compact JSON: "op" first, then every field in field order, absent values as null.
std::string edit_json_text(const EditJson& op);
// The op as a JSON value (members sorted by key).
json::Value edit_json_value(const EditJson& op);

// ---- the readers of single operations and records, given the buffered content of one op
// without its "op" member (an object, or the array of its values)

base::Result<SetTrackProps> decode_edit_json_set_track_props(const json::Buffered& content);
base::Result<SetSongInfo> decode_edit_json_set_song_info(const json::Buffered& content);
base::Result<SetTempo> decode_edit_json_set_tempo(const json::Buffered& content);
base::Result<SetTimeRegion> decode_edit_json_set_time_region(const json::Buffered& content);
base::Result<RemoveTimeRegion> decode_edit_json_remove_time_region(const json::Buffered& content);
base::Result<ShiftBarLines> decode_edit_json_shift_bar_lines(const json::Buffered& content);
base::Result<RecreateBarLines> decode_edit_json_recreate_bar_lines(const json::Buffered& content);
// The value of `props`.
base::Result<TrackPropsJson> decode_track_props_json(const json::Buffered& value);
// A whole KindJson (its "type" first); and the fields of a guitar or a bass after their tag.
base::Result<KindJson> decode_kind_json(const json::Buffered& value);
base::Result<kind_json::Guitar> decode_kind_json_guitar(const json::Buffered& content);
base::Result<kind_json::Bass> decode_kind_json_bass(const json::Buffered& content);

}  // namespace ortle::core::editjson
