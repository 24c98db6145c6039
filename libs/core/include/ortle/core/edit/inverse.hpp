#pragma once
// The edits that undo one edit, for shared-editing undo: computed from the edit and the song
// as it stood before the edit, without changing anything.

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ortle::core {

// The edits that, applied in order to the song after `edit`, give back `song` (the song before
// it); an empty list when nothing needs undoing. Nothing for the kinds of edit that are not
// undone this way (bars added or removed, tracks deleted, properties, info, tempo) and where the
// song around the edit rules out a clean undo.
std::optional<std::vector<Edit>> inverse_edits(const Edit& edit, const Song& song);

// The `Paste` that puts back spaces [from, to) of one track as they are in `song` (capped at the
// track's end); nothing when `from` is not below `to` or the track does not exist.
std::optional<Edit> restore_paste_edit(const Song& song, std::uint64_t track, std::uint64_t from, std::uint64_t to);

}  // namespace ortle::core
