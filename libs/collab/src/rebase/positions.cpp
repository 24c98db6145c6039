/*
 * Works out where the places named by one edit lie once another edit has been applied, for spaces
 * within a track and for track numbers. space_effect reduces an edit to what it does to the
 * positions of one track, and the rules in detail carry a cell, an insert point or a range over
 * that effect. They give an empty result where the place is gone, can't be followed or would
 * overflow. map_track_index does the same for track numbers. Nothing here keeps state.
 */
#include "rules.hpp"

#include <algorithm>

namespace ortle::collab {

using detail::checked_add;
using detail::saturating_add;
using Kind = SpaceEffect::Kind;

SpaceEffect space_effect(std::uint64_t t, const AnchoredEdit& b) {
    const auto lists = [t](const std::vector<std::uint64_t>& tracks) {
        return std::find(tracks.begin(), tracks.end(), t) != tracks.end();
    };
    if (const auto* e = std::get_if<Edit::InsertSpaces>(&b.edit.op); e && lists(e->tracks))
        return {Kind::Insert, e->at, e->count};
    if (const auto* e = std::get_if<Edit::DeleteSpaces>(&b.edit.op); e && lists(e->tracks))
        return {Kind::Delete, e->at, e->count};
    if (const auto* e = std::get_if<Edit::SetTimeRegion>(&b.edit.op); e && e->track == t) {
        // A region "in the time of 0" or running backwards is refused when applied; what it
        // would do to the track's positions cannot be followed, so nothing is divided by it.
        if (e->in_time_of == 0 || e->to < e->from) return {Kind::Untracked};
        // A region from 8 to 16 with 3 spaces in the time of 4 holds 2 groups, so its 8 spaces
        // become 6.
        const std::uint64_t groups = (e->to - e->from) / e->in_time_of;
        // Dividing first detects that the product below would overflow; a wrapped length would
        // move later positions to wrong places.
        if (e->spaces != 0 && groups > std::numeric_limits<std::uint64_t>::max() / e->spaces) return {Kind::Untracked};
        return {Kind::Replace, e->from, 0, e->to, groups * e->spaces};
    }
    if (const auto* e = std::get_if<Edit::RemoveTimeRegion>(&b.edit.op); e && e->track == t) {
        // The edit alone doesn't tell which region it removes, so the bounds and the new length
        // come from the anchor; without one the effect can't be followed.
        if (!b.region || (*b.region)[1] < (*b.region)[0]) return {Kind::Untracked};
        return {Kind::Replace, (*b.region)[0], 0, (*b.region)[1], (*b.region)[2]};
    }
    return {};
}

std::optional<std::uint64_t> map_track_index(std::uint64_t t, const Edit& b) {
    if (const auto* m = std::get_if<Edit::MoveTrack>(&b.op)) {
        if (t == m->from) return m->to;
        // The moved track is taken out first and then put back in at `to`. Moving 1 to 3 turns 2
        // into 1, 3 into 2, and leaves 4 at 4.
        const std::uint64_t u = m->from < t ? t - 1 : t;
        return u >= m->to ? u + 1 : u;
    }
    if (const auto* d = std::get_if<Edit::DeleteTrack>(&b.op)) {
        if (t == d->track) return std::nullopt;
        return t > d->track ? t - 1 : t;
    }
    // A track added without a position shifts no number.
    if (const auto* a = std::get_if<Edit::AddTrack>(&b.op); a && a->after) return t > *a->after ? t + 1 : t;
    return t;
}

namespace detail {

// Keeps the distance to the end of the replaced stretch: with u 8, v 16 and len 6, position 20
// becomes 18.
Pos after_replace(std::uint64_t s, const SpaceEffect& e) {
    // s >= v >= u, so s - v + u does not wrap.
    return checked_add(s - e.v + e.u, e.len);
}

// A cell is lost when its space is deleted or replaced. `first` settles a tie with an insertion at
// the same position: with 2 spaces inserted at 5, cell 5 becomes 7 when it is true and stays 5
// otherwise.
Pos cell_rule(std::uint64_t s, const SpaceEffect& e, bool first) {
    switch (e.kind) {
        case Kind::None: return s;
        case Kind::Insert:
            if (e.u < s || (e.u == s && first)) return checked_add(s, e.c);
            return s;
        case Kind::Delete:
            if (s < e.u) return s;
            if (s < saturating_add(e.u, e.c)) return std::nullopt;
            return s - e.c;
        case Kind::Replace:
            if (s < e.u) return s;
            if (s < e.v) return std::nullopt;
            return after_replace(s, e);
        case Kind::Untracked: return std::nullopt;
    }
    return std::nullopt;
}

// An insert point lies between spaces, so it outlives a deletion around it and falls to the place
// where the gap closed.
Pos insert_point_rule(std::uint64_t p, const SpaceEffect& e, bool first) {
    switch (e.kind) {
        case Kind::None: return p;
        case Kind::Insert:
            if (e.u < p || (e.u == p && first)) return checked_add(p, e.c);
            return p;
        case Kind::Delete:
            if (p < e.u) return p;
            if (p < saturating_add(e.u, e.c)) return e.u;
            return p - e.c;
        case Kind::Replace:
            // A point at the start of the stretch still lies before it and stays, whereas
            // cell_rule drops the cell there.
            if (p <= e.u) return p;
            if (p < e.v) return std::nullopt;
            return after_replace(p, e);
        case Kind::Untracked: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// The range rule's one-range result before the check that it is not empty; none: dropped.
std::optional<Range> moved_range(Range r, const SpaceEffect& e) {
    switch (e.kind) {
        case Kind::None: return r;
        case Kind::Insert: {
            // Spaces inserted at the start push the range along, and those inserted at its end
            // stay outside. Inside, they stretch it: [4, 8) with 2 inserted at 6 becomes [4, 10).
            const Pos f = e.u <= r.from ? checked_add(r.from, e.c) : Pos(r.from);
            const Pos t = e.u < r.to ? checked_add(r.to, e.c) : Pos(r.to);
            if (!f || !t) return std::nullopt;
            return Range{*f, *t};
        }
        case Kind::Delete: {
            const std::uint64_t end = saturating_add(e.u, e.c);
            // Both ends move like insert points, so a range deleted as a whole comes out empty and
            // the callers drop it. With [6, 10) deleted, [4, 8) becomes [4, 6).
            const auto end_of = [&](std::uint64_t x) { return x <= e.u ? x : (x < end ? e.u : x - e.c); };
            return Range{end_of(r.from), end_of(r.to)};
        }
        case Kind::Replace: {
            if (r.to <= e.u) return r;
            if (r.from >= e.v) {
                const Pos f = after_replace(r.from, e);
                const Pos t = after_replace(r.to, e);
                if (!f || !t) return std::nullopt;
                return Range{*f, *t};
            }
            // A range that covers the whole replaced stretch keeps its start and takes on the new
            // length; one that cuts into it partly is dropped, as its end has no counterpart.
            if (r.from <= e.u && r.to >= e.v) {
                const Pos t = after_replace(r.to, e);
                if (!t) return std::nullopt;
                return Range{r.from, *t};
            }
            return std::nullopt;
        }
        case Kind::Untracked: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Range> range_rule(Range r, const SpaceEffect& e) {
    std::vector<Range> out;
    if (e.kind == Kind::Insert && r.from < e.u && e.u < r.to) {
        // The inserted spaces are spared: the range splits around them.
        out.push_back({r.from, e.u});
        // [4, 8) with 2 spaces inserted at 6 becomes [4, 6) and [8, 10). Since u is below `to`, u
        // + c can't wrap when this sum doesn't; if it does, only the first part remains.
        const Pos t = checked_add(r.to, e.c);
        if (t) out.push_back({e.u + e.c, *t});
        return out;
    }
    if (const auto moved = moved_range(r, e); moved && moved->from < moved->to) out.push_back(*moved);
    return out;
}

std::optional<Range> region_range_rule(Range r, const SpaceEffect& e) {
    const auto moved = moved_range(r, e);
    // A time region can't be split or resized, so unlike range_rule this refuses a result whose
    // length has changed, such as one with spaces inserted in its middle.
    if (!moved || moved->from >= moved->to || moved->to - moved->from != r.to - r.from) return std::nullopt;
    return moved;
}

}  // namespace detail

std::vector<std::uint64_t> track_edit_indices(const Edit& edit) {
    // These are the numbers that the track list edits themselves name; edit_tracks gives nothing
    // for such edits.
    if (const auto* m = std::get_if<Edit::MoveTrack>(&edit.op)) return {m->from, m->to};
    if (const auto* d = std::get_if<Edit::DeleteTrack>(&edit.op)) return {d->track};
    if (const auto* a = std::get_if<Edit::AddTrack>(&edit.op); a && a->after) return {*a->after};
    return {};
}

// transform_list compares the number of distinct tracks before and after to find lost edits. A
// type that yields none here counts as lost only when no edit at all is left of it.
std::vector<std::uint64_t> edit_tracks(const Edit& edit) {
    return std::visit(
        [](const auto& e) -> std::vector<std::uint64_t> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Edit::Clear> || std::is_same_v<T, Edit::InsertSpaces> ||
                          std::is_same_v<T, Edit::DeleteSpaces>) {
                return e.tracks;
            } else if constexpr (std::is_same_v<T, Edit::Paste>) {
                std::vector<std::uint64_t> out;
                out.reserve(e.clip.size());
                // Clip entry k belongs to track + k, the same mapping that transform_paste uses.
                for (std::uint64_t k = 0; k < e.clip.size(); ++k) out.push_back(e.track + k);
                return out;
            } else if constexpr (std::is_same_v<T, Edit::SetNote> || std::is_same_v<T, Edit::SetTechnique> ||
                                 std::is_same_v<T, Edit::SetText> || std::is_same_v<T, Edit::MoveNoteString> ||
                                 std::is_same_v<T, Edit::SetTrackEffect> ||
                                 std::is_same_v<T, Edit::RemoveTrackEffect> ||
                                 std::is_same_v<T, Edit::SetTimeRegion> ||
                                 std::is_same_v<T, Edit::RemoveTimeRegion> ||
                                 std::is_same_v<T, Edit::SetTrackProps> || std::is_same_v<T, Edit::SetVelocity>) {
                return {e.track};
            } else {
                return {};
            }
        },
        edit.op);
}

}  // namespace ortle::collab
