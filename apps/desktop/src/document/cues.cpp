/*
 * Lists the project's cue buses in bus order, each with its source rows and its hardware output
 * pair if it has one. The track names are made first, one per track in track order, because all
 * the mixes share them.
 */
#include "document/cues.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/project/mixing/buses.hpp"

namespace ortle::desktop {

std::vector<CueMixView> cue_mixes(const project::Project& project) {
    std::vector<std::string> names;
    names.reserve(project.tracks.size());
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        // A missing or blank name at index 2 becomes "Track 3"; any other name keeps its
        // surrounding spaces.
        const auto& name = project.tracks[i].name;
        if (name && !base::trim_white_space(*name).empty())
            names.push_back(*name);
        else
            names.push_back(base::fill("Track {}", i + 1));
    }
    std::vector<CueMixView> mixes;
    for (const project::Bus& bus : project.arrangement.buses) {
        if (bus.kind != project::BusKind::Cue) continue;
        CueMixView mix{bus.id, bus.name, std::nullopt, cue_source_rows(project, bus.id, names)};
        if (bus.routing.output)
            if (const auto pair = project::hardware_output_pair(*bus.routing.output)) mix.pair = *pair;
        mixes.push_back(std::move(mix));
    }
    return mixes;
}

}  // namespace ortle::desktop
