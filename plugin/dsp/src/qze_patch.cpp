// The INIT patch and the effects defaults.

#include <cstring>

#include "qze.h"

extern "C" {

// Row 0 holds numerators and row 1 denominators of a length in beats: column 4 is 3/8 of a beat,
// column 12 eight beats. Presets store the column number, so reordering would change saved
// patches.
const uint8_t qze_sync_beats[2][13] = {
    {1, 1, 1, 1, 3, 1, 2, 3, 1, 3, 2, 4, 8},
    {8, 6, 4, 3, 8, 2, 3, 4, 1, 2, 1, 1, 1},
};

// Drives, mixes and the reverb amount stay 0 from the clear, while the other controls get usable
// positions. The reader of older presets also starts from these values.
void qze_fx_defaults(qze_fx_t *fx) {
    std::memset(fx, 0, sizeof *fx);
    fx->fuzz_octave = 32767;
    fx->fuzz_tone = 16384;
    fx->fuzz_level = 16384;
    fx->tape_tone = 16384;
    fx->tape_level = 16384;
    fx->ens_mix = 16384;
    fx->ens_rate = 16384;
    fx->ens_depth = 16384;
    fx->bbd_time = 9830;
    fx->bbd_feedback = 13107;
    fx->bbd_mod = 6553;
    fx->bbd_tone = 16384;
    fx->oil_time = 16384;
    fx->oil_feedback = 22938;
    fx->oil_warble = 4915;
    fx->oil_smear = 3277;
}

// Only the first oscillator is switched on; the other two already have a level, so setting their
// flag makes them heard. Sync division 8 is one beat.
void qze_patch_init(qze_patch_t *p) {
    std::memset(p, 0, sizeof *p);
    std::memcpy(p->name, "INIT", 5);
    p->voice_mode = QZE_POLY;
    p->max_voices = 16;
    p->bend_range = 2;
    p->vel_sens = 64;
    p->master = 8192;
    for (int n = 0; n < 3; ++n) {
        qze_osc_t &o = p->osc[n];
        o.table = QZE_TABLE_CLASSIC;
        o.flags = n == 0 ? OSC_ON : 0;
        o.position = 14043;
        o.amp = 26000;
    }
    p->filt[0].type = QZE_FILTER_LP2;
    p->filt[0].cutoff = 30000;
    p->f1_mix = 32767;
    p->f2_mix = 32767;
    for (qze_env_t &e : p->env) {
        e.attack = 2000;
        e.decay = 16000;
        e.sustain = 32767;
        e.release = 12000;
        e.att_level = 32767;
        e.dec_level = -1;
    }
    for (qze_lfo_t &l : p->lfo) {
        l.wave = QZE_WAVE_SINE;
        l.rate = 16000;
        l.sync_div = 8;
        l.loop_start = 0;
        l.loop_end = 15;
        for (int8_t &s : l.step_level) s = 127;
    }
    qze_fx_defaults(&p->fx);
}

}  // extern "C"
