// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Flush-to-zero and denormals-are-zero for a stretch of signal processing: set by the guard's
// constructor and the caller's previous mode put back by its destructor, on every path out.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace ortle::audio {

class DenormalsOff {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalsOff() { _mm_setcsr(saved_); }
#else
    DenormalsOff() noexcept = default;
#endif
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

}  // namespace ortle::audio
