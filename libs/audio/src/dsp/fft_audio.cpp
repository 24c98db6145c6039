// Running transforms on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/fft.hpp"

#include <fftw3.h>

#include <cassert>
#include <cstdint>
#include <cstring>

namespace ortle::audio {

namespace {

[[maybe_unused]] bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % kFftAlignment == 0; }

}  // namespace

// Zeroes the padding up to the aligned stride as well, the same span the constructor allocated; an
// empty or moved-from array has no storage.
void AlignedFloats::clear() {
    if (data_ != nullptr) std::memset(data_, 0, aligned_stride(size_) * sizeof(float));
}

void RealFft::forward(const float* in, float* re, float* im) const {
    assert(aligned(in) && aligned(re) && aligned(im));
    // FFTW takes a non-const pointer, but the plan's FFTW_PRESERVE_INPUT keeps the samples
    // unchanged.
    fftwf_execute_split_dft_r2c(static_cast<fftwf_plan>(forward_plan_), const_cast<float*>(in), re, im);
}

// May overwrite re and im, and does not scale: forward then inverse yields n times the signal.
void RealFft::inverse(float* re, float* im, float* out) const {
    assert(aligned(re) && aligned(im) && aligned(out));
    fftwf_execute_split_dft_c2r(static_cast<fftwf_plan>(inverse_plan_), re, im, out);
}

}  // namespace ortle::audio
