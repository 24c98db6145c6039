/*
 * Seeded random numbers and random patch objects that the engine's preset reader accepts:
 * enumerations within their ranges, every other field anywhere within its width.
 */
'use strict';

// mulberry32: a small seeded generator, the same sequence on every run.
function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
  next.pick = (list) => list[Math.floor(next() * list.length)];
  return next;
}

function randomPatch(Core, r) {
  const p = Core.defaultPatch();
  const byte = () => r.int(0, 255);
  const sbyte = () => r.int(-128, 127);
  const short = () => r.int(-32768, 32767);
  let name = '';
  const len = r.int(0, 23);
  for (let i = 0; i < len; i++) name += String.fromCharCode(r.int(32, 126));
  p.name = name;
  p.voice_mode = r.int(0, 2);
  p.max_voices = byte();
  p.bend_range = byte();
  p.vel_sens = byte();
  p.glide = short();
  p.master = short();
  p.macro = p.macro.map(short);
  for (const o of p.osc) {
    Object.assign(o, { table: r.int(0, 6), flags: byte(), semis: sbyte(), drift: sbyte(),
      fine: short(), position: short(), warp: short(), amp: short(), route: short() });
  }
  Object.assign(p.noise, { amp: short(), color: short(), route: short() });
  for (const f of p.filt) {
    Object.assign(f, { type: r.int(0, 7), cutoff: short(), res: short(), drive: short(),
      keytrack: short() });
  }
  p.serpar = short();
  p.f1_mix = short();
  p.f2_mix = short();
  for (const e of p.env) {
    Object.assign(e, { delay: short(), attack: short(), decay: short(), sustain: short(),
      release: short(), flags: byte(), att_level: short(), dec_level: short(),
      sust_time: short() });
  }
  for (const l of p.lfo) {
    Object.assign(l, { wave: r.int(0, 7), flags: byte(), rate: short(), phase: short(),
      sync_div: r.int(0, 12), loop_start: r.int(0, 15), loop_end: r.int(0, 15), glide: short() });
    l.step_shape = l.step_shape.map(() => r.int(0, 31));
    l.step_level = l.step_level.map(sbyte);
  }
  for (const m of p.mod) Object.assign(m, { src: r.int(0, 24), dst: r.int(0, 24), amount: short() });
  const fx = p.fx;
  for (const k of Object.keys(fx)) fx[k] = short();
  fx.ens_mode = r.int(0, 4);
  fx.fx_sync = r.int(0, 13) * 16 + r.int(0, 13);
  fx.rev_type = r.int(0, 1);
  fx.rev_hold = r.int(0, 1);
  Object.assign(p.modosc, { semis: sbyte(), rm_osc: r.int(0, 3), pm_osc: r.int(0, 3),
    pos_osc: r.int(0, 3), ffm_filter: r.int(0, 2), rm: short(), pm: short(), pos: short(),
    ffm: short() });
  return p;
}

module.exports = { rng, randomPatch };
