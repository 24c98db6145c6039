/*
 * GYRE documents of the shapes the plug-in pushes to the GYRE page: the full state (settings,
 * host list and values, core info, presets, views, meter), a meter record and layer views.
 * The host list, the core table and the default settings follow the processor's own tables,
 * so the page is tested against what it will really be sent.
 */
'use strict';

const GLOBALS = [
  ['PUCK X', -1, 1, 0, 0], ['PUCK Y', -1, 1, 0, 0], ['NODE1 X', -1, 1, -0.7, 0], ['NODE1 Y', -1, 1, 0.7, 0],
  ['NODE2 X', -1, 1, 0.7, 0], ['NODE2 Y', -1, 1, 0.7, 0], ['NODE3 X', -1, 1, 0.7, 0], ['NODE3 Y', -1, 1, -0.7, 0],
  ['DRY X', -1, 1, -0.7, 0], ['DRY Y', -1, 1, -0.7, 0], ['BLEND SHARP', 1, 6, 2, 0], ['GYRE PATH', 0, 3, 0, 1],
  ['GYRE RATE', 0.01, 20, 0.1, 2], ['GYRE SYNC', 0, 64, 0, 1], ['GYRE SIZE X', 0, 1, 0.7, 0], ['GYRE SIZE Y', 0, 1, 0.45, 0],
  ['GYRE WOBBLE', 0, 1, 0, 0], ['GYRE DIR', 0, 1, 0, 1], ['GYRE ROTATE', 0, 1, 0, 0], ['DRIFT', 0, 1, 0.2, 0],
  ['DRIVE', 0, 1, 0.1, 0], ['MASTER', 0, 2, 0.8, 0], ['LFO1 RATE', 0.01, 20, 0.3, 2], ['LFO2 RATE', 0.01, 20, 1.7, 2],
];
const LAYER = [
  ['LEVEL', 0, 2, 1, 0], ['PAN', -1, 1, 0, 0], ['BODY', 0, 1, 1, 0], ['TONE', 0, 1, 0, 0], ['GRAIN', 0, 1, 0, 0],
  ['MOTION', 0, 1, 0, 0], ['PITCH', 0, 1, 0, 0], ['TUNE', -48, 48, 0, 0], ['FINE', -100, 100, 0, 0],
  ['ATTACK', 0, 10, 0.005, 0], ['DECAY', 0, 10, 0.5, 0], ['SUSTAIN', 0, 1, 1, 0], ['RELEASE', 0, 20, 0.3, 0],
  ['VEL SENS', 0, 1, 0.6, 0], ['FILTER TYPE', 0, 4, 0, 1], ['CUTOFF', 20, 20000, 20000, 2], ['RESO', 0, 1, 0, 0],
  ['FDRIVE', 0, 1, 0, 0], ['FENV AMT', -1, 1, 0, 0], ['FENV A', 0, 10, 0.01, 0], ['FENV D', 0, 10, 0.4, 0],
  ['FENV S', 0, 1, 0, 0], ['FENV R', 0, 20, 0.4, 0], ['MOD SOURCE', 0, 3, 0, 1], ['SCAN RATE', 0, 4, 1, 0],
  ['SCAN POS', 0, 1, 0, 0], ['SCAN LOOP', 0, 1, 1, 1], ['IR PITCH', -24, 24, 0, 0], ['KEYTRACK', 0, 1, 0, 1],
  ['START', 0, 1, 0, 0], ['VEL START', 0, 1, 0, 0], ['LOOP', 0, 1, 0, 1], ['LOOP START', 0, 1, 0.2, 0],
  ['LOOP END', 0, 1, 1, 0], ['XFADE', 0, 0.5, 0.1, 0], ['REVERSE', 0, 1, 0, 1], ['STRETCH', 0.25, 4, 1, 2],
  ['TAPE', 0, 1, 0, 1], ['WOW', 0, 1, 0.3, 0], ['FLUTTER', 0, 1, 0.2, 0], ['BUMP', 0, 1, 0.5, 0], ['HISS', 0, 1, 0.2, 0],
];

function coreInfo() {
  const row = (name, [, min, max, def, flags]) => ({ name, min, max, def, int: (flags & 1) !== 0, log: (flags & 2) !== 0 });
  const out = GLOBALS.map((r) => row(r[0], r));
  for (let l = 1; l <= 3; l++) for (const r of LAYER) out.push(row(`L${l} ${r[0]}`, r));
  return out;
}

function hostList() {
  const rows = [];
  const add = (id, name, target, map) => rows.push({ id, name, target, map });
  add('gyre_puck_x', 'GYRE Puck X', 0, 'lin');
  add('gyre_puck_y', 'GYRE Puck Y', 1, 'lin');
  add('gyre_rate', 'GYRE Rate', 1000, 'special');
  add('gyre_wobble', 'GYRE Wobble', 16, 'lin');
  add('gyre_spread', 'GYRE Spread', 1001, 'special');
  add('gyre_drift', 'GYRE Drift', 19, 'lin');
  add('gyre_tape_age', 'GYRE Tape Age', 1002, 'special');
  add('gyre_output', 'GYRE Output', 21, 'sq2');
  const dims = ['Body', 'Tone', 'Grain', 'Motion', 'Pitch'];
  for (let layer = 1; layer <= 3; layer++) {
    const base = 24 + 42 * (layer - 1);
    add(`gyre_l${layer}_level`, `GYRE L${layer} Level`, base, 'sq2');
    dims.forEach((d, k) => add(`gyre_l${layer}_${d.toLowerCase()}`, `GYRE L${layer} ${d}`, base + 2 + k, 'lin'));
    add(`gyre_l${layer}_cutoff`, `GYRE L${layer} Cutoff`, base + 15, 'log');
    add(`gyre_l${layer}_res`, `GYRE L${layer} Resonance`, base + 16, 'lin');
  }
  ['fuzz', 'tape', 'ensemble', 'bbd', 'oilcan', 'reverb'].forEach((w, k) => add(`gyre_fx_${w}`, `GYRE FX ${w}`, 1003 + k, 'special'));
  for (let k = 1; k <= 4; k++) add(`gyre_macro${k}`, `GYRE Macro ${k}`, 1008 + k, 'special');
  add('gyre_motion', 'GYRE Motion', 1013, 'special');
  add('gyre_puck_drift', 'GYRE Puck Drift', 1014, 'special');
  add('gyre_input_trim', 'GYRE Input Trim', 1015, 'special');
  ['_src_input', '_imp_input', '_input_gate'].forEach((word, kind) => {
    for (let layer = 1; layer <= 3; layer++) add(`gyre_l${layer}${word}`, `GYRE L${layer}${word}`, 1016 + 3 * kind + layer - 1, 'special');
  });
  return rows;
}

function defaultSettings() {
  const info = coreInfo();
  const core = info.map((i) => i.def);
  core[0] = -0.45;
  core[1] = 0.45;
  core[21] = 0.8;
  const gens = [1, 0, 7];
  const layers = [0, 1, 2].map((k) => {
    core[24 + 42 * k + 2] = 0.6;
    return {
      name: `LAYER ${k + 1}`,
      src: { kind: k === 0 ? 'synth' : 'off', from: 'file', patch: { name: 'Velvet Pad' }, file: {}, printNote: 60,
        printSeconds: 2, printHold: 1.2, root: 60 },
      imp: { kind: 'sample', from: 'generated', gen: gens[k], genSeconds: 2.5, seed: 7 * k + 11, file: {},
        patch: { name: 'Walnut Bass' }, printNote: 60, printSeconds: 1.5, printHold: 0.5, live: (k + 1) % 3, root: 60,
        start: 0, length: 0, pitch: 0, fadeIn: 0, fadeOut: 0.01, tilt: 0, damp: 0, age: 0, reverse: false, gain: 0.8 },
    };
  });
  return {
    v: 2, core, layers, path: 0, sync: false, rate: 0.35, spread: 0.7, tapeAge: 0, drawn: [],
    fx: { on: [false, false, false, false, false, false], amt: [0.3, 0.35, 0.4, 0.3, 0.3, 0.3], ens: 1, rev: 0, bbdSync: 0, oilSync: 0 },
    macros: [1, 2, 3, 4].map((k) => ({ name: `MACRO ${k}`, v: 0.5 })),
    mods: [],
    preset: { name: 'INIT', kind: 'F', dirty: false },
    shape: 1, puckDrift: 0, legacyWobble: false,
    input: { trim: 0, layers: [0, 1, 2].map(() => ({ src: false, imp: false, gate: 0, window: 0.25 })) },
  };
}

// The normalised host value of each host row for the settings, as the processor folds them.
function hostValuesFor(settings, host, info) {
  return host.map((row) => {
    const t = row.target;
    if (row.map !== 'special') {
      const i = info[t], v = settings.core[t];
      let n;
      if (row.map === 'sq2') n = Math.sqrt(Math.min(1, Math.max(0, v / i.max)));
      else if (row.map === 'log') n = Math.log(Math.max(v, i.min) / i.min) / Math.log(i.max / i.min);
      else n = (v - i.min) / (i.max - i.min);
      return Math.min(1, Math.max(0, n));
    }
    if (t === 1000) return settings.rate;
    if (t === 1001) return settings.spread;
    if (t === 1002) return settings.tapeAge;
    if (t >= 1003 && t <= 1008) return settings.fx.amt[t - 1003];
    if (t >= 1009 && t <= 1012) return settings.macros[t - 1009].v;
    if (t === 1013) return settings.path !== 0 ? 1 : 0;
    if (t === 1014) return settings.puckDrift;
    if (t === 1015) return Math.min(1, Math.max(0, settings.input.trim / 48 + 0.5));
    const layer = (t - 1016) % 3, kind = Math.floor((t - 1016) / 3);
    const e = settings.input.layers[layer];
    return (kind === 0 ? e.src : kind === 1 ? e.imp : e.gate) ? 1 : 0;
  });
}

function layerView(layer, extra = {}) {
  return Object.assign({
    layer, srcName: `SOURCE ${layer + 1}`, srcSub: 'CINDERA PRESET \u00b7 SYNTH', srcPeaks: [], srcTrace: false, srcError: '',
    impName: 'PLATE', impSub: '2.50 s \u00b7 PLATE', impError: '', impPeaks: [-0.5, 0.5, -0.2, 0.3], impTrace: false,
  }, extra);
}

function meter(extra = {}) {
  return Object.assign({
    cpu: 0.02, voices: 0, rate: 48000, latencyMs: 0, puck: [0, 0], w: [0.25, 0.25, 0.25, 0.25], vu: [0, 0], pk: [0, 0],
    midi: 0, mode: 'gyre', in: [0, 0, 0], inCh: 2, inLatencyMs: 0,
  }, extra);
}

const FACTORY = ['RUSTED SATELLITE', 'BOWED HALO', 'BREATHING TAPE CHOIR', 'SPRING RAIN', 'WOOD BOX MARIMBA',
  'LIVE CROSS DRONE', 'MOTION CHOP', 'THREE-BODY GYRE', 'INPUT - SPRING THROAT', 'INPUT - HALO FOLLOWER',
  'PARKED - TWIN FIELD'];
const GENS = ['SPRING TANK', 'PLATE', 'WOOD BOX', 'BOWED METAL', 'TAPE HISS', 'FORMANT VOX', 'METAL HIT', 'GLASS'];

// A full state; `change` edits the settings before the host values are folded from them.
function gyreState(change, extra = {}) {
  const settings = defaultSettings();
  if (change) change(settings);
  const host = hostList();
  const core = coreInfo();
  return Object.assign({
    settings,
    host,
    hostValues: hostValuesFor(settings, host, core),
    core,
    gorse: [{ name: 'Walnut Bass', kind: 'F' }, { name: 'Velvet Pad', kind: 'F' }, { name: 'My Lead', kind: 'U', qzp: 'UVpQMQ==' }],
    factory: FACTORY.slice(),
    user: [{ name: 'Mine' }],
    gens: GENS.slice(),
    views: [0, 1, 2].map((l) => layerView(l)),
    problems: [],
    meter: meter(),
  }, extra);
}

// Index of the host row with this id or target.
function hostIndex(state, idOrTarget) {
  return state.host.findIndex((r) => (typeof idOrTarget === 'string' ? r.id === idOrTarget : r.target === idOrTarget));
}

const layerCore = (layer, offset) => 24 + 42 * layer + offset;

module.exports = { gyreState, meter, layerView, hostIndex, hostList, coreInfo, defaultSettings, layerCore, FACTORY, GENS };
