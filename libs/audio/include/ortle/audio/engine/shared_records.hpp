// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The records that the audio callbacks and the desktop side share. Each is made once, on the
// desktop side, before a device opens, is held by reference count, and is changed only by
// atomic loads, stores, exchanges and compare-and-swap maxima: no lock, no allocation.
//
//   PlayerStatus  what the render side publishes about playback (meters, session status,
//                 position, flags, latency, loudness) and the automation hold table
//   DeviceStatus  the output callback's stamps, the capture latency, the streams' dropouts and
//                 device loss
//   InputShared   input peaks, armed channels, input channel count, the capture flag
//   RackMeters    output and instrument-input peaks of the song player's 64 slots
//   PreviewStart  the output frame at which the current preview began
//
// "Plain stores" of the render side are relaxed atomic stores; readers on the desktop side
// read field by field and may see values of two consecutive blocks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ortle/audio/engine/hold_table.hpp"
#include "ortle/audio/engine/peak_cell.hpp"

namespace ortle::audio {

// The engine's index spaces.
inline constexpr std::size_t kTabSlots = 64;         // tab tracks first, then MIDI tracks
inline constexpr std::size_t kAudioTracks = 128;
inline constexpr std::size_t kBuses = 64;
inline constexpr std::size_t kSessionTracks = 192;   // 64 tab session tracks, then 128 audio
inline constexpr std::size_t kInputPeakChannels = 32;

// A row of peak cells: cell 2n is the left and 2n + 1 the right peak of entry n.
template <std::size_t N>
struct PeakCells {
    std::array<PeakCell, N> cells;
};

// The bus meters: left and right peaks of buses, shared by their own reference count.
using BusMeters = PeakCells<256>;

// Per session track: what the clip-launcher session is doing, written once per block by the
// audio thread. Clip ids are −1 for none; a pending id of −2 is a pending stop. A recording that
// waits for its start shows as a flag and, in its own array, the id it will record under; the
// pending id stays −1 for it.
struct SessionStatusTable {
    SessionStatusTable();  // every track idle: ids −1, everything else 0
    SessionStatusTable(const SessionStatusTable&) = delete;
    SessionStatusTable& operator=(const SessionStatusTable&) = delete;

    std::array<std::atomic<std::int32_t>, kSessionTracks> playing_clip_id;
    std::array<std::atomic<std::int32_t>, kSessionTracks> pending_clip_id;
    std::array<std::atomic<double>, kSessionTracks> pending_due_time;
    std::array<std::atomic<double>, kSessionTracks> clip_position;
    std::array<std::atomic<double>, kSessionTracks> clip_length;
    std::array<std::atomic<std::uint32_t>, kSessionTracks> flags;
    std::array<std::atomic<std::int32_t>, kSessionTracks> recording_clip_id;
    std::array<std::atomic<std::int32_t>, kSessionTracks> pass_count;
    std::array<std::atomic<std::int32_t>, kSessionTracks> record_pending_clip_id;
    std::atomic<double> session_value{0.0};  // 0 = none
    std::atomic<std::uint8_t> off_arrangement_any{0};
};

// What the render side publishes about playback; one per engine (and one per offline render).
struct PlayerStatus {
    PlayerStatus();  // everything 0 or idle, a new bus meter row, a new hold table without holds
    PlayerStatus(const PlayerStatus&) = delete;
    PlayerStatus& operator=(const PlayerStatus&) = delete;

    PeakCells<kAudioTracks * 2> audio_track_meters;
    SessionStatusTable session_status;
    std::shared_ptr<BusMeters> bus_meters;
    std::shared_ptr<HoldTable> holds;
    std::atomic<std::uint64_t> timeline_generation{0};
    std::atomic<double> position{0.0};            // ticks on the played timeline
    std::atomic<std::uint32_t> speed{0};          // playback rate in per mille
    std::atomic<std::int32_t> total_latency{0};   // graph latency in frames
    // The latency ping's answer (`ping_answer`): the ping's id in the high 32 bits; in the low ones
    // 0 pending, all ones nothing heard, v heard v − 1 frames late.
    std::atomic<std::uint64_t> ping_result{0};
    std::atomic<std::uint32_t> loop_count{0};
    std::atomic<double> tempo_override{0.0};      // BPM a launched scene plays at; 0 = none
    std::atomic<float> momentary{0.0f};           // LUFS
    std::atomic<float> short_term{0.0f};          // LUFS
    std::atomic<float> integrated{0.0f};          // LUFS
    std::atomic<float> true_peak{0.0f};           // dBTP
    std::atomic<std::uint8_t> reset_loudness{0};  // set by the desktop side, taken by the render
    std::atomic<std::uint8_t> playing{0};
    std::atomic<std::uint8_t> counting_in{0};
    std::atomic<std::uint8_t> second_timeline{0}; // the written-order timeline is in use
};

inline constexpr std::uint32_t kPingPending = 0;
inline constexpr std::uint32_t kPingNothingHeard = 0xFFFFFFFFu;
inline constexpr std::uint64_t ping_answer(std::uint32_t id, std::uint32_t result) {
    return (std::uint64_t{id} << 32) | result;
}

// Written by the output callback, the input stream's callback (its capture latency) and the
// streams' error handlers; read by the watchdog, the audio status and take placement. All zero
// at creation.
struct DeviceStatus {
    std::atomic<std::uint64_t> last_callback_ms{0};  // Unix time of the latest callback; 0 = none yet
    std::atomic<std::uint32_t> block_frames{0};
    std::atomic<std::uint32_t> output_latency_us{0};
    std::atomic<std::uint32_t> input_latency_us{0};  // latest input block: first frame's capture to the callback
    std::atomic<std::uint32_t> output_dropouts{0};
    std::atomic<std::uint32_t> input_dropouts{0};
    std::atomic<std::uint32_t> output_channels{0};
    std::atomic<std::uint32_t> cpu_permille{0};      // decaying peak load, 1000 = the whole budget
    std::atomic<std::uint8_t> device_lost{0};
};

// The input side's shared record. All zero at creation.
struct InputShared {
    std::array<PeakCell, kInputPeakChannels> input_peaks;
    std::atomic<std::uint64_t> armed_channels{0};    // bit n = input channel n goes to the spool
    std::atomic<std::uint16_t> input_channels{0};    // 0 = no input stream
    std::atomic<std::uint8_t> capturing{0};
    std::atomic<std::uint8_t> mirror_main_to_extra{0};
};

// Peaks of the song player: output cells 2n, 2n + 1 for slot n (n < 64) and 128, 129 for the
// whole rack output; input cells 2n, 2n + 1 for the instrument input slot n received.
struct RackMeters {
    static constexpr std::size_t slots = 64;
    std::array<PeakCell, slots * 2 + 2> output;
    std::array<PeakCell, slots * 2> input;
};

// The output frame position at which the output callback began the current preview.
struct PreviewStart {
    std::atomic<std::uint64_t> frame{0};
};

// Mono samples at the stream rate that the output callback plays once, shared by reference.
struct PreviewBuffer {
    std::vector<float> samples;
};
using PreviewRef = std::shared_ptr<const PreviewBuffer>;

// Timing marks of captured input, carried by rings and written as they are to a take's
// "blocks" and "clock" sidecars.
struct BlockMark {
    std::uint64_t first_frame = 0;  // input frames delivered before the block
    std::uint64_t time_ns = 0;      // the block's capture callback time on the stream clock
    friend bool operator==(const BlockMark&, const BlockMark&) = default;
};
struct ClockMark {
    std::uint64_t output_frame = 0;  // output frames written before the point
    std::uint64_t time_ns = 0;       // time of that frame on the same clock
    double song_seconds = 0.0;       // NaN while the transport is stopped
};
static_assert(sizeof(BlockMark) == 16 && sizeof(ClockMark) == 24);

// Meter pairs read and cleared, one (left, right) pair of f32 bit patterns per index in
// [start, end); (0, 0) for an index the row does not have; none when end ≤ start.
std::vector<std::pair<std::uint32_t, std::uint32_t>> take_audio_track_meters(PlayerStatus& status,
                                                                             std::size_t start,
                                                                             std::size_t end);
std::vector<std::pair<std::uint32_t, std::uint32_t>> take_bus_meters(PlayerStatus& status, std::size_t start,
                                                                    std::size_t end);

// Rack peaks read and cleared, each pair one 64-bit word: left bits low, right bits high.
std::uint64_t rack_slot_levels(RackMeters& meters, std::size_t slot);  // 0 for a slot above 63
std::uint64_t take_rack_counters(RackMeters& meters);                   // the whole rack output
std::vector<std::uint64_t> rack_input_levels(RackMeters& meters, std::size_t first, std::size_t end);

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace ortle::audio
