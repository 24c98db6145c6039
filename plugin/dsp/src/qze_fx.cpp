// The effects chain: octave fuzz, tape, ensemble, BBD echo, oil can and reverb, always in that
// order, each switched on by its level (with a reset from silence) and off by its level (its state
// frozen). The fuzz, oil can and reverb work on whole 16-frame sub-blocks; the others per frame.

#include <cstring>

#include "qze.h"
#include "qze_fixed.h"
#include "qze_fx_units.h"

using namespace qze_fixed;

namespace {

// The 32-entry model buffers hold two channels of kSub samples, so they rely on this being 16.
constexpr uint32_t kSub = QZE_FX_SUB;

// Model sub-block: 16 left then 16 right samples, each clamped to 16 bits and scaled by 256.
void to_model(const int32_t *buf, int32_t m[32]) {
    // Splits interleaved stereo into two runs. After the clamp the scaled value is at most
    // 8388352, well inside 32 bits.
    for (uint32_t i = 0; i < kSub; ++i) {
        m[i] = sat16(buf[2 * i]) * 256;
        m[kSub + i] = sat16(buf[2 * i + 1]) * 256;
    }
}

void run_fuzz(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    // Switching off only clears the flag. The stale state is harmless because the next switch-on
    // zeroes it before use; the other effects follow the same pattern.
    if (fx.fuzz_amount <= 0) {
        st->fuzz_on = 0;
        return;
    }
    if (!st->fuzz_on) {
        std::memset(&st->fuzz, 0, sizeof st->fuzz);
        qze_fuzz_init(&st->fuzz);
        st->fuzz_on = 1;
    }
    qze_fx_units::fuzz_params(st->fuzz, fx);
    const int64_t level = fx.fuzz_level < 0 ? 0 : fx.fuzz_level;
    int32_t m[32];
    // Only whole sub-blocks are processed: of 20 frames the last 4 would pass unchanged.
    for (uint32_t s = 0; s + kSub <= frames; s += kSub) {
        int32_t *b = buf + 2 * s;
        to_model(b, m);
        qze_fuzz_process(&st->fuzz, m);
        for (uint32_t i = 0; i < kSub; ++i) {
            // The fuzz replaces the signal instead of adding to it. The shift by 8 undoes the
            // model scale, and a level of 8192 is unity gain.
            b[2 * i] = low32(((int64_t{m[i] >> 8}) * level) >> 13);
            b[2 * i + 1] = low32(((int64_t{m[kSub + i] >> 8}) * level) >> 13);
        }
    }
}

void run_tape(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    if (fx.tape_drive <= 0) {
        st->tape_on = 0;
        return;
    }
    if (!st->tape_on) {
        qze_fx_units::tape_reset(st->tape);
        st->tape_on = 1;
    }
    qze_fx_units::tape_run(st->tape, fx, buf, frames);
}

void run_ensemble(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    // Vibrato runs whatever the mix is, while the chorus modes also need a mix above zero.
    const bool on = fx.ens_mode == QZE_ENS_VIBRATO || (fx.ens_mode >= QZE_ENS_I && fx.ens_mode <= QZE_ENS_I_II && fx.ens_mix > 0);
    if (!on) {
        st->ens_on = 0;
        return;
    }
    if (!st->ens_on) {
        std::memset(&st->ens, 0, sizeof st->ens);
        st->ens_on = 1;
    }
    qze_fx_units::ensemble_run(st->ens, fx, buf, frames);
}

void run_bbd(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    if (fx.bbd_mix <= 0) {
        st->bbd_on = 0;
        return;
    }
    // Taken before the flag is set, since bbd_run has to know that this is the first call after a
    // reset.
    const bool switched_on = !st->bbd_on;
    if (switched_on) {
        std::memset(&st->bbd, 0, sizeof st->bbd);
        st->bbd_on = 1;
    }
    qze_fx_units::bbd_run(st->bbd, fx, st->tempo, switched_on, buf, frames);
}

void run_oil(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    if (fx.oil_mix <= 0) {
        st->oil_on = 0;
        return;
    }
    const bool switched_on = !st->oil_on;
    if (switched_on) {
        qze_fx_units::oil_reset(st->oil);
        st->oil_on = 1;
    }
    qze_fx_units::oil_params(st->oil, fx, st->tempo, switched_on);
    const int64_t mix = fx.oil_mix;
    int32_t in[32];
    int32_t out[32];
    for (uint32_t s = 0; s + kSub <= frames; s += kSub) {
        int32_t *b = buf + 2 * s;
        to_model(b, in);
        qze_oilcan_process(&st->oil, in, out);
        for (uint32_t i = 0; i < kSub; ++i) {
            // The dry signal stays in place, unclamped, and the echo is added in Q15: a mix of
            // 16384 adds half of it.
            b[2 * i] = low32(b[2 * i] + ((int64_t{out[i] >> 8} * mix) >> 15));
            b[2 * i + 1] = low32(b[2 * i + 1] + ((int64_t{out[kSub + i] >> 8} * mix) >> 15));
        }
    }
}

void reset_reverb(qze_fx_state_t *st, uint8_t kind) {
    // Both reverbs build on the same rev_memory, so a change of kind must clear what the other
    // left there. Clearing comes before the init call so that nothing it sets up is wiped.
    std::memset(&st->rev, 0, sizeof st->rev);
    std::memset(st->rev_memory, 0, sizeof st->rev_memory);
    if (kind == QZE_REV_SPRING)
        qze_spring_init(&st->rev.spring, st->rev_memory, sizeof st->rev_memory);
    else
        qze_twin_init(&st->rev.twin, st->rev_memory, sizeof st->rev_memory);
    st->rev_kind = kind;
    st->rev_on = 1;
}

void run_reverb(qze_fx_state_t *st, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    if (fx.rev_amount <= 0) {
        st->rev_on = 0;
        return;
    }
    // An unknown type falls back to the twin tank. Comparing this corrected kind with rev_kind
    // keeps such a type from causing a reset on each call.
    const uint8_t kind = fx.rev_type <= QZE_REV_SPRING ? fx.rev_type : uint8_t{QZE_REV_TWIN_TANK};
    if (!st->rev_on || kind != st->rev_kind) {
        st->rev_on = 0;
        reset_reverb(st, kind);
    }
    // Doubles the amount to the 16-bit range: 32767 becomes 65534.
    const uint16_t amount = static_cast<uint16_t>(2 * fx.rev_amount);
    if (kind == QZE_REV_SPRING)
        qze_spring_set(&st->rev.spring, amount, fx.rev_hold);
    else
        qze_twin_set(&st->rev.twin, amount);
    int32_t in[32];
    int32_t m[32];
    for (uint32_t s = 0; s + kSub <= frames; s += kSub) {
        int32_t *b = buf + 2 * s;
        to_model(b, in);
        // The reverb works in place on m, so the untouched input is kept for the subtraction
        // below.
        std::memcpy(m, in, sizeof m);
        if (kind == QZE_REV_SPRING)
            qze_spring_process(&st->rev.spring, m);
        else
            qze_twin_process(&st->rev.twin, m);
        for (uint32_t i = 0; i < kSub; ++i) {
            // Adds only what the reverb changed, scaled back by 256. The dry sample in the buffer
            // thus keeps any part above 16 bits that to_model clamped away.
            b[2 * i] = low32(b[2 * i] + ((int64_t{m[i]} - in[i]) >> 8));
            b[2 * i + 1] = low32(b[2 * i + 1] + ((int64_t{m[kSub + i]} - in[kSub + i]) >> 8));
        }
    }
}

}  // namespace

extern "C" {

size_t qze_fx_state_size(void) { return sizeof(qze_fx_state_t); }

void qze_fx_state_init(qze_fx_state_t *st) {
    // All on flags start at zero, so each effect resets itself at its first use. The tempo must
    // not stay zero, as the echo and oil can receive it.
    std::memset(st, 0, sizeof *st);
    st->tempo = 30720;
}

void qze_fx_set_tempo(qze_fx_state_t *st, uint32_t tempo) {
    if (tempo <= QZE_TEMPO_MIN) tempo = QZE_TEMPO_MIN;
    if (tempo >= QZE_TEMPO_MAX) tempo = QZE_TEMPO_MAX;
    st->tempo = tempo;
}

uint32_t qze_fx_sync_len(uint32_t tempo, uint32_t n, uint32_t limit) {
    if (tempo == 0) tempo = 30720;  // never divide by zero; states always hold a valid tempo
    // Computes 677376000 * 256 / tempo in two parts, because the full product doesn't fit 32 bits.
    // Tempo 30720 gives q = 22050, r = 0 and a beat of 5644800.
    const uint32_t q = 677376000u / tempo;
    const uint32_t r = 677376000u % tempo;
    const uint32_t beat = q * 256 + static_cast<uint32_t>((uint64_t{r} * 256) / tempo);
    // Divisions count from 1: n = 0 and n = 1 both select entry 0, and anything above 13 selects
    // entry 12.
    uint32_t k = n == 0 ? 0 : n - 1;
    if (k > 12) k = 12;
    uint32_t num = 1;
    uint32_t den = 1;
    qze_sync_div(k, &num, &den);
    uint32_t len = num * beat / den;
    // Steps down through the divisions until the length fits. If even entry 0 is too long, the
    // final line returns the limit itself.
    while (k > 0 && len > limit) {
        k -= 1;
        qze_sync_div(k, &num, &den);
        len = num * beat / den;
    }
    return len < limit ? len : limit;
}

void qze_fx_process(qze_fx_state_t *st, const qze_fx_t *fx, int32_t *buf, uint32_t frames) {
    // The units all work from this copy, so a later write to *fx can't give them differing
    // settings within one call.
    const qze_fx_t f = *fx;
    run_fuzz(st, f, buf, frames);
    run_tape(st, f, buf, frames);
    run_ensemble(st, f, buf, frames);
    run_bbd(st, f, buf, frames);
    run_oil(st, f, buf, frames);
    run_reverb(st, f, buf, frames);
}

}  // extern "C"
