/*
 * The CINDERA factory bank: sixteen sounds built from the INIT patch with the panel model's
 * setters, so every one is a valid patch. The plug-in carries the same sixteen as its factory
 * programs (written from this bank by tools/make_factory_programs.js).
 *
 * A page global `QZFactory`, or the module's export under Node: {build(Core, M)}, where Core is
 * the core script (`QZCore`) and M the panel model (`QZPanel`). Each call builds a fresh bank.
 */
(function (root, factory) {
  'use strict';
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.QZFactory = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const RANGE = { LO: 0, "32'": 1, "16'": 2, "8'": 3, "4'": 4, "2'": 5 };
  const WAVE = { TRIANGLE: 0, SHARK: 1, 'REV SAW': 2, SAWTOOTH: 3, SQUARE: 4, 'WIDE PULSE': 5,
    'NARROW PULSE': 6, NARROWEST: 7 };
  const VOICE = { POLY: 0, MONO: 1, LEGATO: 2 };

  // The sixteen sounds, in bank order: the name, each setting in order of application, and the
  // level that sets the master gain (null keeps unity).
  const SOUNDS = [
    ['Walnut Bass', [
      ['voice', 'MONO', 0.18],
      ['osc', 1, "16'", 'SAWTOOTH', 0, 0.85],
      ['osc', 2, "32'", 'SQUARE', 0.06, 0.6],
      ['osc', 3, "16'", 'SAWTOOTH', -0.08, 0.5],
      ['filter', 'LADDER', 180, 0.28, 0.32, 0.3],
      ['env', 1, 0.002, 0.28, 0.15, 0.12],
      ['env', 4, 0.002, 0.6, 0.85, 0.09],
      ['route', 'MODWHEEL', 'F1_CUTOFF', 0.35],
    ], null],
    ['Copper Lead', [
      ['voice', 'LEGATO', 0.32],
      ['osc', 1, "8'", 'SAWTOOTH', 0, 0.8],
      ['osc', 2, "8'", 'SQUARE', 0.07, 0.65],
      ['osc', 3, "4'", 'SAWTOOTH', -0.05, 0.35],
      ['filter', 'LADDER', 900, 0.45, 0.28, 0.5],
      ['env', 1, 0.01, 0.5, 0.45, 0.3],
      ['env', 4, 0.006, 0.4, 0.9, 0.25],
      ['lfoRate', 1, 5.5],
      ['route', 'LFO1', 'PITCH', 0.0035],
      ['delay', 0.18, 0.75, 0.3],
      ['reverb', 0.15, 0.5],
    ], null],
    ['Brass Section', [
      ['osc', 1, "8'", 'SAWTOOTH', 0, 0.7],
      ['osc', 2, "8'", 'SAWTOOTH', 0.1, 0.7],
      ['osc', 3, "8'", 'SAWTOOTH', -0.12, 0.7],
      ['filter', 'LP4', 420, 0.12, 0.36, 0.4],
      ['env', 1, 0.09, 0.6, 0.55, 0.3],
      ['env', 4, 0.04, 0.5, 0.85, 0.3],
      ['route', 'VEL', 'F1_CUTOFF', 0.12],
      ['chorus', 0.25, 0.3, 0.4],
      ['reverb', 0.2, 0.6],
    ], 0.42],
    ['Velvet Pad', [
      ['osc', 1, "8'", 'SHARK', 0, 0.7],
      ['osc', 2, "16'", 'TRIANGLE', 0.08, 0.6],
      ['osc', 3, "8'", 'WIDE PULSE', -0.1, 0.45],
      ['filter', 'LP4', 1400, 0.1, 0.12, 0.3],
      ['env', 1, 1.2, 2.5, 0.6, 2.5],
      ['env', 4, 0.9, 1.5, 0.9, 2.4],
      ['lfoRate', 2, 0.25],
      ['route', 'LFO2', 'OSC3_POS', 0.12],
      ['chorus', 0.55, 0.22, 0.7],
      ['reverb', 0.42, 0.85],
    ], 0.38],
    ['Glass Pluck', [
      ['osc', 1, "8'", 'NARROW PULSE', 0, 0.8],
      ['osc', 2, "4'", 'TRIANGLE', 0, 0.4],
      ['filter', 'LP2', 300, 0.3, 0.5, 0.6],
      ['env', 1, 0.001, 0.22, 0, 0.2],
      ['env', 4, 0.001, 0.9, 0, 0.5],
      ['delay', 0.3, 0.56, 0.45],
      ['reverb', 0.2, 0.6],
    ], 0.95],
    ['Acid Line', [
      ['voice', 'LEGATO', 0.2],
      ['osc', 1, "16'", 'SAWTOOTH', 0, 0.9],
      ['filter', 'ACID', 260, 0.78, 0.4, 0.4],
      ['env', 1, 0.001, 0.18, 0, 0.08],
      ['env', 4, 0.001, 0.3, 0.7, 0.05],
      ['field', (p, M) => { p.filt[0].drive = M.q15(0.35); }],
      ['route', 'VEL', 'F1_CUTOFF', 0.15],
      ['route', 'MODWHEEL', 'F1_RES', 0.2],
      ['delay', 0.2, 0.56, 0.4],
    ], 0.6],
    ['Sync Sweeper', [
      ['voice', 'LEGATO', 0.12],
      ['osc', 1, "8'", 'SAWTOOTH', 0, 0.8],
      ['field', (p, M) => { p.osc[0].table = 2; p.osc[0].position = M.q15(0.15); }],
      ['osc', 2, "16'", 'SQUARE', 0, 0.45],
      ['filter', 'LADDER', 3200, 0.2, 0.1, 0.5],
      ['env', 1, 0.005, 0.4, 0.6, 0.3],
      ['env', 4, 0.003, 0.4, 0.9, 0.2],
      ['env', 2, 0.002, 0.7, 0.2, 0.4],
      ['route', 'ENV2', 'OSC1_POS', 0.7],
      ['route', 'MODWHEEL', 'OSC1_POS', 0.5],
      ['delay', 0.2, 0.75, 0.3],
      ['reverb', 0.12, 0.5],
    ], null],
    ['Wobble Engine', [
      ['voice', 'MONO', null],
      ['osc', 1, "16'", 'SAWTOOTH', 0, 0.8],
      ['osc', 2, "16'", 'SQUARE', 0.05, 0.6],
      ['osc', 3, "32'", 'TRIANGLE', 0, 0.6],
      ['filter', 'LADDER', 110, 0.55, 0, 0.2],
      ['env', 4, 0.002, 0.4, 1, 0.12],
      ['field', (p, M) => { p.filt[0].drive = M.q15(0.4); }],
      ['steps', 1, 'PERFORMER', ['LFO_SYNC', 'LFO_KEYSYNC'], 5, null,
        [11, 11, 10, 3, 11, 9, 11, 26, 11, 11, 10, 3, 2, 2, 12, 27],
        [127, 100, 127, 90, 127, 70, 127, 110, 127, 100, 127, 90, 110, 120, 127, 100]],
      ['route', 'LFO1', 'F1_CUTOFF', 0.42],
      ['route', 'MODWHEEL', 'LFO1_RATE', 0.3],
    ], null],
    ['Step Arpeggio', [
      ['osc', 1, "8'", 'WIDE PULSE', 0, 0.75],
      ['osc', 2, "4'", 'SAWTOOTH', 0.04, 0.4],
      ['filter', 'LP4', 1200, 0.35, 0.3, 0.5],
      ['env', 1, 0.001, 0.16, 0.2, 0.1],
      ['env', 4, 0.002, 0.3, 0.8, 0.2],
      ['steps', 2, 'STEPPER', ['LFO_SYNC', 'LFO_KEYSYNC'], 2, 0, new Array(16).fill(0),
        [0, 7, 12, 15, 0, 7, 12, 19, 0, 7, 12, 15, 24, 19, 15, 12].map((st) => 5 * st)],
      ['route', 'LFO2', 'PITCH', 127 / 320],
      ['steps', 3, 'PERFORMER', ['LFO_SYNC', 'LFO_KEYSYNC', 'LFO_UNIPOLAR'], 2, null,
        new Array(16).fill(12), new Array(16).fill(127)],
      ['route', 'LFO3', 'F1_CUTOFF', 0.18],
      ['delay', 0.25, 0.75, 0.35],
      ['reverb', 0.18, 0.6],
    ], 0.5],
    ['Parlour Keys', [
      ['osc', 1, "8'", 'SQUARE', 0, 0.6],
      ['osc', 2, "4'", 'TRIANGLE', 0, 0.5],
      ['osc', 3, "16'", 'TRIANGLE', 0, 0.5],
      ['filter', 'LP2', 2600, 0.05, 0, 0.5],
      ['env', 4, 0.004, 0.3, 1, 0.08],
      ['lfoRate', 1, 6.2],
      ['route', 'LFO1', 'PITCH', 0.0025],
      ['chorus', 0.4, 0.38, 0.8],
      ['reverb', 0.2, 0.45],
    ], 0.4],
    ['Iron Bell', [
      ['osc', 1, "8'", 'TRIANGLE', 0, 0.8],
      ['osc', 2, "2'", 'TRIANGLE', 0.15, 0.25],
      ['filter', 'LP2', 6000, 0, 0.1, 0.6],
      ['env', 1, 0.001, 1, 0.3, 1],
      ['env', 4, 0.001, 2.6, 0, 2.2],
      ['field', (p, M) => { p.modosc.semis = 19; p.modosc.rm_osc = 1; p.modosc.rm = M.q15(0.8); }],
      ['reverb', 0.35, 0.8],
    ], 0.75],
    ['Thunder Kick', [
      ['voice', 'MONO', null],
      ['osc', 1, "32'", 'TRIANGLE', 0, 1.0],
      ['field', (p, M) => { p.osc[0].flags |= M.OSC_RESET; p.osc[0].drift = 0; }],
      ['filter', 'LP2', 4000, 0, 0, 0],
      ['env', 4, 0.001, 0.35, 0, 0.3],
      ['env', 2, 0.001, 0.05, 0, 0.05],
      ['route', 'ENV2', 'PITCH', 0.6],
      ['drive', 0.3],
    ], null],
    ['Rubber Funk', [
      ['voice', 'MONO', null],
      ['osc', 1, "16'", 'SQUARE', 0, 0.8],
      ['osc', 2, "16'", 'NARROW PULSE', -0.04, 0.5],
      ['filter', 'LADDER', 140, 0.62, 0.4, 0.3],
      ['env', 1, 0.001, 0.14, 0.05, 0.08],
      ['env', 4, 0.001, 0.4, 0.6, 0.06],
      ['route', 'VEL', 'F1_CUTOFF', 0.2],
    ], null],
    ['Silk Strings', [
      ['osc', 1, "8'", 'WIDE PULSE', 0, 0.7],
      ['osc', 2, "8'", 'WIDE PULSE', 0.09, 0.7],
      ['osc', 3, "16'", 'SAWTOOTH', -0.07, 0.35],
      ['filter', 'LP4', 2400, 0.08, 0.05, 0.5],
      ['env', 1, 0.5, 1, 0.8, 1.2],
      ['env', 4, 0.45, 1, 0.95, 1.4],
      ['lfoRate', 2, 0.6, 'TRI'],
      ['route', 'LFO2', 'OSC1_POS', 0.12],
      ['route', 'LFO2', 'OSC2_POS', -0.1],
      ['chorus', 0.6, 0.3, 0.65],
      ['reverb', 0.35, 0.75],
    ], 0.45],
    ['Night Wind', [
      ['osc', 1, "8'", 'TRIANGLE', 0, 0, 0],
      ['field', (p, M) => { p.noise.amp = M.q15(0.9); p.noise.color = M.q15(0.3); }],
      ['filter', 'BP', 800, 0.7, 0, 0],
      ['env', 4, 1.5, 1, 1, 3],
      ['lfoRate', 1, 0.12],
      ['route', 'LFO1', 'F1_CUTOFF', 0.18],
      ['lfoRate', 2, 0.31, 'TRI'],
      ['route', 'LFO2', 'F1_RES', 0.15],
      ['reverb', 0.5, 0.9],
    ], 0.55],
    ['Hollow Stab', [
      ['osc', 1, "8'", 'SAWTOOTH', 0, 0.7],
      ['osc', 2, "8'", 'SAWTOOTH', 7, 0.55],
      ['osc', 3, "4'", 'SQUARE', 0, 0.4],
      ['filter', 'LADDER', 700, 0.35, 0.45, 0.5],
      ['env', 1, 0.001, 0.25, 0, 0.2],
      ['env', 4, 0.001, 0.45, 0, 0.35],
      ['delay', 0.25, 0.62, 0.4],
      ['reverb', 0.25, 0.7],
    ], 0.5],
  ];

  function apply(p, step, Core, M) {
    const q15 = M.q15;
    const [what, ...a] = step;
    switch (what) {
      case 'voice': {
        p.voice_mode = VOICE[a[0]];
        if (a[1] !== null) p.glide = q15(a[1]);
        break;
      }
      case 'osc': {
        const [n, range, wave, freq, vol, on] = a;
        const id = 'osc' + n;
        M.set(p, id + '.range', RANGE[range]);
        M.set(p, id + '.wave', WAVE[wave]);
        if (freq !== 0) M.set(p, id + '.freq', freq);
        M.set(p, id + '.vol', vol === undefined ? 0.8 : vol);
        M.set(p, id + '.on', on === undefined ? 1 : on);
        break;
      }
      case 'env': {
        const [n, attack, decay, sustain, release] = a;
        const e = p.env[n - 1];
        e.attack = q15(M.secToEnv(attack));
        e.decay = q15(M.secToEnv(decay));
        e.sustain = q15(sustain);
        e.release = q15(M.secToEnv(release));
        break;
      }
      case 'filter': {
        const [type, hz, resonance, contour, key] = a;
        const f = p.filt[0];
        f.type = M.FILTER_ENUM[type];
        f.cutoff = q15(M.hzToCutoff(hz));
        f.res = q15(resonance);
        M.setRoute(p, M.SRC.ENV1, M.DST.F1_CUTOFF, contour);
        f.keytrack = q15(key);
        break;
      }
      case 'route':
        M.setRoute(p, M.SRC[a[0]], M.DST[a[1]], a[2]);
        break;
      case 'lfoRate': {
        const l = p.lfo[a[0] - 1];
        l.rate = q15(M.hzToLfo(a[1]));
        if (a[2]) l.wave = M.W[a[2]];
        break;
      }
      case 'steps': {
        const [n, wave, flags, div, glide, shapes, levels] = a;
        const l = p.lfo[n - 1];
        l.wave = M.W[wave];
        l.flags = flags.reduce((acc, f) => acc | M[f], 0);
        l.sync_div = div;
        if (glide !== null) l.glide = glide;
        for (let k = 0; k < 16; k++) {
          l.step_shape[k] = shapes[k];
          l.step_level[k] = levels[k];
        }
        break;
      }
      case 'delay':
        p.fx.bbd_mix = q15(a[0]);
        p.fx.bbd_time = q15(a[1]);
        p.fx.bbd_feedback = q15(a[2]);
        break;
      case 'chorus':
        p.fx.ens_mix = q15(a[0]);
        p.fx.ens_rate = q15(a[1]);
        p.fx.ens_depth = q15(a[2]);
        if (a[0] !== 0) p.fx.ens_mode = 1;
        break;
      case 'drive':
        p.fx.tape_drive = q15(a[0]);
        break;
      case 'reverb': {
        const [mix, size] = a;
        if (mix !== 0) p.fx.rev_amount = q15(Math.min(1, mix * 0.6 + (size === undefined ? 0.5 : size) * 0.4));
        break;
      }
      case 'field':
        a[0](p, M);
        break;
      default:
        throw new Error('unknown factory step ' + what);
    }
  }

  function build(Core, M) {
    const bank = SOUNDS.map(([name, steps]) => {
      const p = Core.defaultPatch();
      M.setName(p, name);
      p.filt[0].type = M.FILTER_ENUM.LADDER;
      for (const o of p.osc) o.drift = 24;
      for (const step of steps) apply(p, step, Core, M);
      return p;
    });
    SOUNDS.forEach(([, , level], i) => {
      if (level !== null) bank[i].master = Math.round(8192 * level);
    });
    return bank;
  }

  return { build };
});
