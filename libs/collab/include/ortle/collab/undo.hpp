#pragma once
// Undo in a shared session: only this participant's own latest change is taken back, an
// unsent one by withdrawing it, a confirmed one by a new change that holds its inverse moved
// over every later edit. There is no shared redo.

#include "ortle/base/result.hpp"
#include "ortle/collab/rebase.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/song/song.hpp"

#include <optional>
#include <vector>

namespace ortle::collab {

// Undoes the own latest change, or says why not ("Your last change is still being sent: undo
// again in a moment.", "Nothing of yours to undo.", "That change can't be undone in a shared
// song yet.", "That change can't be undone in a shared song."), changing nothing then.
base::Result<void> shared_undo(SharedSession& session);

// The edits that undo `edit` on `song_before` with the edit applied, as the core inverts it,
// except that a shift of bar lines is taken back at its own place: its inverse closes (or
// opens) the very boundaries it opened (or closed), so that other edits moved over the
// inverse keep their bar lines where they meant them. None when the edit cannot be undone.
std::optional<std::vector<core::Edit>> shared_inverse_edits(const core::Edit& edit, const core::Song& song_before);

// The inverse edits of `edit` (made against `song_before`) moved over `later`, and the inverse
// edits lost on the way; none when the edit cannot be undone here.
std::optional<TransformedList> invert_edit(const core::Edit& edit, const core::Song& song_before,
                                           const AnchoredList& later);

}  // namespace ortle::collab
