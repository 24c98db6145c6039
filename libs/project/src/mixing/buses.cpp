/*
 * Looks up a track's group and its gain, and parses hardware output names.
 */
#include "ortle/project/mixing/buses.hpp"

#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {

const TrackGroup* group_of(const std::vector<TrackGroup>& groups, std::string_view track_id) {
    for (const TrackGroup& g : groups)
        for (const std::string& m : g.members)
            if (m == track_id) return &g;
    return nullptr;
}

// A track in no group gets 0 dB, which changes nothing.
float group_gain_of(const std::vector<TrackGroup>& groups, std::string_view track_id) {
    const TrackGroup* g = group_of(groups, track_id);
    return g ? g->gain_db : 0.0f;
}

// Pairs run from 0 to 7: "hw:3" gives 3, "hw:8" gives nothing.
std::optional<std::uint8_t> hardware_output_pair(std::string_view output) {
    const auto pair = id_number(output, "hw:");
    if (!pair || *pair >= 8) return std::nullopt;
    return static_cast<std::uint8_t>(*pair);
}

}  // namespace ortle::project
