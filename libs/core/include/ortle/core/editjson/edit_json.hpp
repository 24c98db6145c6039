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
#include "ortle/core/song/json.hpp"
#include "ortle/json/read/buffered.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

namespace kind_json {
struct Guitar {
    std::uint8_t strings = 0;
    bool operator==(const Guitar&) const = default;
};
struct Bass {
    std::uint8_t strings = 0;
    bool operator==(const Bass&) const = default;
};
struct Banjo {
    bool operator==(const Banjo&) const = default;
};
struct Drums {
    bool operator==(const Drums&) const = default;
};
inline auto describe_json(json::Tag<Guitar>) {
    return json::record<Guitar>("Guitar", json::field("strings", &Guitar::strings));
}
inline auto describe_json(json::Tag<Bass>) { return json::record<Bass>("Bass", json::field("strings", &Bass::strings)); }
}  // namespace kind_json

// Guitar, bass, banjo, drums (the order of the core's instrument kinds); "type" must be a name.
using KindJson = std::variant<kind_json::Guitar, kind_json::Bass, kind_json::Banjo, kind_json::Drums>;

namespace kind_json {
inline auto describe_json(json::Tag<KindJson>) {
    return json::internally_tagged<KindJson>("KindJson", "type", json::fields<Guitar>("guitar"),
                                             json::fields<Bass>("bass"), json::unit<Banjo>("banjo"),
                                             json::unit<Drums>("drums"))
        .names_only();
}
}  // namespace kind_json

// ---- EffectKindJson: the kind of a track effect change, in the order of the core's kinds

enum class EffectKindJson : std::uint8_t {
    StrokeDown,
    StrokeUp,
    Tempo,
    Instrument,
    Volume,
    Pan,
    Chorus,
    Reverb,
    Modulation,
    PitchBend,
};

// "strokeDown" … "pitchBend"; also read from {"tempo": null} or {"tempo": {}}.
inline auto describe_json(json::Tag<EffectKindJson>) {
    using K = EffectKindJson;
    return json::names<K>("EffectKindJson", {{K::StrokeDown, "strokeDown"},
                                             {K::StrokeUp, "strokeUp"},
                                             {K::Tempo, "tempo"},
                                             {K::Instrument, "instrument"},
                                             {K::Volume, "volume"},
                                             {K::Pan, "pan"},
                                             {K::Chorus, "chorus"},
                                             {K::Reverb, "reverb"},
                                             {K::Modulation, "modulation"},
                                             {K::PitchBend, "pitchBend"}});
}

// ---- NotePlace: one note of a track, {"space": 3, "string": 1} or [3, 1]
using NotePlace = core::NotePlaceJson;

// ---- TrackPropsJson: a patch of a track's 17 properties; an absent or null member leaves the
// property unchanged

struct TrackPropsJson {
    std::optional<KindJson> kind;
    std::optional<std::vector<std::int16_t>> tuning;
    std::optional<std::uint8_t> program;
    std::optional<bool> lets_ring;
    std::optional<std::uint8_t> bank;
    std::optional<std::uint8_t> volume;
    std::optional<std::uint8_t> pan;
    std::optional<std::uint8_t> reverb;
    std::optional<std::uint8_t> chorus;
    std::optional<std::uint8_t> modulation;
    std::optional<std::int16_t> pitch_bend;
    std::optional<std::int8_t> transpose;
    std::optional<std::int8_t> midi_channel;
    std::optional<std::uint8_t> highest_fret;
    std::optional<bool> display_midi_numbers;
    std::optional<bool> top_text;
    std::optional<bool> bottom_text;
    bool operator==(const TrackPropsJson&) const = default;
};
inline auto describe_json(json::Tag<TrackPropsJson>) {
    using T = TrackPropsJson;
    return json::record<T>(
        "TrackPropsJson", json::field("kind", &T::kind),
        json::field("tuning", &T::tuning).with<json::OptionalOf<json::ListAtMost<max_list_items>>>(),
        json::field("program", &T::program), json::field("letsRing", &T::lets_ring), json::field("bank", &T::bank),
        json::field("volume", &T::volume), json::field("pan", &T::pan), json::field("reverb", &T::reverb),
        json::field("chorus", &T::chorus), json::field("modulation", &T::modulation),
        json::field("pitchBend", &T::pitch_bend), json::field("transpose", &T::transpose),
        json::field("midiChannel", &T::midi_channel), json::field("highestFret", &T::highest_fret),
        json::field("displayMidiNumbers", &T::display_midi_numbers), json::field("topText", &T::top_text),
        json::field("bottomText", &T::bottom_text));
}

// ---- the 27 operations (track, space and string numbers count from 0)

struct SetNote {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    NoteJson value;
    bool operator==(const SetNote&) const = default;
};
struct SetTechnique {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    std::optional<std::string> technique;  // one 7-bit character; none or "" removes it
    bool operator==(const SetTechnique&) const = default;
};
struct SetText {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::string line;                // "top" or "bottom"
    std::optional<std::string> ch;   // one 7-bit character; none or "" clears the cell
    bool operator==(const SetText&) const = default;
};
struct Clear {
    std::vector<std::uint64_t> tracks;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool effects = false;
    bool operator==(const Clear&) const = default;
};
struct ClearPlain {
    std::vector<std::uint64_t> tracks;
    double from = 0;  // plain positions in untupled spaces
    double to = 0;
    bool effects = false;
    bool operator==(const ClearPlain&) const = default;
};
struct InsertSpaces {
    std::vector<std::uint64_t> tracks;
    std::uint64_t at = 0;
    std::uint64_t count = 1;
    bool operator==(const InsertSpaces&) const = default;
};
struct DeleteSpaces {
    std::vector<std::uint64_t> tracks;
    std::uint64_t at = 0;
    std::uint64_t count = 1;
    bool operator==(const DeleteSpaces&) const = default;
};
struct MoveNoteString {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    bool up = false;
    bool operator==(const MoveNoteString&) const = default;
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
struct AddBarLine {
    std::uint32_t space = 0;
    bool operator==(const AddBarLine&) const = default;
};
struct RemoveBarLine {
    std::uint32_t space = 0;
    bool operator==(const RemoveBarLine&) const = default;
};
struct SetBarLine {
    std::uint32_t space = 0;
    bool double_bar = false;  // the member "double"
    bool open_repeat = false;
    std::optional<std::uint8_t> close_repeat;
    bool operator==(const SetBarLine&) const = default;
};
struct AddBars {
    std::uint32_t count = 0;
    std::uint32_t spaces = 16;
    bool operator==(const AddBars&) const = default;
};
struct RemoveUnusedBars {
    bool operator==(const RemoveUnusedBars&) const = default;
};
struct RemoveBarsAfter {
    std::uint32_t space = 0;
    bool operator==(const RemoveBarsAfter&) const = default;
};
struct SetTrackEffect {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    EffectKindJson kind = EffectKindJson::StrokeDown;
    std::int32_t value = 0;
    bool operator==(const SetTrackEffect&) const = default;
};
struct RemoveTrackEffect {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    EffectKindJson kind = EffectKindJson::StrokeDown;
    bool operator==(const RemoveTrackEffect&) const = default;
};
struct AddTrack {
    KindJson kind;
    std::optional<std::uint64_t> after;  // none: at the end
    bool operator==(const AddTrack&) const = default;
};
struct DeleteTrack {
    std::uint64_t track = 0;
    bool operator==(const DeleteTrack&) const = default;
};
struct MoveTrack {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool operator==(const MoveTrack&) const = default;
};
struct SetTrackProps {
    std::uint64_t track = 0;
    TrackPropsJson props;
    bool operator==(const SetTrackProps&) const = default;
};
struct SetSongInfo {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> transcribed_by;
    std::optional<std::string> comment;
    bool operator==(const SetSongInfo&) const = default;
};
struct SetTempo {
    std::uint16_t bpm = 0;
    bool operator==(const SetTempo&) const = default;
};
struct SetTimeRegion {
    std::uint64_t track = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint8_t spaces = 0;
    std::uint8_t in_time_of = 0;
    bool operator==(const SetTimeRegion&) const = default;
};
struct RemoveTimeRegion {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    bool portion = false;
    bool operator==(const RemoveTimeRegion&) const = default;
};
struct ShiftBarLines {
    std::uint32_t at = 0;
    std::int32_t count = 0;
    bool operator==(const ShiftBarLines&) const = default;
};
struct RecreateBarLines {
    std::uint32_t every = 0;
    bool operator==(const RecreateBarLines&) const = default;
};

// One op; the index of the alternative is the op's number 0-26 in the order above.
using EditJson = std::variant<SetNote, SetTechnique, SetText, Clear, ClearPlain, InsertSpaces, DeleteSpaces,
                              MoveNoteString, SetVelocity, AddBarLine, RemoveBarLine, SetBarLine, AddBars,
                              RemoveUnusedBars, RemoveBarsAfter, SetTrackEffect, RemoveTrackEffect, AddTrack,
                              DeleteTrack, MoveTrack, SetTrackProps, SetSongInfo, SetTempo, SetTimeRegion,
                              RemoveTimeRegion, ShiftBarLines, RecreateBarLines>;

// ---- field descriptions, in field order (which is also the order of the array form)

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
                           json::field("effects", &T::effects).defaulted());
}
inline auto describe_json(json::Tag<ClearPlain>) {
    using T = ClearPlain;
    return json::record<T>("ClearPlain", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("from", &T::from), json::field("to", &T::to),
                           json::field("effects", &T::effects).defaulted());
}
inline auto describe_json(json::Tag<InsertSpaces>) {
    using T = InsertSpaces;
    return json::record<T>("InsertSpaces", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("at", &T::at).with<Index>(), json::field("count", &T::count).with<Index>().defaulted());
}
inline auto describe_json(json::Tag<DeleteSpaces>) {
    using T = DeleteSpaces;
    return json::record<T>("DeleteSpaces", json::field("tracks", &T::tracks).with<Indices>(),
                           json::field("at", &T::at).with<Index>(), json::field("count", &T::count).with<Index>().defaulted());
}
inline auto describe_json(json::Tag<MoveNoteString>) {
    using T = MoveNoteString;
    return json::record<T>("MoveNoteString", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(),
                           json::field("string", &T::string).with<Index>(), json::field("up", &T::up));
}
inline auto describe_json(json::Tag<SetVelocity>) {
    using T = SetVelocity;
    return json::record<T>("SetVelocity", json::field("track", &T::track).with<Index>(),
                           json::field("notes", &T::notes).with<json::ListAtMost<max_list_items>>(),
                           json::field("set", &T::set), json::field("add", &T::add), json::field("scale", &T::scale),
                           json::field("clear", &T::clear).defaulted());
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
                           json::field("openRepeat", &T::open_repeat), json::field("closeRepeat", &T::close_repeat));
}
inline auto describe_json(json::Tag<AddBars>) {
    return json::record<AddBars>("AddBars", json::field("count", &AddBars::count),
                                 json::field("spaces", &AddBars::spaces).defaulted());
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
    return json::record<SetTrackProps>("SetTrackProps", json::field("track", &SetTrackProps::track).with<Index>(),
                                       json::field("props", &SetTrackProps::props));
}
inline auto describe_json(json::Tag<SetSongInfo>) {
    using T = SetSongInfo;
    return json::record<T>("SetSongInfo", json::field("title", &T::title), json::field("artist", &T::artist),
                           json::field("album", &T::album), json::field("transcribedBy", &T::transcribed_by),
                           json::field("comment", &T::comment));
}
inline auto describe_json(json::Tag<SetTempo>) {
    return json::record<SetTempo>("SetTempo", json::field("bpm", &SetTempo::bpm));
}
inline auto describe_json(json::Tag<SetTimeRegion>) {
    using T = SetTimeRegion;
    return json::record<T>("SetTimeRegion", json::field("track", &T::track).with<Index>(),
                           json::field("from", &T::from).with<Index>(), json::field("to", &T::to).with<Index>(),
                           json::field("spaces", &T::spaces), json::field("inTimeOf", &T::in_time_of));
}
inline auto describe_json(json::Tag<RemoveTimeRegion>) {
    using T = RemoveTimeRegion;
    return json::record<T>("RemoveTimeRegion", json::field("track", &T::track).with<Index>(),
                           json::field("space", &T::space).with<Index>(),
                           json::field("portion", &T::portion).defaulted());
}
inline auto describe_json(json::Tag<ShiftBarLines>) {
    return json::record<ShiftBarLines>("ShiftBarLines", json::field("at", &ShiftBarLines::at),
                                       json::field("count", &ShiftBarLines::count));
}
inline auto describe_json(json::Tag<RecreateBarLines>) {
    return json::record<RecreateBarLines>("RecreateBarLines", json::field("every", &RecreateBarLines::every));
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
