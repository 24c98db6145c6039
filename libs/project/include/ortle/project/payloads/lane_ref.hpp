#pragma once
// LaneRef: one automation lane as the front end names it, tagged by "kind" ("track", "midi",
// "audio", "bus", "master", "send"), which may stand anywhere in the object; also read from an
// array whose first element is the kind. Reading checks form and types only: whether the track,
// bus, effect or parameter exists is the commands' business.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct TrackLaneRef {
    std::uint64_t track = 0;  // the tab track's position in the song
    std::string effect;       // an effect id of the track's chain, or "mix"
    std::string param;
    friend bool operator==(const TrackLaneRef&, const TrackLaneRef&) = default;
};
struct MidiLaneRef {
    std::string track;  // the MIDI track's id
    std::string effect;
    std::string param;
    friend bool operator==(const MidiLaneRef&, const MidiLaneRef&) = default;
};
struct AudioLaneRef {
    std::string track;                  // the audio track's id
    std::optional<std::string> effect;  // none: the track's own gain and pan
    std::string param;
    friend bool operator==(const AudioLaneRef&, const AudioLaneRef&) = default;
};
struct BusLaneRef {
    std::string bus;
    std::string effect;
    std::string param;
    friend bool operator==(const BusLaneRef&, const BusLaneRef&) = default;
};
struct MasterLaneRef {
    std::string effect;
    std::string param;
    friend bool operator==(const MasterLaneRef&, const MasterLaneRef&) = default;
};
struct SendLaneRef {
    std::string track;  // the id of the track that owns the send
    std::string bus;    // the bus it feeds
    friend bool operator==(const SendLaneRef&, const SendLaneRef&) = default;
};

using LaneRef = std::variant<TrackLaneRef, MidiLaneRef, AudioLaneRef, BusLaneRef, MasterLaneRef, SendLaneRef>;

inline auto describe_json(json::Tag<TrackLaneRef>) {
    return json::record<TrackLaneRef>("LaneRef::Track", json::field("track", &TrackLaneRef::track).with<json::Usize>(),
                                   json::field("effect", &TrackLaneRef::effect), json::field("param", &TrackLaneRef::param));
}
inline auto describe_json(json::Tag<MidiLaneRef>) {
    return json::record<MidiLaneRef>("LaneRef::Midi", json::field("track", &MidiLaneRef::track),
                                  json::field("effect", &MidiLaneRef::effect), json::field("param", &MidiLaneRef::param));
}
inline auto describe_json(json::Tag<AudioLaneRef>) {
    return json::record<AudioLaneRef>("LaneRef::Audio", json::field("track", &AudioLaneRef::track),
                                   json::field("effect", &AudioLaneRef::effect).defaulted(),
                                   json::field("param", &AudioLaneRef::param));
}
inline auto describe_json(json::Tag<BusLaneRef>) {
    return json::record<BusLaneRef>("LaneRef::Bus", json::field("bus", &BusLaneRef::bus),
                                 json::field("effect", &BusLaneRef::effect), json::field("param", &BusLaneRef::param));
}
inline auto describe_json(json::Tag<MasterLaneRef>) {
    return json::record<MasterLaneRef>("LaneRef::Master", json::field("effect", &MasterLaneRef::effect),
                                    json::field("param", &MasterLaneRef::param));
}
inline auto describe_json(json::Tag<SendLaneRef>) {
    return json::record<SendLaneRef>("LaneRef::Send", json::field("track", &SendLaneRef::track),
                                  json::field("bus", &SendLaneRef::bus));
}

inline auto describe_json(json::Tag<LaneRef>) {
    return json::internally_tagged<LaneRef>("LaneRef", "kind", json::fields<TrackLaneRef>("track"),
                                            json::fields<MidiLaneRef>("midi"), json::fields<AudioLaneRef>("audio"),
                                            json::fields<BusLaneRef>("bus"), json::fields<MasterLaneRef>("master"),
                                            json::fields<SendLaneRef>("send"));
}

}  // namespace ortle::project
