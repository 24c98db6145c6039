/*
 * Describes one change to a song as plain data that can be compared, printed, written as JSON and
 * handed to `apply_edit_to_song`. Each kind of change is a small aggregate, and `Edit` holds one
 * of them in a `std::variant`, with aliases so that callers write Edit::SetNote and need not know
 * the inner namespace. `VelocityChange` repeats the same pattern one level down, inside
 * `SetVelocity`. The JSON descriptions in json.hpp list the members by hand, so a new kind or
 * field needs its entry there too.
 */
#pragma once
// One change to a song's content: a self-contained value of one of 27 variants. Edits are not
// checked when they are built; every range check happens when an edit is applied.

#include "ortle/core/song/values.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::core {

// Which of a track's two text lines an edit writes.
enum class TextLine : std::uint8_t { Top, Bottom };

// The alternatives of `VelocityChange`, reached as VelocityChange::<name>.
namespace velocity_change {

struct Set {
    std::uint8_t velocity = 0;
    bool operator==(const Set&) const = default;
};
// The amount is signed and wider than a velocity, so an edit can hold -10 as well as sums that
// land outside the velocity range.
struct Add {
    std::int16_t amount = 0;
    bool operator==(const Add&) const = default;
};
struct Scale {
    // Reading JSON refuses a factor that is not finite, but code can still build one, and it is
    // then written as null.
    float factor = 1.0f;
    bool operator==(const Scale&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};

}  // namespace velocity_change

// How a velocity edit changes the velocity of its notes.
struct VelocityChange {
    using Set = velocity_change::Set;
    using Add = velocity_change::Add;
    using Scale = velocity_change::Scale;
    using Clear = velocity_change::Clear;

    using Variant = std::variant<Set, Add, Scale, Clear>;

    Variant value;

    // Holds the first alternative, `Set` with velocity 0, and not an empty state.
    VelocityChange() = default;
    // Lets an alternative convert implicitly, as in VelocityChange c = VelocityChange::Add{-10}.
    // The second condition leaves copies and moves of a `VelocityChange` to the implicit
    // constructors.
    template <class T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::decay_t<T>, VelocityChange>)
    VelocityChange(T&& v) : value(std::forward<T>(v)) {}

    // Compares the alternative first, then its fields: Set{0} and Add{0} differ. A `Scale` whose
    // factor is NaN is not equal even to itself.
    bool operator==(const VelocityChange&) const = default;
};

// The alternatives of `Edit`, reached as Edit::<name>. Seven are templates over the types of
// the members in which the front end's ops of the same name differ (editjson/edit_json.hpp:
// words where an edit holds values, a wider effect value), so that both are one record.
namespace edit_variants {

template <class Value>
struct SetNoteOf {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    Value value;
    bool operator==(const SetNoteOf&) const = default;
};
using SetNote = SetNoteOf<NoteValue>;
template <class Char>
struct SetTechniqueOf {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    // An absent technique is a value of its own, distinct from a present 0, and is written as
    // null.
    std::optional<Char> technique;
    bool operator==(const SetTechniqueOf&) const = default;
};
using SetTechnique = SetTechniqueOf<std::uint8_t>;
template <class Line, class Char>
struct SetTextOf {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    // The braces give the zero value whatever type `Line` is; for `TextLine` that is `Top`.
    Line line{};
    std::optional<Char> ch;
    bool operator==(const SetTextOf&) const = default;
};
using SetText = SetTextOf<TextLine, std::uint8_t>;
struct Clear {
    // Zero-based, and taken in list order. With tracks {0, 9} in a song of two tracks, track 0 is
    // already changed when index 9 is refused with "No track 10."; `session_apply_edits` puts the
    // song back, `apply_edit_counted` does not.
    std::vector<std::uint64_t> tracks;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool effects = false;
    bool operator==(const Clear&) const = default;
};
struct InsertSpaces {
    std::vector<std::uint64_t> tracks;
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    bool operator==(const InsertSpaces&) const = default;
};
struct DeleteSpaces {
    std::vector<std::uint64_t> tracks;
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    bool operator==(const DeleteSpaces&) const = default;
};
struct MoveNoteString {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    std::uint64_t string = 0;
    bool up = false;
    bool operator==(const MoveNoteString&) const = default;
};
struct Paste {
    std::uint64_t track = 0;
    std::uint64_t at = 0;
    // Has the shape `copy_clip` returns, one clip per copied track in list order. Undo also uses
    // this edit to put spaces back, through `restore_paste_edit`.
    std::vector<Clip> clip;
    bool operator==(const Paste&) const = default;
};
struct AddBarLine {
    // Bar lines belong to the song and not to a track, so the bar edits carry no track index, and
    // their positions are 32 bits wide where track edits use 64.
    std::uint32_t space = 0;
    bool operator==(const AddBarLine&) const = default;
};
struct RemoveBarLine {
    std::uint32_t space = 0;
    bool operator==(const RemoveBarLine&) const = default;
};
struct SetBarLine {
    std::uint32_t space = 0;
    // `double` is a C++ keyword, so the member needs another name; json.hpp maps it back.
    bool double_bar = false;  // the field "double"
    bool open_repeat = false;
    // Absent and 0 are different values here, both in comparison and in JSON.
    std::optional<std::uint8_t> close_repeat;
    bool operator==(const SetBarLine&) const = default;
};
struct AddBars {
    // Can hold far more than `kMaxBars`, the limit a song has to keep.
    std::uint32_t count = 0;
    std::uint32_t spaces = 0;
    bool operator==(const AddBars&) const = default;
};
struct RemoveUnusedBars {
    bool operator==(const RemoveUnusedBars&) const = default;
};
struct RemoveBarsAfter {
    std::uint32_t space = 0;
    bool operator==(const RemoveBarsAfter&) const = default;
};
// `Kind` must have an enumerator `StrokeDown` and `Value` must accept 0, because the defaults name
// them.
template <class Kind, class Value>
struct SetTrackEffectOf {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    Kind kind = Kind::StrokeDown;
    // Needs more than 8 bits in an edit: a Tempo change can reach 500, above 255.
    Value value = 0;
    bool operator==(const SetTrackEffectOf&) const = default;
};
using SetTrackEffect = SetTrackEffectOf<EffectKind, std::uint16_t>;
template <class Kind>
struct RemoveTrackEffectOf {
    std::uint64_t track = 0;
    std::uint64_t space = 0;
    Kind kind = Kind::StrokeDown;
    bool operator==(const RemoveTrackEffectOf&) const = default;
};
using RemoveTrackEffect = RemoveTrackEffectOf<EffectKind>;
template <class Kind>
struct AddTrackOf {
    Kind kind;
    // Absent is not the same as 0, which names the first track.
    std::optional<std::uint64_t> after;
    bool operator==(const AddTrackOf&) const = default;
};
using AddTrack = AddTrackOf<InstrumentKind>;
struct DeleteTrack {
    std::uint64_t track = 0;
    bool operator==(const DeleteTrack&) const = default;
};
struct MoveTrack {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool operator==(const MoveTrack&) const = default;
};
template <class Props>
struct SetTrackPropsOf {
    std::uint64_t track = 0;
    Props props;
    bool operator==(const SetTrackPropsOf&) const = default;
};
using SetTrackProps = SetTrackPropsOf<TrackProps>;
struct SetSongInfo {
    // JSON puts the info object directly under "SetSongInfo", with no "info" key between them.
    SongInfo info;  // the one unnamed payload
    bool operator==(const SetSongInfo&) const = default;
};
struct SetTempo {
    // The tempo of the song as a whole, hence no track or space; a change at one space is a
    // `SetTrackEffect` of kind Tempo.
    std::uint16_t bpm = 0;
    bool operator==(const SetTempo&) const = default;
};
struct SetTimeRegion {
    std::uint64_t track = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    // Together with `in_time_of` this forms a time-region pair. Newly added empty spaces carry (1,
    // 1), so the default (0, 0) is not the neutral pair.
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
    // Signed, unlike the counts of `InsertSpaces` and `DeleteSpaces`, so one edit kind covers
    // shifts both ways.
    std::int32_t count = 0;
    bool operator==(const ShiftBarLines&) const = default;
};
struct RecreateBarLines {
    std::uint32_t every = 0;
    bool operator==(const RecreateBarLines&) const = default;
};
struct SetVelocity {
    std::uint64_t track = 0;
    // All notes lie on the one track and share the one change. The space comes first: {12, 2} is
    // string 2 at space 12. Order counts in comparison.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;  // (space, string)
    VelocityChange change;
    bool operator==(const SetVelocity&) const = default;
};

}  // namespace edit_variants

// One edit: its variant in `op`, whose index is the variant number 0-26 in declared order.
struct Edit {
    using Index = std::uint64_t;
    using SetNote = edit_variants::SetNote;
    using SetTechnique = edit_variants::SetTechnique;
    using SetText = edit_variants::SetText;
    using Clear = edit_variants::Clear;
    using InsertSpaces = edit_variants::InsertSpaces;
    using DeleteSpaces = edit_variants::DeleteSpaces;
    using MoveNoteString = edit_variants::MoveNoteString;
    using Paste = edit_variants::Paste;
    using AddBarLine = edit_variants::AddBarLine;
    using RemoveBarLine = edit_variants::RemoveBarLine;
    using SetBarLine = edit_variants::SetBarLine;
    using AddBars = edit_variants::AddBars;
    using RemoveUnusedBars = edit_variants::RemoveUnusedBars;
    using RemoveBarsAfter = edit_variants::RemoveBarsAfter;
    using SetTrackEffect = edit_variants::SetTrackEffect;
    using RemoveTrackEffect = edit_variants::RemoveTrackEffect;
    using AddTrack = edit_variants::AddTrack;
    using DeleteTrack = edit_variants::DeleteTrack;
    using MoveTrack = edit_variants::MoveTrack;
    using SetTrackProps = edit_variants::SetTrackProps;
    using SetSongInfo = edit_variants::SetSongInfo;
    using SetTempo = edit_variants::SetTempo;
    using SetTimeRegion = edit_variants::SetTimeRegion;
    using RemoveTimeRegion = edit_variants::RemoveTimeRegion;
    using ShiftBarLines = edit_variants::ShiftBarLines;
    using RecreateBarLines = edit_variants::RecreateBarLines;
    using SetVelocity = edit_variants::SetVelocity;

    using Variant =
        std::variant<SetNote, SetTechnique, SetText, Clear, InsertSpaces, DeleteSpaces, MoveNoteString,
                     Paste, AddBarLine, RemoveBarLine, SetBarLine, AddBars, RemoveUnusedBars,
                     RemoveBarsAfter, SetTrackEffect, RemoveTrackEffect, AddTrack, DeleteTrack, MoveTrack,
                     SetTrackProps, SetSongInfo, SetTempo, SetTimeRegion, RemoveTimeRegion, ShiftBarLines,
                     RecreateBarLines, SetVelocity>;

    Variant op;

    // Holds a `SetNote` at track 0, space 0, string 0, because that alternative is declared first.
    // It is a real edit and not a "no edit" marker; use std::optional<Edit> for that, as
    // `restore_paste_edit` does.
    Edit() = default;
    // Allows Edit e = Edit::SetTempo{120} and lists that mix kinds; the condition on `Edit` itself
    // keeps copying and moving out of this template.
    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, Edit>)
    Edit(T&& v) : op(std::forward<T>(v)) {}

    // Same variant and every field equal (lists in order, texts byte by byte, floats by value).
    bool operator==(const Edit&) const = default;
};

// The variant's name ("SetNote", "RemoveUnusedBars" …).
std::string_view edit_name(const Edit& edit);

// The one-line text form of an edit, e.g. SetNote { track: 0, space: 12, string: 2, value: Fret(5) }.
std::string debug_text(const Edit& edit);
std::string debug_text(TextLine line);
std::string debug_text(const VelocityChange& change);

}  // namespace ortle::core
