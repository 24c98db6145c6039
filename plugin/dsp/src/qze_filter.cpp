// Voice filter set-ups, once per control tick: the state-variable filter, the ladder and the
// acid ladder.

#include "qze_filter.h"

namespace {

// One-pole coefficient g / (1 + g) in Q30 from the cutoff lookup of a pitch.
int32_t one_pole_gain(int32_t pitch) {
    const int64_t g = qze_tables::cutoff_coef(pitch);
    // g is Q16, so 65536 stands for 1. For g = 65536 the result is 2^46 / 131072 = 2^29, one half
    // in Q30.
    return static_cast<int32_t>((g << 30) / (g + 65536));
}

int32_t clamp_res(int32_t res) { return res < 0 ? 0 : (res > 32767 ? 32767 : res); }

}  // namespace

extern "C" {

void qze_voice_svf_setup(qze_svf_coef_t *c, uint8_t mode, int32_t cutoff_pitch, int32_t res) {
    const int64_t g = qze_tables::cutoff_coef(cutoff_pitch);
    // Damping in Q16: 2.0 at no resonance, down to 1315 (about 0.02) at 32767, so it stays
    // positive.
    const int64_t k = 131072 - ((int64_t{clamp_res(res)} * 129761) >> 15);
    // 1 / (1 + g (g + k)) in Q30. With g = 65536 and k = 131072 the divisor is 262144 and a1 is
    // 2^28, one quarter.
    const int64_t a1 = (int64_t{1} << 46) / (((g * (g + k)) >> 16) + 65536);
    const int64_t a2 = (a1 * g) >> 16;
    const int64_t a3 = (a2 * g) >> 16;
    c->a1 = static_cast<int32_t>(a1);
    c->a2 = static_cast<int32_t>(a2);
    c->a3 = static_cast<int32_t>(a3);
    c->k = static_cast<int32_t>(k);
    c->mode = mode;
}

int32_t qze_voice_svf(qze_svf_t *s, const qze_svf_coef_t *c, int32_t x) { return qze_filter::svf(*s, *c, x); }

void qze_voice_ladder_setup(qze_ladder_coef_t *c, int32_t cutoff_pitch, int32_t res) {
    const int32_t g = one_pole_gain(cutoff_pitch);
    c->g = g;
    // All four stages share one cutoff; g_fb is read only in acid mode.
    c->g4 = g;
    c->g_fb = 0;
    c->k = static_cast<int32_t>((int64_t{clamp_res(res)} * 137626) >> 15);
    c->acid = 0;
}

void qze_voice_acid_setup(qze_ladder_coef_t *c, int32_t cutoff_pitch, int32_t res) {
    c->g = one_pole_gain(cutoff_pitch);
    // The last stage gets its own, higher pitch, and the feedback highpass a fixed one that
    // ignores the cutoff.
    c->g4 = one_pole_gain(cutoff_pitch + 9216);
    c->g_fb = one_pole_gain(13312);
    c->k = static_cast<int32_t>((int64_t{clamp_res(res)} * 117965) >> 15);
    c->acid = 1;
}

int32_t qze_voice_ladder(qze_ladder_t *s, const qze_ladder_coef_t *c, int32_t x) {
    return qze_filter::ladder(*s, *c, x);
}

}  // extern "C"
