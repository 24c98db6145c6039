#include "ortle/document/routing_grid.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/write/format.hpp"

namespace ortle::document {

namespace {

constexpr std::uint32_t kNoCell = UINT32_MAX;

// The listed destinations by id (equal ids: the first): an open-addressed table of at least
// twice their number of slots, a power of two, probed in turn from the id's FNV-1a hash.
class Places {
public:
    explicit Places(std::span<const RoutingNode> destinations) {
        std::size_t size = 8;
        while (size < 2 * destinations.size()) size *= 2;
        slots_.assign(size, Slot{});
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            Slot& slot = probe(destinations[i].id);
            if (slot.place == kNoCell) slot = Slot{destinations[i].id, static_cast<std::uint32_t>(i)};
        }
    }
    // The place of the id, or kNoCell.
    std::uint32_t find(std::string_view id) const { return probe(id).place; }

private:
    struct Slot {
        std::string_view id;
        std::uint32_t place = kNoCell;
    };
    Slot& probe(std::string_view id) { return const_cast<Slot&>(std::as_const(*this).probe(id)); }
    const Slot& probe(std::string_view id) const {
        std::uint64_t hash = 14695981039346656037u;
        for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask)
            if (slots_[at].place == kNoCell || slots_[at].id == id) return slots_[at];
    }
    std::vector<Slot> slots_;
};

// The cells of the source being laid out by destination, so that a send finds the cell it goes
// into without comparing ids.
class Layout {
public:
    explicit Layout(std::span<const RoutingNode> destinations)
        : places_(destinations), cell_at_(destinations.size(), kNoCell) {}

    // Adds the source's output cell (at "master" when the output names no listed destination)
    // and, with `show_sends`, its sends to listed destinations: into the cell there when it has
    // one (a later send replacing an earlier one), else as a cell of their own.
    void add_cells(std::vector<RoutingCell>& cells, const std::string& source, const project::Routing& routing,
                   bool show_sends) {
        const std::uint32_t output = routing.output ? places_.find(*routing.output) : kNoCell;
        const bool listed = output != kNoCell;
        cells.push_back(RoutingCell{source, listed ? *routing.output : std::string("master"), true, std::nullopt});
        if (!show_sends) return;
        // "master" is always the first destination.
        note(listed ? output : 0, cells.size() - 1);
        for (const project::BusSend& send : routing.sends) {
            const std::uint32_t place = places_.find(send.bus);
            if (place == kNoCell) continue;
            const std::uint32_t at = cell_at_[place];
            if (at != kNoCell) {
                cells[at].send = send;
            } else {
                note(place, cells.size());
                cells.push_back(RoutingCell{source, send.bus, false, send});
            }
        }
        for (const std::uint32_t place : touched_) cell_at_[place] = kNoCell;
        touched_.clear();
    }

private:
    void note(std::uint32_t place, std::size_t cell) {
        cell_at_[place] = static_cast<std::uint32_t>(cell);
        touched_.push_back(place);
    }

    Places places_;
    std::vector<std::uint32_t> cell_at_;  // by destination: the current source's cell there
    std::vector<std::uint32_t> touched_;
};

// A BusSend as its description writes it: levelDb null when not finite (the writer's floats),
// automation left out when empty.
void append_send(std::string& out, const project::BusSend& send) {
    out.append("{\"bus\":");
    json::append_string(out, send.bus);
    out.append(",\"levelDb\":");
    json::append_f32(out, send.level_db);
    out.append(send.pre_fader ? ",\"preFader\":true" : ",\"preFader\":false");
    out.append(send.mute ? ",\"mute\":true" : ",\"mute\":false");
    if (!send.automation.empty()) {
        out.append(",\"automation\":");
        json::append_compact(out, send.automation);
    }
    out.push_back('}');
}

}  // namespace

void append_routing_nodes(std::string& out, std::span<const RoutingNode> nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out.append(i == 0 ? "{\"id\":" : ",{\"id\":");
        json::append_string(out, nodes[i].id);
        out.append(",\"kind\":");
        json::append_string(out, nodes[i].kind);
        out.append(",\"name\":");
        json::append_string(out, nodes[i].name);
        out.push_back('}');
    }
}

void append_routing_cells(std::string& out, std::span<const RoutingCell> cells) {
    // Room for the usual cell: short ids and a send.
    out.reserve(out.size() + 112 * cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const RoutingCell& cell = cells[i];
        out.append(i == 0 ? "{\"source\":" : ",{\"source\":");
        json::append_string(out, cell.source);
        out.append(",\"dest\":");
        json::append_string(out, cell.dest);
        out.append(cell.output ? ",\"output\":true,\"send\":" : ",\"output\":false,\"send\":");
        if (cell.send) append_send(out, *cell.send);
        else out.append("null");
        out.push_back('}');
    }
}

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

    std::size_t cells = a.buses.size();
    for (const project::TrackSetup& s : project.tracks) cells += 1 + s.routing.sends.size();
    for (const project::AudioTrack& t : a.audio_tracks) cells += 1 + t.routing.sends.size();
    for (const project::MidiTrack& t : a.midi_tracks) cells += 1 + t.routing.sends.size();
    grid.cells.reserve(cells);  // at most one cell per output and per send

    Layout layout(grid.destinations);
    for (const project::TrackSetup& s : project.tracks) layout.add_cells(grid.cells, s.id, s.routing, true);
    for (const project::AudioTrack& t : a.audio_tracks) layout.add_cells(grid.cells, t.id, t.routing, true);
    for (const project::MidiTrack& t : a.midi_tracks) layout.add_cells(grid.cells, t.id, t.routing, true);
    for (const project::Bus& b : a.buses) layout.add_cells(grid.cells, b.id, b.routing, false);
    return grid;
}

}  // namespace ortle::document
