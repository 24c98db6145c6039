/*
 * Carries a paste over another edit. Each clip entry lands on its own track, so transform_paste
 * asks space_effect and map_track_index for each entry separately, and pieces_of cuts the entry
 * where the edit opens or closes spaces. If the entries still form one block the paste stays one
 * edit; otherwise it becomes one single-track paste per surviving piece.
 */
#include "rules.hpp"

#include <algorithm>

namespace ortle::collab::detail {

namespace {

using Kind = SpaceEffect::Kind;

// Spaces [from, to) of one clip entry, pasted at `at`.
struct Piece {
    // `from` and `to` count within the clip entry, `at` is a position on the track.
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t at = 0;
};

// The pieces of a clip entry of n spaces pasted at `at` on a track with the effect e.
std::vector<Piece> pieces_of(std::uint64_t at, std::uint64_t n, const SpaceEffect& e, bool first) {
    std::vector<Piece> out;
    const std::uint64_t end = saturating_add(at, n);
    // A piece whose new position would overflow is dropped.
    const auto put = [&](std::uint64_t from, std::uint64_t to, Pos where) {
        if (where) out.push_back({from, to, *where});
    };
    switch (e.kind) {
        case Kind::None: put(0, n, at); break;
        case Kind::Insert:
            // An insertion strictly inside the paste splits it around the new spaces: 4 spaces at
            // 4 with 2 inserted at 6 give [0, 2) at 4 and [2, 4) at 8.
            if (at < e.u && e.u < end) {
                put(0, e.u - at, at);
                put(e.u - at, n, checked_add(e.u, e.c));
            } else {
                put(0, n, (e.u < at || (e.u == at && first)) ? checked_add(at, e.c) : Pos(at));
            }
            break;
        case Kind::Delete: {
            const std::uint64_t gone = saturating_add(e.u, e.c);
            // What was to land on deleted spaces is lost and the rest closes up: 6 spaces at 4
            // with [6, 8) deleted give [0, 2) at 4 and [4, 6) at 6.
            if (e.u > at) put(0, std::min(e.u - at, n), at);
            if (end > gone) put(gone > at ? gone - at : 0, n, at < gone ? e.u : at - e.c);
            break;
        }
        case Kind::Replace:
            // Only a paste wholly before or wholly behind the replaced stretch survives; an
            // overlap yields no piece.
            if (end <= e.u) put(0, n, at);
            else if (at >= e.v) put(0, n, after_replace(at, e));
            break;
        case Kind::Untracked: break;
    }
    return out;
}

// Spaces [from, to) of a clip entry as an entry of their own.
core::Clip clip_part(const core::Clip& clip, std::uint64_t from, std::uint64_t to) {
    core::Clip out;
    out.strings = clip.strings;
    out.slots.assign(clip.slots.begin() + static_cast<std::ptrdiff_t>(from * core::kSpaceBytes),
                     clip.slots.begin() + static_cast<std::ptrdiff_t>(to * core::kSpaceBytes));
    // Velocities are keyed by their place in the clip, so they are cut and shifted with the slots:
    // with `from` 2, space 3 becomes 1.
    for (const auto& [place, velocity] : clip.velocities) {
        if (place.space < from || place.space >= to) continue;
        out.velocities.emplace(core::NotePlace{static_cast<std::uint32_t>(place.space - from), place.string}, velocity);
    }
    return out;
}

}  // namespace

std::vector<Edit> transform_paste(const Edit::Paste& a, const AnchoredEdit& b, bool first) {
    if (a.clip.empty()) return {Edit(a)};
    const auto* deleted = std::get_if<Edit::DeleteTrack>(&b.edit.op);
    struct Entry {
        std::vector<Piece> pieces;
        std::optional<std::uint64_t> track;
        std::uint64_t n = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(a.clip.size());
    bool whole = true;
    for (std::uint64_t k = 0; k < a.clip.size(); ++k) {
        Entry entry;
        entry.n = a.clip[k].slots.size() / core::kSpaceBytes;
        const Pos t = checked_add(a.track, k);
        if (t && !(deleted && deleted->track == *t) && entry.n != 0) {
            entry.pieces = pieces_of(a.at, entry.n, space_effect(*t, b), first);
            entry.track = map_track_index(*t, b.edit);
        }
        const bool covers = entry.pieces.size() == 1 && entry.pieces[0].from == 0 && entry.pieces[0].to == entry.n;
        // One paste can only express entries on consecutive tracks at one position. A paste on
        // tracks 1 and 2 over a track added after 1 needs tracks 1 and 3, so it is split.
        if (!covers || !entry.track) whole = false;
        // While every entry so far is whole, entry 0 has its track and its one piece.
        if (whole && k > 0 &&
            (*entry.track != *entries[0].track + k || entry.pieces[0].at != entries[0].pieces[0].at))
            whole = false;
        entries.push_back(std::move(entry));
    }
    if (whole) return {Edit(Edit::Paste{*entries[0].track, entries[0].pieces[0].at, a.clip})};
    std::vector<Edit> out;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].track) continue;
        for (const Piece& p : entries[k].pieces)
            out.emplace_back(Edit::Paste{*entries[k].track, p.at, {clip_part(a.clip[k], p.from, p.to)}});
    }
    return out;
}

}  // namespace ortle::collab::detail
