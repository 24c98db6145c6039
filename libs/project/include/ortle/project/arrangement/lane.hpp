#pragma once
// A lane: one row of the arrangement view, naming a tab-track set-up, an audio track, a MIDI
// track or a bus by id; with its JSON form ({"type": "tab", "id": "t-1"} or ["tab", "t-1"]).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

enum class LaneKind : std::uint8_t { Tab, Audio, Midi, Bus };

// One variant of a lane; every variant holds the id of what it shows.
template <LaneKind K>
struct LaneOf {
    std::string id;
    bool operator==(const LaneOf&) const = default;
};

template <LaneKind K>
auto describe_json(json::Tag<LaneOf<K>>) {
    return json::record<LaneOf<K>>("Lane", json::field("id", &LaneOf<K>::id));
}

using TabLane = LaneOf<LaneKind::Tab>;
using AudioLane = LaneOf<LaneKind::Audio>;
using MidiLane = LaneOf<LaneKind::Midi>;
using BusLane = LaneOf<LaneKind::Bus>;

// The alternatives are in LaneKind's order.
using Lane = std::variant<TabLane, AudioLane, MidiLane, BusLane>;

inline auto describe_json(json::Tag<Lane>) {
    return json::internally_tagged<Lane>("Lane", "type", json::fields<TabLane>("tab"),
                                         json::fields<AudioLane>("audio"), json::fields<MidiLane>("midi"),
                                         json::fields<BusLane>("bus"));
}

// The kind of a lane.
inline LaneKind lane_kind(const Lane& lane) { return static_cast<LaneKind>(lane.index()); }

// The id a lane names.
inline const std::string& lane_id(const Lane& lane) {
    return std::visit([](const auto& l) -> const std::string& { return l.id; }, lane);
}

// A lane of the given kind naming `id`.
Lane make_lane(LaneKind kind, std::string id);

}  // namespace ortle::project
