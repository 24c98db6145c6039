/*
 * Reads meter cells as raw bits and gives the session table its starting values. In the rows read
 * here the left and right cells of one channel lie side by side, at 2i and 2i + 1. Tracks and
 * buses come back as pairs, rack slots as one 64-bit word. Indexes past a row's end yield zeros
 * rather than an error, and an empty or reversed range yields an empty list.
 */
#include "ortle/audio/engine/shared_records.hpp"

namespace ortle::audio {

namespace {

// A row of N cells holds N / 2 pairs. With N = 8, the range 2 to 6 returns cells 4 to 7 as two
// pairs and then two zero pairs, so the result keeps the length the caller asked for.
template <std::size_t N>
std::vector<std::pair<std::uint32_t, std::uint32_t>> take_pairs(PeakCells<N>& row, std::size_t start,
                                                                 std::size_t end) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    if (end <= start) return pairs;
    pairs.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        if (i < N / 2) {
            pairs.emplace_back(row.cells[2 * i].take_bits(), row.cells[2 * i + 1].take_bits());
        } else {
            pairs.emplace_back(0u, 0u);
        }
    }
    return pairs;
}

// Left fills the low 32 bits and right the high ones: 1 and 2 give 0x200000001. Right is widened
// before the shift, which would otherwise push it out of a 32-bit value.
std::uint64_t packed(PeakCell& left, PeakCell& right) {
    const std::uint64_t l = left.take_bits();
    const std::uint64_t r = right.take_bits();
    return l | (r << 32);
}

}  // namespace

// Clip ids start at -1 and the other cells at 0, so a reader that comes before the first publish
// finds defined values.
SessionStatusTable::SessionStatusTable() {
    for (std::size_t i = 0; i < kSessionTracks; ++i) {
        playing_clip_id[i].store(-1, std::memory_order_relaxed);
        pending_clip_id[i].store(-1, std::memory_order_relaxed);
        pending_due_time[i].store(0.0, std::memory_order_relaxed);
        clip_position[i].store(0.0, std::memory_order_relaxed);
        clip_length[i].store(0.0, std::memory_order_relaxed);
        flags[i].store(0, std::memory_order_relaxed);
        recording_clip_id[i].store(-1, std::memory_order_relaxed);
        pass_count[i].store(0, std::memory_order_relaxed);
        record_pending_clip_id[i].store(-1, std::memory_order_relaxed);
    }
}

PlayerStatus::PlayerStatus() : bus_meters(std::make_shared<BusMeters>()), holds(std::make_shared<HoldTable>()) {}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take_audio_track_meters(PlayerStatus& status,
                                                                             std::size_t start,
                                                                             std::size_t end) {
    return take_pairs(status.audio_track_meters, start, end);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take_bus_meters(PlayerStatus& status, std::size_t start,
                                                                    std::size_t end) {
    return take_pairs(*status.bus_meters, start, end);
}

std::uint64_t rack_slot_levels(RackMeters& meters, std::size_t slot) {
    if (slot >= RackMeters::slots) return 0;
    return packed(meters.output[2 * slot], meters.output[2 * slot + 1]);
}

// The counters occupy the one pair after the last slot's levels, which is why rack_slot_levels
// must refuse a slot equal to the slot count.
std::uint64_t take_rack_counters(RackMeters& meters) {
    return packed(meters.output[2 * RackMeters::slots], meters.output[2 * RackMeters::slots + 1]);
}

std::vector<std::uint64_t> rack_input_levels(RackMeters& meters, std::size_t first, std::size_t end) {
    std::vector<std::uint64_t> levels;
    if (end <= first) return levels;
    levels.reserve(end - first);
    for (std::size_t slot = first; slot < end; ++slot) {
        levels.push_back(slot < RackMeters::slots ? packed(meters.input[2 * slot], meters.input[2 * slot + 1]) : 0);
    }
    return levels;
}

}  // namespace ortle::audio
