#pragma once
// The edit session: one song while it is edited, lists of edits applied all or nothing, a
// revision counter that moves when the song really changed, a capped history of whole-song
// copies and the saved state.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ortle::core {

// The most song copies the undo history keeps.
inline constexpr std::size_t MAX_UNDO = 50;

// The saved revision of a song that was never saved.
inline constexpr std::uint64_t kNeverSaved = std::numeric_limits<std::uint64_t>::max();

struct EditSession {
    Song song;
    std::vector<Song> undo_stack;  // oldest first, at most MAX_UNDO
    std::vector<Song> redo_stack;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
    std::optional<std::uint8_t> upgraded_from;
    bool history_enabled = true;
};

// One tempo change for `set_track_tempo_changes`: a space and its beats per minute.
struct TempoAtSpace {
    std::uint64_t space = 0;
    std::uint16_t bpm = 0;
};

// A new song of `bars` bars (0 read as 1) of `spaces_per_bar` spaces (0 read as 1, capped at
// 64) with one six-string guitar track; never saved. The bar count is capped at kMaxBars and so
// that the track fits kMaxTrackSpaces.
EditSession new_song_session(std::uint32_t bars, std::uint32_t spaces_per_bar);

// `new_song_session` with 16 spaces a bar.
EditSession new_song_session_default(std::uint32_t bars);

// Takes the song over, upgrading an older format first; the session counts as saved.
EditSession edit_session_from_song(Song song);

// Applies the edits in order as one step; on the first refusal the session is left exactly as it
// was and that sentence is returned. A step that changed the song counts one revision and, with
// history on, keeps the song before it.
base::Result<void> session_apply_edits(EditSession& session, std::span<const Edit> edits);

// `session_apply_edits` with one edit.
base::Result<void> session_apply_edit(EditSession& session, const Edit& edit);

// Applies one edit without copy or history and counts a revision on success; a refusal may leave
// the song partly changed.
base::Result<void> apply_edit_counted(EditSession& session, const Edit& edit);

// Turns history on or off; off drops every kept copy.
void set_history_enabled(EditSession& session, bool on);

// Puts the given song in place as it is and counts a revision.
void replace_session_song(EditSession& session, Song song);

// Replaces a track's velocities by those given that lie on its fretted or muted notes (values
// kept within 1-127); a missing track changes nothing. Counts no revision.
void set_track_velocities(EditSession& session, std::uint64_t track,
                          const std::map<NotePlace, std::uint8_t>& velocities);

// Sets Tempo effect changes on a track at the listed spaces (the last bpm of a space wins) and
// counts a revision; refuses a missing track, a bpm outside 30-500 and a space far past the
// track's end, changing nothing.
base::Result<void> set_track_tempo_changes(EditSession& session, std::uint64_t track,
                                           std::span<const TempoAtSpace> changes);

// The clips of the listed tracks over the spaces [from, to), in list order; refuses the first
// missing track.
base::Result<std::vector<Clip>> copy_clip(const EditSession& session, std::span<const std::uint64_t> tracks,
                                          std::uint64_t from, std::uint64_t to);

// The session's song as song-file bytes, after resetting the header fields a save resets; marks
// the current revision as saved. Refuses, with the writer's sentence, a song the file cannot
// hold, and then leaves the revision unsaved.
base::Result<std::vector<std::uint8_t>> save_session_song(EditSession& session);

}  // namespace ortle::core
