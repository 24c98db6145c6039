#pragma once
// The steps of the effects chain that live with their units: parameter mapping from the effects
// block and the per-frame loops of the tape, ensemble and BBD echo.

#include "qze.h"
#include "qze_tables.h"

namespace qze_fx_units {

// Coefficient of the zero-delay one-pole lowpass for a cutoff pitch, Q15, at most 32767.
inline int32_t tpt_coef(int32_t pitch) {
    const uint32_t g = static_cast<uint32_t>(qze_tables::cutoff_coef(pitch)) + 65536u;
    const int32_t c = 32768 - static_cast<int32_t>(0x80000000u / g);
    return c > 32767 ? 32767 : c;
}

inline int32_t fx_sine(uint32_t ph) { return qze_tables::sine_at(ph); }

// Reads a line of `mask + 1` entries `delay` (samples x 256) behind `wpos`, interpolating.
inline int32_t read_line(const int16_t *line, uint32_t mask, uint32_t wpos, int32_t delay) {
    const uint32_t k = static_cast<uint32_t>(delay >> 8);
    const int32_t f = delay & 255;
    const int32_t p0 = line[(wpos - k) & mask];
    const int32_t p1 = line[(wpos - k - 1) & mask];
    return p0 + (((p1 - p0) * f) >> 8);
}

// Fuzz targets and octave mix from the effects block.
void fuzz_params(qze_fuzz_t &f, const qze_fx_t &fx);

void tape_reset(qze_tape_t &t);
void tape_run(qze_tape_t &t, const qze_fx_t &fx, int32_t *buf, uint32_t frames);

void ensemble_run(qze_ensemble_t &s, const qze_fx_t &fx, int32_t *buf, uint32_t frames);

// `switched_on` is true on the call that turned the unit on.
void bbd_run(qze_bbd_t &b, const qze_fx_t &fx, uint32_t tempo, bool switched_on, int32_t *buf, uint32_t frames);

void oil_reset(qze_oilcan_t &o);
void oil_params(qze_oilcan_t &o, const qze_fx_t &fx, uint32_t tempo, bool switched_on);

}  // namespace qze_fx_units
