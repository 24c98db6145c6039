/*
 * Answers both bar edits and region edits with the same failure, leaving the song unchanged.
 */
#include "edit/apply_groups.hpp"

namespace ortle::core::detail {

base::Result<void> apply_bar_edit(Song&, const Edit&) { return base::fail("This edit is not available yet."); }

base::Result<void> apply_region_edit(Song&, const Edit&) { return base::fail("This edit is not available yet."); }

}  // namespace ortle::core::detail
