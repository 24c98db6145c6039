/*
 * Turns a whole-chain address into the address of that chain's first effect position, keeping its
 * track index or id.
 */
#include "args/targets.hpp"

namespace ortle::desktop::targets {

Target first_slot_of(const ChainTarget& chain) {
    // std::visit needs an overload for each alternative, so a shape added to ChainTarget fails to
    // compile until it is mapped here.
    struct Visit {
        Target operator()(const TrackChain& c) const { return Track{c.track, 0}; }
        Target operator()(const AudioTrackChain& c) const { return AudioTrack{c.audio_track, 0}; }
        Target operator()(const MidiTrackChain& c) const { return MidiTrack{c.midi_track, 0}; }
        Target operator()(const BusChain& c) const { return Bus{c.bus, 0}; }
        Target operator()(const MasterChain&) const { return Master{0}; }
    };
    return std::visit(Visit{}, chain);
}

}  // namespace ortle::desktop::targets
