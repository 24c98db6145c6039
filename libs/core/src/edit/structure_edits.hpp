#pragma once
// The appliers of the bar, track, info, tempo, effect and velocity edits, one per variant,
// shared between the files that implement them and the dispatch in apply_bars.cpp.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>

namespace ortle::core::detail {

// Spaces and song-time comparisons of the bar edits allow this much rounding error.
inline constexpr double kTimeTolerance = 0.000001;

// What AddBarLine does at `space` of a song `end` spaces long holding `bars` bars, `exists`
// telling whether a line stands there already: true when it adds a line, false when it leaves
// the song as it is; refuses a space outside (0, end) and a line beyond kMaxBars bars.
base::Result<bool> bar_line_to_add(std::uint32_t space, std::uint32_t end, bool exists, std::uint64_t bars);

// Gives the line at `e.space` the marks of SetBarLine in a song `end` spaces long; refuses, the
// line left as it was, a repeat opening or a double bar at the end and a repeat closing at 0.
base::Result<void> mark_bar_line(BarLine& line, const Edit::SetBarLine& e, std::uint32_t end);

base::Result<void> add_bar_line(Song& song, const Edit::AddBarLine& e);
base::Result<void> remove_bar_line(Song& song, const Edit::RemoveBarLine& e);
base::Result<void> set_bar_line(Song& song, const Edit::SetBarLine& e);
base::Result<void> add_bars(Song& song, const Edit::AddBars& e);
base::Result<void> remove_unused_bars(Song& song);
base::Result<void> remove_bars_after(Song& song, const Edit::RemoveBarsAfter& e);
base::Result<void> shift_bar_lines(Song& song, const Edit::ShiftBarLines& e);
base::Result<void> recreate_bar_lines(Song& song, const Edit::RecreateBarLines& e);

base::Result<void> add_track(Song& song, const Edit::AddTrack& e);
base::Result<void> delete_track(Song& song, const Edit::DeleteTrack& e);
base::Result<void> move_track(Song& song, const Edit::MoveTrack& e);
base::Result<void> set_track_props(Song& song, const Edit::SetTrackProps& e);
base::Result<void> set_song_info(Song& song, const Edit::SetSongInfo& e);
base::Result<void> set_tempo(Song& song, const Edit::SetTempo& e);

base::Result<void> set_track_effect(Song& song, const Edit::SetTrackEffect& e);
base::Result<void> remove_track_effect(Song& song, const Edit::RemoveTrackEffect& e);
base::Result<void> set_velocity(Song& song, const Edit::SetVelocity& e);

}  // namespace ortle::core::detail
