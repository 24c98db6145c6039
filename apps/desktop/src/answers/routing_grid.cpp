#include "answers/routing_grid.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"

namespace ortle::desktop {

namespace {

using Listed = std::unordered_set<std::string_view>;

void add_cells(std::vector<RoutingCell>& cells, const Listed& listed, const std::string& source,
               const project::Routing& routing, bool show_sends) {
    const std::size_t first = cells.size();
    const bool output_listed = routing.output && listed.contains(*routing.output);
    cells.push_back(RoutingCell{source, output_listed ? *routing.output : std::string("master"), true, std::nullopt});
    if (!show_sends) return;
    for (const project::BusSend& send : routing.sends) {
        if (!listed.contains(send.bus)) continue;
        const auto own = std::find_if(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end(),
                                      [&](const RoutingCell& c) { return c.dest == send.bus; });
        if (own != cells.end()) own->send = send;
        else cells.push_back(RoutingCell{source, send.bus, false, send});
    }
}

}  // namespace

std::vector<std::string> tab_source_names(std::span<const project::TrackSetup> setups) {
    std::vector<std::string> names;
    names.reserve(setups.size());
    for (std::size_t i = 0; i < setups.size(); ++i) {
        const auto& name = setups[i].name;
        if (name && !base::trim_white_space(*name).empty()) names.push_back(*name);
        else names.push_back(base::fill("Track {}", i + 1));
    }
    return names;
}

RoutingGrid build_routing_grid(const project::Project& project, std::span<const std::string> tab_names,
                               std::uint32_t pairs) {
    const project::Arrangement& a = project.arrangement;
    RoutingGrid grid;
    grid.sources.reserve(project.tracks.size() + a.audio_tracks.size() + a.midi_tracks.size() + a.buses.size());
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        grid.sources.push_back({project.tracks[i].id, "tab", i < tab_names.size() ? tab_names[i] : std::string()});
    for (const project::AudioTrack& t : a.audio_tracks) grid.sources.push_back({t.id, "audio", t.name});
    for (const project::MidiTrack& t : a.midi_tracks) grid.sources.push_back({t.id, "midi", t.name});
    for (const project::Bus& b : a.buses) grid.sources.push_back({b.id, "bus", b.name});

    grid.destinations.reserve(1 + a.buses.size() + pairs);
    grid.destinations.push_back({"master", "master", "Master"});
    for (const project::Bus& b : a.buses) grid.destinations.push_back({b.id, "bus", b.name});
    for (std::uint32_t n = 1; n <= pairs; ++n)
        grid.destinations.push_back({base::fill("hw:{}", n), "hardware", base::fill("Outputs {}–{}", 2 * n + 1, 2 * n + 2)});

    Listed listed;
    listed.reserve(grid.destinations.size());
    for (const RoutingNode& d : grid.destinations) listed.insert(d.id);
    for (const project::TrackSetup& s : project.tracks) add_cells(grid.cells, listed, s.id, s.routing, true);
    for (const project::AudioTrack& t : a.audio_tracks) add_cells(grid.cells, listed, t.id, t.routing, true);
    for (const project::MidiTrack& t : a.midi_tracks) add_cells(grid.cells, listed, t.id, t.routing, true);
    for (const project::Bus& b : a.buses) add_cells(grid.cells, listed, b.id, b.routing, false);
    return grid;
}

}  // namespace ortle::desktop
