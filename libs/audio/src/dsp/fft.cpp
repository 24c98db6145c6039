// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/dsp/fft.hpp"

#include <fftw3.h>

#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ortle::audio {

AlignedFloats::AlignedFloats(std::size_t count) : size_(count) {
    if (count == 0) return;
    const std::size_t bytes = aligned_stride(count) * sizeof(float);
    data_ = static_cast<float*>(std::aligned_alloc(kFftAlignment, bytes));
    if (data_ == nullptr) throw std::bad_alloc();
    std::memset(data_, 0, bytes);
}

AlignedFloats::AlignedFloats(AlignedFloats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

AlignedFloats& AlignedFloats::operator=(AlignedFloats&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

AlignedFloats::~AlignedFloats() { std::free(data_); }

std::mutex& fft_planner_lock() {
    static std::mutex lock;
    return lock;
}

RealFft::RealFft(std::size_t n) : n_(n) {
    // Plans are made on arrays of the alignment every later array has, then run on new arrays.
    AlignedFloats samples(n), re(n / 2 + 1), im(n / 2 + 1);
    fftwf_iodim dim{static_cast<int>(n), 1, 1};
    forward_plan_ = fftwf_plan_guru_split_dft_r2c(1, &dim, 0, nullptr, samples.data(), re.data(), im.data(),
                                                  FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    inverse_plan_ = fftwf_plan_guru_split_dft_c2r(1, &dim, 0, nullptr, re.data(), im.data(), samples.data(),
                                                  FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (forward_plan_ == nullptr || inverse_plan_ == nullptr) throw std::bad_alloc();
}

const RealFft& RealFft::of_size(std::size_t n) {
    assert(n >= 4 && std::has_single_bit(n));
    // One slot per power of two; plans live as long as the process (never freed, so that no
    // thread can find one gone while it runs it).
    static std::array<RealFft*, 48> made{};
    const std::lock_guard<std::mutex> hold(fft_planner_lock());
    RealFft*& slot = made[static_cast<std::size_t>(std::countr_zero(n))];
    if (slot == nullptr) slot = new RealFft(n);
    return *slot;
}

}  // namespace ortle::audio
