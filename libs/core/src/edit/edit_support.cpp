/*
 * Holds the shared number, position and effect-change helpers of the edit code.
 */
#include "edit/edit_support.hpp"

#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"

#include <algorithm>
#include <limits>

namespace ortle::core::detail {

std::string one_based(std::uint64_t index) {
    // Adding 1 to the largest value would wrap to 0, so its successor is written out.
    if (index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
    return std::to_string(index + 1);
}

base::Result<void> check_single_space(const SongTrack& track, std::uint64_t space) {
    if (space > std::uint64_t{track.space_count} + kPositionSlack)
        return base::fail("That position is far past the end of the track.");
    // Space s needs a track of s + 1 spaces, hence >=.
    if (space >= kMaxTrackSpaces) return base::fail(track_too_long_sentence());
    return {};
}

void store_effect_changes(SongTrack& track, std::vector<EffectChangeAt> changes) {
    // Sorted order keeps the distances from going negative, and the stable sort keeps the order of
    // changes at one space, which restore_effects_at relies on.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.space < b.space; });
    track.effect_changes.clear();
    track.effect_changes.reserve(changes.size());
    std::uint64_t previous = 0;
    // Spaces 4, 4 and 10 are stored as distances 4, 0 and 6.
    for (const auto& change : changes) {
        const std::uint64_t distance = change.space - previous;
        previous = change.space;
        track.effect_changes.push_back(
            {static_cast<std::uint16_t>(std::min<std::uint64_t>(distance, 65535)), change.kind, 2, change.value});
    }
}

}  // namespace ortle::core::detail
