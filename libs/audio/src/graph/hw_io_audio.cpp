// Hardware inputs and outputs on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/hw_io.hpp"

#include <algorithm>

#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

// Null on a thread with no bound state; the functions below then do nothing or return false.
HwIoState* state() {
    RenderThreadState* bound = render_thread_state();
    return bound != nullptr ? &bound->hw_io : nullptr;
}

}  // namespace

// Takes in the chunk's interleaved device input and sets the frame count that limits the reads and
// adds that follow, so it has to run before them.
void hw_io_begin_chunk(std::size_t frames, std::span<const float> input, std::size_t channels) {
    HwIoState* io = state();
    if (io == nullptr) return;
    io->frames = std::min(frames, HwIoState::kChunk);
    io->channels = 0;
    // Dividing can't overflow as frames times channels could. A stereo input of 512 samples serves
    // at most 256 frames; one too short for the chunk leaves channels at 0, and reads then return
    // false.
    if (!input.empty() && channels > 0 && channels <= input.size() && io->frames <= input.size() / channels) {
        // Of a wider input only the first 64 channels of each frame are kept, so that a full
        // chunk always fits and the pairs on those channels stay readable.
        const std::size_t kept = std::min(channels, HwIoState::kInputChannels);
        if (kept == channels) {
            std::copy_n(input.begin(), io->frames * channels, io->input.begin());
        } else {
            // Frames are packed closer: of 70 channels, frame 1 starts at 70 in the input but at
            // 64 in the store.
            for (std::size_t f = 0; f < io->frames; ++f) {
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(f * channels), kept,
                            io->input.begin() + static_cast<std::ptrdiff_t>(f * kept));
            }
        }
        io->channels = kept;
    }
    for (std::size_t pair = 0; pair < HwIoState::kPairs; ++pair) {
        if (io->dirty[pair] == 0) continue;
        std::fill_n(io->out_left[pair].begin(), io->frames, 0.0f);
        std::fill_n(io->out_right[pair].begin(), io->frames, 0.0f);
        io->dirty[pair] = 0;
    }
}

bool hw_input_pair_read(std::size_t pair, std::span<float> left, std::span<float> right) {
    const HwIoState* io = state();
    // An odd last channel makes a pair of its own: 5 channels give 5 / 2 + 1 = 3 pairs. In pair 2,
    // c is 4 and c2 falls back to 4, so both sides get the same channel.
    if (io == nullptr || pair >= io->channels / 2 + io->channels % 2) return false;
    const std::size_t c = 2 * pair;
    const std::size_t c2 = c + 1 < io->channels ? c + 1 : c;
    // Samples past n keep what the caller put there, which is why the insert and the external
    // return zero theirs first.
    const std::size_t n = std::min({io->frames, left.size(), right.size()});
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = io->input[c + i * io->channels];
        right[i] = io->input[c2 + i * io->channels];
    }
    return true;
}

void hw_output_pair_add(std::size_t pair, float gain, std::span<const float> left, std::span<const float> right) {
    HwIoState* io = state();
    if (io == nullptr || pair >= HwIoState::kPairs) return;
    io->dirty[pair] = 1;
    const std::size_t n = std::min({io->frames, left.size(), right.size()});
    for (std::size_t i = 0; i < n; ++i) {
        io->out_left[pair][i] += left[i] * gain;
        io->out_right[pair][i] += right[i] * gain;
    }
}

// Replaces the device samples and doesn't add to them. False means nothing was added to the pair
// in this chunk, and the device buffers are left alone.
bool route_hw_outputs(std::size_t pair, std::span<float> device_left, std::size_t start, std::size_t frames,
                      std::span<float> device_right) {
    const HwIoState* io = state();
    if (io == nullptr || pair >= HwIoState::kPairs || io->dirty[pair] == 0) return false;
    const std::size_t room = std::min(device_left.size(), device_right.size());
    // The test keeps room - start from wrapping below zero. With room 512, start 500 and frames
    // 64, at most 12 frames are copied.
    const std::size_t n = start < room ? std::min({frames, HwIoState::kChunk, room - start}) : 0;
    std::copy_n(io->out_left[pair].begin(), n, device_left.begin() + static_cast<std::ptrdiff_t>(start));
    std::copy_n(io->out_right[pair].begin(), n, device_right.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

}  // namespace ortle::audio
