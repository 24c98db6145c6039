// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Zero-latency convolution of one channel with a fixed impulse response, sample by sample, at a
// small cost per sample even for impulses of many seconds. The impulse is cut in three: a head
// of 256 taps applied directly, a first stage (taps 256..8191) in 256-sample partitions with
// 512-point transforms, and a tail (taps from 8192 on) in 4096-sample partitions with
// 8192-point transforms whose work is spread over sixteen 256-sample steps.
//
// Building a convolver allocates and transforms the impulse; `process` and `convolver_reset`
// allocate nothing.

#include <cstddef>
#include <optional>
#include <span>

#include "ortle/audio/dsp/fft.hpp"

namespace ortle::audio {

// Spectra of equal length laid end to end: spectrum i's parts start at re(i) and im(i).
class SpectrumList {
public:
    SpectrumList() = default;
    SpectrumList(std::size_t count, std::size_t bins);

    std::size_t count() const { return count_; }
    std::size_t bins() const { return bins_; }
    // Floats from one spectrum's start to the next one's (the bins, rounded up).
    std::size_t stride() const { return aligned_stride(bins_); }
    float* re(std::size_t i) { return re_.data() + i * stride(); }
    float* im(std::size_t i) { return im_.data() + i * stride(); }
    const float* re(std::size_t i) const { return re_.data() + i * stride(); }
    const float* im(std::size_t i) const { return im_.data() + i * stride(); }
    void clear();

private:
    std::size_t count_ = 0;
    std::size_t bins_ = 0;
    AlignedFloats re_;
    AlignedFloats im_;
};

// The impulse cut into blocks of `block` samples, each zero-padded to the transform's size and
// transformed, in order: ceil(length / block) spectra (none for an empty impulse). `input` is
// the transform's input buffer (its size), used as scratch.
SpectrumList partition_impulse(std::span<const float> impulse, std::size_t block, const RealFft& fft,
                               AlignedFloats& input);

namespace detail {
// The convolver's tail: taps from 8192 on, in 4096-sample partitions.
struct ConvolverTail {
    SpectrumList spectra;
    SpectrumList delay_line;
    std::size_t delay_at = 0;
    AlignedFloats window;  // the previous 4096 inputs, then the 4096 being collected
    std::size_t step = 0;  // 0..15
    std::size_t partitions_per_step = 0;
    AlignedFloats acc_re, acc_im;
    AlignedFloats current, pending, scratch;
    const RealFft* fft = nullptr;
};
}  // namespace detail

class Convolver {
public:
    // Builds the three parts from the impulse (any length; an empty one gives silence).
    explicit Convolver(std::span<const float> impulse);

    // Takes one input sample and returns the matching output sample (no delay).
    float process(float x) {
        history_[history_at_] = x;
        history_[history_at_ + kHead] = x;
        const float head = head_dot(taps_.data(), history_.data() + history_at_ + 1);
        history_at_ = history_at_ + 1 == kHead ? 0 : history_at_ + 1;
        const float y = head + stage_out_[position_];
        block_[kBlock + position_] = x;
        if (++position_ == kBlock) {
            convolver_process();
            position_ = 0;
        }
        return y;
    }

    // Zeroes every signal buffer and position; the impulse stays.
    void reset();

    // Partitions of the first stage and of the tail (0 when there is none).
    std::size_t first_stage_partitions() const { return first_.count(); }
    std::size_t tail_partitions() const { return tail_ ? tail_->spectra.count() : 0; }

    static constexpr std::size_t kHead = 256;
    static constexpr std::size_t kBlock = 256;
    static constexpr std::size_t kFirstEnd = 8192;
    static constexpr std::size_t kTailBlock = 4096;
    static constexpr std::size_t kTailSteps = kTailBlock / kBlock;

private:
    using TailStage = detail::ConvolverTail;

    // The work after every 256 inputs: the first stage's block and one step of the tail.
    void convolver_process();
    void tail_step(TailStage& tail);
    // The head's sum: taps (oldest-first order) times the 256 newest inputs.
    static float head_dot(const float* taps, const float* history);

    AlignedFloats taps_;        // the head's taps, reversed at the end
    AlignedFloats history_;     // the 256 newest inputs, kept twice over
    std::size_t history_at_ = 0;
    AlignedFloats block_;       // the previous 256 inputs, then the current ones
    std::size_t position_ = 0;  // 0..255
    AlignedFloats stage_out_;   // the stages' output for the current block
    SpectrumList first_;
    SpectrumList delay_line_;
    std::size_t delay_at_ = 0;
    AlignedFloats acc_re_, acc_im_, scratch_;
    const RealFft* fft_ = nullptr;
    std::optional<TailStage> tail_;
};

// A convolver for the impulse.
inline Convolver new_convolver(std::span<const float> impulse) { return Convolver(impulse); }

// Zeroes the convolver's signal memory; the output is silent until new input arrives.
inline void convolver_reset(Convolver& convolver) { convolver.reset(); }

}  // namespace ortle::audio
