#pragma once
// Hardware inputs and outputs of the chunk being rendered (at most 64 frames): the device's
// interleaved input samples, read as stereo input pairs, and eight stereo output pairs (pair 0 =
// device channels 1/2 … pair 7 = channels 15/16) into which buses, tracks and inserts mix and
// which the render graph copies to the device at the end of the chunk.
//
// The state belongs to the rendering thread (render_thread.hpp); every call here works on the
// state bound to the calling thread and does nothing (inputs read as absent) when none is bound.
// Audio thread: no allocation, no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ortle::audio {

struct HwIoState {
    static constexpr std::size_t kChunk = 64;          // frames
    static constexpr std::size_t kInputChannels = 64;  // channels kept of each input frame
    static constexpr std::size_t kPairs = 8;

    std::array<float, kChunk * kInputChannels> input{};  // interleaved, `channels` per frame
    std::array<std::array<float, kChunk>, kPairs> out_left{};
    std::array<std::array<float, kChunk>, kPairs> out_right{};
    std::array<std::uint8_t, kPairs> dirty{};  // the pair was written since the chunk began
    std::size_t channels = 0;                  // 0: no input in this chunk
    std::size_t frames = 0;
};

// Starts a chunk: takes the chunk's interleaved input (`channels` per frame, empty when there is
// no input; of more than 64 channels the first 64 are kept) and clears the output pairs written
// in the previous chunk.
void hw_io_begin_chunk(std::size_t frames, std::span<const float> input, std::size_t channels);

// Reads input pair n (channels 2n and 2n + 1; a pair on a last odd channel is read into both
// sides) into the buffers; false, with the buffers untouched, when the chunk has no such pair.
bool hw_input_pair_read(std::size_t pair, std::span<float> left, std::span<float> right);

// Adds gain × the buffers into output pair n; pairs above 7 are ignored.
void hw_output_pair_add(std::size_t pair, float gain, std::span<const float> left, std::span<const float> right);

// Copies `frames` samples of output pair n into the device buffers from `start` on; false when
// the pair does not exist or was not written in this chunk.
bool route_hw_outputs(std::size_t pair, std::span<float> device_left, std::size_t start, std::size_t frames,
                      std::span<float> device_right);

}  // namespace ortle::audio
