// QZP1 preset records: the version-5 writer and the reader of versions 1 to 5.
//
// Both work on their arguments and a scratch patch only. The written record's size is a
// compile-time constant checked against the field walk (qze_preset.h), so no thread ever writes
// a shared value.

#include "qze_preset.h"

#include <array>
#include <cstring>

namespace qze_preset {

namespace {

// Each entry is the effect of shifting one byte through the reflected polynomial, low bit first,
// which lets crc32 take a byte per lookup.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

// Assembling from bytes gives little-endian values on any host and needs no alignment.
uint16_t get16(const uint8_t *b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
uint32_t get32(const uint8_t *b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The position advances even past the capacity, so after an overflow it still tells the length the
// whole body would have needed. A null output counts without storing.
struct Put {
    qze_cursor_t *c;
    void byte(uint8_t b) {
        if (c->pos < c->cap) {
            if (c->out != nullptr) c->out[c->pos] = b;
        } else {
            c->overflow = 1;
        }
        c->pos += 1;
    }
    void u8(const uint8_t &x) { byte(x); }
    void i8(const int8_t &x) { byte(static_cast<uint8_t>(x)); }
    void i16(const int16_t &x) {
        const auto u = static_cast<uint16_t>(x);
        byte(static_cast<uint8_t>(u & 0xFF));
        byte(static_cast<uint8_t>(u >> 8));
    }
    void bytes(const char *s, size_t n) {
        for (size_t i = 0; i < n; ++i) byte(static_cast<uint8_t>(s[i]));
    }
    // The older effects area, as the reader would take it back.
    void old_fx(const qze_fx_t &fx) {
        // The reader halves this word, so it is doubled here: 9830 goes out as 19660 and comes
        // back as 9830. Larger times are pinned to 32767 to stay within 16 bits.
        const int16_t time = static_cast<int16_t>(fx.bbd_time > 16383 ? 32767 : fx.bbd_time * 2);
        // With the ensemble off its mix is written as 0, because the reader switches the ensemble
        // on for any positive mix.
        const int16_t words[10] = {fx.tape_drive, fx.ens_mode != QZE_ENS_OFF ? fx.ens_mix : int16_t{0},
                                   0, 0, fx.bbd_mix, time, fx.bbd_feedback, fx.rev_amount, 0, 0};
        for (int16_t w : words) i16(w);
    }
};

// Past the end, reads yield zeros and set the overflow mark without touching the input, so a walk
// can finish and the caller checks once afterwards.
struct Get {
    qze_cursor_t *c;
    uint8_t byte() {
        if (c->pos < c->cap) {
            const uint8_t b = c->in[c->pos];
            c->pos += 1;
            return b;
        }
        c->overflow = 1;
        return 0;
    }
    void u8(uint8_t &x) { x = byte(); }
    void i8(int8_t &x) { x = static_cast<int8_t>(byte()); }
    void i16(int16_t &x) {
        // Two statements fix the order of the reads; inside one expression the compiler could
        // evaluate the two calls either way round.
        const uint8_t lo = byte();
        const uint8_t hi = byte();
        x = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    void bytes(char *s, size_t n) {
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(byte());
    }
    // Words 0 drive, 1 chorus mix, 4 delay mix, 5 delay time, 6 delay feedback, 7 reverb mix; the
    // rest are dropped. Both delays stay free.
    void old_fx(qze_fx_t &fx) {
        int16_t w[10];
        // All ten words are consumed, including the dropped ones, so that a version 4 body
        // continues at the modulation oscillator fields.
        for (int16_t &x : w) i16(x);
        qze_fx_defaults(&fx);
        fx.tape_drive = w[0];
        if (w[1] > 0) {
            fx.ens_mode = QZE_ENS_I;
            fx.ens_mix = w[1];
        }
        fx.bbd_mix = w[4];
        fx.bbd_time = static_cast<int16_t>(w[5] <= 0 ? 0 : w[5] >> 1);
        fx.bbd_feedback = w[6];
        fx.rev_amount = w[7];
        fx.rev_type = QZE_REV_TWIN_TANK;
    }
};

// Checks the selectors and indexes, such as table, filter type, wave, loop points and matrix
// slots. Amounts are not checked, so code using them must clamp for itself.
bool in_range(const qze_patch_t &p) {
    if (p.voice_mode > 2) return false;
    for (const qze_osc_t &o : p.osc)
        if (o.table > 6) return false;
    for (const qze_filt_t &f : p.filt)
        if (f.type > 7) return false;
    for (const qze_lfo_t &l : p.lfo) {
        if (l.wave > 7 || l.sync_div > 12 || l.loop_start > 15 || l.loop_end > 15) return false;
        for (uint8_t s : l.step_shape)
            if (s > 31) return false;
    }
    for (const qze_mod_t &m : p.mod)
        if (m.src > 24 || m.dst > 24) return false;
    const qze_modosc_t &mo = p.modosc;
    if (mo.rm_osc > 3 || mo.pm_osc > 3 || mo.pos_osc > 3 || mo.ffm_filter > 2) return false;
    const qze_fx_t &fx = p.fx;
    if (fx.ens_mode > 4 || fx.rev_type > 1 || fx.rev_hold > 1) return false;
    // Two settings share this byte, one per nibble, and each may be 0 to 13.
    if ((fx.fx_sync >> 4) > 13 || (fx.fx_sync & 15) > 13) return false;
    return true;
}

}  // namespace

// The usual check applies: the nine ASCII digits 123456789 give 0xCBF43926.
uint32_t crc32(const uint8_t *data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace qze_preset

using namespace qze_preset;

extern "C" {

// The cursor's version selects the layout, so versions 1 to 4 come out with the ten-word effects
// area. Overflow is reported in the cursor, not returned.
void qze_body_put(qze_cursor_t *c, const qze_patch_t *p) {
    Put put{c};
    walk(put, *p, c->version);
}

void qze_body_get(qze_cursor_t *c, qze_patch_t *p) {
    Get get{c};
    walk(get, *p, c->version);
    // The walk skips fields that a version lacks, so they must be filled in afterwards. These
    // values give a full attack peak and a decay straight to sustain.
    if (c->version < 2) {
        for (qze_env_t &e : p->env) {
            e.att_level = 32767;
            e.dec_level = -1;
            e.sust_time = 0;
        }
    }
    if (c->version < 3) {
        for (qze_lfo_t &l : p->lfo) {
            l.sync_div = 8;
            l.loop_start = 0;
            l.loop_end = 15;
            l.reserved = 0;
            l.glide = 0;
            std::memset(l.step_shape, 0, sizeof l.step_shape);
            for (int8_t &s : l.step_level) s = 127;
        }
    }
    // Cleared selectors and depths mean no target, so the modulation oscillator stays off for
    // older patches.
    if (c->version < 4) std::memset(&p->modosc, 0, sizeof p->modosc);
}

// Returns the number of bytes written, or 0 on refusal. The capacity is checked before the first
// byte, so a short buffer is left untouched.
size_t qze_preset_write(const qze_patch_t *patch, uint8_t *out, size_t capacity) {
    if (patch == nullptr || out == nullptr || capacity < QZE_PRESET_SIZE) return 0;
    constexpr size_t body = QZE_PRESET_SIZE - kFrame;
    std::memcpy(out, "QZP1", 4);
    out[4] = QZE_PRESET_VERSION;
    out[5] = 0;
    out[6] = static_cast<uint8_t>(body & 0xFF);
    out[7] = static_cast<uint8_t>(body >> 8);
    qze_patch_t scratch;
    std::memcpy(&scratch, patch, sizeof scratch);
    qze_cursor_t c{out, nullptr, 8, capacity, 0, QZE_PRESET_VERSION};
    qze_body_put(&c, &scratch);
    if (c.overflow) return 0;
    // The checksum covers the 8 header bytes as well as the body, so a damaged version or length
    // is caught too. It must be computed after the body is in place.
    const uint32_t crc = crc32(out, 8 + body);
    for (int k = 0; k < 4; ++k) out[8 + body + k] = static_cast<uint8_t>(crc >> (8 * k));
    return 8 + body + 4;
}

// Returns 0 on success, -1 for null or short data, -2 for a wrong magic, -3 for an unknown version
// or length, -4 for a bad checksum and -5 for a value out of range. The caller's patch changes on
// success alone, and a null patch makes this a pure check.
int qze_preset_read(qze_patch_t *patch, const uint8_t *data, size_t size) {
    if (data == nullptr || size < 8) return -1;
    if (std::memcmp(data, "QZP1", 4) != 0) return -2;
    const unsigned version = get16(data + 4);
    if (version < 1 || version > 5) return -3;
    const size_t length = body_length(version);
    // This test must precede the checksum, which reads up to length + 12 bytes. Extra bytes after
    // the record are accepted.
    if (size < length + kFrame) return -1;
    if (get16(data + 6) != length) return -3;
    if (crc32(data, length + 8) != get32(data + length + 8)) return -4;
    qze_patch_t scratch;
    std::memset(&scratch, 0, sizeof scratch);
    qze_cursor_t c{nullptr, data, 8, size, 0, version};
    qze_body_get(&c, &scratch);
    if (c.overflow) return -1;
    // The stored name may fill all 24 bytes, so the last is forced to zero to end the string.
    scratch.name[23] = 0;
    if (!in_range(scratch)) return -5;
    if (patch != nullptr) std::memcpy(patch, &scratch, sizeof scratch);
    return 0;
}

}  // extern "C"
