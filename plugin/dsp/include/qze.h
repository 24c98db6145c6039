#ifndef QZE_H
#define QZE_H
/*
 * The CINDERA voice engine: a 16-voice wavetable synthesizer in integer fixed point that plays a
 * 496-byte patch from MIDI at 44100 Hz in blocks of 128 frames, through three wavetable
 * oscillators, a modulation oscillator, noise, two filters, four envelopes, four LFOs, a 16-slot
 * modulation matrix and a chain of six effects.
 *
 * Plain C-style interface: records without pointers to the outside, free functions that take the
 * instance first, state in memory the caller owns. Nothing throws and nothing reports an error:
 * out-of-range input is clamped, reduced or ignored where it is used. Everything that runs per
 * block (notes, MIDI, patch and tempo changes, render, effects) allocates nothing, takes no lock
 * and makes no system call.
 *
 * Units: pitch in semitones x 256 (note 60 = 15360); phases unsigned 32-bit (2^32 = one cycle);
 * levels and controller values Q15 (a 7-bit MIDI value v becomes v x 258); tempo in beats per
 * minute x 256 (120 BPM = 30720); a control tick of 32 frames.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fixed numbers ---------------------------------------------------------------------------- */

enum {
    QZE_RATE = 44100,      /* frames per second */
    QZE_BLOCK = 128,       /* frames per render */
    QZE_TICK = 32,         /* frames per control tick */
    QZE_FX_SUB = 16,       /* frames per effects sub-block */
    QZE_VOICES = 16,
    QZE_PATCH_SIZE = 496,
    QZE_FX_SIZE = 48,
    QZE_TEMPO_MIN = 5120,  /* 20 BPM */
    QZE_TEMPO_MAX = 102400 /* 400 BPM */
};

/* Voice modes (qze_patch_t.voice_mode). */
enum { QZE_POLY = 0, QZE_MONO = 1, QZE_LEGATO = 2 };

/* Wavetables (qze_osc_t.table). */
enum {
    QZE_TABLE_BASIC = 0,
    QZE_TABLE_PWM = 1,
    QZE_TABLE_SYNC = 2,
    QZE_TABLE_FORMANT = 3,
    QZE_TABLE_ORGAN = 4,
    QZE_TABLE_SQUASH = 5,
    QZE_TABLE_CLASSIC = 6
};

/* Filter types (qze_filt_t.type). */
enum {
    QZE_FILTER_OFF = 0,
    QZE_FILTER_LP2 = 1,
    QZE_FILTER_LP4 = 2,
    QZE_FILTER_BP = 3,
    QZE_FILTER_HP = 4,
    QZE_FILTER_NOTCH = 5,
    QZE_FILTER_LADDER = 6,
    QZE_FILTER_ACID = 7
};

/* LFO waves (qze_lfo_t.wave). */
enum {
    QZE_WAVE_SINE = 0,
    QZE_WAVE_TRI = 1,
    QZE_WAVE_SAW_UP = 2,
    QZE_WAVE_SAW_DOWN = 3,
    QZE_WAVE_SQUARE = 4,
    QZE_WAVE_SH = 5,
    QZE_WAVE_PERFORMER = 6,
    QZE_WAVE_STEPPER = 7
};

/* Ensemble modes (qze_fx_t.ens_mode) and reverb types (qze_fx_t.rev_type). */
enum { QZE_ENS_OFF = 0, QZE_ENS_I = 1, QZE_ENS_II = 2, QZE_ENS_I_II = 3, QZE_ENS_VIBRATO = 4 };
enum { QZE_REV_TWIN_TANK = 0, QZE_REV_SPRING = 1 };

/* Modulation sources (qze_mod_t.src). */
enum {
    QZE_SRC_NONE = 0,
    QZE_SRC_ENV1 = 1, QZE_SRC_ENV2, QZE_SRC_ENV3, QZE_SRC_ENV4,
    QZE_SRC_LFO1 = 5, QZE_SRC_LFO2, QZE_SRC_LFO3, QZE_SRC_LFO4,
    QZE_SRC_VEL = 9,
    QZE_SRC_KEY = 10,
    QZE_SRC_MODWHEEL = 11,
    QZE_SRC_BEND = 12,
    QZE_SRC_AFTERTOUCH = 13,
    QZE_SRC_MACRO1 = 14, QZE_SRC_MACRO2, QZE_SRC_MACRO3, QZE_SRC_MACRO4,
    QZE_SRC_MACRO5, QZE_SRC_MACRO6, QZE_SRC_MACRO7, QZE_SRC_MACRO8,
    QZE_SRC_RANDOM = 22,
    QZE_SRC_ONE = 23,
    QZE_SRC_OSC3 = 24
};

/* Modulation destinations (qze_mod_t.dst). */
enum {
    QZE_DST_NONE = 0,
    QZE_DST_PITCH = 1,
    QZE_DST_OSC1_PITCH = 2, QZE_DST_OSC2_PITCH, QZE_DST_OSC3_PITCH,
    QZE_DST_OSC1_POS = 5, QZE_DST_OSC2_POS, QZE_DST_OSC3_POS,
    QZE_DST_OSC1_WARP = 8, QZE_DST_OSC2_WARP, QZE_DST_OSC3_WARP,
    QZE_DST_OSC1_AMP = 11, QZE_DST_OSC2_AMP, QZE_DST_OSC3_AMP,
    QZE_DST_NOISE_AMP = 14,
    QZE_DST_F1_CUTOFF = 15, QZE_DST_F2_CUTOFF = 16,
    QZE_DST_F1_RES = 17, QZE_DST_F2_RES = 18,
    QZE_DST_SERPAR = 19,
    QZE_DST_DRIVE = 20,
    QZE_DST_AMP = 21,
    QZE_DST_PAN = 22,
    QZE_DST_LFO1_RATE = 23,
    QZE_DST_LFO2_RATE = 24
};

/* Flag bits. */
enum { OSC_ON = 1, OSC_RESET = 2, OSC_LO = 4 };
enum { ENV_LOOP = 1 };
enum { LFO_KEYSYNC = 1, LFO_UNIPOLAR = 2, LFO_SYNC = 4 };

/* Tempo divisions: beats per LFO cycle or delay, numerators (row 0) over denominators (row 1):
 * 1/8, 1/6, 1/4, 1/3, 3/8, 1/2, 2/3, 3/4, 1, 3/2, 2, 4, 8. */
extern const uint8_t qze_sync_beats[2][13];

/* ---- The patch record (496 bytes, little-endian, no gaps) ------------------------------------- */

typedef struct qze_osc_t {
    uint8_t table;
    uint8_t flags;
    int8_t semis;
    int8_t drift;
    int16_t fine;
    int16_t position;
    int16_t warp;
    int16_t amp;
    int16_t route;
} qze_osc_t;

typedef struct qze_noise_t {
    int16_t amp;
    int16_t color;
    int16_t route;
} qze_noise_t;

typedef struct qze_filt_t {
    uint8_t type;
    uint8_t reserved;
    int16_t cutoff;
    int16_t res;
    int16_t drive;
    int16_t keytrack;
} qze_filt_t;

typedef struct qze_env_t {
    int16_t delay;
    int16_t attack;
    int16_t decay;
    int16_t sustain;
    int16_t release;
    uint8_t flags;
    uint8_t reserved;
    int16_t att_level;
    int16_t dec_level;
    int16_t sust_time;
} qze_env_t;

typedef struct qze_lfo_t {
    uint8_t wave;
    uint8_t flags;
    int16_t rate;
    int16_t phase;
    uint8_t sync_div;
    uint8_t loop_start;
    uint8_t loop_end;
    uint8_t reserved;
    int16_t glide;
    uint8_t step_shape[16];
    int8_t step_level[16];
} qze_lfo_t;

typedef struct qze_mod_t {
    uint8_t src;
    uint8_t dst;
    int16_t amount;
} qze_mod_t;

/* The effects block (48 bytes), inside the patch and handed to the effects chain on its own. */
typedef struct qze_fx_t {
    int16_t fuzz_amount;
    int16_t fuzz_octave;
    int16_t fuzz_tone;
    int16_t fuzz_level;
    int16_t tape_drive;
    int16_t tape_tone;
    int16_t tape_level;
    int16_t tape_wow;
    uint8_t ens_mode;
    uint8_t fx_sync; /* high nibble BBD echo, low nibble oil can: 0 free, n division n - 1 */
    int16_t ens_mix;
    int16_t ens_rate;
    int16_t ens_depth;
    int16_t bbd_mix;
    int16_t bbd_time;
    int16_t bbd_feedback;
    int16_t bbd_mod;
    int16_t bbd_tone;
    int16_t oil_mix;
    int16_t oil_time;
    int16_t oil_feedback;
    int16_t oil_warble;
    int16_t oil_smear;
    uint8_t rev_type;
    uint8_t rev_hold;
    int16_t rev_amount;
} qze_fx_t;

typedef struct qze_modosc_t {
    int8_t semis;
    uint8_t rm_osc;
    uint8_t pm_osc;
    uint8_t pos_osc;
    uint8_t ffm_filter; /* carried, not rendered */
    uint8_t reserved;
    int16_t rm;
    int16_t pm;
    int16_t pos;
    int16_t ffm; /* carried, not rendered */
} qze_modosc_t;

typedef struct qze_patch_t {
    char name[24];
    uint8_t voice_mode;
    uint8_t max_voices;
    uint8_t bend_range;
    uint8_t vel_sens;
    int16_t glide;
    int16_t master;
    int16_t macro[8];
    qze_osc_t osc[3];
    qze_noise_t noise;
    qze_filt_t filt[2];
    int16_t serpar;
    int16_t f1_mix;
    int16_t f2_mix;
    qze_env_t env[4];
    qze_lfo_t lfo[4];
    qze_mod_t mod[16];
    qze_fx_t fx;
    qze_modosc_t modosc;
} qze_patch_t;

/* Fills the record with the INIT patch. */
void qze_patch_init(qze_patch_t *p);
/* Clears all 48 bytes of the block, then writes the effects defaults (every effect off). */
void qze_fx_defaults(qze_fx_t *fx);

/* ---- Effects state ------------------------------------------------------------------------------ */

typedef struct qze_fuzz_t {
    int32_t x[16];
    int32_t a[16];
    int32_t b[16];
    int32_t pos;
    int32_t in_dc;
    int32_t trk1, trk2;
    int32_t env;
    int32_t oct1, oct2;
    int32_t schmitt;
    int32_t flip;
    int32_t out_dc;
    int32_t amount_t, amount;
    int32_t low1, low2;
    int32_t res_dc;
    int32_t res_lp;
    int32_t tone1, tone2;
    int32_t post_dc;
    int32_t tilt_t, tilt;
    int32_t sens_t, sens;
    int32_t level_t, level;
    int32_t octave;
} qze_fuzz_t;

typedef struct qze_tape_t {
    int32_t env_l, gain_l, gain_t_l, prev_l, hp_l, lp_l;
    int32_t env_r, gain_r, gain_t_r, prev_r, hp_r, lp_r;
    int16_t wow_l[256];
    int16_t wow_r[256];
    uint32_t wpos;
    uint32_t wow_ph;
    uint32_t flutter_ph;
    uint32_t count;
} qze_tape_t;

typedef struct qze_ensemble_t {
    int16_t line_l[512];
    int16_t line_r[512];
    uint32_t wpos;
    uint32_t phase;
    int32_t lp_l, lp_r;
} qze_ensemble_t;

typedef struct qze_bbd_t {
    int16_t line[22050];
    int32_t wpos;
    int32_t delay;
    int32_t lp_in, lp_fb, lp_out;
    uint32_t lfo1, lfo2;
    uint8_t tick;
} qze_bbd_t;

typedef struct qze_oilcan_t {
    int16_t *line_l; /* point at mem_l and mem_r of this record once reset */
    int16_t *line_r;
    uint32_t mask;
    uint32_t wpos;
    uint32_t phase;
    uint32_t inc;
    int32_t dropout;
    uint32_t rng;
    int32_t delay, delay_t;
    int32_t depth;
    int32_t drift, drift_t;
    int32_t feedback;
    int32_t smear, smear_t;
    int32_t gain, gain_t;
    int32_t warble;
    int32_t damp_l, damp_r;
    int32_t dc_l, dc_r;
    uint32_t ap1_pos, ap2_pos;
    int16_t ap1_l[113], ap1_r[113];
    int16_t ap2_l[337], ap2_r[337];
    int16_t mem_l[32768];
    int16_t mem_r[32768];
} qze_oilcan_t;

/* One stage record of a four-sample-delay allpass cascade. */
typedef struct qze_allpass4_t {
    int16_t prev[4];
    int16_t cur[8];
} qze_allpass4_t;

typedef struct qze_tank_t {
    qze_allpass4_t in_chain[9];
    qze_allpass4_t spring_chain[3][17];
    int16_t *line[3]; /* 2048 entries each, inside the effects state's reverb memory */
    uint32_t wpos;
    uint32_t lfo_ph[3];
    uint32_t lfo_inc[3];
    int32_t springs;
    int32_t stages;
    int32_t rpos[3];
    int32_t dly[3], dly_t[3];
    int32_t fbg[3], fbg_t[3];
    int32_t damp;
    int32_t damp_s[3];
    int32_t dc_s[3];
    int32_t wob, wob_t;
    int32_t out[3][8];
    int32_t dec[4];
} qze_tank_t;

/* TWIN TANK: a long tank of three springs (mostly left) and a short one of two (mostly right). */
typedef struct qze_twin_t {
    qze_tank_t long_tank;
    qze_tank_t short_tank;
    int32_t res_low, res_band;
    int32_t pres_low_l, pres_low_r, pres_band_l, pres_band_r;
    int32_t in_dc, in_lp;
    int32_t mix1_l, mix1_r, mix2_l, mix2_r;
    int32_t out_l, out_r;
    int32_t last_l, last_r;
    int32_t dwell, dwell_t;
    int32_t bias;
    int32_t wet, wet_t;
} qze_twin_t;

/* SPRING: one tank of two springs with a limited feedback loop. */
typedef struct qze_spring_t {
    qze_tank_t tank;
    int32_t res_low, res_band;
    int32_t pres_low_l, pres_low_r, pres_band_l, pres_band_r;
    int32_t in_dc, in_lp;
    int32_t out_l, out_r;
    int32_t mix1_l, mix1_r, mix2_l, mix2_r;
    int32_t last_l, last_r;
    int32_t loop, loop_p;
    int32_t peak;
    int32_t lim;
    int32_t hold_s;
    int32_t wet, wet_p;
    int32_t loop_fb[8];
    int32_t hold;
} qze_spring_t;

enum { QZE_REV_LINE = 2048, QZE_REV_MEMORY_BYTES = 5 * 2048 * 2 };

typedef struct qze_fx_state_t {
    uint8_t fuzz_on;
    uint8_t tape_on;
    uint8_t ens_on;
    uint8_t bbd_on;
    uint8_t oil_on;
    uint8_t rev_on;
    uint8_t rev_kind;
    uint32_t tempo;
    qze_fuzz_t fuzz;
    qze_tape_t tape;
    qze_ensemble_t ens;
    qze_bbd_t bbd;
    qze_oilcan_t oil;
    union {
        qze_twin_t twin;
        qze_spring_t spring;
    } rev;
    int16_t rev_memory[5 * 2048];
} qze_fx_state_t;

/* Size in bytes of an effects state. */
size_t qze_fx_state_size(void);
/* Zeroes the whole state (every unit off) and sets its tempo to 30720. */
void qze_fx_state_init(qze_fx_state_t *st);
/* Stores the tempo clamped to 5120..102400. */
void qze_fx_set_tempo(qze_fx_state_t *st, uint32_t tempo);
/* Runs octave fuzz, tape, ensemble, BBD echo, oil can and reverb, in place, over `frames`
 * interleaved stereo frames of Q15 samples; any count, 0 only switches units on or off. */
void qze_fx_process(qze_fx_state_t *st, const qze_fx_t *fx, int32_t *buf, uint32_t frames);
/* Synced delay length in samples x 256 for nibble n (1..15) at the tempo, stepped down to fit
 * under `limit`. */
uint32_t qze_fx_sync_len(uint32_t tempo, uint32_t n, uint32_t limit);

/* Effect models, each on one sub-block of 16 frames held as 16 left then 16 right values x 256. */
void qze_fuzz_init(qze_fuzz_t *f);
void qze_fuzz_set(qze_fuzz_t *f, const uint16_t c[4]);
void qze_fuzz_process(qze_fuzz_t *f, int32_t io[32]);
void qze_oilcan_process(qze_oilcan_t *o, const int32_t in[32], int32_t out[32]);
void qze_allpass4_cascade(qze_allpass4_t *recs, const int16_t *coefs, int n);
void qze_tank_decimate(int32_t dec[4], const int32_t in[16], int32_t out[8]);
void qze_tank_process(qze_tank_t *t, const int32_t x[8], const int32_t *extra);
/* 1 when the memory holds the five lines (20480 bytes) and the tanks are set up; 0 otherwise,
 * with the state untouched. */
int qze_twin_init(qze_twin_t *t, int16_t *memory, size_t bytes);
void qze_twin_set(qze_twin_t *t, uint16_t amount);
void qze_twin_process(qze_twin_t *t, int32_t io[32]);
/* As qze_twin_init with two lines (8192 bytes). */
int qze_spring_init(qze_spring_t *s, int16_t *memory, size_t bytes);
void qze_spring_set(qze_spring_t *s, uint16_t amount, uint16_t hold);
void qze_spring_process(qze_spring_t *s, int32_t io[32]);

/* ---- Engine instance ------------------------------------------------------------------------- */

typedef struct qze_env_state_t {
    int32_t level; /* Q30 */
    uint32_t time; /* ticks spent in the delay */
    uint8_t stage; /* 0 idle, 1 delay, 2 attack, 3 decay, 4 sustain, 5 release, 6 sustain approach */
} qze_env_state_t;

typedef struct qze_lfo_state_t {
    uint32_t phase;
    int32_t held;
    uint32_t rng;
    uint8_t step;
    int32_t glided;
} qze_lfo_state_t;

typedef struct qze_svf_t {
    int32_t ic1, ic2;
} qze_svf_t;

typedef struct qze_svf_coef_t {
    int32_t a1, a2, a3; /* Q30 */
    int32_t k;          /* damping, Q16 */
    uint8_t mode;
} qze_svf_coef_t;

typedef struct qze_ladder_t {
    int32_t s1, s2, s3, s4;
    int32_t y;
    int32_t fb;
} qze_ladder_t;

typedef struct qze_ladder_coef_t {
    int32_t g, g4, g_fb; /* Q30 */
    int32_t k;           /* Q15 */
    uint8_t acid;
} qze_ladder_coef_t;

typedef struct qze_voice_t {
    uint8_t note;
    uint8_t velocity;
    uint8_t gate;
    uint8_t active;
    uint8_t pedal_held;
    uint8_t slide;
    uint32_t start_order;
    int32_t pitch;  /* current */
    int32_t target; /* the note's pitch */
    uint32_t phase[3];
    uint32_t noise_rng;
    int32_t random;
    qze_env_state_t env[4];
    qze_lfo_state_t lfo[4];

    /* Control block: recomputed per tick, read per frame. */
    uint32_t inc[3];
    int32_t drift[3];
    int32_t drift_target[3];
    int32_t osc3_value;
    uint32_t mod_phase;
    uint32_t mod_inc;
    uint32_t warp_bp[3];
    int32_t pos[3];
    int32_t amp[3];
    int32_t noise_amp;
    int32_t noise_coef;
    int32_t serial;
    int32_t drive_mod;
    int32_t gain_prev;
    int32_t gain;
    int32_t pan_l;
    int32_t pan_r;
    /* LFO1_RATE and LFO2_RATE of the previous tick, the rate offsets of LFO 1 and LFO 2. */
    int32_t lfo_rate_mod[2];

    /* Filter and smoothing memories. */
    int32_t noise_lp;
    qze_svf_t svf[4]; /* filter 1 stage a, b; filter 2 stage a, b */
    qze_svf_coef_t svf_coef[4];
    qze_ladder_t ladder[2];
    qze_ladder_coef_t ladder_coef[2];
} qze_voice_t;

/* A step sequencer an owner may attach to an instance; none is attached by the engine. */
typedef struct qze_seq_t qze_seq_t;

typedef struct qze_engine_t {
    qze_patch_t patch; /* the engine's own copy; max_voices always 1..16 */
    qze_voice_t voice[16];
    uint8_t note_stack[16]; /* keys held in mono and legato modes, oldest first */
    uint8_t note_count;
    uint8_t sustain;
    int32_t mod_wheel;
    int32_t bend;
    int32_t aftertouch;
    int32_t macro[8];
    uint32_t start_counter;
    uint32_t rng;
    uint32_t tempo;
    uint8_t macros_loaded;
    int32_t last_pitch;
    qze_fx_state_t *fx; /* in the same caller block, after this record, aligned to 16 */
    qze_seq_t *seq;
    int32_t mix[256];
} qze_engine_t;

/* Bytes to allocate for one instance: this record rounded up to 16, then the effects state. */
size_t qze_state_size(void);
/* Initialises (or fully resets) an instance in its qze_state_size() bytes: INIT patch, tempo
 * 120 BPM, every voice idle, fresh effects. */
void qze_init(qze_engine_t *e);
/* Copies the patch in; max_voices 0 or above 16 becomes 16; a live macro is overwritten only
 * where the new patch's macro differs from the old one's. */
void qze_set_patch(qze_engine_t *e, const qze_patch_t *p);
/* Tempo in BPM x 256, clamped to 5120..102400, for the engine and its effects. */
void qze_set_tempo(qze_engine_t *e, uint32_t tempo);
/* Note = low 7 bits; a velocity whose low 8 bits are 0 is a note off; above 127 acts as 127. */
void qze_note_on(qze_engine_t *e, int note, int velocity);
void qze_note_off(qze_engine_t *e, int note);
/* Moves a sounding note to another without retrigger; a note on when none plays `from`. */
void qze_note_slide(qze_engine_t *e, int from, int to, int velocity);
/* Releases every voice and forgets held keys and the pedal. */
void qze_all_notes_off(qze_engine_t *e);
/* One channel message; short, non-channel and unused messages are ignored. */
void qze_midi(qze_engine_t *e, const uint8_t *bytes, size_t count);
/* Renders the next 128 frames: 256 values, left and right interleaved, each in -32768..32767.
 * The tables must be complete (qze_tables_ready). */
void qze_render(qze_engine_t *e, int32_t out[256]);
/* Number of voices whose active flag is set. */
int qze_active_voices(const qze_engine_t *e);

/* Starts or restarts one voice (used by note handling). */
void qze_voice_start(qze_engine_t *e, int voice, int note, int velocity);
/* Opens (delay or attack from the current level) or closes (release) an envelope's gate. */
void qze_env_gate(qze_env_state_t *st, const qze_env_t *params, int on);
/* Sets an LFO state to its start from the parameters; the caller has seeded `rng`. */
void qze_lfo_restart(qze_lfo_state_t *st, const qze_lfo_t *params);

/* ---- Modulators ---------------------------------------------------------------------------- */

/* Entry `index` of the tempo divisions; above 12 gives entry 8 (one beat). */
void qze_sync_div(unsigned index, uint32_t *num, uint32_t *den);
/* Per-tick phase increment of a synced LFO for the division at the tempo; 0 for tempo 0. */
uint32_t qze_lfo_sync_inc(unsigned index, uint32_t tempo);
/* One tick of an envelope; returns its level >> 15 (0..32768). */
int32_t qze_env_tick(qze_env_state_t *st, const qze_env_t *params);
/* One tick of an LFO with a rate offset (added to the rate before its lookup) or, when not 0, a
 * synced increment, which the offset scales by the ratio it gives the rate; returns its value. */
int32_t qze_lfo_tick(qze_lfo_state_t *st, const qze_lfo_t *params, int32_t rate_offset,
                     uint32_t sync_inc);
/* One tick of glide of a voice's pitch toward its target for the patch glide time. */
void qze_glide_tick(qze_voice_t *v, int16_t glide);

/* ---- Voice filters ------------------------------------------------------------------------- */

void qze_voice_svf_setup(qze_svf_coef_t *c, uint8_t mode, int32_t cutoff_pitch, int32_t res);
int32_t qze_voice_svf(qze_svf_t *s, const qze_svf_coef_t *c, int32_t x);
void qze_voice_ladder_setup(qze_ladder_coef_t *c, int32_t cutoff_pitch, int32_t res);
void qze_voice_acid_setup(qze_ladder_coef_t *c, int32_t cutoff_pitch, int32_t res);
int32_t qze_voice_ladder(qze_ladder_t *s, const qze_ladder_coef_t *c, int32_t x);

/* ---- Engine tables ------------------------------------------------------------------------- */

/* Builds whatever is missing, once per process, safe from any number of threads at once;
 * returns non-zero when every table is complete. */
int qze_tables_ready(void);
/* Non-zero when every table is complete. */
int qze_tables_complete(void);
/* Builds every table but the wavetables, unless done. */
void qze_tables_build_small(void);
/* Builds the next wavetable frame; returns 1 when all 56 are built. */
int qze_tables_build_frame(void);

/* Lookups (pure; valid once the tables are complete). */
uint32_t qze_pitch_to_inc(int32_t pitch); /* phase increment per frame; notes -48..135 */
int32_t qze_cutoff_coef(int32_t pitch);   /* tan(pi f / 44100) in Q16 */
int32_t qze_env_ticks(int32_t x);         /* ticks in time value x */
int32_t qze_env_coef(int32_t x);          /* per-tick decay factor for time value x, Q30 */
uint32_t qze_lfo_inc(int32_t x);          /* per-tick phase increment for rate value x */
int32_t qze_tanh(int32_t x);              /* tanh over +-4.0 in Q15 */

/* ---- QZP1 preset records ------------------------------------------------------------------------
 * A record is "QZP1", a 16-bit version, a 16-bit body length L, the body, and the CRC-32 (zlib's)
 * of the L + 8 bytes before it, all little-endian. Version 5 (written) has the 496-byte patch image
 * as its body; versions 1 to 4 (read) leave parts out and carry an older effects area. */

enum { QZE_PRESET_VERSION = 5, QZE_PRESET_SIZE = 508 };

/* Byte cursor of the body walkers. A write goes to out[pos] only while pos < cap; a read takes
 * in[pos] only while pos < cap and otherwise reads 0 and keeps pos. Either way an access at or past
 * the capacity sets `overflow`. */
typedef struct qze_cursor_t {
    uint8_t *out;      /* null when only measuring */
    const uint8_t *in;
    size_t pos;
    size_t cap;
    uint32_t overflow;
    uint32_t version;  /* layout, 1..5 */
} qze_cursor_t;

/* Emits every field of the cursor's layout version from the patch, in record order. */
void qze_body_put(qze_cursor_t *c, const qze_patch_t *p);
/* Reads every field of the cursor's layout version into a patch the caller zeroed, gives the
 * fields that version lacks their values, and converts an older effects area. */
void qze_body_get(qze_cursor_t *c, qze_patch_t *p);
/* Writes the version-5 record of the patch (unchanged, every name byte as it is); returns 508, or 0
 * with nothing written when `capacity` is below 508. */
size_t qze_preset_write(const qze_patch_t *patch, uint8_t *out, size_t capacity);
/* Reads a record of version 1..5; returns 0 and replaces the patch, or a negative status with the
 * patch untouched: -1 too short, -2 not QZP1, -3 version or body length, -4 CRC, -5 a field out of
 * range. Bytes past the record are ignored; name byte 23 reads 0. */
int qze_preset_read(qze_patch_t *patch, const uint8_t *data, size_t size);

/* ---- Pattern step sequencer ---------------------------------------------------------------------
 * Attached through qze_engine_t.seq, it plays monophonic patterns into the engine from the render,
 * once per 32-frame tick. Its owner fills the patterns, posts commands and delivers MIDI clock,
 * real-time status and song position; the tick consumes them. Positions are MIDI clocks x 2^20
 * from the start of the current pair of steps. Owner protocol: write a queue entry, then advance
 * `queue_write` with a release store; the pending fields are stored by the owner and read and
 * cleared by the tick with atomic exchanges. */

enum {
    QZE_SEQ_START = 1,
    QZE_SEQ_STOP = 2,
    QZE_SEQ_CONTINUE = 3,
    QZE_SEQ_TEMPO = 4,
    QZE_SEQ_SELECT = 5,
    QZE_SEQ_TRANSPOSE = 6,
    QZE_SEQ_ENTER_NOTE = 7,
    QZE_SEQ_CLOCK_FOLLOW = 8
};
enum { QZE_SEQ_NOTE_ON = 1, QZE_SEQ_NOTE_OFF = 2, QZE_SEQ_SLIDE = 3 };
enum { QZE_SEQ_NONE = 0xFF, QZE_SEQ_CLOCK = 1 << 20, QZE_SEQ_LOSS_FRAMES = 22051 };
#define QZE_SEQ_NO_TIME 0xFFFFFFFFu

typedef struct qze_seq_step_t {
    uint8_t note; /* bits 0-6 note, bit 7 accent */
    uint8_t gate; /* bits 0-6: 0 rest, 1..99 percent of the step, 100..126 to the next step event,
                     127 hold; bit 7 tie */
} qze_seq_step_t;

typedef struct qze_seq_pattern_t {
    uint8_t length; /* 0 counts as 1, above 64 as 64 */
    uint8_t rate;   /* 0 sixteenth, 1 eighth, 2 thirty-second; 3 and above count as 0 */
    uint8_t swing;  /* percent of a pair given to its first step, used as 50..75 */
    uint8_t reserved;
    qze_seq_step_t steps[64];
} qze_seq_pattern_t;

typedef struct qze_seq_command_t {
    uint8_t kind; /* QZE_SEQ_START .. QZE_SEQ_CLOCK_FOLLOW; others are skipped */
    uint8_t arg;
    uint16_t value;
} qze_seq_command_t;

typedef struct qze_seq_event_t {
    uint32_t clock; /* the sample clock when it was played */
    uint8_t kind;   /* QZE_SEQ_NOTE_ON, QZE_SEQ_NOTE_OFF, QZE_SEQ_SLIDE */
    uint8_t note;
    uint8_t velocity;  /* 0 for a note off */
    uint8_t previous;  /* the note slid from; 0 otherwise */
} qze_seq_event_t;

struct qze_seq_t {
    qze_seq_pattern_t pattern[8];
    uint8_t running;
    uint8_t current;      /* pattern 0..7 */
    uint8_t external;     /* an external clock drives the position */
    uint8_t step;         /* the step playing, QZE_SEQ_NONE for none */
    uint8_t queued;       /* pattern to switch to at the next pattern start */
    uint32_t clock_count; /* whole clocks since the last start (1 at the start) */
    uint32_t start_count;
    uint8_t next_step;
    uint8_t second_half;
    uint8_t boundary;     /* a step must be played before the position moves */
    uint8_t follow;       /* the owner's clock-follow setting */
    uint8_t sounding;     /* note, QZE_SEQ_NONE for none */
    uint8_t tie;
    uint8_t resync;       /* the next external clock realigns its target to the position */
    int8_t transpose;     /* -48..48 */
    uint32_t position;
    uint32_t pair_length;
    uint32_t first_length;
    uint32_t off_time;    /* QZE_SEQ_NO_TIME for none */
    uint32_t step_start;
    uint32_t step_length;
    uint32_t increment;   /* internal clock per tick, whole part */
    uint32_t increment_rem; /* and remainder over 55125 */
    uint32_t rem_acc;
    uint32_t tempo;       /* BPM x 256, 10240..61440 once set */
    uint32_t clock_period;   /* owner: external clock period in sixteenths of a frame, 0 unknown */
    uint32_t ext_target;
    uint32_t sample_clock;
    uint32_t last_clock;     /* owner: sample clock at the last clock received */
    uint16_t song_position;  /* owner: MIDI song position + 1, 0 for none */
    uint8_t clock_ticks;     /* owner: clocks received since the last tick */
    uint8_t realtime;        /* owner: 0xFA, 0xFB or 0xFC, 0 for none */
    uint8_t queue_write;
    uint8_t queue_read;
    qze_seq_command_t queue[16];
    qze_seq_event_t *events; /* the owner's list, or null */
    uint32_t event_count;
    uint32_t event_capacity;
};

/* One 32-frame tick: commands, real-time status, song position, clocks, clock loss, then the
 * advance. The engine may be null (events are still appended). */
void qze_seq_tick(qze_seq_t *seq, qze_engine_t *e);
/* Starts the current (queued) pattern from its first step. */
void qze_seq_start(qze_seq_t *seq, qze_engine_t *e);
/* Moves the position to `target`, playing the steps and note ends on the way; an event at the
 * target itself is played only when `inclusive`. */
void qze_seq_advance(qze_seq_t *seq, qze_engine_t *e, uint32_t target, int inclusive);
/* Plays the next step. */
void qze_seq_step(qze_seq_t *seq, qze_engine_t *e);

/* ---- Offline patch print --------------------------------------------------------------------- */

/* Plays one note of the patch on a private instance at 44100 Hz, releases it at `release` seconds
 * (on a block boundary; a negative release holds it to the end), resamples to `rate` and writes
 * floor(length * rate) samples to `left` and `right`, or the mono mix to `left` when `right` is
 * null. Returns that count, or 0 with nothing written (no patch, length or rate not above 0, or
 * memory short). Allocates only at its start and end; runs beside live instances. */
int qze_print_patch(const qze_patch_t *patch, int note, int velocity, float release, float length,
                    float rate, float *left, float *right);

/* ---- Real FFT -------------------------------------------------------------------------------- */

typedef struct qze_fft_t {
    int32_t n;        /* real samples */
    int32_t half;     /* n / 2 complex points */
    int32_t *bitrev;  /* each n / 2 entries */
    float *tw_cos;
    float *tw_sin;
    float *split_cos;
    float *split_sin;
    float *work_re;
    float *work_im;
} qze_fft_t;

/* A plan for n real samples; null when n (read as signed) is below 4, not a power of two, or memory
 * is short. */
qze_fft_t *qze_fft_create(uint32_t n);
void qze_fft_free(qze_fft_t *plan);
/* n real samples in, n / 2 + 1 bins out, unscaled, negative exponent; im[0] and im[n/2] are 0. */
void qze_fft_forward(qze_fft_t *plan, const float *in, float *re, float *im);
/* n / 2 + 1 bins in, n samples out: n times the inverse transform. */
void qze_fft_inverse(qze_fft_t *plan, const float *re, const float *im, float *out);
/* The in-place complex transform of n / 2 points given in bit-reversed order. */
void qze_fft_complex(qze_fft_t *plan, float *re, float *im);

/* ---- Partitioned convolution ----------------------------------------------------------------- */

enum { QZE_HEAD = 64, QZE_STAGES = 3 };
extern const int32_t qze_partition_size[3]; /* 64, 512, 4096 */

/* An impulse prepared for convolution: a direct 64-tap head (reversed, gain applied) and three
 * stages of partitions held as spectra. */
typedef struct qze_ir_t {
    int32_t channels;
    int32_t length;
    float head[2][64];
    int32_t count[3];
    float *re[3][2];
    float *im[3][2];
} qze_ir_t;

typedef struct qze_conv_stage_t {
    int32_t size;      /* partition size P */
    int32_t capacity;  /* partitions it can use; 0 for an absent stage */
    qze_fft_t *fft;    /* 2P */
    float *frame[2];   /* per input channel, 2P */
    float *line_re[2]; /* per input channel, capacity x (P + 1) */
    float *line_im[2];
    int32_t index;     /* slot of the newest spectrum */
    float *acc_re[2];  /* per output channel, P + 1 */
    float *acc_im[2];
    float *out[2];     /* per output channel, P */
    float *scratch;    /* 2P */
    int32_t used;      /* partitions in use at the last sub-block */
} qze_conv_stage_t;

typedef struct qze_convolver_t {
    int32_t channels;
    int64_t position;
    int64_t restart;
    float history[2][128];
    qze_conv_stage_t stage[3];
} qze_convolver_t;

/* Prepares an impulse of 1 or 2 channels of `length` samples, each tap times `gain`; null for
 * other channel counts, a length below 1, or memory short. The samples are only read. */
qze_ir_t *qze_impulse_load(const float *const samples[2], int channels, int length, float gain);
void qze_spectrum_free(qze_ir_t *ir);
/* The impulse's length, 0 for null. */
int qze_ir_length(const qze_ir_t *ir);

/* A convolver of 1 or 2 input channels for impulses up to `maxlen` samples; null otherwise. */
qze_convolver_t *qze_convolver_create(int channels, int maxlen);
void qze_convolver_free(qze_convolver_t *conv);
/* Sets the restart position (offset rounded down to a multiple of 64; 0 below 1) and resets. */
void qze_convolver_set_offset(qze_convolver_t *conv, int offset);
/* Silences the convolver: the next output depends only on later input. */
void qze_convolver_reset(qze_convolver_t *conv);
/* Convolves n samples of in[0] (and in[1] for two channels) with the impulse (null: silence) into
 * out[0] and, when not null, out[1], with no latency. Allocates nothing. */
void qze_convolver_process(qze_convolver_t *conv, const qze_ir_t *ir, const float *const in[2],
                           float *const out[2], int n);

/* ---- Windowed-sinc interpolation and resampling ------------------------------------------------ */

enum { QZE_SINC_TAPS = 32, QZE_SINC_PHASES = 128, QZE_RESAMPLER_HISTORY = 256 };

/* 129 rows of 32 Kaiser-windowed sinc weights for `cutoff` in cycles per source sample; the caller
 * frees the table with free(). Null when memory is short. */
float *qze_sinc_table(double cutoff);

typedef struct qze_resampler_t {
    double step;       /* source samples per output sample */
    double pos;        /* read position in the history */
    float *table;
    float left[256];
    float right[256];
    int32_t count;     /* valid samples in each history */
} qze_resampler_t;

/* Sets up a streaming resampler from src_rate to dst_rate; 1 when its table was made, else 0. */
int qze_resampler_init(qze_resampler_t *rs, double src_rate, double dst_rate);
void qze_resampler_free(qze_resampler_t *rs);
/* Appends up to the free room of n samples (right null: the left ones to both); the rest is not
 * taken. Returns the number taken. */
int qze_resampler_push(qze_resampler_t *rs, const float *left, const float *right, int n);
/* Writes up to n outputs; returns how many, fewer when the history runs short. */
int qze_resampler_read(qze_resampler_t *rs, float *out_left, float *out_right, int n);
/* Resamples a whole buffer by `ratio` (output rate over input rate), silence outside it; returns a
 * new buffer of *out_count samples (free() it), or null with *out_count 0. */
float *qze_resample(const float *samples, int count, double ratio, int *out_count);

/* ---- Progressive impulse loader -------------------------------------------------------------- */

typedef struct qze_ir_loader_t {
    int32_t maxlen;
    qze_fft_t *fft[3];
    float *scratch;  /* 8192 */
    qze_ir_t *target;
    const float *source;
    int32_t length;
    int32_t stage;
    int32_t part;
    int32_t done;
    float gain;
} qze_ir_loader_t;

/* An empty impulse of 1 or 2 channels with room for `maxlen` samples, to be filled by a loader;
 * null otherwise. Freed with qze_spectrum_free. */
qze_ir_t *qze_ir_alloc(int channels, int maxlen);
qze_ir_loader_t *qze_ir_loader_create(int maxlen);
void qze_ir_loader_free(qze_ir_loader_t *loader);
/* Starts loading a mono impulse into `ir`: its head at once, every stage hidden until complete. */
void qze_ir_loader_begin(qze_ir_loader_t *loader, qze_ir_t *ir, const float *samples, int length,
                         float gain);
/* Transforms up to n further partitions; 1 when the load is complete or none runs. Allocates
 * nothing. */
int qze_ir_loader_step(qze_ir_loader_t *loader, int n);

/* ---- Impulses: generated, keytracked, shaped ------------------------------------------------- */

/* A borrowed view of sample frames. */
typedef struct qze_sample_t {
    const float *left;
    const float *right; /* null for mono */
    int32_t channels;
    int32_t frames;
    float rate;
    float root;         /* the MIDI note at which it sounds at its own pitch */
} qze_sample_t;

/* "SPRING TANK", "PLATE", "WOOD BOX", "BOWED METAL", "TAPE HISS", "FORMANT VOX", "METAL HIT",
 * "GLASS" for kinds 0..7, "?" for any other. */
const char *qze_impulse_gen_name(uint32_t kind);
/* Fills `count` samples at `rate` with impulse `kind` from `seed` (0 counts as 1), peaking at 0.9;
 * a kind above 7 gives silence. Nothing happens for a null buffer or a count below 1. */
void qze_generate_impulse(uint32_t kind, float *buffer, int count, float rate, uint32_t seed);
/* Adds one exponentially decaying sinusoid (60 dB down after `decay` seconds, linear attack of
 * `attack` seconds); nothing at 0 Hz or below or at 0.49 rate and above. */
void qze_gen_add_mode(float *buffer, int count, float rate, double frequency, double amplitude,
                      double decay, double phase, double attack);

/* Per-note impulses transposed from a sample. */
typedef struct qze_impulse_set_t {
    int32_t lo;
    int32_t hi;
    qze_ir_t **impulses; /* hi - lo + 1, entry i for note lo + i */
} qze_impulse_set_t;

/* One impulse per note lo..hi at `rate`, each at most max_seconds long (5 ms faded where cut);
 * null, with nothing left over, on any failure. */
qze_impulse_set_t *qze_impulse_prepare(const qze_sample_t *sample, float rate, int lo, int hi,
                                       float max_seconds, float gain);
void qze_impulse_free(qze_impulse_set_t *set);

typedef struct qze_shape_t {
    float start;     /* seconds */
    float length;    /* seconds; 0 or less: to the end */
    int32_t reverse;
    float pitch;     /* semitones */
    float fadeIn;    /* seconds */
    float fadeOut;   /* seconds */
    float tilt;      /* -1..1 */
    float damp;      /* 0..1 */
    float age;       /* 0..1 */
    int32_t normalize;
} qze_shape_t;

/* Every field 0 but fadeOut 0.01 and normalize 1. */
void qze_shape_defaults(qze_shape_t *settings);
/* Cuts, transposes, wears, tilts, damps, fades and (optionally) normalises a sample into one or two
 * new channel buffers at `rate` (at most 6 s); returns their frame count, or 0 on failure. The
 * caller releases out[0] and out[1] with free(), also after a result of 0. */
int qze_shape_impulse(const qze_sample_t *sample, float rate, const qze_shape_t *settings,
                      float *out[2]);

/* ---- GYRE engine ----------------------------------------------------------------------------------
 * A floating-point engine at the host's rate: three layers, each a live input, a sample played by
 * up to 32 voices or a CINDERA patch on the layer's own engine, convolved with an impulse without
 * latency, reshaped by a spectral stage, filtered, levelled and panned, then mixed by the position
 * of a puck among three nodes and a dry point. Planar stereo as two channel pointers; sample
 * counts signed 32-bit; rates in Hz. Every call on an instance is made in sequence with its render;
 * setters, notes and the render allocate nothing, take no lock and make no system call. */

enum {
    QZE_GYRE_PARAMS = 150,     /* core parameters */
    QZE_GYRE_GLOBALS = 24,     /* global parameters 0..23 */
    QZE_GYRE_LAYER_PARAMS = 42,/* parameters per layer, from 24 + 42 x layer */
    QZE_GYRE_LAYERS = 3,
    QZE_GYRE_SLOTS = 32,       /* modulation slots */
    QZE_GYRE_SOURCES = 21,     /* modulation sources 0..20 */
    QZE_GYRE_MAX_VOICES = 32,  /* sample voices per layer */
    QZE_GYRE_SUB = 64          /* longest render sub-block */
};

/* Descriptor flags: stepped (never modulated, never smoothed) and logarithmic modulation. */
enum { QZE_GYRE_FLAG_INT = 1, QZE_GYRE_FLAG_LOG = 2 };

/* Global parameter indices. */
enum {
    QZE_G_PUCK_X = 0, QZE_G_PUCK_Y, QZE_G_NODE1_X, QZE_G_NODE1_Y, QZE_G_NODE2_X, QZE_G_NODE2_Y,
    QZE_G_NODE3_X, QZE_G_NODE3_Y, QZE_G_DRY_X, QZE_G_DRY_Y, QZE_G_BLEND_SHARP, QZE_G_GYRE_PATH,
    QZE_G_GYRE_RATE, QZE_G_GYRE_SYNC, QZE_G_GYRE_SIZE_X, QZE_G_GYRE_SIZE_Y, QZE_G_GYRE_WOBBLE,
    QZE_G_GYRE_DIR, QZE_G_GYRE_ROTATE, QZE_G_DRIFT, QZE_G_DRIVE, QZE_G_MASTER, QZE_G_LFO1_RATE,
    QZE_G_LFO2_RATE
};

/* Layer parameter numbers k; layer l's parameter k has index 24 + 42 l + k. */
enum {
    QZE_L_LEVEL = 0, QZE_L_PAN, QZE_L_BODY, QZE_L_TONE, QZE_L_GRAIN, QZE_L_MOTION, QZE_L_PITCH,
    QZE_L_TUNE, QZE_L_FINE, QZE_L_ATTACK, QZE_L_DECAY, QZE_L_SUSTAIN, QZE_L_RELEASE,
    QZE_L_VEL_SENS, QZE_L_FILTER_TYPE, QZE_L_CUTOFF, QZE_L_RESO, QZE_L_FDRIVE, QZE_L_FENV_AMT,
    QZE_L_FENV_A, QZE_L_FENV_D, QZE_L_FENV_S, QZE_L_FENV_R, QZE_L_MOD_SOURCE, QZE_L_SCAN_RATE,
    QZE_L_SCAN_POS, QZE_L_SCAN_LOOP, QZE_L_IR_PITCH, QZE_L_KEYTRACK, QZE_L_START, QZE_L_VEL_START,
    QZE_L_LOOP, QZE_L_LOOP_START, QZE_L_LOOP_END, QZE_L_XFADE, QZE_L_REVERSE, QZE_L_STRETCH,
    QZE_L_TAPE, QZE_L_WOW, QZE_L_FLUTTER, QZE_L_BUMP, QZE_L_HISS
};

/* Modulation sources: 1-6 and 13-20 are the caller's, 7-12 the engine's. */
enum {
    QZE_GSRC_NONE = 0, QZE_GSRC_MACRO1 = 1, QZE_GSRC_MACRO2, QZE_GSRC_MACRO3, QZE_GSRC_MACRO4,
    QZE_GSRC_MOD_WHEEL = 5, QZE_GSRC_AFTERTOUCH = 6, QZE_GSRC_VELOCITY = 7, QZE_GSRC_KEY = 8,
    QZE_GSRC_LFO1 = 9, QZE_GSRC_LFO2 = 10, QZE_GSRC_GYRE_X = 11, QZE_GSRC_GYRE_Y = 12,
    QZE_GSRC_EXT1 = 13 /* .. QZE_GSRC_EXT1 + 7 = 20 */
};

/* One parameter's fixed descriptor. */
typedef struct qze_gyre_param_t {
    char name[32];
    float min;
    float max;
    float def;
    uint32_t flags;
} qze_gyre_param_t;

/* A modulation slot: source 0 is off. */
typedef struct qze_gyre_mod_t {
    uint8_t source;
    uint16_t dest;
    float amount;
} qze_gyre_mod_t;

/* ADSR envelope: stage 0 idle, 1 attack, 2 decay, 3 sustain, 4 release. */
typedef struct qze_gyre_env_t {
    int32_t stage;
    float level;
} qze_gyre_env_t;

typedef struct qze_gyre_config_t {
    float sample_rate;      /* Hz */
    int32_t voices;         /* sample voices per layer, 1..32 */
    float layer_ir_seconds; /* longest layer impulse */
    int32_t conv_voices;    /* the first voices that have a convolver, 0..voices */
    float voice_ir_seconds; /* longest per-voice impulse */
    int32_t spectral_size;  /* spectral frame size */
    int32_t spectral_hop;   /* spectral hop ("small block size"); the latency is two hops */
    int32_t spectral;       /* not 0: each layer has a spectral processor */
    int32_t seed;           /* of the instance's random generator */
    int32_t live_input;     /* not 0: layers can take their impulse from the live input */
} qze_gyre_config_t;

/* ---- Spectral processor ---- */

typedef struct qze_spectral_controls_t {
    float tone;    /* 0..1: the carrier's envelope pulled toward the modulator's */
    float grain;   /* 0..1: the modulator's fine structure and phases */
    float pitch;   /* 0..1: the modulator's partials moved onto the note's harmonics */
    float motion;  /* 0..1: the carrier's level follows the modulator's */
    float note_hz; /* the note PITCH tunes to; PITCH needs it above 0 */
    int32_t force; /* not 0: resynthesise even with every amount 0 */
} qze_spectral_controls_t;

typedef struct qze_spectral_t {
    float rate;
    int32_t size;    /* N */
    int32_t hop;     /* H */
    int32_t bins;    /* B = N / 2 + 1 */
    int32_t lifter;  /* L, quefrency bins kept by the envelope smoother */
    qze_fft_t *fft;
    float *window;   /* N: analysis */
    float *synth;    /* 2H: synthesis */
    float *lift;     /* N / 2: the smoother's weight per quefrency, 1/N included */
    float *in[2];    /* N + H each */
    float *mod;      /* N + H */
    int32_t fill;
    int32_t offset;
    int32_t has_output;
    float *out[2];   /* H each */
    int32_t read;
    float *ola[2];   /* 2H each */
    float *frame;    /* N */
    float *res_re, *res_im;
    float *mod_re, *mod_im, *mod_mag, *mod_env;
    float *car_re[2], *car_im[2], *car_mag[2], *car_env[2];
    float *pv_re, *pv_im, *pv_mag;
    float *cepstrum; /* N */
    float *zero;     /* B zeros: the imaginary part of a log magnitude */
    float *work;     /* B: the imaginary part the smoother throws away */
    float *phase;    /* harmonics */
    int64_t *stamp;  /* harmonics */
    int32_t harmonics; /* 2B + 2 */
    int32_t *peaks;  /* B */
    int64_t frame_no;
    float mod_energy;
    float car_energy[2];
    float *gains;    /* gains_len */
    int32_t gains_len;
    int32_t gains_pos;
    float follow, peak, last_motion;
    float attack, release, decay;
} qze_spectral_t;

/* A processor for frames of `size` and hops of `hop` at `rate`; null when size is not a power of
 * two of at least 64, hop not a power of two and a multiple of 64, 3 x hop above size, or memory
 * is short. */
qze_spectral_t *qze_spectral_create(float rate, int size, int hop);
void qze_spectral_free(qze_spectral_t *sp);
/* Clears the signal state: rings, output, overlap, follower; frame_no 1. */
void qze_spectral_reset(qze_spectral_t *sp);
/* Sets where the hop starts after a reset (cut toward zero to a multiple of 64; 0 for -64 or
 * below or at the hop or above), then resets. */
void qze_spectral_set_offset(qze_spectral_t *sp, int offset);
/* Two hops. */
int qze_spectral_latency(const qze_spectral_t *sp);
/* Processes `count` samples of the stereo carrier with the mono modulator (null: silence) into
 * `out` (which may be `in`), delayed by the latency; a call never crosses a hop boundary. */
void qze_spectral_process(qze_spectral_t *sp, const qze_spectral_controls_t *controls,
                          const float *const in[2], const float *mod, float *const out[2],
                          int count);

/* ---- GYRE records ---- */

typedef struct qze_gyre_voice_t {
    int32_t active;
    int32_t note;
    int32_t released;
    float velocity; /* 0..1 */
    uint32_t stamp; /* the instance's start count when it started */
    qze_gyre_env_t env;
    double pos;         /* plain player */
    double stretch_pos; /* stretch player's time pointer */
    double grain_pos[2];
    float grain_phase[2];
    float drift[2];     /* pitch walk: raw, smoothed */
    int32_t tail;       /* samples of convolution tail still awaited */
    int32_t done;       /* playback reached its end */
    const qze_ir_t *impulse; /* the note's impulse, borrowed from the layer's set */
} qze_gyre_voice_t;

typedef struct qze_gyre_layer_t {
    int32_t source_kind; /* 0 none, 1 sample, 2 patch */
    qze_sample_t source;
    int32_t has_source_sample;
    qze_engine_t *engine; /* owned, qze_state_size() bytes */
    qze_patch_t patch;
    qze_resampler_t resampler; /* 44100 Hz to the rate */
    double base_ratio;
    float engine_out[2][128];
    qze_sample_t impulse;
    int32_t has_impulse;
    const qze_ir_t *impulse_parts;          /* borrowed */
    const qze_impulse_set_t *impulse_set;   /* borrowed */
    qze_gyre_voice_t voice[32];
    qze_convolver_t *conv; /* 2 channels, owned */
    int32_t conv_active;
    qze_convolver_t **voice_conv; /* conv_voices mono convolvers, owned */
    qze_spectral_t *spectral;     /* owned or null */
    double scan_pos;
    float svf_state[4];
    float ladder_state[8];
    qze_gyre_env_t filter_env;
    float tape_phase[2]; /* wow, flutter */
    float tape_noise;
    float hiss_gate;
    float bump[5];       /* b0 b1 b2 a1 a2 */
    float bump_state[4]; /* z1 L, z1 R, z2 L, z2 R */
    float tape_lp[2];
    float hiss_lp;
    float dc_x[2];
    float dc_y[2];
    float drift[4];      /* walk A raw, A smoothed, B raw, B smoothed */
    float body_mix;
    float pan_gain[2];
    int32_t last_note;
    float last_velocity;
    float src[2][64];
    float wet[2][64];
    float mod_in[64];
    int32_t held;
    int32_t input_source;
    int32_t input_impulse;
    int32_t input_gate;
    float input_window; /* seconds, 0.05..1 */
    qze_gyre_env_t input_env;
    qze_convolver_t *input_conv[2]; /* owned, with the live input only */
    qze_ir_t *input_parts[2];
    int32_t input_ready[2];
    qze_ir_loader_t *input_loader;
    float *input_frames;
    int32_t input_slot; /* -1 none */
    int32_t capture_state;
    int32_t capture_count;
    int32_t capture_len;
} qze_gyre_layer_t;

/* The render's working memory (64 samples per array). */
typedef struct qze_gyre_scratch_t {
    float in[2][64];
    float voice[2][64];
    float env[64];
    float mono[64];
    float result[2][64];
    float capture[2][2][64];
} qze_gyre_scratch_t;

typedef struct qze_gyre_t {
    qze_gyre_config_t config; /* voices and conv_voices as clamped */
    float rate;
    int32_t spectral_latency;
    int64_t frame_count;
    uint32_t rng;
    float values[150];
    float effective[150];
    int32_t values_ready;
    qze_gyre_mod_t mods[32];
    float sources[21];
    float lfo1_phase, lfo2_phase;
    float bend;  /* semitones */
    float tempo; /* BPM */
    double motion_phase;
    float wobble_noise[2];
    float wobble[2];
    float puck_x, puck_y;
    float weights[4]; /* node 1, 2, 3, dry; -1 after a reset */
    qze_gyre_layer_t layers[3];
    float *dry_delay[2];
    int32_t dry_delay_pos;
    uint32_t note_stamp;
    float *input_history;
    int32_t input_history_len;
    int32_t input_history_pos;
    int32_t input_capture;
    float input_trim;
    float *block_in[2];
    float input_mono[64];
    float puck_drift; /* -1 none */
    int32_t motion_hold;
    qze_gyre_scratch_t scratch;
} qze_gyre_t;

/* ---- Parameters and modulation ---- */

/* The descriptor of parameter `index`, or null from 150 on; the table is built once, safely from
 * any thread, and lives as long as the program. */
const qze_gyre_param_t *qze_gyre_param_info(uint32_t index);
/* Stores a base value clamped to the descriptor's range; an index above 149 or a value that is
 * not a number is ignored. */
void qze_gyre_set_param(qze_gyre_t *g, uint32_t index, float value);
/* Stores slot `slot` (0..31, others ignored): a source of 21 or more becomes 0 (off), a
 * destination of 150 or more becomes 0, the amount is held to -1..1 (not a number: 0). */
void qze_gyre_set_mod(qze_gyre_t *g, uint32_t slot, uint32_t source, uint32_t dest, float amount);
/* Stores the value of source 1..20 unchanged; other sources are ignored. */
void qze_gyre_set_source_value(qze_gyre_t *g, uint32_t source, float value);

/* ---- Envelope, curves ---- */

void qze_gyre_env_gate(qze_gyre_env_t *env, int on);
/* Advances n samples (times in seconds, sustain 0..1); writes each level to `out` when given and
 * returns the last. */
float qze_gyre_env_process(qze_gyre_env_t *env, float attack, float decay, float sustain,
                           float release, float rate, float *out, int n);
/* u (27 + u^2) / (27 + 9 u^2) within -3..3, +-1 beyond. */
float qze_gyre_saturate(float u);
/* x up to +-0.5, then a knee toward +-1, reached at +-2. */
float qze_gyre_soft_clip(float x);

/* ---- Instance ---- */

void qze_gyre_default_config(qze_gyre_config_t *config);
/* A new instance from `config` (null: the defaults), or null with nothing left allocated. */
qze_gyre_t *qze_gyre_create(const qze_gyre_config_t *config);
void qze_gyre_destroy(qze_gyre_t *g);
/* Silences the instance and returns its signal state to the start; settings stay. */
void qze_gyre_reset(qze_gyre_t *g);
/* Layer setters (layer 0..2; others ignored). Samples, prepared impulses and sets are borrowed:
 * the caller keeps them alive and unchanged until it has handed the layer their replacement. */
void qze_gyre_set_layer_sample(qze_gyre_t *g, uint32_t layer, const qze_sample_t *sample);
void qze_gyre_set_layer_patch(qze_gyre_t *g, uint32_t layer, const qze_patch_t *patch);
void qze_gyre_clear_layer_source(qze_gyre_t *g, uint32_t layer);
void qze_gyre_set_layer_impulse(qze_gyre_t *g, uint32_t layer, const qze_sample_t *sample,
                                const qze_ir_t *parts);
void qze_gyre_set_layer_impulse_data(qze_gyre_t *g, uint32_t layer, const qze_impulse_set_t *set);
/* Live-input switches (0 or not) and the capture window in seconds (held to 0.05..1). */
void qze_gyre_set_layer_inputs(qze_gyre_t *g, uint32_t layer, int source_on, int impulse_on,
                               int gate, float window);
/* Linear input gain, 0 up to below 100; anything else gives 1. */
void qze_gyre_set_input_trim(qze_gyre_t *g, float gain);
/* The puck drift: negative (or not a number) for none (-1), else up to 1. */
void qze_gyre_set_drift(qze_gyre_t *g, float amount);
/* Freezes (not 0) or releases the puck's path phase. */
void qze_gyre_set_motion_hold(qze_gyre_t *g, int on);
/* The host tempo for synced puck paths, taken when strictly between 1 and 1000 BPM; a reset keeps
 * it. */
void qze_gyre_set_tempo(qze_gyre_t *g, float bpm);
/* The four normalised weights (node 1, 2, 3, dry) for a puck at (x, y). */
void qze_gyre_node_weights(const qze_gyre_t *g, float x, float y, float weights[4]);
/* The puck position the last sub-block left. */
void qze_gyre_motion_state(const qze_gyre_t *g, float *x, float *y);

/* ---- Notes ---- */

/* A note to all three layers; a velocity of 0 or below is a note off, above 127 counts as 127. */
void qze_gyre_note_on(qze_gyre_t *g, int note, int velocity);
void qze_gyre_note_off(qze_gyre_t *g, int note);
void qze_gyre_all_notes_off(qze_gyre_t *g);
/* Pitch bend in semitones, passed on to patch layers scaled by their bend range. */
void qze_gyre_pitch_bend(qze_gyre_t *g, float semitones);
/* Sounding voices over all layers. */
int qze_gyre_active_voices(const qze_gyre_t *g);

/* ---- Render ---- */

/* Renders n samples of stereo output from the stereo input (a null left input is silence, a null
 * right one repeats the left) in sub-blocks on a 64-sample grid counted since the reset. Nothing
 * happens for n of 0 or below. Denormals are flushed for the call; the caller's floating-point
 * control is restored before it returns. */
void qze_gyre_render(qze_gyre_t *g, const float *in_left, const float *in_right, float *out_left,
                     float *out_right, int n);

/* Filters 1 or 2 channels of n samples in place: mode 0 low-pass, 1 band-pass, others high-pass;
 * the cutoff is held between 10 Hz and 0.45 x rate; states below 1e-20 are flushed. */
void qze_gyre_svf_process(float state[4], int mode, float cutoff, float resonance, float rate,
                          float *const *channels, int channel_count, int n);
/* A four-pole ladder low-pass with drive over 1 or 2 channels in place (state: 4 per channel). */
void qze_gyre_ladder_process(float state[8], float cutoff, float resonance, float drive,
                             float rate, float *const *channels, int channel_count, int n);

#ifdef __cplusplus
} /* extern "C" */

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "the records are little-endian images");
static_assert(sizeof(qze_osc_t) == 14);
static_assert(sizeof(qze_filt_t) == 10);
static_assert(sizeof(qze_env_t) == 18);
static_assert(sizeof(qze_lfo_t) == 44);
static_assert(sizeof(qze_fx_t) == 48);
static_assert(sizeof(qze_modosc_t) == 14);
static_assert(sizeof(qze_patch_t) == 496);

static_assert(offsetof(qze_patch_t, name) == 0);
static_assert(offsetof(qze_patch_t, voice_mode) == 24);
static_assert(offsetof(qze_patch_t, max_voices) == 25);
static_assert(offsetof(qze_patch_t, bend_range) == 26);
static_assert(offsetof(qze_patch_t, vel_sens) == 27);
static_assert(offsetof(qze_patch_t, glide) == 28);
static_assert(offsetof(qze_patch_t, master) == 30);
static_assert(offsetof(qze_patch_t, macro) == 32);
static_assert(offsetof(qze_patch_t, osc) == 48);
static_assert(offsetof(qze_patch_t, noise) == 90);
static_assert(offsetof(qze_patch_t, filt) == 96);
static_assert(offsetof(qze_patch_t, serpar) == 116);
static_assert(offsetof(qze_patch_t, f1_mix) == 118);
static_assert(offsetof(qze_patch_t, f2_mix) == 120);
static_assert(offsetof(qze_patch_t, env) == 122);
static_assert(offsetof(qze_patch_t, lfo) == 194);
static_assert(offsetof(qze_patch_t, mod) == 370);
static_assert(offsetof(qze_patch_t, fx) == 434);
static_assert(offsetof(qze_patch_t, modosc) == 482);

static_assert(offsetof(qze_osc_t, table) == 0);
static_assert(offsetof(qze_osc_t, flags) == 1);
static_assert(offsetof(qze_osc_t, semis) == 2);
static_assert(offsetof(qze_osc_t, drift) == 3);
static_assert(offsetof(qze_osc_t, fine) == 4);
static_assert(offsetof(qze_osc_t, position) == 6);
static_assert(offsetof(qze_osc_t, warp) == 8);
static_assert(offsetof(qze_osc_t, amp) == 10);
static_assert(offsetof(qze_osc_t, route) == 12);

static_assert(offsetof(qze_noise_t, amp) == 0);
static_assert(offsetof(qze_noise_t, color) == 2);
static_assert(offsetof(qze_noise_t, route) == 4);

static_assert(offsetof(qze_filt_t, type) == 0);
static_assert(offsetof(qze_filt_t, reserved) == 1);
static_assert(offsetof(qze_filt_t, cutoff) == 2);
static_assert(offsetof(qze_filt_t, res) == 4);
static_assert(offsetof(qze_filt_t, drive) == 6);
static_assert(offsetof(qze_filt_t, keytrack) == 8);

static_assert(offsetof(qze_env_t, delay) == 0);
static_assert(offsetof(qze_env_t, attack) == 2);
static_assert(offsetof(qze_env_t, decay) == 4);
static_assert(offsetof(qze_env_t, sustain) == 6);
static_assert(offsetof(qze_env_t, release) == 8);
static_assert(offsetof(qze_env_t, flags) == 10);
static_assert(offsetof(qze_env_t, reserved) == 11);
static_assert(offsetof(qze_env_t, att_level) == 12);
static_assert(offsetof(qze_env_t, dec_level) == 14);
static_assert(offsetof(qze_env_t, sust_time) == 16);

static_assert(offsetof(qze_lfo_t, wave) == 0);
static_assert(offsetof(qze_lfo_t, flags) == 1);
static_assert(offsetof(qze_lfo_t, rate) == 2);
static_assert(offsetof(qze_lfo_t, phase) == 4);
static_assert(offsetof(qze_lfo_t, sync_div) == 6);
static_assert(offsetof(qze_lfo_t, loop_start) == 7);
static_assert(offsetof(qze_lfo_t, loop_end) == 8);
static_assert(offsetof(qze_lfo_t, reserved) == 9);
static_assert(offsetof(qze_lfo_t, glide) == 10);
static_assert(offsetof(qze_lfo_t, step_shape) == 12);
static_assert(offsetof(qze_lfo_t, step_level) == 28);

static_assert(sizeof(qze_mod_t) == 4);
static_assert(offsetof(qze_mod_t, src) == 0);
static_assert(offsetof(qze_mod_t, dst) == 1);
static_assert(offsetof(qze_mod_t, amount) == 2);

static_assert(offsetof(qze_fx_t, fuzz_amount) == 0);
static_assert(offsetof(qze_fx_t, fuzz_octave) == 2);
static_assert(offsetof(qze_fx_t, fuzz_tone) == 4);
static_assert(offsetof(qze_fx_t, fuzz_level) == 6);
static_assert(offsetof(qze_fx_t, tape_drive) == 8);
static_assert(offsetof(qze_fx_t, tape_tone) == 10);
static_assert(offsetof(qze_fx_t, tape_level) == 12);
static_assert(offsetof(qze_fx_t, tape_wow) == 14);
static_assert(offsetof(qze_fx_t, ens_mode) == 16);
static_assert(offsetof(qze_fx_t, fx_sync) == 17);
static_assert(offsetof(qze_fx_t, ens_mix) == 18);
static_assert(offsetof(qze_fx_t, ens_rate) == 20);
static_assert(offsetof(qze_fx_t, ens_depth) == 22);
static_assert(offsetof(qze_fx_t, bbd_mix) == 24);
static_assert(offsetof(qze_fx_t, bbd_time) == 26);
static_assert(offsetof(qze_fx_t, bbd_feedback) == 28);
static_assert(offsetof(qze_fx_t, bbd_mod) == 30);
static_assert(offsetof(qze_fx_t, bbd_tone) == 32);
static_assert(offsetof(qze_fx_t, oil_mix) == 34);
static_assert(offsetof(qze_fx_t, oil_time) == 36);
static_assert(offsetof(qze_fx_t, oil_feedback) == 38);
static_assert(offsetof(qze_fx_t, oil_warble) == 40);
static_assert(offsetof(qze_fx_t, oil_smear) == 42);
static_assert(offsetof(qze_fx_t, rev_type) == 44);
static_assert(offsetof(qze_fx_t, rev_hold) == 45);
static_assert(offsetof(qze_fx_t, rev_amount) == 46);

static_assert(offsetof(qze_modosc_t, semis) == 0);
static_assert(offsetof(qze_modosc_t, rm_osc) == 1);
static_assert(offsetof(qze_modosc_t, pm_osc) == 2);
static_assert(offsetof(qze_modosc_t, pos_osc) == 3);
static_assert(offsetof(qze_modosc_t, ffm_filter) == 4);
static_assert(offsetof(qze_modosc_t, reserved) == 5);
static_assert(offsetof(qze_modosc_t, rm) == 6);
static_assert(offsetof(qze_modosc_t, pm) == 8);
static_assert(offsetof(qze_modosc_t, pos) == 10);
static_assert(offsetof(qze_modosc_t, ffm) == 12);

static_assert(sizeof(qze_fuzz_t) == 74 * 4);
#endif

#endif /* QZE_H */
