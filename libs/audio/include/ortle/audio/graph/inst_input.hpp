#pragma once
// Instrument inputs: a plug-in instrument may take another channel's sound (a tab/MIDI slot, an
// audio track or a bus) as its input. The sound is captured when its source is rendered and
// handed to the instrument in the next chunk.
//
// The state belongs to the rendering thread (render_thread.hpp) and draws on a fixed pool of 64
// source buffers; every call works on the state bound to the calling thread and does nothing
// (reads find no source) when none is bound. Audio thread: no allocation, no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ortle/audio/graph/bus_graph.hpp"

namespace ortle::audio {

// The sound of one source: captured in this chunk, readable from the previous one.
struct InstInputBuffer {
    InputKind kind = InputKind::Slot;
    std::uint32_t index = 0;
    std::array<float, 64> capture_left{};
    std::array<float, 64> capture_right{};
    std::array<float, 64> read_left{};
    std::array<float, 64> read_right{};
    std::uint32_t frames_written = 0;
    std::uint32_t frames_readable = 0;
};

struct InstInputState {
    static constexpr std::size_t kSources = 64;
    static constexpr std::size_t kSlots = 64;

    struct SlotEntry {
        bool has_source = false;
        std::uint8_t position = 0;  // in `sources`
    };

    std::array<InstInputBuffer, kSources> pool;
    std::array<std::uint8_t, kSources> sources{};  // pool entries of the sources, at most one per (kind, index)
    std::size_t source_count = 0;
    std::array<SlotEntry, kSlots> slot_map{};
    std::size_t slot_count = 0;
    std::array<std::uint8_t, kSlots> enabled{};
    std::size_t enabled_count = 0;
};

// Empties the state (the render graph starts from scratch).
void inst_input_reset();
// Installs a new graph's input sources (one entry per slot; slots past 64 take no input): sources
// that stay keep their buffers and contents, new ones start silent, the rest are let go; every
// slot is enabled.
void inst_input_setup(const InputSources& sources);
// Whether any source exists.
bool inst_input_active();
// Starts a chunk: what was captured becomes readable and capturing starts afresh.
void inst_input_begin();
// Sets whether the slot hears its input in this chunk.
void inst_input_set_enabled(std::size_t slot, bool enabled);
// Keeps the rendered sound of a source that some instrument takes (at most 64 frames).
void inst_input_capture(InputKind kind, std::uint32_t index, std::span<const float> left,
                        std::span<const float> right);
// Copies the slot's input of the previous chunk into the buffers and zeroes the rest (all of it
// while the slot is disabled); false when the slot takes no input.
bool inst_input_read(std::size_t slot, std::span<float> left, std::span<float> right);

}  // namespace ortle::audio
