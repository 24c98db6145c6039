#pragma once
// Rebasing tablature edits over other edits applied before them, so that a pending local
// edit keeps its intent after a remote change: spaces, bar lines and track indices are
// shifted, ranges and pastes split or shrunk, track insertions and moves re-derived, and an
// edit whose target is gone is dropped (an empty result). Every function here is pure: it
// reads only its arguments, changes nothing and keeps no state.

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/shared/op.hpp"
#include "ortle/core/song/song.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ortle::collab {

using core::Edit;

// (start, end, length after): a time-region removal affects spaces [start, end) of its track,
// which are `length after` spaces long afterwards.
using Region = std::array<std::uint64_t, 3>;

// An edit with the anchors its transformation needs: `region` only on a `RemoveTimeRegion`;
// `line` (the first bar line strictly after `at`) only on a `ShiftBarLines`, where it travels
// with the change but no rule reads it: shifts follow each other by their own `at` and count,
// as the spaces of the tracks they go with follow insertions and deletions.
struct AnchoredEdit {
    Edit edit;
    std::optional<Region> region;
    std::optional<std::uint32_t> line;
    bool operator==(const AnchoredEdit&) const = default;
};

using AnchoredList = std::vector<AnchoredEdit>;

// What an edit does to the spaces of one track.
struct SpaceEffect {
    enum class Kind : std::uint8_t { None, Insert, Delete, Replace, Untracked };
    Kind kind = Kind::None;
    std::uint64_t u = 0;  // Insert, Delete: at; Replace: from
    std::uint64_t c = 0;  // Insert, Delete: count
    std::uint64_t v = 0;    // Replace: to
    std::uint64_t len = 0;  // Replace: how many spaces [u, v) becomes
    bool operator==(const SpaceEffect&) const = default;
};

// The effect of b on track t. A `SetTimeRegion` whose `in_time_of` is 0, whose range runs
// backwards or whose new length does not fit 64 bits, and a `RemoveTimeRegion` without
// `region` (or with a backward one) are Untracked: their tracks' positions cannot be followed.
SpaceEffect space_effect(std::uint64_t t, const AnchoredEdit& b);

// Where track t is after b; none when b deletes it.
std::optional<std::uint64_t> map_track_index(std::uint64_t t, const Edit& b);

// The track indices a track edit names (`MoveTrack` from and to, `DeleteTrack` track,
// `AddTrack` after when present); none for other edits.
std::vector<std::uint64_t> track_edit_indices(const Edit& edit);

// The tracks an edit touches, as listed (a paste: one per clip entry).
std::vector<std::uint64_t> edit_tracks(const Edit& edit);

// A track order list: entries are track indices of the state before both edits, -1 (the new
// track of the edit being transformed) or -2 (a new track of the other side).
using OrderList = std::vector<std::int64_t>;

// Applies a track edit to an order list; indices past its end are ignored.
void apply_track_edit_to_order(OrderList& list, const Edit& edit, std::int64_t placeholder);

// What a becomes when b is applied before it; `first` breaks the tie of two insertions at one
// place in a's favour (a moves after b's). Empty: a is dropped; several: a was split.
std::vector<Edit> transform_edit(const Edit& a, const AnchoredEdit& b, bool first);

// The same for an anchored edit: a region removal keeps its (re-derived) anchor; every other
// result has none.
AnchoredList transform_anchored(const AnchoredEdit& a, const AnchoredEdit& b, bool first);

// The two lists transformed against each other: A' applies after B and B' after A, A's edits
// taking `first`. Works in loops (no recursion), whatever the lengths.
std::pair<AnchoredList, AnchoredList> cross_transform(AnchoredList a, AnchoredList b);

// A transformed over B, and the edits of A that were lost on the way: dropped, or left with
// fewer distinct tracks than they touched.
struct TransformedList {
    AnchoredList edits;
    AnchoredList lost;
};
TransformedList transform_list(const AnchoredList& a, AnchoredList b);

// Clamps `Clear`, `InsertSpaces` and `DeleteSpaces` to each listed track's length and splits
// them by resulting range; every other edit comes back alone.
std::vector<Edit> split_edit_by_track_ranges(const Edit& edit, const core::Song& song);

// The stretch of a time region that a removal at (track, space) affects, with its length
// afterwards; none when the space lies in no whole region (or group, with `portion`).
std::optional<Region> shared_cell_at(const core::Song& song, std::uint64_t track, std::uint64_t space,
                                     bool portion);

// The edit with the anchors taken from `song`, the state before it is applied.
AnchoredEdit anchor_edit(const Edit& edit, const core::Song& song);

// One tab operation per edit, anchored against `song`, each with a copy of the track ids.
std::vector<core::shared::Tab> make_tab_ops(const std::vector<Edit>& edits, const core::Song& song,
                                            const std::vector<std::string>& track_ids);

// A tab operation's anchored edit, and back.
AnchoredEdit anchored_from_tab(const core::shared::Tab& tab);
core::shared::Tab tab_from_anchored(AnchoredEdit edit, std::vector<std::string> track_ids);

}  // namespace ortle::collab
