/*
 * Splits an impulse into three ranges: the first kHead taps for direct multiplication, the taps up
 * to kFirstEnd as spectra of short blocks, and the remainder as spectra of long blocks. Buffers
 * and delay lines are allocated here so that the audio thread only has to fill them.
 */
#include "ortle/audio/dsp/convolver.hpp"

#include <algorithm>
#include <cstring>

namespace ortle::audio {

SpectrumList::SpectrumList(std::size_t count, std::size_t bins)
    : count_(count), bins_(bins), re_(count * aligned_stride(bins)), im_(count * aligned_stride(bins)) {}

void SpectrumList::clear() {
    re_.clear();
    im_.clear();
}

// input is working memory of 2 * block floats and is overwritten. Each piece goes in its first
// half; the zero second half leaves room for the overlap. 1000 taps in blocks of 256 give 4
// pieces, the last with 232 taps.
SpectrumList partition_impulse(std::span<const float> impulse, std::size_t block, const RealFft& fft,
                               AlignedFloats& input) {
    const std::size_t count = (impulse.size() + block - 1) / block;
    SpectrumList spectra(count, fft.bins());
    for (std::size_t k = 0; k < count; ++k) {
        input.clear();
        const std::size_t from = k * block;
        const std::size_t take = std::min(block, impulse.size() - from);
        std::memcpy(input.data(), impulse.data() + from, take * sizeof(float));
        fft.forward(input.data(), spectra.re(k), spectra.im(k));
    }
    return spectra;
}

Convolver::Convolver(std::span<const float> impulse)
    : taps_(kHead), history_(2 * kHead), block_(2 * kBlock), stage_out_(kBlock) {
    const std::size_t length = impulse.size();
    // Stored in reverse, so head_dot can walk taps and history upwards together.
    for (std::size_t k = 0; k < std::min(length, kHead); ++k) taps_[kHead - 1 - k] = impulse[k];

    fft_ = &RealFft::of_size(2 * kBlock);
    acc_re_ = AlignedFloats(fft_->bins());
    acc_im_ = AlignedFloats(fft_->bins());
    scratch_ = AlignedFloats(2 * kBlock);
    if (length > kHead) {
        const auto first = impulse.subspan(kHead, std::min(length, kFirstEnd) - kHead);
        first_ = partition_impulse(first, kBlock, *fft_, scratch_);
        delay_line_ = SpectrumList(first_.count(), fft_->bins());
        scratch_.clear();
    }
    if (length > kFirstEnd) {
        TailStage& tail = tail_.emplace();
        tail.fft = &RealFft::of_size(2 * kTailBlock);
        tail.window = AlignedFloats(2 * kTailBlock);
        tail.spectra = partition_impulse(impulse.subspan(kFirstEnd), kTailBlock, *tail.fft, tail.window);
        // The window was borrowed as input above and has to start silent, since tail_step
        // transforms its older half too.
        tail.window.clear();
        tail.delay_line = SpectrumList(tail.spectra.count(), tail.fft->bins());
        // Rounds up so that 14 steps cover every partition: 30 partitions give 3 per step.
        // tail_step multiplies during kTailSteps - 2 steps, so the 14 must not exceed that.
        tail.partitions_per_step = (tail.spectra.count() + 13) / 14;
        tail.acc_re = AlignedFloats(tail.fft->bins());
        tail.acc_im = AlignedFloats(tail.fft->bins());
        tail.current = AlignedFloats(kTailBlock);
        tail.pending = AlignedFloats(kTailBlock);
        tail.scratch = AlignedFloats(2 * kTailBlock);
    }
}

}  // namespace ortle::audio
