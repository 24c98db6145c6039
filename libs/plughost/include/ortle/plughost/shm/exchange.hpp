// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The exchange file between the desktop program and one serving ortle-plughost: a header, two
// control areas and four audio planes, mapped MAP_SHARED by both. Block number s always uses
// half s & 1, so the desktop fills one half while the host works on the other.
//
//   offset 0      header (128 bytes): "ORPH", version 2, channels C (1..64), max_frames F
//                 (1..65536), request_seq, done_seq, heartbeat (u64), frames[2] (u32), the wake
//                 event's word (u32 at 48), the reported latency (u64 at 56: 0 until the host
//                 has read one, then 2^32 + the plug-in's latency in frames), the rest reserved
//                 (zero)
//   offset 128    control area of half 0 (8192 bytes): param_count, 64 ParamChange, midi_count,
//                 894 MidiEvent; half 1's at 8320
//   offset 16512  audio: half 0 inputs, half 0 outputs, half 1 inputs, half 1 outputs; each a
//                 plane of C channels of F float samples, channel after channel
//
// Ordering across the two processes rests on the sequence numbers alone: the desktop writes a
// block's data, then frames[h], then request_seq (release); the host reads request_seq
// (acquire), then the data, writes the outputs, then done_seq (release). All numbers are
// little-endian; the counters are reached through std::atomic_ref, which is lock-free here.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>  // audio thread: the file's path, at create and open only
#include <memory>
#include <optional>
#include <span>

#include "ortle/base/result.hpp"

namespace ortle::plughost {

inline constexpr std::uint32_t exchange_version = 2;
inline constexpr std::uint32_t max_exchange_channels = 64;
inline constexpr std::uint32_t max_exchange_frames = 65536;
inline constexpr std::size_t max_block_params = 64;
inline constexpr std::size_t max_block_midi = 894;
inline constexpr std::size_t exchange_header_bytes = 128;
inline constexpr std::size_t exchange_control_bytes = 8192;
inline constexpr std::size_t exchange_audio_offset = 16512;

// One parameter change of a block: the plug-in's numeric id and a normalised value (0..1).
struct ParamChange {
    std::uint32_t id = 0;
    std::uint32_t padding = 0;
    double value = 0.0;
};
static_assert(sizeof(ParamChange) == 16);

// One MIDI event of a block: its frame inside the block, the status byte (with the channel in its
// low four bits) and two data bytes.
struct MidiEvent {
    std::uint32_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t padding = 0;
};
static_assert(sizeof(MidiEvent) == 8);

// The bytes a file of C channels and F frames needs: 16512 + 16·C·F.
constexpr std::size_t exchange_size(std::uint32_t channels, std::uint32_t max_frames) {
    return exchange_audio_offset + 16 * std::size_t{channels} * max_frames;
}

// The wake-up of the host's audio thread: an auto-reset event on a futex word of the mapping
// (shared, so both processes reach it through the file). signal() sets it and wakes a sleeping
// waiter; wait_for() consumes a set event or sleeps until one is set or the time is up. Only the
// host's audio thread waits. Neither allocates.
class WakeEvent {
public:
    explicit WakeEvent(std::uint32_t* word) noexcept : word_(word) {}

    // Sets the event; makes a system call only when the waiter sleeps.
    void signal() const noexcept;
    // True when the event was set (it is then clear again); false when `limit` passed first.
    bool wait_for(std::chrono::nanoseconds limit) const noexcept;

private:
    std::uint32_t* word_;
};

// The open exchange, the same on both sides: the mapping (unmapped when the last owner lets go),
// the validated channel count and block size, and the wake event (absent when the system refused
// one; the host then polls). The file descriptor is closed once the file is mapped.
class Exchange {
public:
    Exchange(std::uint8_t* base, std::size_t length, std::uint32_t channels, std::uint32_t max_frames) noexcept;
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    std::uint32_t channels() const noexcept { return channels_; }
    std::uint32_t max_frames() const noexcept { return max_frames_; }
    std::size_t length() const noexcept { return length_; }
    std::span<std::uint8_t> bytes() const noexcept { return {base_, length_}; }
    const WakeEvent* wake_event() const noexcept { return wake_ ? &*wake_ : nullptr; }
    void set_wake_event(std::optional<WakeEvent> event) noexcept { wake_ = event; }

    // Header counters: the last published block, the last completed block, the heartbeat.
    std::atomic_ref<std::uint64_t> request_seq() const noexcept { return u64_at(16); }
    std::atomic_ref<std::uint64_t> done_seq() const noexcept { return u64_at(24); }
    std::atomic_ref<std::uint64_t> heartbeat() const noexcept { return u64_at(32); }
    // The latency the plug-in reported in its last block, as the host's audio thread writes it
    // (see reported_latency_word); written and read relaxed, it orders nothing else.
    std::atomic_ref<std::uint64_t> reported_latency() const noexcept { return u64_at(56); }
    // The frame count last published in a half (0 or 1).
    std::atomic_ref<std::uint32_t> frames(unsigned half) const noexcept { return u32_at(40 + 4 * (half & 1)); }

    // A half's control area: the counts, and where record i lies.
    std::atomic_ref<std::uint32_t> param_count(unsigned half) const noexcept { return u32_at(control(half)); }
    std::atomic_ref<std::uint32_t> midi_count(unsigned half) const noexcept { return u32_at(control(half) + 1032); }
    std::uint8_t* param_record(unsigned half, std::size_t i) const noexcept { return base_ + control(half) + 8 + 16 * i; }
    std::uint8_t* midi_record(unsigned half, std::size_t i) const noexcept { return base_ + control(half) + 1040 + 8 * i; }

    // The F samples of one channel's input or output in a half.
    float* input(unsigned half, std::uint32_t channel) const noexcept { return plane(2 * (half & 1), channel); }
    float* output(unsigned half, std::uint32_t channel) const noexcept { return plane(2 * (half & 1) + 1, channel); }

private:
    std::atomic_ref<std::uint64_t> u64_at(std::size_t offset) const noexcept {
        return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(base_ + offset));
    }
    std::atomic_ref<std::uint32_t> u32_at(std::size_t offset) const noexcept {
        return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base_ + offset));
    }
    static std::size_t control(unsigned half) noexcept { return exchange_header_bytes + exchange_control_bytes * (half & 1); }
    float* plane(std::size_t index, std::uint32_t channel) const noexcept {
        return reinterpret_cast<float*>(base_ + exchange_audio_offset) + (index * channels_ + channel) * max_frames_;
    }

    std::uint8_t* base_;
    std::size_t length_;
    std::uint32_t channels_;
    std::uint32_t max_frames_;
    std::optional<WakeEvent> wake_;
};

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free && std::atomic_ref<std::uint32_t>::is_always_lock_free);

// The reported-latency word of `frames`, and the frames a word holds (none for 0: not reported).
constexpr std::uint64_t reported_latency_word(std::uint32_t frames) noexcept {
    return (std::uint64_t{1} << 32) | frames;
}
constexpr std::optional<std::uint32_t> latency_of_word(std::uint64_t word) noexcept {
    if ((word >> 32) == 0) return std::nullopt;
    return static_cast<std::uint32_t>(word);
}

// Creates a new exchange file (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) of 16512 + 16·C·F zero
// bytes, writes and flushes its header and maps it. Refuses a channel count outside 1..64 or a
// block size outside 1..65536 with "bad channel count or block size" (nothing is created), and
// an existing path with the system's text; a file it made and could not finish is removed.
base::Result<std::shared_ptr<Exchange>> create_exchange(const std::filesystem::path& path, std::uint32_t channels,
                                                        std::uint32_t max_frames);

// Opens and maps an existing exchange file and checks its header, in this order: shorter than 128
// bytes, or not "ORPH" version 2: "not a plugin host exchange of this version"; sizes outside
// their ranges: "bad channel count or block size"; shorter than the sizes need: "exchange file
// too short". A file that cannot be opened or mapped gives the system's text.
base::Result<std::shared_ptr<Exchange>> open_exchange(const std::filesystem::path& path);

// The wake event of a mapping, on the word at offset 48 of its header; none when the system
// refuses futexes (then nobody signals and the host polls).
std::optional<WakeEvent> create_wake_event(std::span<std::uint8_t> header);

}  // namespace ortle::plughost
