#pragma once
// The edit path: every change of the open song's tablature goes through `apply_edits`, which
// applies a list of core edits all or none, brings the project in line with what they did
// (track set-ups, lanes, sections, lesson chapters, MIDI clips), forwards them to a shared
// session, and records one undo step or joins the step before. `apply_edits_with_arrangement`
// does the same together with a replacement arrangement, as one step that never merges.
//
// Both expect the caller to hold Docs; neither pushes to the engine: `edit_reply` does that.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::document {

// The reply when a shared session refused one of the edits; the reason fills the placeholder.
inline constexpr std::string_view kSharedEditRefused = "The shared song didn't take that edit ({}).";

// Applies the edits to the open document as one change, or refuses with the first refused
// edit's sentence (nothing changed). Answers whether the document changed: a list that changes
// nothing records no step, takes no revision and leaves the joinable mark. With a shared session
// attached, each edit is forwarded in turn; when the session refuses one, forwarding stops, the
// song becomes the session's, the project follows only the edits the session took, a step is
// recorded when that changed anything, and the answer is kSharedEditRefused with the reason.
base::Result<bool> apply_edits(OpenDocument& document, std::span<const core::Edit> edits, bool merge);

// Applies the edits (never merged) and puts `arrangement` in place of the document's, as one
// undo step; refuses with the edits' sentence and then changes nothing. Nothing at all changes
// when the edits change nothing and the arrangement equals the document's. Clears the joinable mark.
base::Result<void> apply_edits_with_arrangement(OpenDocument& document, std::span<const core::Edit> edits,
                                                project::Arrangement arrangement);

// The reply of an edit command after apply_edits: on success the view, with the song pushed to
// the engine when the document changed; on a refusal its sentence, after a push when the
// document changed all the same (`change_before` is its change id before). With `push_after`, a
// changed song is not sent here: the engine owes the push (DocumentEngine::owe_push), which the
// caller settles once the answer has gone (settle_owed_push).
base::Result<DocumentView> edit_reply(OpenDocument& document, DocumentEngine& engine, std::uint64_t change_before,
                                      const base::Result<bool>& applied, bool push_after = false);

// Where entries placed on spaces (sections, lesson chapters) go when the song's bars change from
// `before` to `after`: each keeps its bar when the bar count stayed, else falls on the bar start
// at or before it; none for an entry past the new end or on a space an earlier entry took.
std::vector<std::optional<std::uint32_t>> follow_bar_starts(const core::Song& before, const core::Song& after,
                                                            std::span<const std::uint32_t> spaces);

// The project's set-ups, lanes, sections, lesson chapters and MIDI clips brought in line with
// the edits, which took the song of `before` (with set-up ids `ids_before`) to the document's.
void follow_edits(OpenDocument& document, const UndoSnapshot& before, const std::vector<std::string>& ids_before,
                  std::span<const core::Edit> edits);

}  // namespace ortle::document
