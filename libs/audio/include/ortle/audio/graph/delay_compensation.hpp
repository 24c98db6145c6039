// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Delay compensation: every path from a sound source to the master (a source's main output or
// one of its sends) is delayed so that all paths arrive with the same total latency, the largest
// path latency M; the metronome is delayed by M as well. Buses are never delayed: every path into
// a bus is already padded alike.
//
// The plan is made by the render graph when latencies or the routing change (this allocates);
// routing a track's chunk through it (pdc_process, route_rack_slot) allocates nothing and takes no
// lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/graph/bus_mixer.hpp"
#include "ortle/audio/graph/delay_line.hpp"

namespace ortle::audio {

// The delays of one source: its main output, then one per send of its route, in send order.
struct TrackDelays {
    DelayLine main;
    std::vector<DelayLine> sends;
};

struct PdcState {
    std::vector<TrackDelays> slots;         // per tab/MIDI slot
    std::vector<TrackDelays> audio_tracks;  // per audio track
    DelayLine metronome;                    // M samples
    std::uint32_t total = 0;                // M
};

// Path latencies above this many samples are taken as this many (a report that large is broken).
inline constexpr std::uint32_t kMaxPathLatency = 1u << 20;

// Each bus's latency to the master: its chain's latency plus that of the bus it outputs into
// (0 for buses past the latency list).
std::vector<std::uint32_t> collect_bus_latencies(const BusGraph& graph, std::span<const std::uint32_t> bus_chain_latencies);
std::uint32_t bus_latency_to_master(const BusGraph& graph, std::span<const std::uint32_t> bus_chain_latencies,
                                    std::size_t bus);

// A plan from the sources' own latencies (one per slot and per audio track; the slot's source and
// chain, the track's chain) and the buses' chain latencies; none when every latency is 0.
std::optional<PdcState> pdc_plan(std::span<const std::uint32_t> slot_latencies,
                                 std::span<const std::uint32_t> audio_track_latencies,
                                 std::span<const std::uint32_t> bus_chain_latencies, const BusGraph& graph);

// The output latency the engine reports: the plan's M plus the master chain's latency.
std::uint32_t pdc_reported_latency(const PdcState* plan, std::uint32_t master_chain_latency);

// A chunk's work buffers.
struct PdcScratch {
    std::array<float, BusMixer::kChunk> left{};
    std::array<float, BusMixer::kChunk> right{};
};

struct StereoChunk {
    std::span<const float> left;
    std::span<const float> right;
};

// Routes one track's chunk (at most 64 frames) through its delays (none: no plan) and route
// (none: to the master): sends into their buses (pre-fader sends from `pre_fader`), then the main
// output into its bus, hardware pair or the master. In feed-only mode only sends and outputs into
// buses of `feed_only_buses` arrive. The caller sets the mixer's source key first.
void pdc_process(TrackDelays* delays, const TrackRoute* route, BusMixer& mixer, StereoChunk pre_fader,
                 StereoChunk post_fader, std::span<float> master_left, std::span<float> master_right,
                 PdcScratch& scratch, bool feed_only, std::uint64_t feed_only_buses);

// What the rack's routing hook needs for one chunk.
struct RackRouting {
    const BusGraph* graph = nullptr;  // none: no graph installed
    PdcState* plan = nullptr;         // none: no compensation
    BusMixer* mixer = nullptr;
    std::span<float> master_left;
    std::span<float> master_right;
    PdcScratch* scratch = nullptr;
    std::uint64_t feed_only_slots = 0;  // routed feed-only, with the mixer's feed-only buses
    std::uint64_t withheld_slots = 0;   // taken out of the mix
};

// The rack's hook for one slot's rendered chunk: true when the slot was routed (or withheld) here,
// false when the rack should mix it into the master itself (no route and no plan).
bool route_rack_slot(RackRouting& routing, std::size_t slot, std::span<const float> left,
                     std::span<const float> right);
// The same as a plain function for the rack: `routing` is a RackRouting.
bool route_rack_slot_thunk(void* routing, std::size_t slot, std::span<const float> left,
                           std::span<const float> right);

// Passes the metronome's chunk through the plan's metronome delay and adds it to the master.
void metronome_through_plan(PdcState& plan, StereoChunk click, std::span<float> master_left,
                            std::span<float> master_right, PdcScratch& scratch);

}  // namespace ortle::audio
