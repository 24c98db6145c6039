#pragma once
// The project edit: the one transaction by which a command that changes only the arrangement
// (MIDI tracks, clips and notes, the arrangement's lanes and clips, the launcher) reaches the
// open document. Under Docs: "No song is open." first; the stamp and the media folder; the
// joinable mark cleared (also for a change that is refused or changes nothing); the undo
// snapshot; the operation on a working copy of the arrangement. A refusal changes nothing else
// and pushes nothing. A changed copy goes in place as one undo step (ids made unique, effect ids
// de-duplicated, then the step pushed, at most 50 kept, redo emptied, a fresh revision from the
// counter); then, changed or not, the document is pushed to the engine and its view answered;
// `document-changed` follows only when the stamp moved. An operation never takes Docs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::document {

// An operation on the working copy, given the tab-track ids in project order and the open
// document's media folder; a value it makes is the command's to capture.
using ProjectOp = std::function<base::Result<void>(project::Arrangement& working, const std::vector<std::string>& tab_ids,
                                                   const std::filesystem::path& media_folder)>;

// The transaction on the open document of `docs`.
base::Result<DocumentView> edit_project(Docs& docs, const ProjectOp& op);

// Its steps after the lock, for a body that already holds Docs (and emits `document-changed`
// itself when the stamp moved, as with_open_document does).
base::Result<DocumentView> run_project_edit(OpenDocument& document, DocumentEngine& engine, const ProjectOp& op);

}  // namespace ortle::document
