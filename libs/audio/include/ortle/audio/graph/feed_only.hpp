// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Feed-only sources: while solo or a cue mix is in use only some tracks stay heard, yet a dropped
// slot, audio track or bus may be what a heard instrument takes as its input. These masks name
// exactly the dropped sources and the buses that must still be rendered so that their sound
// reaches instrument inputs (but never the master, a hardware pair or a heard bus).
//
// Runs on the rendering thread over the render state's mixer flags and the immutable graph:
// bit work over at most 64 slots, tracks and buses; no allocation.

#include <cstdint>
#include <optional>
#include <span>

#include "ortle/audio/graph/bus_graph.hpp"

namespace ortle::audio {

// The mixer flags of one audio track.
struct AudioTrackMixFlags {
    bool muted = false;
    bool soloed = false;
};

// What the masks are worked out from.
struct FeedOnlyInputs {
    std::span<const std::uint8_t> slot_mute;  // the practice mixer's bytes of the 64 slots
    std::span<const std::uint8_t> slot_solo;
    std::optional<std::span<const std::uint16_t>> play_subset;  // the slots the last Play named
    std::span<const AudioTrackMixFlags> audio_tracks;
    const BusGraph* graph = nullptr;
};

struct FeedOnlyMasks {
    std::uint64_t direct_slots = 0;         // dropped slots that are the input of a heard or feed-only slot
    std::uint64_t direct_audio_tracks = 0;  // dropped audio tracks (below 64) that are such an input
    std::uint64_t slots_via_buses = 0;      // dropped slots whose sound reaches a needed bus
    std::uint64_t audio_tracks_via_buses = 0;
    std::uint64_t buses = 0;  // buses between those sources and the needed buses
    friend bool operator==(const FeedOnlyMasks&, const FeedOnlyMasks&) = default;
};

// Whether any slot or audio track is soloed or the graph has a cue mix.
bool solo_active(const FeedOnlyInputs& inputs);

// The masks; all 0 without instrument inputs or while neither solo nor a cue mix is in use.
FeedOnlyMasks feed_only_masks(const FeedOnlyInputs& inputs);

}  // namespace ortle::audio
