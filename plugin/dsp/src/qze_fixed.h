#pragma once
// Fixed-point helpers every part of the engine shares: clamps, the xorshift32 step, and the
// effects' smoothing and filter operations. Products that can leave 32 bits are taken in 64 bits;
// every right shift of a signed value is arithmetic (C++20 defines it so).

#include <cstdint>

namespace qze_fixed {

inline int32_t clamp32(int64_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}

inline int32_t sat16(int64_t v) { return clamp32(v, -32768, 32767); }

// The low 32 bits of a wider value, as two's complement.
inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

inline uint32_t xorshift32(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// s + ((t - s) >> n): stops short of t when the difference is small.
inline int32_t fx_approach(int32_t s, int32_t t, int n) {
    return low32(s + ((static_cast<int64_t>(t) - s) >> n));
}

// Moves by at least one step, so it reaches t exactly.
inline int32_t fx_glide(int32_t s, int32_t t, int n) {
    const int64_t d = static_cast<int64_t>(t) - s;
    if (d == 0) return s;
    if (d > 0 && d < (int64_t{1} << n)) return s + 1;
    return low32(s + (d >> n));
}

inline int32_t fx_onepole(int32_t &s, int64_t x, int32_t c) {
    s = low32(s + (((x - s) * c + 16384) >> 15));
    return s;
}

// Tracks 256 times the running mean and returns x without it.
inline int32_t fx_dctrack(int32_t &s, int64_t x, int32_t c) {
    s = low32(s + ((((x * 256 - s) >> 4) * c) >> 11));
    return low32(x - (s >> 8));
}

// Zero-delay one-pole lowpass with coefficient G (Q15).
inline int32_t fx_tpt(int32_t &s, int64_t x, int32_t g) {
    const int64_t v = ((x - s) * g) >> 15;
    const int64_t y = s + v;
    s = low32(y + v);
    return low32(y);
}

// Parabolic wave -16384..16383: minimum at phase 0, maximum at half a cycle.
inline int32_t fx_psine(uint32_t ph) {
    int32_t t = static_cast<int32_t>(ph >> 16);
    if (ph & 0x80000000u) t ^= 65535;
    const int32_t u = t - 16384;
    const int32_t au = u < 0 ? -u : u;
    return ((32768 - au) * u) >> 14;
}

}  // namespace qze_fixed
