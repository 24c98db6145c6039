#pragma once
// The addresses the preset and plug-in commands name an effect or a whole effect chain with.
// Neither carries a tag: each is read by trying its shapes in the order below, members outside
// a shape being ignored, so an object that fits two shapes is the earlier one. Positions and
// track indexes are JSON integers from 0 (1.0, -1 or "1" fit no shape); ids and keys any text.
// A value that fits no shape is refused with "data did not match any variant of untagged enum
// Target" (or ChainTarget).
//
//   Target       {"plugin": key} | {"track": i, "slot": n} | {"audioTrack": id, "slot": n}
//                | {"midiTrack": id, "slot": n} | {"bus": id, "slot": n} | {"master": n}
//   ChainTarget  {"track": i} | {"audioTrack": id} | {"midiTrack": id} | {"bus": id}
//                | {"master": flag}  (the flag selects nothing: false names the master too)

#include <cstdint>
#include <string>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop::targets {

// One effect: a running plug-in by its slot key, or position `slot` of a chain.
struct Plugin {
    std::string plugin;
    friend bool operator==(const Plugin&, const Plugin&) = default;
};
struct Track {
    std::uint64_t track = 0;  // index of the tab track, from 0
    std::uint64_t slot = 0;
    friend bool operator==(const Track&, const Track&) = default;
};
struct AudioTrack {
    std::string audio_track;
    std::uint64_t slot = 0;
    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};
struct MidiTrack {
    std::string midi_track;
    std::uint64_t slot = 0;
    friend bool operator==(const MidiTrack&, const MidiTrack&) = default;
};
struct Bus {
    std::string bus;
    std::uint64_t slot = 0;
    friend bool operator==(const Bus&, const Bus&) = default;
};
struct Master {
    std::uint64_t master = 0;  // the position in the master chain
    friend bool operator==(const Master&, const Master&) = default;
};
using Target = std::variant<Plugin, Track, AudioTrack, MidiTrack, Bus, Master>;

// One whole chain.
struct TrackChain {
    std::uint64_t track = 0;
    friend bool operator==(const TrackChain&, const TrackChain&) = default;
};
struct AudioTrackChain {
    std::string audio_track;
    friend bool operator==(const AudioTrackChain&, const AudioTrackChain&) = default;
};
struct MidiTrackChain {
    std::string midi_track;
    friend bool operator==(const MidiTrackChain&, const MidiTrackChain&) = default;
};
struct BusChain {
    std::string bus;
    friend bool operator==(const BusChain&, const BusChain&) = default;
};
struct MasterChain {
    bool master = false;
    friend bool operator==(const MasterChain&, const MasterChain&) = default;
};
using ChainTarget = std::variant<TrackChain, AudioTrackChain, MidiTrackChain, BusChain, MasterChain>;

// The Target of the same chain at position 0 (what a whole-chain operation resolves and
// replaces the chain through).
Target first_slot_of(const ChainTarget& chain);

inline auto describe_json(json::Tag<Plugin>) {
    return json::record<Plugin>("Plugin", json::field("plugin", &Plugin::plugin));
}
inline auto describe_json(json::Tag<Track>) {
    return json::record<Track>("Track", json::field("track", &Track::track), json::field("slot", &Track::slot));
}
inline auto describe_json(json::Tag<AudioTrack>) {
    return json::record<AudioTrack>("AudioTrack", json::field("audioTrack", &AudioTrack::audio_track),
                                    json::field("slot", &AudioTrack::slot));
}
inline auto describe_json(json::Tag<MidiTrack>) {
    return json::record<MidiTrack>("MidiTrack", json::field("midiTrack", &MidiTrack::midi_track),
                                   json::field("slot", &MidiTrack::slot));
}
inline auto describe_json(json::Tag<Bus>) {
    return json::record<Bus>("Bus", json::field("bus", &Bus::bus), json::field("slot", &Bus::slot));
}
inline auto describe_json(json::Tag<Master>) {
    return json::record<Master>("Master", json::field("master", &Master::master));
}
inline auto describe_json(json::Tag<Target>) {
    return json::untagged<Target>("Target", json::fields<Plugin>("Plugin"), json::fields<Track>("Track"),
                                  json::fields<AudioTrack>("AudioTrack"), json::fields<MidiTrack>("MidiTrack"),
                                  json::fields<Bus>("Bus"), json::fields<Master>("Master"));
}

inline auto describe_json(json::Tag<TrackChain>) {
    return json::record<TrackChain>("Track", json::field("track", &TrackChain::track));
}
inline auto describe_json(json::Tag<AudioTrackChain>) {
    return json::record<AudioTrackChain>("AudioTrack", json::field("audioTrack", &AudioTrackChain::audio_track));
}
inline auto describe_json(json::Tag<MidiTrackChain>) {
    return json::record<MidiTrackChain>("MidiTrack", json::field("midiTrack", &MidiTrackChain::midi_track));
}
inline auto describe_json(json::Tag<BusChain>) {
    return json::record<BusChain>("Bus", json::field("bus", &BusChain::bus));
}
inline auto describe_json(json::Tag<MasterChain>) {
    return json::record<MasterChain>("Master", json::field("master", &MasterChain::master));
}
inline auto describe_json(json::Tag<ChainTarget>) {
    return json::untagged<ChainTarget>("ChainTarget", json::fields<TrackChain>("Track"),
                                       json::fields<AudioTrackChain>("AudioTrack"),
                                       json::fields<MidiTrackChain>("MidiTrack"), json::fields<BusChain>("Bus"),
                                       json::fields<MasterChain>("Master"));
}

}  // namespace ortle::desktop::targets
