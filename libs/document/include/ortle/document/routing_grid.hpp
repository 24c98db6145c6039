#pragma once
// The mixer's routing matrix as get_routing_grid answers it: every channel that makes sound is a
// source, the master, the buses and the device's extra output pairs are destinations, and each
// connection is a cell (a source's one output cell, and a track's sends to listed buses).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// A source ("tab", "audio", "midi", "bus") or destination ("master", "bus", "hardware").
struct RoutingNode {
    std::string id;
    std::string kind;
    std::string name;
    friend bool operator==(const RoutingNode&, const RoutingNode&) = default;
};

struct RoutingCell {
    std::string source;
    std::string dest;
    bool output = false;                   // the destination is the source's output
    std::optional<project::BusSend> send;  // the source's send to it
    friend bool operator==(const RoutingCell&, const RoutingCell&) = default;
};

struct RoutingGrid {
    std::vector<RoutingNode> sources;
    std::vector<RoutingNode> destinations;
    std::vector<RoutingCell> cells;  // grouped by source, in source order
    friend bool operator==(const RoutingGrid&, const RoutingGrid&) = default;
};

// The i-th set-up's name as stored when it is not blank, else "Track {i}" (from 1).
std::vector<std::string> tab_source_names(std::span<const project::TrackSetup> setups);

// The grid of the project with `pairs` extra output pairs ("hw:1".."hw:{pairs}", named
// "Outputs {}–{}"). An output that names no listed destination shows at "master"; sends to
// unlisted ids are left out, and a send to a bus that already has a cell of the source goes
// into that cell (a later one replacing an earlier one). Buses show their output cell only.
RoutingGrid build_routing_grid(const project::Project& project, std::span<const std::string> tab_names,
                               std::uint32_t pairs);

inline auto describe_json(json::Tag<RoutingNode>) {
    return json::record<RoutingNode>("RoutingNode", json::field("id", &RoutingNode::id),
                                     json::field("kind", &RoutingNode::kind), json::field("name", &RoutingNode::name));
}

inline auto describe_json(json::Tag<RoutingCell>) {
    return json::record<RoutingCell>("RoutingCell", json::field("source", &RoutingCell::source),
                                     json::field("dest", &RoutingCell::dest),
                                     json::field("output", &RoutingCell::output),
                                     json::field("send", &RoutingCell::send));
}

// The compact text of nodes and of cells, comma-separated without the list's brackets: the same
// bytes as their descriptions above give, written straight out (a grid's reply is mostly cells).
void append_routing_nodes(std::string& out, std::span<const RoutingNode> nodes);
void append_routing_cells(std::string& out, std::span<const RoutingCell> cells);

// A grid's lists of nodes or cells: the compact writer takes the straight texts above, every
// other writer and every reader the descriptions.
template <class Item>
struct RoutingListCodec {
    template <class W>
    static void write(W& w, const std::vector<Item>& items) {
        if constexpr (std::is_same_v<W, json::CompactWriter>) {
            w.begin_array();
            if constexpr (std::is_same_v<Item, RoutingNode>) append_routing_nodes(w.out(), items);
            else append_routing_cells(w.out(), items);
            w.end_array();
        } else {
            json::write(w, items);
        }
    }
    template <class R>
    static bool read(R& r, std::vector<Item>& out) {
        return json::read(r, out);
    }
    static json::SchemaNode schema(json::SchemaWriter& s) { return json::schema_of<std::vector<Item>>(s); }
};

inline auto describe_json(json::Tag<RoutingGrid>) {
    return json::record<RoutingGrid>(
        "RoutingGrid", json::field("sources", &RoutingGrid::sources).with<RoutingListCodec<RoutingNode>>(),
        json::field("destinations", &RoutingGrid::destinations).with<RoutingListCodec<RoutingNode>>(),
        json::field("cells", &RoutingGrid::cells).with<RoutingListCodec<RoutingCell>>());
}

}  // namespace ortle::document
