/*
 * Runs an arrangement change as a mixer change under kArrangementFrame: a draft is begun, handed
 * back for the commit, and the song is then pushed to the engine.
 */
#include "ortle/document/arrangement_commit.hpp"

#include <utility>

#include "ortle/document/install.hpp"

namespace ortle::document {

ArrangementDraft begin_arrangement_change(OpenDocument& d) { return begin_mixer_change(d, kArrangementFrame); }

DocumentView commit_arrangement(OpenDocument& d, DocumentEngine& engine, ArrangementDraft draft) {
    // Without routing checks the frame cannot refuse.
    (void)commit_mixer_change(d, kArrangementFrame, std::move(draft));
    return push_song_to_engine(d, engine);
}

}  // namespace ortle::document
