// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Real-to-complex transforms of power-of-two sizes through FFTW (single precision), with the
// spectrum kept as separate real and imaginary arrays of n/2 + 1 bins. Transforms are
// unnormalised: forward then inverse multiplies by n.
//
// Plans are made once per process and size, under one planner lock, never on the audio thread;
// running a plan is thread-safe and allocation-free. Every array given to a transform must
// start on a 64-byte boundary (an `AlignedFloats` start, or an offset into one that is a
// multiple of 16 floats).

#include <cstddef>
#include <mutex>  // audio thread: the planner lock, taken only where plans are made
#include <span>

namespace ortle::audio {

// Zeroed floats on a 64-byte boundary; the length is rounded up to a multiple of 16 in storage.
class AlignedFloats {
public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t count);
    AlignedFloats(AlignedFloats&& other) noexcept;
    AlignedFloats& operator=(AlignedFloats&& other) noexcept;
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    ~AlignedFloats();

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }
    float& operator[](std::size_t i) { return data_[i]; }
    float operator[](std::size_t i) const { return data_[i]; }
    std::span<float> span() { return {data_, size_}; }
    std::span<const float> span() const { return {data_, size_}; }
    // Sets every float to 0 (the storage's rounding included).
    void clear();

private:
    float* data_ = nullptr;
    std::size_t size_ = 0;
};

// The boundary every transform array starts on, in bytes.
inline constexpr std::size_t kFftAlignment = 64;
// A count of floats rounded up so that arrays laid end to end stay on 64-byte boundaries.
constexpr std::size_t aligned_stride(std::size_t count) { return (count + 15) / 16 * 16; }

// The lock every maker or destroyer of an FFTW plan in the process holds.
std::mutex& fft_planner_lock();

class RealFft {
public:
    // The transforms of n points (a power of two, at least 4), made on first use.
    static const RealFft& of_size(std::size_t n);

    std::size_t size() const { return n_; }
    std::size_t bins() const { return n_ / 2 + 1; }

    // n samples in; bins() real and imaginary parts out. The input is kept.
    void forward(const float* in, float* re, float* im) const;
    // bins() real and imaginary parts in (overwritten as scratch); n samples out, unscaled.
    void inverse(float* re, float* im, float* out) const;

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

private:
    explicit RealFft(std::size_t n);
    std::size_t n_;
    void* forward_plan_ = nullptr;
    void* inverse_plan_ = nullptr;
};

}  // namespace ortle::audio
