#pragma once
// Applying one edit to a song: the edit's checks in their fixed order, then the change, or
// one user-facing sentence that says why the edit was refused.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// Applies one edit to the song or refuses with a sentence. Most refusals leave the song as it
// was; Clear, InsertSpaces and DeleteSpaces refuse a bad later track index after changing the
// earlier tracks (callers needing all-or-nothing keep a copy).
base::Result<void> apply_edit_to_song(Song& song, const Edit& edit);

// The track at a zero-based index, or no_track_sentence(index).
base::Result<SongTrack*> track_for_edit(std::vector<SongTrack>& tracks, std::uint64_t index);
base::Result<const SongTrack*> track_for_edit(const std::vector<SongTrack>& tracks, std::uint64_t index);

// The refusal for a track index past the last: "No track {}." naming index + 1 (the largest
// index names 18446744073709551616; nothing wraps to 0). Every refusal of a track index says this.
std::string no_track_sentence(std::uint64_t index);
// The refusal for a track id that names no track: "No track {}." with the id as given.
std::string no_track_sentence(std::string_view id);

// Grows a track shorter than n spaces to n (empty spaces, time-region pairs (1, 1)); refuses
// n above the most spaces a track can hold, changing nothing.
base::Result<void> ensure_track_spaces(SongTrack& track, std::uint64_t n);

// The refusal for a track that would grow past kMaxTrackSpaces.
std::string track_too_long_sentence();

// The clip of spaces [from, to) of one track (both capped at the track's end); refuses a bad
// track index with "No track {}.".
base::Result<Clip> copy_track_clip(const Song& song, std::uint64_t track, std::uint64_t from,
                                   std::uint64_t to);

}  // namespace ortle::core
