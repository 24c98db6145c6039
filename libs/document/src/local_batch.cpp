/*
 * Records edits one by one and stops at the first refusal. With five edits and the third refused,
 * taken is 2 and refusal holds the third's error; the first two stay recorded.
 */
#include "ortle/document/local_batch.hpp"

namespace ortle::document {

SharedBatch SharedSessionLink::record_local_batch(std::span<const core::Edit> edits, bool) {
    SharedBatch out;
    for (const core::Edit& edit : edits) {
        if (base::Result<void> sent = record_local_edit(edit); !sent) {
            out.refusal = sent.error();
            break;
        }
        ++out.taken;
    }
    return out;
}

SharedBatch record_shared_batch(SharedSessionLink& link, std::span<const core::Edit> edits, bool joins_previous) {
    return link.record_local_batch(edits, joins_previous);
}

}  // namespace ortle::document
