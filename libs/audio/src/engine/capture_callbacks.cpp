// The capture callbacks, on the audio thread: nothing here allocates, locks or does I/O. Free
// space is tested once per block, so a block is pushed whole or dropped whole; each ring's other
// end is read once per block (plus a reload when it looks full).
#include "ortle/audio/engine/capture_callbacks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ortle::audio {

namespace {

// 24-bit samples arrive in an int32_t, just as 32-bit ones do, so the sample type alone cannot
// choose the conversion; capture_block takes this policy to tell them apart.
struct FromI24 {
    static float convert(std::int32_t x) noexcept { return i24_to_float(x); }
};
template <class T>
struct FromPlain {
    static float convert(T x) noexcept { return sample_to_float(x); }
};

// Handles one interleaved block: channel ch of frame f is at data[f * c + ch]. Monitoring,
// metering and recording are independent, so a full monitoring ring neither stops the meters nor
// costs a take its samples. state.shared must be set before the first call.
template <class T, class Convert>
void capture_block(CaptureState& state, const T* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    const std::uint64_t c = state.channels;
    // max() keeps zero channels from dividing by zero; count is then 0. An incomplete last frame
    // is left out: 7 samples in 2 channels give 3 frames and a count of 6.
    const std::uint64_t frames = samples / std::max<std::uint64_t>(c, 1);
    const std::uint64_t count = c * frames;

    // Monitoring: the whole block or nothing.
    if (state.input_samples && state.input_samples.free_space() >= count) {
        for (std::uint64_t i = 0; i < count; ++i) (void)state.input_samples.push(Convert::convert(data[i]));
    }

    InputShared& shared = *state.shared;
    // Peaks of channels 0–31; NaN never becomes a peak (the cell ignores it).
    if (c >= 1 && frames >= 1) {
        const std::uint64_t metered = std::min<std::uint64_t>(c, kInputPeakChannels);
        for (std::uint64_t ch = 0; ch < metered; ++ch) {
            float peak = 0.0f;
            for (std::uint64_t f = 0; f < frames; ++f) {
                // A NaN compares false below, so the peak passed on comes from the block's other
                // samples, or stays 0 if there are none.
                const float v = std::fabs(Convert::convert(data[f * c + ch]));
                if (v > peak) peak = v;
            }
            shared.input_peaks[ch].raise(peak);
        }
    }

    // Capture of the armed channels, while a take records.
    if (shared.capturing.load(std::memory_order_acquire) != 0) {
        const std::uint64_t m = std::min<std::uint64_t>(c, 64);
        // Clears the bits of channels the block does not have, which keeps the reads below inside
        // each frame: with 2 channels, armed bits 0b110 become 0b10. 64 is handled apart because
        // shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = shared.armed_channels.load(std::memory_order_acquire) &
                                   (m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1);
        const std::uint64_t armed = static_cast<std::uint64_t>(std::popcount(mask));
        // Both rings are tested before either is written, so a mark and its samples go in together
        // or not at all.
        if (armed >= 1 && state.capture && state.block_marks && state.capture.free_space() >= frames * armed &&
            state.block_marks.free_space() >= 1) {
            (void)state.block_marks.push(BlockMark{state.frame_counter, time_ns});
            for (std::uint64_t f = 0; f < frames; ++f) {
                // Walks the set bits from the lowest up, so each frame is stored in ascending
                // channel order: mask 0b101 pushes channel 0, then channel 2. A reader needs the
                // same mask to separate the channels again.
                for (std::uint64_t bits = mask; bits != 0; bits &= bits - 1) {
                    const auto v = static_cast<std::uint64_t>(std::countr_zero(bits));
                    (void)state.capture.push(Convert::convert(data[f * c + v]));
                }
            }
        }
    }

    // Advances for dropped and unrecorded blocks too, so a jump between two marks that is larger
    // than the samples between them shows how much was lost.
    state.frame_counter += frames;
}

}  // namespace

void capture_input_i16(CaptureState& state, const std::int16_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<std::int16_t, FromPlain<std::int16_t>>(state, data, samples, time_ns);
}
void capture_input_i24(CaptureState& state, const std::int32_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<std::int32_t, FromI24>(state, data, samples, time_ns);
}
void capture_input_i32(CaptureState& state, const std::int32_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<std::int32_t, FromPlain<std::int32_t>>(state, data, samples, time_ns);
}
void capture_input_u16(CaptureState& state, const std::uint16_t* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<std::uint16_t, FromPlain<std::uint16_t>>(state, data, samples, time_ns);
}
void capture_input_f32(CaptureState& state, const float* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<float, FromPlain<float>>(state, data, samples, time_ns);
}
void capture_input_f64(CaptureState& state, const double* data, std::uint64_t samples, std::uint64_t time_ns) noexcept {
    capture_block<double, FromPlain<double>>(state, data, samples, time_ns);
}

// Chooses the typed callback once per block. data must really hold the sample type that format
// names, with i24 in 32-bit integers; an unlisted format does nothing, and the frame counter then
// stays where it was.
void capture_input(CaptureState& state, SampleFormat format, const void* data, std::uint64_t samples,
                   std::uint64_t time_ns) noexcept {
    switch (format) {
        case SampleFormat::i16: capture_input_i16(state, static_cast<const std::int16_t*>(data), samples, time_ns); break;
        case SampleFormat::i24: capture_input_i24(state, static_cast<const std::int32_t*>(data), samples, time_ns); break;
        case SampleFormat::i32: capture_input_i32(state, static_cast<const std::int32_t*>(data), samples, time_ns); break;
        case SampleFormat::u16: capture_input_u16(state, static_cast<const std::uint16_t*>(data), samples, time_ns); break;
        case SampleFormat::f32: capture_input_f32(state, static_cast<const float*>(data), samples, time_ns); break;
        case SampleFormat::f64: capture_input_f64(state, static_cast<const double*>(data), samples, time_ns); break;
        default: break;
    }
}

}  // namespace ortle::audio
