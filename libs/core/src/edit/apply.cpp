/*
 * Sends each edit to the group of functions that carries it out, and provides the track helpers
 * for edits: lookup by index, refusal sentences, growing a track and copying a range of it. A
 * track's notes are a flat byte array of kSpaceBytes per space, so the helpers must keep its
 * length in step with the space count.
 */
#include "ortle/core/edit/apply.hpp"

#include "edit/apply_groups.hpp"
#include "edit/edit_support.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

#include <algorithm>
#include <type_traits>

namespace ortle::core {

base::Result<void> apply_edit_to_song(Song& song, const Edit& edit) {
    return std::visit(
        [&](const auto& variant) -> base::Result<void> {
            using T = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<T, Edit::SetNote> || std::is_same_v<T, Edit::SetTechnique> ||
                          std::is_same_v<T, Edit::SetText> || std::is_same_v<T, Edit::Clear> ||
                          std::is_same_v<T, Edit::InsertSpaces> || std::is_same_v<T, Edit::DeleteSpaces> ||
                          std::is_same_v<T, Edit::MoveNoteString> || std::is_same_v<T, Edit::Paste>) {
                return detail::apply_note_edit(song, edit);
            } else if constexpr (std::is_same_v<T, Edit::SetTimeRegion> ||
                                 std::is_same_v<T, Edit::RemoveTimeRegion>) {
                return detail::apply_region_edit(song, edit);
            } else {
                // Every operation not listed above lands here, so a new note or region edit must
                // be added to its list or it will be handled as a bar edit without a compile error
                // at this point.
                return detail::apply_bar_edit(song, edit);
            }
        },
        edit.op);
}

// The pointer refers into the vector and goes stale if tracks are added or removed.
base::Result<SongTrack*> track_for_edit(std::vector<SongTrack>& tracks, std::uint64_t index) {
    if (index >= tracks.size()) return base::fail(no_track_sentence(index));
    return &tracks[index];
}

base::Result<const SongTrack*> track_for_edit(const std::vector<SongTrack>& tracks, std::uint64_t index) {
    if (index >= tracks.size()) return base::fail(no_track_sentence(index));
    return &tracks[index];
}

std::string no_track_sentence(std::uint64_t index) { return base::fill("No track {}.", detail::one_based(index)); }
std::string no_track_sentence(std::string_view id) { return base::fill("No track {}.", id); }

std::string track_too_long_sentence() {
    return base::fill("A track can hold at most {} spaces.", kMaxTrackSpaces);
}

// Only grows: a smaller or equal `n` changes nothing, and one over the limit is refused before
// anything is touched. New spaces get zero note bytes and, where the track has time regions, a
// pair of ones each, so the arrays and the count agree.
base::Result<void> ensure_track_spaces(SongTrack& track, std::uint64_t n) {
    if (n <= track.space_count) return {};
    if (n > kMaxTrackSpaces) return base::fail(track_too_long_sentence());
    track.notes.resize(static_cast<std::size_t>(n) * kSpaceBytes, 0);
    if (track.time_regions) track.time_regions->resize(static_cast<std::size_t>(n) * 2, 1);
    track.space_count = static_cast<std::uint32_t>(n);
    return {};
}

base::Result<Clip> copy_track_clip(const Song& song, std::uint64_t track_index, std::uint64_t from,
                                   std::uint64_t to) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, track_index));
    const SongTrack& track = *found;
    // Clamping the end first and the start to it turns a reversed or out-of-range request into an
    // empty clip. In a track of 100 spaces, 90 to 120 copies 90 up to but not including 100.
    const std::uint64_t e = std::min<std::uint64_t>(to, track.space_count);
    const std::uint64_t b = std::min(from, e);
    Clip clip;
    clip.strings = track.strings;
    clip.slots.assign(track.notes.begin() + static_cast<std::ptrdiff_t>(b * kSpaceBytes),
                      track.notes.begin() + static_cast<std::ptrdiff_t>(e * kSpaceBytes));
    // Relies on the map being ordered by space first, so the scan can start at the range and stop
    // at its end.
    for (auto it = track.velocities.lower_bound(NotePlace{static_cast<std::uint32_t>(b), 0});
         it != track.velocities.end() && it->first.space < e; ++it) {
        // Places are made relative to the clip's start: with b = 90, a velocity at space 92 is
        // stored at 2.
        clip.velocities.emplace(NotePlace{static_cast<std::uint32_t>(it->first.space - b), it->first.string},
                                it->second);
    }
    return clip;
}

}  // namespace ortle::core
