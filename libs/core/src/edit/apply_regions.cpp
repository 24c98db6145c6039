// Edits of time regions: making a stretch of a track a region of another number of spaces, and
// turning a region (or one group of it) back into plain spaces.

#include "edit/apply_groups.hpp"
#include "edit/edit_support.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/time_regions.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <type_traits>

namespace ortle::core {

namespace {

// The index in the new group layout of old space i: groups of h become groups of g, each space
// going to the nearest new place of its group.
std::uint64_t respaced_index(std::uint64_t i, std::uint64_t h, std::uint64_t g) {
    // Adding h / 2 before the division rounds v * g / h to the nearest place. With h = 2 and g =
    // 3, index 3 has u = 1 and v = 1 and goes to 3 + (3 + 1) / 2 = 5. The cap at g - 1 keeps the
    // end of a group from rounding into the next one: h = 3, g = 1, v = 2 gives 1 and is held at
    // 0.
    const std::uint64_t u = i / h;
    const std::uint64_t v = i % h;
    return u * g + std::min(g - 1, (v * g + h / 2) / h);
}

// Every byte of the record counts, so a space that holds just a technique byte is not empty.
bool is_empty_record(const std::uint8_t* record) {
    return std::all_of(record, record + kSpaceBytes, [](std::uint8_t b) { return b == 0; });
}

// Each group of in_time_of selected spaces becomes a group of spaces, so 4 selected spaces made 3
// in the time of 2 end up as 6. The selection must be whole groups and must not touch an existing
// region.
base::Result<void> set_time_region(Song& song, const Edit::SetTimeRegion& e) {
    const auto in_range = [](std::uint8_t n) { return n >= 1 && n <= 32; };
    if (!in_range(e.spaces) || !in_range(e.in_time_of) || e.spaces == e.in_time_of)
        return base::fail("A time region fits 1–32 spaces into a different 1–32.");
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    if (e.from >= e.to || e.to > track.space_count) return base::fail("Select the spaces for the region first.");
    const std::uint64_t selected = e.to - e.from;
    if (selected % e.in_time_of != 0)
        return base::fail(base::fill("Select a multiple of {} spaces ({} are selected).", e.in_time_of, selected));
    SpaceCursor cursor{e.from, e.to};
    if (next_region_space(track, cursor))
        return base::fail("Part of the selection is already in a time region; remove it first.");
    TimeRegionPair pair;
    pair.spaces = e.spaces;
    pair.in_time_of = e.in_time_of;
    return respace_time_region(track, e.from, e.to, e.in_time_of, e.spaces, pair);
}

// A region's bounds are not stored. They are found by walking out from the cursor while the pair
// stays the same, so adjoining regions with equal pairs are taken as one.
base::Result<void> remove_time_region(Song& song, const Edit::RemoveTimeRegion& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    const TimeRegionPair plain;
    if (e.space >= track.space_count || time_region_at(track, e.space) == plain)
        return base::fail("The cursor is not in a time region.");
    const TimeRegionPair pair = time_region_at(track, e.space);
    std::uint64_t start = e.space;
    while (start > 0 && time_region_at(track, start - 1) == pair) --start;
    std::uint64_t end = e.space + 1;
    while (end < track.space_count && time_region_at(track, end) == pair) ++end;
    const std::uint64_t m = pair.in_time_of;
    const std::uint64_t n = pair.spaces;
    if (e.portion) {
        // Start of the cursor's group, counted from the start of the run: with start 10, n = 3 and
        // the cursor at 14, q is 10 + 3 * 1 = 13 and the group is 13 to 15.
        const std::uint64_t q = start + n * ((e.space - start) / n);
        if (q + n > end)
            return base::fail("The spaces under the cursor aren't a whole group; remove the region instead.");
        return respace_time_region(track, q, q + n, n, m, plain);
    }
    if ((end - start) % n != 0) return base::fail("This region doesn't divide evenly; clear it by hand.");
    return respace_time_region(track, start, end, n, m, plain);
}

}  // namespace

// Replaces the spaces [from, to), read as groups of h, by groups of g marked with the pair. The
// caller must pass a range inside the track whose length is a multiple of h, or indexes would run
// past the n new spaces. Both refusals come before the first change to the track, so a refused
// call leaves it as it was.
base::Result<void> respace_time_region(SongTrack& track, std::uint64_t from, std::uint64_t to, std::uint64_t h,
                                       std::uint64_t g, TimeRegionPair pair) {
    const std::uint64_t c = to - from;
    const std::uint64_t n = (c / h) * g;
    const std::uint64_t new_count = std::uint64_t{track.space_count} - c + n;
    // The limit is tested only when the track grows, so a track already over it can still be
    // shortened.
    if (n > c && new_count > kMaxTrackSpaces) return base::fail(track_too_long_sentence());

    std::vector<std::uint8_t> placed(static_cast<std::size_t>(n) * kSpaceBytes, 0);
    std::vector<bool> taken(static_cast<std::size_t>(n), false);
    for (std::uint64_t i = 0; i < c; ++i) {
        const std::uint8_t* record = track.notes.data() + (from + i) * kSpaceBytes;
        // Empty spaces claim no place. With h = 4 and g = 3, old spaces 2 and 3 both go to place
        // 2, which is a clash only if both hold something.
        if (is_empty_record(record)) continue;
        const std::uint64_t at = respaced_index(i, h, g);
        if (taken[at])
            return base::fail("Notes in the selection would land on the same space; spread them out first.");
        taken[at] = true;
        std::copy(record, record + kSpaceBytes, placed.begin() + static_cast<std::ptrdiff_t>(at * kSpaceBytes));
    }

    // Maps an old absolute space to its new one, with the same rounding the notes got. For [8, 12)
    // with h = 2 and g = 3, space 9 goes to 10 and space 12 goes to 14.
    const auto moved = [&](std::uint64_t s) -> std::uint64_t {
        if (s < from) return s;
        if (s < to) return from + respaced_index(s - from, h, g);
        return s - c + n;
    };

    const auto notes_at = [&](std::uint64_t space) {
        return track.notes.begin() + static_cast<std::ptrdiff_t>(space * kSpaceBytes);
    };
    track.notes.erase(notes_at(from), notes_at(to));
    track.notes.insert(notes_at(from), placed.begin(), placed.end());

    std::map<NotePlace, std::uint8_t> velocities;
    // Two old places can map to one new place; the entry visited later then wins.
    for (const auto& [place, velocity] : track.velocities) {
        velocities.insert_or_assign(NotePlace{static_cast<std::uint32_t>(moved(place.space)), place.string}, velocity);
    }
    track.velocities = std::move(velocities);

    // Two bytes per space, in_time_of before spaces. A missing table is filled with ones at the
    // old length, so this must run before space_count changes.
    if (!track.time_regions) track.time_regions.emplace(std::size_t{track.space_count} * 2, 1);
    auto& pairs = *track.time_regions;
    const auto pairs_at = [&](std::uint64_t space) { return pairs.begin() + static_cast<std::ptrdiff_t>(space * 2); };
    pairs.erase(pairs_at(from), pairs_at(to));
    std::vector<std::uint8_t> marks;
    marks.reserve(static_cast<std::size_t>(n) * 2);
    for (std::uint64_t i = 0; i < n; ++i) {
        marks.push_back(pair.in_time_of);
        marks.push_back(pair.spaces);
    }
    pairs.insert(pairs_at(from), marks.begin(), marks.end());

    track.space_count = static_cast<std::uint32_t>(new_count);

    // Effect changes are stored as distances, so they are read as absolute spaces, moved and
    // written back.
    auto changes = track_effect_changes_at(track);
    for (auto& change : changes) change.space = moved(change.space);
    detail::store_effect_changes(track, std::move(changes));
    return {};
}

namespace detail {

base::Result<void> apply_region_edit(Song& song, const Edit& edit) {
    if (const auto* set = std::get_if<Edit::SetTimeRegion>(&edit.op)) return set_time_region(song, *set);
    if (const auto* remove = std::get_if<Edit::RemoveTimeRegion>(&edit.op)) return remove_time_region(song, *remove);
    return base::fail("This edit is not a time-region edit.");
}

}  // namespace detail
}  // namespace ortle::core
