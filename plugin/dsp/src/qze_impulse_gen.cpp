// Generated impulses: eight small recipes of noise, filters, damped modes and envelopes, each a
// deterministic function of kind, length, rate and seed. Every call owns its random state,
// filters and delay lines; nothing is shared.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qze_dsp.h"

namespace {

// The two widths of 2π serve different work: the float filters and slow oscillators use this one,
// while the mode oscillator and vibrato run in double.
constexpr float kTwoPiF = 6.2831855f;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPhaseTurn = 6.283f;  // a random start phase spans [0, 6.283)

const char *const kNames[8] = {"SPRING TANK", "PLATE",     "WOOD BOX",  "BOWED METAL",
                               "TAPE HISS",   "FORMANT VOX", "METAL HIT", "GLASS"};

// The linear congruential generator of one call.
struct Random {
    uint32_t x;
    // Seed 0 is replaced by 1, so those two seeds give the same impulse.
    explicit Random(uint32_t seed) : x(seed == 0 ? 1u : seed) {}
    // A value in [-1, 1).
    float u() {
        // The state wraps modulo 2^32 through unsigned arithmetic. The draw keeps the top 24 bits,
        // which a float holds exactly: x = 0 gives -1, and the largest value stays just under 1.
        x = 1664525u * x + 1013904223u;
        return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    // A value in [0, 1).
    float U() { return (u() + 1.0f) * 0.5f; }
};

// A one-pole lowpass with unity gain at DC. Each call moves y the fraction k of the way to the
// input, so it must run once per sample. For 3000 Hz at a rate of 48000, k is about 0.325.
struct OnePole {
    float k;  // 1 - c
    float y = 0.0f;
    OnePole(float hz, float rate) : k(1.0f - std::exp(-kTwoPiF * hz / rate)) {}
    float operator()(float x) {
        y = y + (x - y) * k;
        return y;
    }
};

float seconds(int n, float rate) { return static_cast<float>(n) / rate; }

float ramp(float t, float d) { return t < d ? t / d : 1.0f; }

void mode(float *b, int count, float rate, double f, double amp, double decay, float phase, double attack = 0.0) {
    qze_gen_add_mode(b, count, rate, f, amp, decay, static_cast<double>(phase), attack);
}

// A delay length of the tank: at least one sample, so that no rate empties a line.
size_t tank_line(float seconds_long, float rate) {
    const float samples = seconds_long * rate;
    // The negated comparison also catches a NaN. At 48000 the 0.0337 s line is 1617 samples long.
    if (!(samples >= 1.0f)) return 1;
    // Zero means the line is too long to allocate; spring_tank turns it into a null pointer and
    // gives up.
    if (samples > 1.0e9f) return 0;
    return static_cast<size_t>(samples);
}

void spring_tank(float *b, int count, float rate, Random &rng) {
    const size_t la = tank_line(0.0337f, rate);
    const size_t lb = tank_line(0.0461f, rate);
    float *line1 = la != 0 ? static_cast<float *>(std::calloc(la, sizeof(float))) : nullptr;
    float *line2 = lb != 0 ? static_cast<float *>(std::calloc(lb, sizeof(float))) : nullptr;
    // Freeing a null pointer is harmless, so one branch covers either failure. The buffer was
    // already cleared by qze_generate_impulse and stays silent.
    if (line1 == nullptr || line2 == nullptr) {
        std::free(line1);
        std::free(line2);
        return;
    }
    float chain1[80] = {};
    float chain2[80] = {};
    // Eighty first-order allpass sections in series, each with one state. They keep the level of
    // every frequency but delay lows more than highs, about 4.3 samples per section near DC
    // against 0.23 near Nyquist, which smears an echo into a falling chirp.
    auto through = [](float *states, float x) {
        for (int i = 0; i < 80; ++i) {
            const float y = states[i] - 0.62f * x;
            states[i] = x + 0.62f * y;
            x = y;
        }
        return x;
    };
    const float k = 1.0f - std::exp(-kTwoPiF * 4200.0f / rate);
    float l1 = 0.0f;
    float l2 = 0.0f;
    const int window = qze_dsp::trunc_i32(0.01f * rate);
    size_t p1 = 0;
    size_t p2 = 0;
    for (int n = 0; n < count; ++n) {
        // The slot is read before it is overwritten below, so the delay is exactly la samples.
        // Until the first pass completes the line returns zeros and the tank is silent.
        const float d1 = through(chain1, line1[p1]);
        l1 = l1 + (d1 - l1) * k;
        // Both lines draw on every sample, also after the noise window has closed, always u1
        // before u2.
        const float u1 = rng.u();
        float w1 = n < window ? 0.0015f * u1 : 0.0f;
        if (n == 0) w1 += 1.0f;
        // The lowpass and allpass chain never exceed unity gain, so the factor 0.72 makes each
        // round trip quieter than the last.
        line1[p1] = w1 + 0.72f * l1;
        if (++p1 == la) p1 = 0;
        const float d2 = through(chain2, line2[p2]);
        l2 = l2 + (d2 - l2) * k;
        const float u2 = rng.u();
        float w2 = n < window ? 0.0015f * u2 : 0.0f;
        if (n == 0) w2 += 1.0f;
        line2[p2] = w2 + 0.66f * l2;
        if (++p2 == lb) p2 = 0;
        b[n] = l1 - 0.8f * l2;
    }
    std::free(line1);
    std::free(line2);
    for (int n = 0; n < count; ++n) b[n] *= std::exp(-1.2f * static_cast<float>(n) / rate);
}

void plate(float *b, int count, float rate, Random &rng) {
    OnePole l700(700.0f, rate);
    OnePole l4500(4500.0f, rate);
    for (int n = 0; n < count; ++n) {
        // One noise value feeds both lowpasses, splitting it into lo, hi - lo and u - hi, which
        // sum back to u. Each band loses about 60 dB over its own time, 3.6, 2.6 and 1.1 s, so the
        // tail darkens.
        const float u = rng.u();
        const float lo = l700(u);
        const float hi = l4500(u);
        const float t = seconds(n, rate);
        b[n] = ramp(t, 0.004f) * (1.6f * std::exp(-6.9f * t / 3.6f) * lo + std::exp(-6.9f * t / 2.6f) * (hi - lo) +
                                  0.6f * std::exp(-6.9f * t / 1.1f) * (u - hi));
    }
    for (int i = 0; i < 120; ++i) {
        // Separate initializers fix the order of the four draws; calls placed inside one argument
        // list could be evaluated in any order and change the sound.
        const float u1 = rng.U(), u2 = rng.U(), u3 = rng.U(), u4 = rng.U();
        // The exponent crowds the modes towards the low end: u1 = 0.5 gives about 3149 Hz. The
        // range runs from 180 to 9180 Hz, which keeps the factor 1 - f / 12000 below positive and
        // the decay at 1 s or more.
        const double f = std::pow(static_cast<double>(u1), 1.6) * 9000.0 + 180.0;
        const double decay = (1.0 - f / 12000.0) * (u3 * 2.5f) + 1.0;
        mode(b, count, rate, f, (u4 + 0.5f) * 0.012f, decay, u2 * kPhaseTurn);
    }
}

void wood_box(float *b, int count, float rate, Random &rng) {
    static const double kFreq[18] = {118, 196, 243, 310, 377, 455, 520, 610, 702,
                                     815, 930, 1080, 1240, 1420, 1650, 1900, 2300, 2800};
    for (int i = 0; i < 18; ++i) {
        const float u = rng.u();
        const float phase = rng.U() * kPhaseTurn;
        const double amp = (i < 4 ? 0.5 : 0.3) / (1.0 + 0.15 * i);
        // Higher modes die sooner: 0.19 s for the first, about 0.053 s for the last.
        mode(b, count, rate, kFreq[i] * (1.0 + 0.03 * u), amp, 0.16 / (1.0 + 0.35 * i) + 0.03, phase);
    }
    const int knock = qze_dsp::trunc_i32(0.003f * rate);
    if (knock >= 1) {
        OnePole lp(3000.0f, rate);
        const int end = knock < count ? knock : count;
        for (int n = 0; n < end; ++n) {
            const float l = lp(rng.u());
            b[n] += (1.0f - static_cast<float>(n) / static_cast<float>(knock)) * 0.6f * l;
        }
    }
}

void bowed_metal(float *b, int count, float rate, Random &rng) {
    static const double kQ[6] = {1.0, 2.756, 5.404, 8.933, 13.34, 18.64};
    // The longest decay is half the buffer, at most 2.2 s: a 3 s impulse gives 1.5 s.
    const float half = 0.5f * (static_cast<float>(count) / rate);
    const double T = half < 2.2f ? half : 2.2f;
    for (int v = 0; v < 6; ++v) {
        const double base = 201.0 * kQ[v];
        const double decay = T / (1.0 + 0.15 * v);
        const double amp = 0.35 / (1.0 + 0.6 * v);
        const float ph1 = rng.U() * kPhaseTurn;
        // Each partial is a pair detuned slightly down and up, so the two beat. For v = 0 they lie
        // about 0.76 Hz apart, and the gap widens with v.
        mode(b, count, rate, base * (1.0 - 0.0017 * (v + 1)), amp, decay, ph1);
        const float ph2 = rng.U() * kPhaseTurn;
        mode(b, count, rate, base * (1.0 + 0.0021 * (v + 1)), amp, decay, ph2);
    }
    for (int i = 0; i < 24; ++i) {
        const float u1 = rng.U(), u2 = rng.U(), u3 = rng.U(), u4 = rng.U();
        mode(b, count, rate, (u4 * 30.0f + 1.5f) * 201.0, u3 * 0.05f, u2 * 1.2f + 0.6f, u1 * kPhaseTurn);
    }
    OnePole slow(25.0f, rate);
    for (int n = 0; n < count; ++n) {
        const float t = seconds(n, rate);
        const float env = t < 0.7f ? t / 0.7f : std::exp(-1.1f * (t - 0.7f));
        const float noise = slow(rng.u());
        // The modes are already in the buffer, so this multiplies them by a slow random flutter
        // around 1 and by the swell. The 25 Hz lowpass leaves little of the noise, hence the
        // factor 6.
        b[n] *= (6.0f * noise + 1.0f) * env;
    }
}

void tape_hiss(float *b, int count, float rate, Random &rng) {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    OnePole high(9000.0f, rate);
    OnePole low(180.0f, rate);
    for (int n = 0; n < count; ++n) {
        const float u = rng.u();
        // Three leaky integrators plus some direct noise approximate a spectrum falling 3 dB per
        // octave. The coefficients are per sample, so the slope's corners move with the rate.
        b0 = 0.99765f * b0 + 0.0990460f * u;
        b1 = 0.96300f * b1 + 0.2965164f * u;
        b2 = 0.57000f * b2 + 1.0526913f * u;
        const float p = b0 + b1 + b2 + 0.1848f * u;
        const float h = high(p);
        const float g = low(h);
        const float t = seconds(n, rate);
        // Subtracting the 180 Hz lowpass from the 9000 Hz one leaves the band between. The 7 Hz
        // tremolo swings the level from 0.75 to 1.25.
        b[n] = (1.0f + 0.25f * std::sin(kTwoPiF * 7.0f * t)) * std::exp(-t / 0.45f) * ramp(t, 0.004f) * (h - g);
    }
}

void formant_vox(float *b, int count, float rate, Random &rng) {
    static const float kVowels[4][4] = {
        {730, 1090, 2440, 3400}, {570, 840, 2410, 3300}, {300, 2250, 3000, 3700}, {730, 1090, 2440, 3400}};
    static const float kBandwidth[4] = {80, 90, 120, 150};
    const float d = static_cast<float>(count) / rate;
    const float span = d > 0.0f ? d : 1.0f;
    float r[4], y1[4] = {}, y2[4] = {};
    for (int k = 0; k < 4; ++k) r[k] = std::exp(-3.14159265f * kBandwidth[k] / rate);
    double phase = 0.0;
    for (int n = 0; n < count; ++n) {
        const float t = seconds(n, rate);
        const float q = 3.0f * t / span;
        int seg = static_cast<int>(q);
        // Rounding could bring q up to 3, and seg + 1 would then index past the fourth vowel.
        // Halfway through, q = 1.5 gives seg = 1 and s = 0.5, so the first formant is 435 Hz,
        // midway between 570 and 300.
        if (seg > 2) seg = 2;
        const float f = q - static_cast<float>(seg);
        const float s = (3.0f - 2.0f * f) * f * f;
        const double pitch = 140.0 * (1.0 + 0.04 * std::sin(kTwoPi * 5.2 * t));
        const float u1 = rng.u();
        phase += (1.0 + 0.004 * u1) * pitch / rate;
        float pulse = 0.0f;
        if (phase >= 1.0) {
            pulse = 1.0f;
            // Subtracting one period keeps the fraction, so the pulses hold the average pitch
            // instead of rounding to whole samples.
            phase -= 1.0;
        }
        const float e = pulse + 0.02f * rng.u();
        float y[4];
        for (int k = 0; k < 4; ++k) {
            const float fk = kVowels[seg][k] + (kVowels[seg + 1][k] - kVowels[seg][k]) * s;
            const float c = std::cos(kTwoPiF * fk / rate);
            // A two-pole resonator per formant: r sets the bandwidth, c the centre frequency. Only
            // c changes as the vowel glides. The older output y2 must be taken from y1 before y1
            // is replaced.
            y[k] = (1.0f - r[k]) * e + 2.0f * r[k] * c * y1[k] - r[k] * r[k] * y2[k];
            y2[k] = y1[k];
            y1[k] = y[k];
        }
        const float mix = ((y[0] + 0.7f * y[1]) + 0.35f * y[2]) + 0.23333333f * y[3];
        // The last 0.3 s fade linearly. A shorter impulse starts inside the fade: with d = 0.2 the
        // first factor is about 0.67.
        const float release = t > d - 0.3f ? (d - t) / 0.3f : 1.0f;
        b[n] = mix * ramp(t, 0.08f) * release;
    }
}

void metal_hit(float *b, int count, float rate, Random &rng) {
    for (int k = 1; k <= 40; ++k) {
        const float u = rng.u();
        const float phase = rng.U() * kPhaseTurn;
        // The exponent stretches the series away from whole multiples: before detuning, k = 2 lies
        // near 601 Hz. At 48000 the top modes pass the limit in qze_gen_add_mode and are skipped
        // there, but their draws are still spent, so the random sequence does not depend on the
        // rate.
        const double f = std::pow(static_cast<double>(k), 1.45) * 220.0 * (1.0 + 0.05 * u);
        mode(b, count, rate, f, 0.4 / (1.0 + 0.3 * (k - 1)), 2.2 / (1.0 + 0.08 * (k - 1)), phase);
    }
    const int click = qze_dsp::trunc_i32(0.002f * rate);
    if (click >= 1) {
        const int end = click < count ? click : count;
        for (int n = 0; n < end; ++n)
            b[n] += (1.0f - static_cast<float>(n) / static_cast<float>(click)) * 0.8f * rng.u();
    }
}

void glass(float *b, int count, float rate, Random &rng) {
    static const double kQ[5] = {1.0, 2.32, 4.25, 6.63, 9.38};
    for (int j = 0; j < 5; ++j) {
        const double base = 880.0 * kQ[j];
        const double decay = 3.5 / (1.0 + 0.5 * j);
        const double amp = 0.3 / (j + 1);
        const float ph1 = rng.U() * kPhaseTurn;
        // Each partial is a pair 0.16 % apart, about 1.4 Hz at 880 Hz, which gives a slow beat.
        // The 1 ms attack softens the jump a random start phase would cause.
        mode(b, count, rate, base * 0.9992, amp, decay, ph1, 0.001);
        const float ph2 = rng.U() * kPhaseTurn;
        mode(b, count, rate, base * 1.0008, amp, decay, ph2, 0.001);
    }
}

// The 5 Hz DC blocker, then a gain that puts the peak at 0.9.
void finish(float *b, int count, float rate) {
    const float r = 1.0f - kTwoPiF * 5.0f / rate;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float peak = 0.0f;
    for (int n = 0; n < count; ++n) {
        const float x = b[n];
        const float y = r * y1 + x - x1;
        x1 = x;
        y1 = y;
        b[n] = y;
        const float a = std::fabs(y);
        if (a > peak) peak = a;
    }
    // A silent buffer has no peak to divide by and is left as it is. A peak of 3 gives a gain of
    // 0.3.
    if (peak > 1e-12f) {
        const float gain = 0.9f / peak;
        for (int n = 0; n < count; ++n) b[n] *= gain;
    }
}

}  // namespace

extern "C" {

const char *qze_impulse_gen_name(uint32_t kind) { return kind < 8 ? kNames[kind] : "?"; }

void qze_gen_add_mode(float *buffer, int count, float rate, double frequency, double amplitude, double decay,
                      double phase, double attack) {
    if (buffer == nullptr || count < 1) return;
    // The negated comparisons also reject NaN. Modes at or above 0.49 of the rate are dropped,
    // which keeps them from aliasing.
    if (!(frequency > 0.0) || !(frequency < 0.49 * rate)) return;
    const double w = kTwoPi * frequency / rate;
    // The constant is ln 1000, so the mode falls by 60 dB in decay seconds.
    const double r = std::exp(-6.907755 / (decay * rate));
    const double rr = r * std::cos(w);
    const double ri = r * std::sin(w);
    double sr = std::cos(phase);
    double si = std::sin(phase);
    const int64_t a = static_cast<int64_t>(qze_dsp::trunc_i32(attack * rate));
    // The state (sr, si) is a point turned by w and shrunk by r at each sample, so no sine is
    // evaluated in the loop. The output is its imaginary part, starting at sin(phase).
    for (int n = 0; n < count; ++n) {
        // With no attack a is 0, the test fails at once and nothing is divided by zero.
        const double g = n < a ? static_cast<double>(n) / static_cast<double>(a) : 1.0;
        buffer[n] += static_cast<float>(g * amplitude * si);
        const double nr = sr * rr - si * ri;
        const double ni = sr * ri + rr * si;
        sr = nr;
        si = ni;
        // The tail is cut once it is inaudible, but only for a decaying mode whose attack is over.
        // Both components are summed because si alone passes through zero in every cycle.
        if (r < 1.0 && n > a && std::fabs(sr) + std::fabs(si) < 1e-7) break;
    }
}

void qze_generate_impulse(uint32_t kind, float *buffer, int count, float rate, uint32_t seed) {
    if (buffer == nullptr || count < 1) return;
    // Clearing comes before the checks, so an unknown kind or unusable rate yields silence rather
    // than old data. The modes also add to the buffer and need it zeroed.
    std::memset(buffer, 0, static_cast<size_t>(count) * sizeof(float));
    // A rate that is not a positive number has no sound to make.
    if (kind > 7 || !(rate > 0.0f) || !std::isfinite(rate)) return;
    Random rng(seed);
    switch (kind) {
        case 0: spring_tank(buffer, count, rate, rng); break;
        case 1: plate(buffer, count, rate, rng); break;
        case 2: wood_box(buffer, count, rate, rng); break;
        case 3: bowed_metal(buffer, count, rate, rng); break;
        case 4: tape_hiss(buffer, count, rate, rng); break;
        case 5: formant_vox(buffer, count, rate, rng); break;
        case 6: metal_hit(buffer, count, rate, rng); break;
        default: glass(buffer, count, rate, rng); break;
    }
    finish(buffer, count, rate);
}

}  // extern "C"
