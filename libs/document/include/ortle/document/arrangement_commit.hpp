#pragma once
// The arrangement commit: how a command that changes only the arrangement records its change in
// the open document, as a mixer edit of the arrangement alone without routing checks. The caller
// clears the joinable mark and takes the snapshot before it changes anything, works on a copy of
// the arrangement, and hands both over here.

#include "ortle/document/docs.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::document {

// The state a commit starts from: the undo snapshot and the working copy of the arrangement.
using ArrangementDraft = MixerDraft;

// Clears the joinable mark (it stays cleared whatever follows) and takes the snapshot and a
// working copy of the arrangement.
ArrangementDraft begin_arrangement_change(OpenDocument& document);

// Puts the working copy in place of the arrangement as one undo step (ids made unique, a fresh
// revision) unless it equals the arrangement, when nothing is recorded; then sends the document
// to the engine and answers its view. The caller emits `document-changed` when the stamp moved.
DocumentView commit_arrangement(OpenDocument& document, DocumentEngine& engine, ArrangementDraft draft);

}  // namespace ortle::document
