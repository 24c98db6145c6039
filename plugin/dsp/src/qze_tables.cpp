// The engine tables: built once per process in floating point, read-only afterwards.
//
// The build runs under one engine-internal lock, so any number of threads may call
// qze_tables_ready (or the step-wise builders) first; the status words are published with
// release stores and read with acquire loads, so a thread that sees the tables complete also
// sees their contents. Once complete, qze_tables_ready returns without touching the lock.
//
// Every formula is evaluated in single precision, with the float forms of the standard library's
// functions: a float that turns up as a double anywhere in this file is an error.

#include "qze_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "qze.h"

namespace qze_tables {

// The interpolating lookups read entries i and i + 1, so this table holds one entry beyond its
// 1024 intervals. Entry 1024 rounds to 0 like entry 0, which closes the cycle.
int16_t sine[kSineSize];
// One octave in sixteenths of a semitone: 192 steps plus the end point. Pitches count 256 to the
// semitone, and pitch_to_inc reaches the other octaves by shifting.
uint32_t pitch_inc[kPitchSize];
int32_t cutoff[kCutoffSize];
int32_t env_ticks[kTimeSize];
int32_t env_coef[kTimeSize];
uint32_t lfo_inc[kTimeSize];
int16_t saturation[kSatSize];
int16_t shapes[kShapes][kShapePoints];
int16_t wavetables[kFrameCount * kFrameSize];

}  // namespace qze_tables

namespace {

using namespace qze_tables;

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wdouble-promotion"
#pragma GCC diagnostic error "-Wfloat-conversion"

constexpr float kPi = 3.14159265358979323846f;

std::mutex build_lock;
// Both the number of finished frames and the index of the next one to build. Frames are built
// strictly in order, so every frame below this count is complete.
std::atomic<uint32_t> frames_built{0};
std::atomic<uint8_t> small_built{0};

// Scratch of the frame builder, used only under build_lock.
float scratch_wave[1024];
float scratch_cos[1024];
float scratch_sin[1024];
// Indexed directly by harmonic number 1 to 128, hence 129 entries.
float scratch_c[129];
float scratch_s[129];
float scratch_level[256];

// Nearest integer, halves away from zero.
float round_half_away(float v) { return v < 0 ? std::trunc(v - 0.5f) : std::trunc(v + 0.5f); }

float frac(float v) { return v - std::floor(v); }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Results are not limited here; the builder clamps them to 0..1 before scaling to Q15. Shapes 12
// to 15 restart one to four times through frac, so they jump back to 1 when x reaches exactly 1.
float perf_shape(int s, float x) {
    switch (s) {
        case 0: return x;
        case 1: return 1 - x;
        case 2: return x * x * x * x;
        // The divisor is e^4 - 1, so the curve starts at exactly 1 and ends at 0.
        case 3: return (std::exp(4 * (1 - x)) - 1) / 53.598148f;
        case 4: return 1 - (1 - x) * (1 - x) * (1 - x);
        case 5: return 1 - x * x * x;
        case 6: return x * x * (3 - 2 * x);
        case 7: return 1 - x * x * (3 - 2 * x);
        case 8: return 1;
        case 9: return x < 0.5f ? 1 : 0;
        case 10: return 1 - std::fabs(2 * x - 1);
        case 11: return 0.5f - 0.5f * std::cos(2 * kPi * x);
        case 12: { const float u = frac(x); return (1 - u) * (1 - u); }
        case 13: { const float u = frac(2 * x); return (1 - u) * (1 - u); }
        case 14: { const float u = frac(3 * x); return (1 - u) * (1 - u); }
        case 15: { const float u = frac(4 * x); return (1 - u) * (1 - u); }
        case 16: return 0;
        case 17: return 1;
        case 18: return std::sin(kPi * x);
        case 19: return 0.5f + 0.5f * std::sin(2 * kPi * x);
        case 20: return 0.5f - 0.5f * std::cos(2 * kPi * x);
        // Four steps at 0, 1/3, 2/3 and 1; the min keeps x = 1 on the last step instead of opening
        // a fifth.
        case 21: return std::min(std::floor(4 * x), 3.0f) / 3;
        case 22: return 1 - std::min(std::floor(4 * x), 3.0f) / 3;
        case 23: return x < 0.15f ? 1 : 0;
        case 24: return frac(2 * x);
        case 25: return 1 - frac(2 * x);
        case 26: return 1 - std::fabs(2 * frac(2 * x) - 1);
        case 27: return 0.5f + 0.5f * std::sin(4 * kPi * x);
        case 28: return std::fabs(std::sin(3 * kPi * x)) * (1 - x);
        case 29: return x * x * x * x;
        case 30: return x < 0.75f ? 1 : 0;
        default: return x < 0.1f ? x / 0.1f : std::exp(-8 * (x - 0.1f));
    }
}

// One cycle of frame k (0..7) of wavetable t at x in 0..1.
float waveform(int t, int k, float x) {
    const float b = static_cast<float>(k) / 7;
    const float r = static_cast<float>(k + 1);
    switch (t) {
        case QZE_TABLE_BASIC: {
            // Crossfades neighbours in the list sine, triangle, saw, square. Frame 3 gives g =
            // 1.286, so m = 1 and a = 0.286: 71% triangle and 29% saw. Capping m at 2 lets frame 7
            // (g = 3) come out as pure square with a = 1.
            const float g = 3 * b;
            const int m = static_cast<int>(std::min(std::floor(g), 2.0f));
            const float a = g - static_cast<float>(m);
            auto v = [x](int n) {
                switch (n) {
                    case 0: return std::sin(2 * kPi * x);
                    case 1: return x < 0.25f ? 4 * x : (x < 0.75f ? 2 - 4 * x : 4 * x - 4);
                    case 2: return x < 0.5f ? 2 * x : 2 * x - 2;
                    default: return x < 0.5f ? 1.0f : -1.0f;
                }
            };
            return (1 - a) * v(m) + a * v(m + 1);
        }
        // The high part shrinks from 50% of the cycle at frame 0 to 5% at frame 7.
        case QZE_TABLE_PWM: return x < 0.5f - 0.45f * b ? 1 : -1;
        case QZE_TABLE_SYNC: return 2 * frac(r * x) - 1;
        // 14 * b + 2 equals 2k + 2, so the sine runs a whole number of cycles, 2 to 16, under a
        // window that falls to zero at the end of the cycle.
        case QZE_TABLE_FORMANT: return std::sin(2 * kPi * x * (14 * b + 2)) * (1 - x) * (1 - x);
        case QZE_TABLE_ORGAN: {
            // Fades the upper partials in one after another. Frame 3 has 6b = 2.57, so partials 1
            // and 2 are full, partial 3 is at 0.57 and the rest are silent. The sum may exceed 1,
            // because build_frame_locked normalises by the peak.
            auto c = [b](int n) { return clamp01(6 * b - static_cast<float>(n - 1)); };
            return std::sin(2 * kPi * x) + c(1) * std::sin(4 * kPi * x) / 1.3f +
                   c(2) * std::sin(6 * kPi * x) / 1.6f + c(3) * std::sin(8 * kPi * x) / 1.9f +
                   c(4) * std::sin(12 * kPi * x) / 2.2f + c(5) * std::sin(16 * kPi * x) / 2.5f;
        }
        case QZE_TABLE_SQUASH: return std::sin(kPi / 2 * r * std::sin(2 * kPi * x));
        default: break;
    }
    // Reached by a table number without a case above. Here the frames are eight separate shapes,
    // not a morph: four ramps or curves, then four pulses. The divisors 0.8891969 and 0.6500622
    // are 1 - e^-2.2 and 1 - e^-1.05, which make the curved parts end at full scale.
    switch (k) {
        case 0: return x < 0.47f ? 2 * x / 0.47f - 1 : 1 - 2 * (x - 0.47f) / 0.53f;
        case 1:
            return x < 0.78f ? 2 * (1 - std::exp(-2.2f * x / 0.78f)) / 0.8891969f - 1
                             : 1 - 2 * (x - 0.78f) / 0.22f;
        case 2: return 1 - 2 * (1 - std::exp(-1.05f * x)) / 0.6500622f;
        case 3: return 2 * (1 - std::exp(-1.05f * x)) / 0.6500622f - 1;
        default: {
            static constexpr float duty[4] = {0.5f, 0.3f, 0.12f, 0.06f};
            const float d = duty[k - 4];
            return x < d ? 1 - 0.06f * x / d : -1 + 0.06f * (x - d) / (1 - d);
        }
    }
}

// The caller must hold build_lock. A relaxed load is enough because the flag is written only under
// that lock; the test turns a second builder away after it has waited.
void build_small_locked() {
    if (small_built.load(std::memory_order_relaxed)) return;
    for (int i = 0; i < kSineSize; ++i) {
        const float fi = static_cast<float>(i);
        sine[i] = static_cast<int16_t>(round_half_away(std::sin(2 * kPi * fi / 1024) * 32767));
    }
    for (int i = 0; i < kPitchSize; ++i) {
        const float fi = static_cast<float>(i);
        // Starts at note 120 and climbs to note 132. Pitch 17664 (note 69) falls in octave 5 at
        // entry 144, which holds note 129; the lookup shifts it right by 5 and gets the 440 Hz
        // increment.
        const float v = std::exp2((fi / 16 + 120 - 69) / 12) * 440 / 44100 * 4294967296.0f;
        pitch_inc[i] = static_cast<uint32_t>(v + 0.5f);
    }
    for (int i = 0; i < kCutoffSize; ++i) {
        const float fi = static_cast<float>(i);
        const float f = 440 * std::exp2((fi / 4 - 69) / 12);
        // The last entry is note 136, about 21096 Hz, so the tangent stays below its pole at 22050
        // Hz. The cap keeps that true if the table grows.
        cutoff[i] = static_cast<int32_t>(round_half_away(std::tan(kPi * std::min(f, 21609.0f) / 44100) * 65536));
    }
    for (int i = 0; i < kTimeSize; ++i) {
        const float fi = static_cast<float>(i);
        // Time in ticks of 32 samples, running exponentially from 0.5 ms to 30 s. Entry 0 works
        // out at 0.69 ticks and is raised to 1; entry 256 gives 41344.
        const float b = std::pow(60000.0f, fi / 256) * 0.0005f * 44100 / 32;
        env_ticks[i] = b < 1 ? 1 : static_cast<int32_t>(b + 0.5f);
        // Q30 decay factor per tick: after b ticks the level has fallen to e^-6.9, about 0.001.
        env_coef[i] = static_cast<int32_t>(
            round_half_away((b < 1 ? std::exp(-6.9f) : std::exp(-6.9f / b)) * 1073741824.0f));
        // Phase step per 32-sample tick, for rates from 0.02 Hz to 40 Hz.
        const float v = std::pow(2000.0f, fi / 256) * 0.02f * 32 / 44100 * 4294967296.0f;
        lfo_inc[i] = static_cast<uint32_t>(v + 0.5f);
    }
    for (int i = 0; i < kSatSize; ++i) {
        const float fi = static_cast<float>(i);
        saturation[i] = static_cast<int16_t>(round_half_away(std::tanh((fi - 512) / 128) * 32767));
    }
    for (int s = 0; s < kShapes; ++s)
        for (int j = 0; j < kShapePoints; ++j) {
            // The last point stops just short of 1 so that the frac shapes keep their end value:
            // frac(1) is 0 and would restart the cycle there.
            const float x = j < 64 ? static_cast<float>(j) / 64 : 0.9999f;
            shapes[s][j] = static_cast<int16_t>(round_half_away(clamp01(perf_shape(s, x)) * 32767));
        }
    small_built.store(1, std::memory_order_release);
}

// The caller must hold build_lock, which also guards the scratch arrays. Analyses one cycle into
// 128 harmonics, then sums fewer of them for each smaller level. Harmonic 0 is left out, so a
// frame carries no DC offset.
void build_frame_locked(uint32_t n) {
    const int t = static_cast<int>(n / 8);
    const int k = static_cast<int>(n % 8);
    for (int i = 0; i < 1024; ++i) {
        const float fi = static_cast<float>(i);
        // Sampling at the middle of each step keeps points off jumps such as x = 0.5.
        scratch_wave[i] = waveform(t, k, (fi + 0.5f) / 1024);
        scratch_cos[i] = std::cos(2 * kPi * fi / 1024);
        scratch_sin[i] = std::sin(2 * kPi * fi / 1024);
    }
    // Harmonic analysis; the angle index h * i is taken modulo one cycle.
    for (int h = 1; h <= 128; ++h) {
        float c = 0;
        float s = 0;
        for (int i = 0; i < 1024; ++i) {
            const int a = (h * i) & 1023;
            c += scratch_wave[i] * scratch_cos[a];
            s += scratch_wave[i] * scratch_sin[a];
        }
        scratch_c[h] = c * (2.0f / 1024);
        scratch_s[h] = s * (2.0f / 1024);
    }
    int16_t *frame = wavetables + n * kFrameSize;
    float peak = 0;
    for (int level = 0; level < 8; ++level) {
        const int size = kLevelSize[level];
        // No level holds harmonics above half its size. The last three levels all have 8 points
        // but keep 4, 2 and 1 harmonics.
        const int harmonics = 128 >> level;
        const int step = 1024 / size;  // the synthesis angle 2 pi h j / size on the 1024 grid
        for (int j = 0; j < size; ++j) {
            float y = 0;
            for (int h = 1; h <= harmonics; ++h) {
                const int a = (h * j * step) & 1023;
                y += scratch_c[h] * scratch_cos[a] + scratch_s[h] * scratch_sin[a];
            }
            scratch_level[j] = y;
            // The peak comes from level 0 alone and scales all eight levels, so loudness does not
            // jump when a reader changes level.
            if (level == 0) peak = std::max(peak, std::fabs(y));
        }
        // A silent frame would otherwise divide by zero.
        if (level == 0 && peak < 1e-9f) peak = 1;
        for (int j = 0; j < size; ++j) {
            float v = scratch_level[j] / peak * 32000;
            // A level with fewer harmonics can overshoot the level 0 peak, so values are limited
            // before they are narrowed to 16 bits.
            v = std::min(std::max(v, -32767.0f), 32767.0f);
            frame[kLevelOffset[level] + j] = static_cast<int16_t>(round_half_away(v));
        }
    }
}

#pragma GCC diagnostic pop

}  // namespace

extern "C" {

int qze_tables_complete(void) {
    return frames_built.load(std::memory_order_acquire) >= static_cast<uint32_t>(kFrameCount) &&
           small_built.load(std::memory_order_acquire) != 0;
}

void qze_tables_build_small(void) {
    if (small_built.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(build_lock);
    build_small_locked();
}

// Builds at most one frame per call, so a caller can spread the work. A result of 1 covers the
// frames only; the small tables need their own call.
int qze_tables_build_frame(void) {
    if (frames_built.load(std::memory_order_acquire) >= static_cast<uint32_t>(kFrameCount)) return 1;
    std::lock_guard<std::mutex> guard(build_lock);
    // Read again under the lock, since another thread may have built this frame in the meantime.
    const uint32_t n = frames_built.load(std::memory_order_relaxed);
    if (n >= static_cast<uint32_t>(kFrameCount)) return 1;
    build_frame_locked(n);
    frames_built.store(n + 1, std::memory_order_release);
    return n + 1 >= static_cast<uint32_t>(kFrameCount) ? 1 : 0;
}

int qze_tables_ready(void) {
    if (qze_tables_complete()) return 1;
    std::lock_guard<std::mutex> guard(build_lock);
    // Calls the locked builders directly, because the public ones would take the non-recursive
    // mutex a second time. The loop resumes wherever step-wise building stopped.
    build_small_locked();
    for (uint32_t n = frames_built.load(std::memory_order_relaxed);
         n < static_cast<uint32_t>(kFrameCount); ++n) {
        build_frame_locked(n);
        frames_built.store(n + 1, std::memory_order_release);
    }
    return 1;
}

// These wrappers do not start a build; before one they interpolate zeros and return 0.
uint32_t qze_pitch_to_inc(int32_t pitch) { return qze_tables::pitch_to_inc(pitch); }
int32_t qze_cutoff_coef(int32_t pitch) { return qze_tables::cutoff_coef(pitch); }
int32_t qze_env_ticks(int32_t x) { return qze_tables::env_ticks_at(x); }
int32_t qze_env_coef(int32_t x) { return qze_tables::env_coef_at(x); }
uint32_t qze_lfo_inc(int32_t x) { return qze_tables::lfo_inc_at(x); }
int32_t qze_tanh(int32_t x) { return qze_tables::tanh_q15(x); }

}  // extern "C"
