/*
 * Writes automation ranges into the setups and the arrangement as one mixer edit, with effect
 * values checked against the engine's catalogue.
 */
#include "ortle/document/lane_ranges.hpp"

#include <cstdint>
#include <vector>

#include "ortle/core/song/queries.hpp"
#include "ortle/document/lane_points.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/automation/range_writes.hpp"

namespace ortle::document {

base::Result<DocumentView> replace_lane_ranges(Docs& docs, std::span<const project::RangeEdit> edits) {
    const project::EffectValueCheck check = catalogue_value_check(docs.engine().catalogue());
    std::vector<std::uint32_t> counts;
    std::uint32_t song_count = 0;
    // Runs as the check of mixer_edit, before the change, so both counts are filled from the open
    // song by the time write_automation_ranges reads them through the captured references.
    const MixerCheck read_counts = [&](OpenDocument& d) -> base::Result<void> {
        counts = track_space_counts(d.song());
        song_count = core::song_space_count(d.song());
        return {};
    };
    return mixer_edit(
        docs, kFullFrame,
        [&](const OpenDocument&, MixerParts parts) {
            return project::write_automation_ranges(parts.setups, parts.arrangement, counts, song_count, edits, check);
        },
        read_counts);
}

}  // namespace ortle::document
