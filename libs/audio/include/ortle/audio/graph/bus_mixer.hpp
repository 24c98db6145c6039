#pragma once
// Bus mixing on the audio thread, once per chunk of at most 64 frames: tracks' outputs and sends
// arrive in the bus buffers (delay_compensation.hpp), then each bus in graph order feeds its
// sidechain tap, runs its chain with its automated parameters, hands its sound to instrument
// inputs, takes gain and pan from holds, automation or its own mix, is metered, and goes to its
// output bus, a hardware pair or the master.
//
// Everything here runs without allocation or lock once the mixer is built: the buffer and chain
// lists are reserved for 64 buses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/graph/bus_graph.hpp"

namespace ortle::audio {

// The track being routed, for send holds.
struct SourceKey {
    static constexpr std::uint8_t kSlot = 0;
    static constexpr std::uint8_t kAudioTrack = 1;
    static constexpr std::uint8_t kNone = 2;
    std::uint8_t kind = kNone;
    std::uint32_t index = 0;
};

struct BusMixer {
    static constexpr std::size_t kChunk = 64;
    using Buffer = std::array<float, kChunk>;

    bool automation_on = false;  // set per chunk; off: automation points are ignored
    double position = 0.0;       // seconds on the timeline, set per chunk
    double beats = 0.0;          // beats into the played song there, set per chunk
    bool clock_runs = false;     // set per chunk: the song clock runs at normal speed from `position`
    SourceKey source_key;        // set before each track is routed
    std::vector<Buffer> bus_left;
    std::vector<Buffer> bus_right;
    std::vector<Owned<EffectChain>> bus_chains;  // none: the bus has no chain
    std::shared_ptr<const HoldTable> holds;
    std::shared_ptr<BusMeters> bus_meters;  // left and right peak of bus n at 2n, 2n + 1
    std::uint64_t chain_dirty = 0;          // bus n's chain was replaced
    std::uint64_t feed_only_buses = 0;      // set per chunk: buses that only feed instrument inputs
    float tempo = 0.0f;                     // BPM; 0 until a tempo arrives
};

// A mixer with no buses (room reserved for 64), no dirty chain, no feed-only bus and tempo 0.
BusMixer new_bus_mixer(std::shared_ptr<const HoldTable> holds, std::shared_ptr<BusMeters> bus_meters);

// Grows the bus buffers and the chain list to the graph's bus count (at most 64), as the render
// graph does when a graph is installed. Never shrinks.
void bus_mixer_fit(BusMixer& mixer, std::size_t bus_count);

// Zeroes the first `frames` samples of buses 0..bus count − 1 (those that have buffers).
void clear_bus_buffers(BusMixer& mixer, std::size_t bus_count, std::size_t frames);

// Adds gain × the samples into the bus; nothing for a bus without buffers.
void bus_add(BusMixer& mixer, std::size_t bus, float gain, std::span<const float> left, std::span<const float> right);

// Installs a bus's chain by exchange: the mixer's tempo goes to every effect of the new chain
// (when a tempo is known), the bus's parameters are resent at the next chunk, and `chain` holds
// the replaced chain afterwards, to be freed off the audio thread. Buses from 64 on are refused
// (the chain stays in `chain`).
void bus_set_chain(BusMixer& mixer, std::size_t bus, Owned<EffectChain>& chain);

// Mixes the buses of the graph in its order into the master (chunks of at most 64 frames).
void buses_process(BusMixer& mixer, const BusGraph& graph, std::span<float> master_left,
                   std::span<float> master_right, std::size_t frames);

// The linear gain of a send of the track named by the mixer's source key: a hold, then its
// automation (dB), then its level.
float send_gain(const BusMixer& mixer, const SendRoute& send);

// Resizes a chain list to n entries, appending entries without a chain or dropping (freeing) the
// tail; on the audio thread only to grow within the list's reserved room.
void resize_track_slots(std::vector<Owned<EffectChain>>& chains, std::size_t n);

}  // namespace ortle::audio
