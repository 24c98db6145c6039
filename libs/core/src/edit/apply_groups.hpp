#pragma once
// The appliers of the three groups of edits that apply_edit_to_song dispatches to.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::core::detail {

// SetNote, SetTechnique, SetText, Clear, InsertSpaces, DeleteSpaces, MoveNoteString, Paste.
base::Result<void> apply_note_edit(Song& song, const Edit& edit);

// Bar lines and bars, tracks and their properties, song info, tempo, effect changes, velocities.
base::Result<void> apply_bar_edit(Song& song, const Edit& edit);

// SetTimeRegion, RemoveTimeRegion.
base::Result<void> apply_region_edit(Song& song, const Edit& edit);

}  // namespace ortle::core::detail
