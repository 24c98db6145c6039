#pragma once
// The QZP1 body layout as one field walk. The same walk writes, reads and measures a body, and it
// runs at compile time too, so the body lengths of the five layout versions and the size of the
// written record are constants that follow from the walk itself.

#include <cstddef>
#include <cstdint>

#include "qze.h"

namespace qze_preset {

// Calls the visitor once per field of the layout version, in record order. The visitor offers
// u8(uint8_t&), i8(int8_t&), i16(int16_t&), bytes(char*, n) and old_fx(qze_fx_t&), the last for
// the ten-word effects area of versions 1 to 4.
template <typename Visitor, typename Patch>
constexpr void walk(Visitor &v, Patch &p, unsigned version) {
    v.bytes(p.name, 24);
    v.u8(p.voice_mode);
    v.u8(p.max_voices);
    v.u8(p.bend_range);
    v.u8(p.vel_sens);
    v.i16(p.glide);
    v.i16(p.master);
    for (auto &m : p.macro) v.i16(m);
    for (auto &o : p.osc) {
        v.u8(o.table);
        v.u8(o.flags);
        v.i8(o.semis);
        v.i8(o.drift);
        v.i16(o.fine);
        v.i16(o.position);
        v.i16(o.warp);
        v.i16(o.amp);
        v.i16(o.route);
    }
    v.i16(p.noise.amp);
    v.i16(p.noise.color);
    v.i16(p.noise.route);
    for (auto &f : p.filt) {
        v.u8(f.type);
        v.u8(f.reserved);
        v.i16(f.cutoff);
        v.i16(f.res);
        v.i16(f.drive);
        v.i16(f.keytrack);
    }
    v.i16(p.serpar);
    v.i16(p.f1_mix);
    v.i16(p.f2_mix);
    for (auto &e : p.env) {
        v.i16(e.delay);
        v.i16(e.attack);
        v.i16(e.decay);
        v.i16(e.sustain);
        v.i16(e.release);
        v.u8(e.flags);
        v.u8(e.reserved);
        if (version >= 2) {
            v.i16(e.att_level);
            v.i16(e.dec_level);
            v.i16(e.sust_time);
        }
    }
    for (auto &l : p.lfo) {
        v.u8(l.wave);
        v.u8(l.flags);
        v.i16(l.rate);
        v.i16(l.phase);
        if (version >= 3) {
            v.u8(l.sync_div);
            v.u8(l.loop_start);
            v.u8(l.loop_end);
            v.u8(l.reserved);
            v.i16(l.glide);
            for (auto &s : l.step_shape) v.u8(s);
            for (auto &s : l.step_level) v.i8(s);
        }
    }
    for (auto &m : p.mod) {
        v.u8(m.src);
        v.u8(m.dst);
        v.i16(m.amount);
    }
    if (version >= 5) {
        auto &x = p.fx;
        v.i16(x.fuzz_amount);
        v.i16(x.fuzz_octave);
        v.i16(x.fuzz_tone);
        v.i16(x.fuzz_level);
        v.i16(x.tape_drive);
        v.i16(x.tape_tone);
        v.i16(x.tape_level);
        v.i16(x.tape_wow);
        v.u8(x.ens_mode);
        v.u8(x.fx_sync);
        v.i16(x.ens_mix);
        v.i16(x.ens_rate);
        v.i16(x.ens_depth);
        v.i16(x.bbd_mix);
        v.i16(x.bbd_time);
        v.i16(x.bbd_feedback);
        v.i16(x.bbd_mod);
        v.i16(x.bbd_tone);
        v.i16(x.oil_mix);
        v.i16(x.oil_time);
        v.i16(x.oil_feedback);
        v.i16(x.oil_warble);
        v.i16(x.oil_smear);
        v.u8(x.rev_type);
        v.u8(x.rev_hold);
        v.i16(x.rev_amount);
    } else {
        v.old_fx(p.fx);
    }
    if (version >= 4) {
        auto &m = p.modosc;
        v.i8(m.semis);
        v.u8(m.rm_osc);
        v.u8(m.pm_osc);
        v.u8(m.pos_osc);
        v.u8(m.ffm_filter);
        v.u8(m.reserved);
        v.i16(m.rm);
        v.i16(m.pm);
        v.i16(m.pos);
        v.i16(m.ffm);
    }
}

// Counts the bytes of a walk.
struct Measure {
    size_t size = 0;
    constexpr void u8(const uint8_t &) { size += 1; }
    constexpr void i8(const int8_t &) { size += 1; }
    constexpr void i16(const int16_t &) { size += 2; }
    constexpr void bytes(const char *, size_t n) { size += n; }
    constexpr void old_fx(const qze_fx_t &) { size += 20; }
};

constexpr size_t body_length(unsigned version) {
    if (version < 1 || version > 5) return 0;
    Measure m;
    const qze_patch_t p{};
    walk(m, p, version);
    return m.size;
}

// Header (magic, version, length) and CRC around the body.
constexpr size_t kFrame = 12;

static_assert(body_length(1) == 278 && body_length(2) == 302 && body_length(3) == 454 &&
              body_length(4) == 468 && body_length(5) == 496);
static_assert(body_length(QZE_PRESET_VERSION) == sizeof(qze_patch_t));
static_assert(QZE_PRESET_SIZE == body_length(QZE_PRESET_VERSION) + kFrame,
              "the written record size follows from the field walk");

// CRC-32 of ISO-HDLC (zlib, PNG): reflected 0xEDB88320, initial and final complement.
uint32_t crc32(const uint8_t *data, size_t size);

}  // namespace qze_preset
