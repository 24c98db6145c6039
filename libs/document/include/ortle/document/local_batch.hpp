#pragma once
// Hands the edits of one accepted batch to the open document's shared session.

#include <span>

#include "ortle/document/record.hpp"

namespace ortle::document {

// A collaboration session takes the batch as one change, so that it is sent, refused and
// undone as the one step it is (a batch that joins the previous undo step goes into that
// step's change while it is unsent); any other link takes the edits one at a time.
SharedBatch record_shared_batch(SharedSessionLink& link, std::span<const core::Edit> edits, bool joins_previous);

}  // namespace ortle::document
