/*
 * Lists the project's cue buses with their source rows, whose names are worked out once for all
 * the mixes; the output pair stays empty unless the bus has an output that hardware_output_pair
 * resolves to one.
 */
#include "ortle/document/cues.hpp"

#include "ortle/document/routing_grid.hpp"
#include "ortle/project/mixing/buses.hpp"

namespace ortle::document {

std::vector<CueMixView> cue_mixes(const project::Project& project) {
    const std::vector<std::string> names = tab_source_names(project.tracks);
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

}  // namespace ortle::document
