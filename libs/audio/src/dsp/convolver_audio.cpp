// The convolver on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/convolver.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ortle::audio {

namespace {

// acc += a × b over `count` complex bins in separate real and imaginary arrays.
void multiply_add(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict a_re,
                  const float* __restrict a_im, const float* __restrict b_re, const float* __restrict b_im,
                  std::size_t count) {
    // Works on four bins at a time with aligned loads, so callers pass the padded stride instead
    // of the bin count; a count not divisible by 4 would run past the end.
    for (std::size_t k = 0; k < count; k += 4) {
        const __m128 ar = _mm_load_ps(a_re + k), ai = _mm_load_ps(a_im + k);
        const __m128 br = _mm_load_ps(b_re + k), bi = _mm_load_ps(b_im + k);
        const __m128 re = _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi));
        const __m128 im = _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br));
        _mm_store_ps(acc_re + k, _mm_add_ps(_mm_load_ps(acc_re + k), re));
        _mm_store_ps(acc_im + k, _mm_add_ps(_mm_load_ps(acc_im + k), im));
    }
}

}  // namespace

// kHead has to be a multiple of 16 and taps 16-byte aligned, while history may start at any float.
// Four separate sums avoid one long chain of dependent additions.
float Convolver::head_dot(const float* taps, const float* history) {
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    for (std::size_t i = 0; i < kHead; i += 16) {
        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_load_ps(taps + i), _mm_loadu_ps(history + i)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_load_ps(taps + i + 4), _mm_loadu_ps(history + i + 4)));
        s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_load_ps(taps + i + 8), _mm_loadu_ps(history + i + 8)));
        s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_load_ps(taps + i + 12), _mm_loadu_ps(history + i + 12)));
    }
    const __m128 s = _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, s);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// Overlap-save over block_, whose first half is the previous block and whose second half is the
// new one. It must run once per kBlock new samples, since each call takes a delay-line slot and
// moves the block on.
void Convolver::convolver_process() {
    const std::size_t partitions = first_.count();
    if (partitions > 0) {
        // The line runs downwards, so slot delay_at_ + n holds the spectrum from n blocks ago and
        // meets partition n. With 3 partitions and delay_at_ at 2, the slots are 2, 0, 1.
        delay_at_ = delay_at_ == 0 ? partitions - 1 : delay_at_ - 1;
        fft_->forward(block_.data(), delay_line_.re(delay_at_), delay_line_.im(delay_at_));
        const std::size_t width = first_.stride();
        acc_re_.clear();
        acc_im_.clear();
        for (std::size_t n = 0; n < partitions; ++n) {
            std::size_t slot = delay_at_ + n;
            if (slot >= partitions) slot -= partitions;
            multiply_add(acc_re_.data(), acc_im_.data(), delay_line_.re(slot), delay_line_.im(slot), first_.re(n),
                         first_.im(n), width);
        }
        fft_->inverse(acc_re_.data(), acc_im_.data(), scratch_.data());
        constexpr float scale = 1.0f / static_cast<float>(2 * kBlock);
        // Only the second half is free of circular wrap-around. The assignment replaces the last
        // block's output, so it has to come before tail_step adds its part.
        for (std::size_t k = 0; k < kBlock; ++k) stage_out_[k] = scratch_[kBlock + k] * scale;
    }
    if (tail_) tail_step(*tail_);
    std::memcpy(block_.data(), block_.data() + kBlock, kBlock * sizeof(float));
}

// Spreads the long-block work over many calls: one transforms the full window, the following ones
// multiply the partitions in groups, and the last before the next full window does the inverse
// transform.
void Convolver::tail_step(TailStage& tail) {
    std::memcpy(tail.window.data() + kTailBlock + tail.step * kBlock, block_.data() + kBlock, kBlock * sizeof(float));
    ++tail.step;
    const std::size_t partitions = tail.spectra.count();
    if (tail.step == kTailSteps) {
        // pending was finished in the previous call, so it is ready to be played just as the cycle
        // restarts.
        std::swap(tail.current, tail.pending);
        tail.step = 0;
        tail.delay_at = tail.delay_at == 0 ? partitions - 1 : tail.delay_at - 1;
        tail.fft->forward(tail.window.data(), tail.delay_line.re(tail.delay_at), tail.delay_line.im(tail.delay_at));
        tail.acc_re.clear();
        tail.acc_im.clear();
        std::memcpy(tail.window.data(), tail.window.data() + kTailBlock, kTailBlock * sizeof(float));
    } else if (tail.step <= kTailSteps - 2) {
        // With 30 partitions at 3 per step, step 1 does 0 to 2 and step 10 does 27 to 29; later
        // steps find from >= to and do nothing.
        const std::size_t from = (tail.step - 1) * tail.partitions_per_step;
        const std::size_t to = std::min(partitions, tail.step * tail.partitions_per_step);
        for (std::size_t q = from; q < to; ++q) {
            std::size_t slot = tail.delay_at + q;
            if (slot >= partitions) slot -= partitions;
            multiply_add(tail.acc_re.data(), tail.acc_im.data(), tail.delay_line.re(slot), tail.delay_line.im(slot),
                         tail.spectra.re(q), tail.spectra.im(q), tail.spectra.stride());
        }
    } else {
        tail.fft->inverse(tail.acc_re.data(), tail.acc_im.data(), tail.scratch.data());
        constexpr float scale = 1.0f / static_cast<float>(2 * kTailBlock);
        for (std::size_t k = 0; k < kTailBlock; ++k) tail.pending[k] = tail.scratch[kTailBlock + k] * scale;
    }
    // step has already advanced, so the call that swaps reads the first kBlock samples of current.
    const float* segment = tail.current.data() + tail.step * kBlock;
    for (std::size_t k = 0; k < kBlock; ++k) stage_out_[k] += segment[k];
}

// Clears the signal state alone; taps and spectra stay, so the impulse remains loaded. The tail's
// buffers and counters are cleared together, or old sound would return in a later cycle.
void Convolver::reset() {
    history_.clear();
    history_at_ = 0;
    block_.clear();
    position_ = 0;
    stage_out_.clear();
    delay_line_.clear();
    delay_at_ = 0;
    acc_re_.clear();
    acc_im_.clear();
    scratch_.clear();
    if (tail_) {
        tail_->delay_line.clear();
        tail_->delay_at = 0;
        tail_->window.clear();
        tail_->step = 0;
        tail_->acc_re.clear();
        tail_->acc_im.clear();
        tail_->current.clear();
        tail_->pending.clear();
        tail_->scratch.clear();
    }
}

}  // namespace ortle::audio
