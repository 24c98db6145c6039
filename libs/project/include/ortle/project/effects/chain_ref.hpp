#pragma once
// ChainRef: names one effect chain (of a tab track by its set-up's id, an audio track, a MIDI
// track, a bus, or the master): the one reference the document, its history and the engine's
// audio side name a chain by, and what the effect commands receive. Tagged by "kind" ("tab",
// "audio", "midi", "bus", "master"), which may stand anywhere in the object; also read from an
// array whose first element is the tag. A master reference ignores any other key.

#include <string>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct TabChain {
    std::string id;  // the tab track's set-up id
    friend bool operator==(const TabChain&, const TabChain&) = default;
};
struct AudioChain {
    std::string id;
    friend bool operator==(const AudioChain&, const AudioChain&) = default;
};
struct MidiChain {
    std::string id;
    friend bool operator==(const MidiChain&, const MidiChain&) = default;
};
struct BusChain {
    std::string id;
    friend bool operator==(const BusChain&, const BusChain&) = default;
};
struct MasterChain {
    friend bool operator==(const MasterChain&, const MasterChain&) = default;
};

using ChainRef = std::variant<TabChain, AudioChain, MidiChain, BusChain, MasterChain>;

inline auto describe_json(json::Tag<TabChain>) { return json::record<TabChain>("Tab", json::field("id", &TabChain::id)); }
inline auto describe_json(json::Tag<AudioChain>) {
    return json::record<AudioChain>("Audio", json::field("id", &AudioChain::id));
}
inline auto describe_json(json::Tag<MidiChain>) {
    return json::record<MidiChain>("Midi", json::field("id", &MidiChain::id));
}
inline auto describe_json(json::Tag<BusChain>) { return json::record<BusChain>("Bus", json::field("id", &BusChain::id)); }

inline auto describe_json(json::Tag<ChainRef>) {
    return json::internally_tagged<ChainRef>("ChainRef", "kind", json::fields<TabChain>("tab"),
                                             json::fields<AudioChain>("audio"), json::fields<MidiChain>("midi"),
                                             json::fields<BusChain>("bus"), json::unit<MasterChain>("master"));
}

}  // namespace ortle::project
