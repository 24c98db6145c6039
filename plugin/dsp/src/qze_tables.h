#pragma once
// The engine's process-wide tables and their inline lookups. The tables are zero until built and
// read-only afterwards; qze_tables.cpp builds them.

#include <cstdint>

namespace qze_tables {

constexpr int kSineSize = 1025;
constexpr int kPitchSize = 193;
constexpr int kCutoffSize = 545;
constexpr int kTimeSize = 257;
constexpr int kSatSize = 1025;
constexpr int kShapes = 32;
constexpr int kShapePoints = 65;
constexpr int kWaveTables = 7;
constexpr int kWaveFrames = 8;
constexpr int kFrameSize = 520;
constexpr int kFrameCount = kWaveTables * kWaveFrames;

// Offsets, sizes and log2 sizes of the eight band-limited levels within one frame.
constexpr int kLevelOffset[8] = {0, 256, 384, 448, 480, 496, 504, 512};
constexpr int kLevelSize[8] = {256, 128, 64, 32, 16, 8, 8, 8};
constexpr int kLevelLog2[8] = {8, 7, 6, 5, 4, 3, 3, 3};

extern int16_t sine[kSineSize];
extern uint32_t pitch_inc[kPitchSize];
extern int32_t cutoff[kCutoffSize];
extern int32_t env_ticks[kTimeSize];
extern int32_t env_coef[kTimeSize];
extern uint32_t lfo_inc[kTimeSize];
extern int16_t saturation[kSatSize];
extern int16_t shapes[kShapes][kShapePoints];
extern int16_t wavetables[kFrameCount * kFrameSize];

// Sine of a 32-bit phase, Q15, linearly interpolated.
inline int32_t sine_at(uint32_t p) {
    const uint32_t i = p >> 22;
    const int32_t f = static_cast<int32_t>((p >> 7) & 0x7FFF);
    const int32_t a = sine[i];
    return a + (((sine[i + 1] - a) * f) >> 15);
}

inline int32_t tanh_q15(int32_t x) {
    if (x < -131072) return saturation[0];
    if (x >= 131072) return saturation[kSatSize - 1];
    const int32_t i = (x >> 8) + 512;
    const int32_t a = saturation[i];
    return a + (((saturation[i + 1] - a) * (x & 255)) >> 8);
}

inline uint32_t pitch_to_inc(int32_t p) {
    if (p < -12288) p = -12288;
    if (p > 34560) p = 34560;
    // Floor division by 3072 for negative pitches as well.
    const int32_t c = (p >= 0 ? p / 3072 : -((-p + 3071) / 3072));
    const int32_t r = p - 3072 * c;
    const int32_t i = r >> 4;
    const int64_t w = p & 15;
    const int64_t lo = pitch_inc[i];
    const int64_t v = lo + ((w * (static_cast<int64_t>(pitch_inc[i + 1]) - lo)) >> 4);
    const uint32_t u = static_cast<uint32_t>(v);
    return c >= 10 ? (u << (c - 10)) : (u >> (10 - c));
}

inline int32_t cutoff_coef(int32_t p) {
    if (p < 0) p = 0;
    if (p > 34815) p = 34815;
    const int32_t i = p >> 6;
    const int64_t a = cutoff[i];
    return static_cast<int32_t>(a + (((p & 63) * (cutoff[i + 1] - a)) >> 6));
}

template <typename T>
inline T time_lookup(const T *table, int32_t x) {
    if (x < 0) x = 0;
    if (x > 32767) x = 32767;
    const int32_t i = x >> 7;
    const int64_t a = table[i];
    return static_cast<T>(a + (((x & 127) * (static_cast<int64_t>(table[i + 1]) - a)) >> 7));
}

inline int32_t env_ticks_at(int32_t x) { return time_lookup(env_ticks, x); }
inline int32_t env_coef_at(int32_t x) { return time_lookup(env_coef, x); }
inline uint32_t lfo_inc_at(int32_t x) { return time_lookup(lfo_inc, x); }

// Start of frame `frame` (0..7) of wavetable `table` (numbers from 7 up read table 0).
inline const int16_t *wave_frame(unsigned table, unsigned frame) {
    if (table >= static_cast<unsigned>(kWaveTables)) table = 0;
    return wavetables + (table * kWaveFrames + frame) * kFrameSize;
}

}  // namespace qze_tables
