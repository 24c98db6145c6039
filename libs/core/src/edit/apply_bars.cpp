// Edits of the bar structure: adding, removing and marking bar lines, appending and cutting
// bars, shifting and recreating bar lines. Each works on the song's bar-line list and stores
// it back as the song's bar list.

#include "edit/apply_groups.hpp"
#include "edit/edit_support.hpp"
#include "edit/structure_edits.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/bars.hpp"
#include "ortle/core/edit/upgrade.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ortle::core {

namespace {

// The line at exactly `space`, or end().
std::vector<BarLine>::iterator find_line(std::vector<BarLine>& lines, std::uint64_t space) {
    // The binary search relies on the lines being in ascending order of space. It lands on the
    // first line at or past `space`, so the result still has to be compared: with lines at 0, 16
    // and 32, a search for 20 lands on 32 and gives end().
    auto it = std::lower_bound(lines.begin(), lines.end(), space,
                               [](const BarLine& line, std::uint64_t s) { return line.space < s; });
    return (it != lines.end() && it->space == space) ? it : lines.end();
}

// The number of bars between the lines of a bar-line map (distinct ascending positions).
std::uint64_t bars_between(const std::vector<BarLine>& lines) { return lines.empty() ? 0 : lines.size() - 1; }

// True when some byte of the space's note record is not zero.
bool space_has_content(const SongTrack& track, std::uint64_t space) {
    // A space's record is kSpaceBytes long and begins at space * kSpaceBytes, so `space` must be
    // below the track's space count.
    const auto first = track.notes.begin() + static_cast<std::ptrdiff_t>(space * kSpaceBytes);
    return std::any_of(first, first + kSpaceBytes, [](std::uint8_t b) { return b != 0; });
}

// The song time (in plain spaces) at which a position of the track starts: the start of that
// space, or the track's end for positions at or past its end.
double time_of_position(const std::vector<double>& ticks, std::uint64_t position) {
    // `ticks` must not be empty: its last entry is the track's end, one past the entry of the last
    // space. At 240 ticks to a plain space, an entry of 360 gives 1.5.
    const std::size_t last = ticks.size() - 1;
    return ticks[std::min<std::uint64_t>(position, last)] / 240.0;
}

}  // namespace

std::string too_many_bars_sentence() { return base::fill("A song holds at most {} bars.", kMaxBars); }

// Cuts by song time, not by space index: `c` is a position in plain spaces, and the index it falls
// on is looked up per track, because spaces of different tracks may start at different times.
void truncate_song(Song& song, std::uint32_t c) {
    std::vector<BarLine> lines = bar_line_map(song);
    // upper_bound keeps a line at exactly `c`, which then closes the last bar.
    lines.erase(std::upper_bound(lines.begin(), lines.end(), c,
                                 [](std::uint32_t s, const BarLine& line) { return s < line.space; }),
                lines.end());
    set_bar_list(song, lines);

    for (SongTrack& track : song.tracks) {
        const std::vector<double> ticks = track_space_ticks(track);
        // `k` becomes the first space that starts at `c` or later. With starts at 0, 160, 320 and
        // 480 ticks, c = 2 gives k = 3, as 480 / 240 = 2. The tolerance keeps a start that
        // rounding puts just under `c` from surviving the cut.
        std::uint64_t k = 0;
        while (k < track.space_count && ticks[k] / 240.0 < double(c) - detail::kTimeTolerance) ++k;
        if (k >= track.space_count) continue;
        track.notes.resize(static_cast<std::size_t>(k) * kSpaceBytes);
        if (track.time_regions) track.time_regions->resize(static_cast<std::size_t>(k) * 2);
        track.space_count = static_cast<std::uint32_t>(k);
        // Velocities are ordered by space and then by string, so everything from {k, 0} on belongs
        // to a removed space.
        track.velocities.erase(track.velocities.lower_bound(NotePlace{static_cast<std::uint32_t>(k), 0}),
                               track.velocities.end());
        auto changes = track_effect_changes_at(track);
        std::erase_if(changes, [k](const EffectChangeAt& ch) { return ch.space >= k; });
        detail::store_effect_changes(track, std::move(changes));
    }
}

// Works in two passes, sizes and limit first, growth second, so a track that would become too long
// is reported before any track has changed.
base::Result<void> extend_tracks_to_length(std::vector<SongTrack>& tracks, std::uint32_t end) {
    std::vector<std::uint64_t> grown(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const SongTrack& track = tracks[i];
        const double length = track_space_ticks(track).back() / 240.0;
        grown[i] = track.space_count;
        const double missing = double(end) - length;
        // A track that is already long enough keeps its present count and isn't held to the limit.
        if (missing <= detail::kTimeTolerance) continue;
        // An added space counts as one plain space. A length of 9.5 and an end of 12 leave 2.5
        // missing, so three spaces are added and the track ends at 12.5. Without the subtracted
        // tolerance, a rounding error just above a whole number would add one space too many.
        grown[i] += static_cast<std::uint64_t>(std::ceil(missing - detail::kTimeTolerance));
        if (grown[i] > kMaxTrackSpaces) return base::fail(track_too_long_sentence());
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        ORTLE_TRY(ensure_track_spaces(tracks[i], grown[i]));
    }
    return {};
}

namespace detail {

// Gives true when the line should be inserted and false when there is nothing to do. Positions 0
// and `end` are refused because they are the song's outer edges.
base::Result<bool> bar_line_to_add(std::uint32_t space, std::uint32_t end, bool exists, std::uint64_t bars) {
    if (space == 0 || space >= end) return base::fail("Bar lines go inside the song; use Add Bars to lengthen it.");
    // This comes before the limit check, so repeating an existing line succeeds even in a song
    // that already has kMaxBars bars.
    if (exists) return false;
    if (bars + 1 > kMaxBars) return base::fail(too_many_bars_sentence());
    return true;
}

// All checks come before the first assignment, so a refused edit leaves `line` as it was. They
// test e.space, so the caller must pass the line that lies at that position.
base::Result<void> mark_bar_line(BarLine& line, const Edit::SetBarLine& e, std::uint32_t end) {
    if (e.open_repeat && e.space >= end) return base::fail("A repeat can't open at the end of the song.");
    if (e.close_repeat && e.space == 0) return base::fail("A repeat can't close at the start of the song.");
    if (e.double_bar && e.space >= end) return base::fail("Kelvane files can't store a double bar at the very end.");
    line.double_bar = e.double_bar;
    line.open_repeat = e.open_repeat;
    if (e.close_repeat) {
        line.close_repeat = true;
        // The optional carries the repeat count, and a count of 0 is stored as 1. Clearing the
        // closing repeat leaves the old repeat_count in place.
        line.repeat_count = std::max<std::uint8_t>(*e.close_repeat, 1);
    } else {
        line.close_repeat = false;
    }
    return {};
}

base::Result<void> add_bar_line(Song& song, const Edit::AddBarLine& e) {
    const std::uint32_t end = song_space_count(song);
    std::vector<BarLine> lines = bar_line_map(song);
    ORTLE_TAKE(adding,
               bar_line_to_add(e.space, end, find_line(lines, e.space) != lines.end(), bars_between(lines)));
    // The line is already there, so its marks stay and nothing is stored.
    if (!adding) return {};
    BarLine line;
    line.space = e.space;
    // Inserting at the lower bound keeps the list ascending, which find_line and the other
    // searches depend on.
    lines.insert(std::lower_bound(lines.begin(), lines.end(), e.space,
                                  [](const BarLine& l, std::uint32_t s) { return l.space < s; }),
                 line);
    set_bar_list(song, lines);
    return {};
}

base::Result<void> remove_bar_line(Song& song, const Edit::RemoveBarLine& e) {
    const std::uint32_t end = song_space_count(song);
    if (e.space == 0 || e.space >= end) return base::fail("The first and last bar lines stay.");
    std::vector<BarLine> lines = bar_line_map(song);
    // A position without a line is not an error here, unlike in set_bar_line. Erasing a line joins
    // the bars on both sides of it and drops its marks.
    if (auto it = find_line(lines, e.space); it != lines.end()) lines.erase(it);
    set_bar_list(song, lines);
    return {};
}

base::Result<void> set_bar_line(Song& song, const Edit::SetBarLine& e) {
    const std::uint32_t end = song_space_count(song);
    std::vector<BarLine> lines = bar_line_map(song);
    auto it = find_line(lines, e.space);
    if (it == lines.end()) return base::fail("There is no bar line there.");
    // `it` points into the local list, so the marks reach the song only through set_bar_list
    // below.
    ORTLE_TRY(mark_bar_line(*it, e, end));
    set_bar_list(song, lines);
    return {};
}

base::Result<void> add_bars(Song& song, const Edit::AddBars& e) {
    if (e.spaces < 1 || e.spaces > 64 || e.count == 0) return base::fail("Bars need 1–64 spaces each.");
    const std::uint64_t end = song_space_count(song);
    // The product is taken in 64 bits, so a large count can't wrap round and slip under the limit
    // below.
    const std::uint64_t new_end = end + std::uint64_t{e.count} * e.spaces;
    if (new_end > kMaxTrackSpaces) return base::fail(track_too_long_sentence());
    std::vector<BarLine> lines = bar_line_map(song);
    if (bars_between(lines) + e.count > kMaxBars) return base::fail(too_many_bars_sentence());
    // The first new line lies one bar past the old end, since the old end already has its line.
    // With end 32 and two bars of 16, lines are added at 48 and 64.
    for (std::uint64_t position = end + e.spaces; position <= new_end; position += e.spaces) {
        BarLine line;
        line.space = static_cast<std::uint32_t>(position);
        lines.push_back(line);
    }
    set_bar_list(song, lines);
    for (SongTrack& track : song.tracks) {
        ORTLE_TRY(ensure_track_spaces(track, new_end));
    }
    return {};
}

base::Result<void> remove_unused_bars(Song& song) {
    double used = 0.0;
    for (const SongTrack& track : song.tracks) {
        const std::vector<double> ticks = track_space_ticks(track);
        // Scans backwards and stops at the last filled space. The test reads `s` before
        // decrementing it, so the unsigned counter still reaches space 0 and then ends the loop.
        for (std::uint64_t s = track.space_count; s-- > 0;) {
            if (space_has_content(track, s)) {
                used = std::max(used, ticks[s] / 240.0 + kTimeTolerance);
                break;
            }
        }
        if (!track.effect_changes.empty()) {
            const auto changes = track_effect_changes_at(track);
            // Only the last change is looked at, which relies on the list being in position order.
            used = std::max(used, time_of_position(ticks, changes.back().space) + kTimeTolerance);
        }
    }
    const std::vector<BarLine> lines = bar_line_map(song);
    std::uint32_t cut = lines.back().space;
    // The lines ascend, so the first one at or past `used` is the earliest possible cut. If none
    // qualifies, the cut stays at the last line.
    for (const BarLine& line : lines) {
        if (double(line.space) >= used) {
            cut = line.space;
            break;
        }
    }
    cut = std::max<std::uint32_t>(cut, 16);
    if (cut >= song_space_count(song)) return base::fail("There are no unused bars at the end.");
    truncate_song(song, cut);
    return {};
}

base::Result<void> remove_bars_after(Song& song, const Edit::RemoveBarsAfter& e) {
    std::vector<BarLine> lines = bar_line_map(song);
    if (e.space == 0 || find_line(lines, e.space) == lines.end()) return base::fail("There is no bar line there.");
    if (e.space >= song_space_count(song)) return base::fail("There are no bars after this one.");
    // Subtracting the tolerance makes a note that starts right at the bar line count as after it,
    // despite rounding.
    const double from = double(e.space) - kTimeTolerance;
    for (const SongTrack& track : song.tracks) {
        const std::vector<double> ticks = track_space_ticks(track);
        bool filled = false;
        // `s` is already decremented when ticks[s] is read, so the read stays within the track.
        // The scan ends at the first space that starts before the line.
        for (std::uint64_t s = track.space_count; s-- > 0 && ticks[s] / 240.0 >= from;) {
            if (space_has_content(track, s)) {
                filled = true;
                break;
            }
        }
        for (const auto& change : track_effect_changes_at(track)) {
            if (filled) break;
            filled = time_of_position(ticks, change.space) >= from;
        }
        // Unlike remove_unused_bars, this refuses when content is in the way. Every track has to
        // pass before truncate_song changes anything.
        if (filled) return base::fail("Bars after the cursor's bar aren't empty, so they can't be removed.");
    }
    truncate_song(song, e.space);
    return {};
}

base::Result<void> shift_bar_lines(Song& song, const Edit::ShiftBarLines& e) {
    if (e.count == 0) return {};
    std::vector<BarLine> lines = bar_line_map(song);
    // Signed 64-bit positions let a negative count go below zero without wrapping.
    std::vector<std::int64_t> moved(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int64_t p = lines[i].space;
        if (lines[i].space > e.at) {
            p += e.count;
            if (p < 1) p = 0;
        }
        moved[i] = p;
    }
    for (std::size_t i = 1; i < moved.size(); ++i) {
        // Positions must stay strictly ascending; two equal ones would enclose a bar without
        // spaces.
        if (moved[i] <= moved[i - 1]) return base::fail("That would close up a bar; remove the bar line instead.");
    }
    const std::int64_t old_end = song_space_count(song);
    const std::int64_t new_end = moved.back();
    // The limit applies only when the song gets longer, so shortening an overlong song is still
    // possible.
    if (new_end > old_end && new_end > std::int64_t{kMaxTrackSpaces}) return base::fail(track_too_long_sentence());
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].space = static_cast<std::uint32_t>(moved[i]);
    // Tracks are only lengthened here; a song that gets shorter keeps its notes. Growing comes
    // before storing the lines, so a failure leaves the old bar list in place.
    ORTLE_TRY(extend_tracks_to_length(song.tracks, static_cast<std::uint32_t>(new_end)));
    set_bar_list(song, lines);
    return {};
}

base::Result<void> recreate_bar_lines(Song& song, const Edit::RecreateBarLines& e) {
    if (e.every > 64) return base::fail("Bars hold at most 64 spaces.");
    const std::uint64_t end = song_space_count(song);
    // Rounds up, so a remainder becomes a shorter last bar: end 50 with 16 per bar gives (50 + 15)
    // / 16 = 4 bars, with lines at 0, 16, 32, 48 and 50. A value of 0 for `every` asks for one bar
    // over the whole song.
    const std::uint64_t bars = e.every == 0 ? (end > 0 ? 1 : 0) : (end + e.every - 1) / e.every;
    if (bars > kMaxBars) return base::fail(too_many_bars_sentence());
    std::vector<BarLine> old_lines = bar_line_map(song);
    std::vector<BarLine> lines;
    lines.reserve(bars + 1);
    auto add = [&](std::uint64_t position) {
        // An old line at the same position is copied with its marks; old lines at other positions
        // disappear along with theirs.
        auto old = find_line(old_lines, position);
        if (old != old_lines.end()) {
            lines.push_back(*old);
        } else {
            BarLine line;
            line.space = static_cast<std::uint32_t>(position);
            lines.push_back(line);
        }
    };
    if (e.every == 0) {
        add(0);
    } else {
        // The loop stops short of `end`, so an end that is a multiple of `every` isn't added a
        // second time below.
        for (std::uint64_t position = 0; position < end; position += e.every) add(position);
    }
    add(end);
    set_bar_list(song, lines);
    return {};
}

base::Result<void> apply_bar_edit(Song& song, const Edit& edit) {
    return std::visit(
        [&](const auto& e) -> base::Result<void> {
            using T = std::decay_t<decltype(e)>;
            // The branch is chosen at compile time for the type held in edit.op, so `e` has the
            // exact type its function takes. Operations without a branch end in the failure at the
            // bottom.
            if constexpr (std::is_same_v<T, Edit::AddBarLine>) return add_bar_line(song, e);
            else if constexpr (std::is_same_v<T, Edit::RemoveBarLine>) return remove_bar_line(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetBarLine>) return set_bar_line(song, e);
            else if constexpr (std::is_same_v<T, Edit::AddBars>) return add_bars(song, e);
            else if constexpr (std::is_same_v<T, Edit::RemoveUnusedBars>) return remove_unused_bars(song);
            else if constexpr (std::is_same_v<T, Edit::RemoveBarsAfter>) return remove_bars_after(song, e);
            else if constexpr (std::is_same_v<T, Edit::ShiftBarLines>) return shift_bar_lines(song, e);
            else if constexpr (std::is_same_v<T, Edit::RecreateBarLines>) return recreate_bar_lines(song, e);
            else if constexpr (std::is_same_v<T, Edit::AddTrack>) return add_track(song, e);
            else if constexpr (std::is_same_v<T, Edit::DeleteTrack>) return delete_track(song, e);
            else if constexpr (std::is_same_v<T, Edit::MoveTrack>) return move_track(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetTrackProps>) return set_track_props(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetSongInfo>) return set_song_info(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetTempo>) return set_tempo(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetTrackEffect>) return set_track_effect(song, e);
            else if constexpr (std::is_same_v<T, Edit::RemoveTrackEffect>) return remove_track_effect(song, e);
            else if constexpr (std::is_same_v<T, Edit::SetVelocity>) return set_velocity(song, e);
            else return base::fail("This edit is not a bar, track or timing edit.");
        },
        edit.op);
}

}  // namespace detail
}  // namespace ortle::core
