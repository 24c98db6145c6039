// The GYRE engine's ADSR envelope and its two shaping curves. Audio-thread code: no allocation.

#include "qze_gyre.h"

extern "C" {

// Stages are 0 idle, 1 attack, 2 decay, 3 sustain, 4 release. The level is left alone, so a
// retrigger climbs from where it stands.
void qze_gyre_env_gate(qze_gyre_env_t *env, int on) {
    if (on != 0)
        env->stage = 1;
    else if (env->stage != 0)
        env->stage = 4;
}

float qze_gyre_env_process(qze_gyre_env_t *env, float attack, float decay, float sustain, float release, float rate,
                           float *out, int n) {
    if (n <= 0) return env->level;
    // Attack is linear: 0.01 s at 48 kHz takes 480 equal steps. Decay and release are exponential,
    // with under 1% of the distance left after the set time, since exp(-5) is about 0.0067.
    const float a = attack < 0.0005f ? 1.0f : 1.0f / (attack * rate);
    const float kd = std::exp(-5.0f / ((decay > 0.001f ? decay : 0.001f) * rate));
    const float kr = std::exp(-5.0f / ((release > 0.001f ? release : 0.001f) * rate));
    float level = env->level;
    int32_t stage = env->stage;
    for (int i = 0; i < n; ++i) {
        switch (stage) {
            case 1:
                level += a;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = 2;
                }
                break;
            case 2:
                level = (level - sustain) * kd + sustain;
                // The curve only approaches sustain, so it snaps once close enough.
                if (std::fabs(level - sustain) < 0.0001f) {
                    level = sustain;
                    stage = 3;
                }
                break;
            case 3: level = sustain; break;
            case 4:
                level *= kr;
                if (level < 0.00001f) {
                    level = 0.0f;
                    stage = 0;
                }
                break;
            default: level = 0.0f; break;
        }
        if (out != nullptr) out[i] = level;
    }
    env->level = level;
    env->stage = stage;
    return level;
}

float qze_gyre_saturate(float u) {
    if (u > 3.0f) return 1.0f;
    if (u < -3.0f) return -1.0f;
    const float u2 = u * u;
    return u * (27.0f + u2) / (27.0f + 9.0f * u2);
}

// Linear up to 0.5, then bent towards 1 with no break in slope; an input of 1 gives about 0.889.
float qze_gyre_soft_clip(float x) {
    const float a = std::fabs(x);
    if (a <= 0.5f) return x;
    const float y = 0.5f + 0.5f * qze_gyre_saturate(2.0f * a - 1.0f);
    return x < 0.0f ? -y : y;
}

}  // extern "C"
