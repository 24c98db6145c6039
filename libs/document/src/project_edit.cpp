/*
 * Applies an operation on the arrangement as an undoable edit, using the draft and commit steps of
 * the mixer edits. run_project_edit serves callers that already have the open document;
 * edit_project opens it first.
 */
#include "ortle/document/project_edit.hpp"

#include <utility>

#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

base::Result<DocumentView> run_project_edit(OpenDocument& d, DocumentEngine& engine, const ProjectOp& op) {
    const std::filesystem::path media = engine.media_folder(d);
    MixerDraft draft = begin_mixer_change(d, kArrangementFrame);
    const std::vector<std::string> tab_ids = project::track_setup_ids(d.project);
    // The operation edits the arrangement in place and gets the track setup ids and media folder
    // as plain inputs. A refusal returns before anything is recorded or pushed.
    if (auto ok = op(mixer_parts(d, draft, kArrangementFrame).arrangement, tab_ids, media); !ok)
        return base::fail(std::move(ok).error());
    // The arrangement frame has no routing checks, so the commit cannot refuse.
    if (auto committed = commit_mixer_change(d, kArrangementFrame, std::move(draft)); !committed)
        return base::fail(std::move(committed).error());
    return push_song_to_engine(d, engine);
}

base::Result<DocumentView> edit_project(Docs& docs, const ProjectOp& op) {
    return with_open_document(docs, [&](OpenDocument& d) { return run_project_edit(d, docs.engine(), op); });
}

}  // namespace ortle::document
