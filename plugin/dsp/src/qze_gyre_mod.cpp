// The GYRE parameter and modulation setters and the effective-value step of every render
// sub-block. Audio-thread code: a bounds check, a clamp and a store per setter; no allocation.

#include "qze_gyre.h"

namespace qze_gyre {

void update_effective(qze_gyre_t *g, int n) {
    float sum[QZE_GYRE_PARAMS] = {};
    for (const qze_gyre_mod_t &slot : g->mods)
        if (slot.source != 0 && slot.amount != 0.0f) sum[slot.dest] += slot.amount * g->sources[slot.source];
    // One-pole smoothing with a 12 ms time constant, recomputed from n so it runs at the same
    // speed whatever the sub-block length. At 48 kHz, n = 64 gives 64/576 = 0.111 and c of about
    // 0.105.
    const float c = 1.0f - std::exp(-static_cast<float>(n) / (0.012f * g->rate));
    const qze_gyre_param_t *d = descriptors();
    // Until the first pass has run, effective holds nothing to glide from, so that pass takes the
    // values as they are.
    const bool ready = g->values_ready != 0;
    for (int p = 0; p < QZE_GYRE_PARAMS; ++p) {
        const bool stepped = (d[p].flags & QZE_GYRE_FLAG_INT) != 0;
        float v = g->values[p];
        const float m = sum[p];
        // A sum that is not a number (sources of opposite infinities) modulates nothing.
        if (m != 0.0f && m == m && !stepped) {
            // Logarithmic parameters move by ratio, so min must be above zero. With a range of 20
            // to 20000, m = 0.5 multiplies by the square root of 1000: 20 becomes about 632.
            if ((d[p].flags & QZE_GYRE_FLAG_LOG) != 0)
                v = v * std::exp2(std::log2(d[p].max / d[p].min) * m);
            else
                v = v + m * (d[p].max - d[p].min);
            if (v < d[p].min)
                v = d[p].min;
            else if (v > d[p].max)
                v = d[p].max;
        }
        // Stepped parameters skip the glide as well as the modulation, since a value between two
        // steps has no meaning.
        if (ready && !stepped)
            g->effective[p] += (v - g->effective[p]) * c;
        else
            g->effective[p] = v;
    }
    g->values_ready = 1;
}

}  // namespace qze_gyre

extern "C" {

void qze_gyre_set_param(qze_gyre_t *g, uint32_t index, float value) {
    // NaN has to be refused here: both clamp comparisons are false for it, so it would be stored.
    if (g == nullptr || index >= QZE_GYRE_PARAMS || value != value) return;
    const qze_gyre_param_t &d = qze_gyre::descriptors()[index];
    if (value < d.min)
        value = d.min;
    else if (value > d.max)
        value = d.max;
    g->values[index] = value;
}

void qze_gyre_set_mod(qze_gyre_t *g, uint32_t slot, uint32_t source, uint32_t dest, float amount) {
    if (g == nullptr || slot >= QZE_GYRE_SLOTS) return;
    qze_gyre_mod_t &s = g->mods[slot];
    // An unknown source becomes 0, which update_effective skips, so the slot is off; an unknown
    // destination falls back to parameter 0.
    s.source = static_cast<uint8_t>(source < QZE_GYRE_SOURCES ? source : 0);
    s.dest = static_cast<uint16_t>(dest < QZE_GYRE_PARAMS ? dest : 0);
    if (amount != amount)
        amount = 0.0f;
    else if (amount < -1.0f)
        amount = -1.0f;
    else if (amount > 1.0f)
        amount = 1.0f;
    s.amount = amount;
}

void qze_gyre_set_source_value(qze_gyre_t *g, uint32_t source, float value) {
    if (g == nullptr || source < 1 || source >= QZE_GYRE_SOURCES) return;
    g->sources[source] = value;
}

}  // extern "C"
