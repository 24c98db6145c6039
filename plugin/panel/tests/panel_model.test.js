'use strict';
// The CINDERA panel's parameter model.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');

const fresh = () => Core.defaultPatch();

test('FREQUENCY writes semitones and cents and reads them back', () => {
  const p = fresh();
  assert.equal(M.set(p, 'osc1.freq', 2.3), 2.3);
  assert.equal(p.osc[0].semis, 2);
  assert.equal(p.osc[0].fine, 30);
  assert.equal(M.set(p, 'osc1.freq', 9), 7, 'clamped to its range');
  assert.equal(M.set(p, 'osc1.freq', -1.7), -1.7);
  assert.deepEqual([p.osc[0].semis, p.osc[0].fine], [-2, 30]);
});

test('RANGE is remembered on the patch object but not in a copy', () => {
  const p = fresh();
  M.set(p, 'osc2.range', 2);
  assert.equal(p.osc[1].semis, -12);
  M.set(p, 'osc2.freq', 7);
  assert.equal(p.osc[1].semis, -5);
  assert.equal(M.get(p, 'osc2.range'), 2, "16' is remembered");
  assert.equal(M.get(p, 'osc2.freq'), 7);
  const copy = M.clone(p);
  assert.equal(M.get(copy, 'osc2.range'), 3, "a copy reads 8'");
  assert.deepEqual(Core.qzpWrite(copy), Core.qzpWrite(p), 'the hidden state is not in the image');

  // LO keeps the offset as plain semitones.
  const q = fresh();
  M.set(q, 'osc1.range', 4);
  M.set(q, 'osc1.freq', -3);
  M.set(q, 'osc1.range', 0);
  assert.equal(q.osc[0].flags & M.OSC_LO, M.OSC_LO);
  assert.equal(q.osc[0].semis, -3);
  assert.equal(M.get(q, 'osc1.range'), 0);
  M.set(q, 'osc1.range', 5);
  assert.equal(q.osc[0].flags & M.OSC_LO, 0);
  assert.equal(q.osc[0].semis, 21);
});

test('WAVEFORM selects the classic table and a frame position', () => {
  const p = fresh();
  p.osc[0].table = 2;
  M.set(p, 'osc1.wave', 4);
  assert.equal(p.osc[0].table, 6);
  assert.equal(p.osc[0].position, 18724);
  assert.equal(M.get(p, 'osc1.wave'), 4);
  assert.equal(M.get(fresh(), 'osc1.wave'), 3, "INIT's position is the sawtooth");
});

test('the GLIDE switch keeps the time it turned off', () => {
  const p = fresh();
  assert.equal(M.set(p, 'glide.on', 1), 1);
  assert.equal(p.glide, 11468);
  M.set(p, 'glide', 0.6);
  const kept = p.glide;
  M.set(p, 'glide.on', 0);
  assert.equal(p.glide, 0);
  M.set(p, 'glide.on', 1);
  assert.equal(p.glide, kept);
  assert.equal(M.clone(p)._glide_mem, undefined);
});

test('matrix routing reports full matrices and full knobs', () => {
  const p = fresh();
  const { SRC, DST } = M;
  assert.equal(M.addRoute(p, SRC.LFO1, DST.F1_CUTOFF), 0);
  assert.equal(p.mod[0].amount, 16384);
  assert.equal(M.addRoute(p, SRC.LFO1, DST.F1_CUTOFF, 0.9), 0, 'an existing route stays');
  assert.equal(p.mod[0].amount, 16384);
  assert.equal(M.addRoute(p, SRC.LFO2, DST.F1_CUTOFF), 1);
  assert.equal(M.addRoute(p, SRC.VEL, DST.F1_CUTOFF), 2);
  assert.equal(M.addRoute(p, SRC.KEY, DST.F1_CUTOFF), -2, 'three sources already');
  assert.deepEqual(M.routesTo(p, DST.F1_CUTOFF), [0, 1, 2]);
  for (let i = 3; i < 16; i++) p.mod[i] = { src: SRC.ONE, dst: i + 1 > 24 ? 24 : i, amount: 1 };
  assert.equal(M.addRoute(p, SRC.KEY, DST.PAN), -1, 'no free slot');
  assert.equal(M.setRoute(p, SRC.KEY, DST.PAN, 0.5), false);
  assert.equal(M.setRoute(p, SRC.LFO2, DST.F1_CUTOFF, 0), true, 'amount 0 frees');
  assert.deepEqual(p.mod[1], { src: 0, dst: 0, amount: 0 });
  assert.equal(M.setRoute(p, SRC.KEY, DST.PAN, -0.25), true);
  assert.deepEqual(p.mod[1], { src: SRC.KEY, dst: DST.PAN, amount: -8192 });
  assert.equal(M.routeAmount(p, SRC.KEY, DST.PAN), -8192 / 32767);
  M.setRouteAmountAt(p, 1, -4);
  assert.equal(p.mod[1].amount, -32767);
  M.removeRoute(p, 1);
  M.removeRoute(p, 99);
  assert.equal(M.findSlot(p, SRC.KEY, DST.PAN), -1);
});

test('a send moved onto a route the source already has is freed', () => {
  const p = fresh();
  const { SRC, DST } = M;
  M.setRoute(p, SRC.LFO1, DST.PAN, 0.3);
  M.setRoute(p, SRC.LFO1, DST.F1_RES, 0.7);
  assert.equal(M.get(p, 'lfo1.dest'), DST.PAN);
  M.set(p, 'lfo1.dest', DST.F1_RES);
  assert.equal(M.findSlot(p, SRC.LFO1, DST.PAN), -1);
  assert.equal(p.mod[1].amount, M.q15(0.7));
  assert.equal(M.get(p, 'lfo1.dest'), DST.F1_RES);
  assert.equal(M.get(p, 'lfo1.amt'), M.q15(0.7) / 32767);
  M.set(p, 'lfo1.dest', DST.PITCH);
  assert.deepEqual(p.mod[1], { src: SRC.LFO1, dst: DST.PITCH, amount: M.q15(0.7) });
  M.set(p, 'lfo1.dest', 0);
  assert.equal(M.sendSlot(p, SRC.LFO1), -1);
  M.set(p, 'wheel.amt', 0.9);
  assert.equal(M.sendSlot(p, SRC.MODWHEEL), -1, 'an amount without a send writes nothing');
  M.set(p, 'wheel.dest', DST.AMP);
  assert.equal(M.get(p, 'wheel.amt'), 16384 / 32767, 'a new send starts at 0.5');
});

test('SER · PAR is inverted', () => {
  const p = fresh();
  assert.equal(M.get(p, 'serpar'), 1);
  assert.equal(M.format('serpar', M.get(p, 'serpar')), 'PARALLEL');
  M.set(p, 'serpar', M.P.serpar.def);
  assert.equal(p.serpar, 32767);
  assert.equal(M.format('serpar', 0), 'SERIAL');
});

test('a filter 1 stored as OFF shows LP2', () => {
  const p = fresh();
  p.filt[0].type = 0;
  assert.equal(M.get(p, 'f1.type'), 3);
  assert.equal(M.format('f1.type', M.get(p, 'f1.type')), 'LP2');
  M.set(p, 'f1.type', 1);
  assert.equal(p.filt[0].type, 7, 'ACID');
  M.set(p, 'f2.type', 1);
  assert.equal(p.filt[1].type, 6, 'LADDER');
});

test('setName keeps printable ASCII within 23 characters', () => {
  const cases = [['Bass → Lead', 'Bass ? Lead'], ['x'.repeat(30), 'x'.repeat(23)], ['', 'UNTITLED'],
    ['tab\there', 'tab?here'], ['A\u{1F3B9}', 'A?']];
  for (const [name, want] of cases) {
    const p = fresh();
    assert.equal(M.setName(p, name), want);
    assert.equal(p.name, want);
  }
});

test('the delays show what plays at 120 BPM', () => {
  const p = fresh();
  M.set(p, 'echo.div', 12);
  M.set(p, 'oilcan.div', 12);
  assert.equal(p.fx.fx_sync, 0xdd);
  assert.equal(M.fmtDelay(p, 'echo'), '1/4.* · 750 ms');
  assert.equal(M.fmtDelay(p, 'oilcan'), '1/4* · 500 ms');
  M.set(p, 'echo.div', 8);
  assert.equal(M.fmtDelay(p, 'echo'), '1/4 · 500 ms');
  assert.equal(M.format('echo.time', M.get(p, 'echo.time'), p), '1/4 · 500 ms');
  assert.equal(M.get(p, 'echo.time'), 8 / 12);
  M.set(p, 'echo.time', 0.5);
  assert.equal(M.get(p, 'echo.div'), 6, 'TIME picks a division while synced');

  const free = fresh();
  const cases = [['echo', 'bbd_time', 16384, '500 ms'], ['echo', 'bbd_time', 0, '10 ms'],
    ['echo', 'bbd_time', 32767, '979 ms'], ['oilcan', 'oil_time', 0, '40 ms'],
    ['oilcan', 'oil_time', 32767, '400 ms']];
  for (const [unit, field, value, text] of cases) {
    free.fx[field] = value;
    assert.equal(M.fmtDelay(free, unit), text, unit + ' ' + value);
  }
  assert.equal(M.format('echo.time', 0.25), '250 ms');
});

test('SYNC picks the fitting division nearest the free delay', () => {
  const p = fresh();
  p.fx.bbd_time = 16384;
  M.set(p, 'echo.sync', 1);
  assert.equal(p.fx.fx_sync >> 4, 9, '500 ms is one beat: 1/4');
  M.set(p, 'oilcan.sync', 1);
  assert.equal(p.fx.fx_sync & 15, 3, '130 ms is nearest 1/16');
  M.set(p, 'echo.sync', 0);
  assert.equal(p.fx.fx_sync, 3);
  assert.equal(M.get(p, 'echo.div'), 5, 'free reads the default division');
  const far = fresh();
  far.fx.bbd_time = 32767;
  M.set(far, 'echo.sync', 1);
  assert.equal(far.fx.fx_sync >> 4, 10, '979 ms: 1/2 fits and is nearest');
});

test('effect switches keep their level and wake silent units', () => {
  const p = fresh();
  assert.equal(M.get(p, 'echo.on'), 0);
  p.fx.bbd_time = 0;
  p.fx.bbd_feedback = 0;
  M.set(p, 'echo.on', 1);
  assert.equal(p.fx.bbd_mix, 16384);
  assert.equal(p.fx.bbd_time, M.q15(0.75));
  assert.equal(p.fx.bbd_feedback, M.q15(0.35));
  M.set(p, 'echo.mix', 0.8);
  M.set(p, 'echo.on', 0);
  assert.equal(p.fx.bbd_mix, 0);
  M.set(p, 'echo.on', 1);
  assert.equal(p.fx.bbd_mix, M.q15(0.8));
  p.fx.ens_rate = 0;
  p.fx.ens_depth = 0;
  p.fx.ens_mix = 0;
  M.set(p, 'ensemble.mix', 0.4);
  assert.deepEqual([p.fx.ens_rate, p.fx.ens_depth], [M.q15(0.3), M.q15(0.5)]);
  for (const id of ['reverb.decay', 'reverb.tone', 'reverb.drip']) {
    assert.equal(M.fxAvailable(id), false);
    assert.equal(M.set(p, id, 1), 0);
  }
  assert.equal(M.get(p, 'reverb.type'), 0);
  delete p.fx.rev_type;
  assert.equal(M.get(p, 'reverb.type'), 1, 'a missing reverb type reads SPRING');
});

test('choosing a modulator kind fills untouched steps so the sequence is audible', () => {
  const p = fresh();
  M.set(p, 'lfo2.kind', 1);
  assert.equal(p.lfo[1].wave, M.W.PERFORMER);
  assert.deepEqual(p.lfo[1].step_shape.slice(0, 8), [10, 0, 11, 1, 10, 0, 11, 1]);
  M.set(p, 'lfo3.kind', 2);
  assert.deepEqual(p.lfo[2].step_level.slice(0, 9), [127, 32, 80, -40, 100, 0, 60, -90, 127]);
  assert.deepEqual(p.lfo[2].step_shape, new Array(16).fill(0));
  const touched = fresh();
  touched.lfo[0].step_level[5] = 3;
  M.set(touched, 'lfo1.kind', 2);
  assert.equal(touched.lfo[0].step_level[0], 127, 'touched steps are kept');
  M.set(touched, 'lfo1.wave', 4);
  assert.equal(touched.lfo[0].wave, M.W.STEPPER, 'WAVE does not change a sequence');
  assert.equal(M.get(touched, 'lfo1.wave'), 0);
  M.set(touched, 'lfo1.kind', 0);
  assert.equal(touched.lfo[0].wave, M.W.SINE);
});

test('unknown ids are refused by name', () => {
  for (const call of [() => M.get(fresh(), 'osc4.vol'), () => M.set(fresh(), 'nope', 1),
    () => M.format('toString', 1)]) {
    assert.throws(call, /^Error: unknown parameter (osc4\.vol|nope|toString)$/);
  }
});

test('display texts', () => {
  const cases = [
    ['glide', 0, 'OFF'], ['env1.attack', 0, '1 ms'], ['env1.decay', 0, '0 ms'],
    ['env1.release', 1, '30.0 s'], ['env2.delay', 0.5, '122 ms'], ['f1.cutoff', 69 / 136, '440 Hz'],
    ['f1.cutoff', 1, '21.1 kHz'], ['f2.cutoff', 0.6, '911 Hz'], ['f2.cutoff', 0.688, '1.82 kHz'], ['modrate', 0, '0.02 Hz'],
    ['lfo1.rate', 1, '40.0 Hz'], ['master', 0.5, '0.0 dB'], ['master', 0, '-inf dB'],
    ['osc1.freq', -1.7, '-2 st +30 c'], ['osc1.route', 0.25, 'F1 75 / F2 25'],
    ['noise.color', 0.1, 'WHITE'], ['noise.color', 0.3, 'PINK-ISH'], ['noise.color', 0.6, 'PINK'],
    ['noise.color', 0.9, 'DARK'], ['serpar', 0.5, '50% SERIAL'], ['bend', 12, '±12 st'],
    ['drift', 0.5, '±6 cents'], ['tune', -3, '-3 cents'], ['tune', 5, '+5 cents'],
    ['lfo1.amt', -0.25, '-25%'], ['mod3.amt', 0.5, '+50%'], ['f1.contour', 0.5, '68 semitones'],
    ['mo.semis', 7, '+7 st'], ['env1.loop', 1, 'LOOP'], ['env1.loop', 0, 'ONE SHOT'],
    ['lfo1.sync', 1, 'TEMPO'], ['lfo1.uni', 0, 'BI'], ['voice', 2, 'LEGATO'],
    ['osc1.range', 1.6, "16'"], ['lfo4.div', 11, '1 BAR'], ['mod1.src', 5, 'MODULATOR 5'],
    ['mod1.dst', 21, 'LOUDNESS'], ['velsens', 0.5, '50%'], ['osc2.vol', 0.8, '8.0'],
    ['reverb.type', 0, 'TWIN TANK'], ['ensemble.mode', 3, 'I+II'], ['mo.pm_osc', 2, 'OSC 2'],
  ];
  for (const [id, v, text] of cases) assert.equal(M.format(id, v), text, id + ' ' + v);
});

// What a parameter may differ by after a write: its quantisation.
function tolerance(id, d) {
  if (d.kind !== 'knob') return 0;
  if (id === 'tune' || id === 'mo.semis') return 0.5;
  if (/^osc\d\.freq$/.test(id)) return 0.005;
  if (id === 'velsens' || id === 'drift') return 0.5 / 127;
  if (id === 'master') return 0.01;
  return 0.5 / 32767 + 1e-12;
}

test('every parameter reads back what was written, within its step', () => {
  const unavailable = new Set(['feedback.amt', 'feedback.route', 'reverb.decay', 'reverb.tone',
    'reverb.drip']);
  for (const id of Object.keys(M.P)) {
    const d = M.P[id];
    const values = [d.min, d.max, d.def, d.min + (d.max - d.min) * 0.37,
      d.min + (d.max - d.min) * 0.81];
    for (const v of values) {
      const p = fresh();
      const send = /^(lfo\d|wheel|vel|env2)\.amt$/.exec(id);
      if (send) M.set(p, send[1] + '.dest', M.DST.PAN);
      const got = M.set(p, id, v);
      const want = unavailable.has(id) ? 0 : d.kind === 'knob' ? v : Math.round(v);
      assert.ok(Math.abs(got - want) <= tolerance(id, d), id + ' wrote ' + v + ', reads ' + got);
      assert.equal(M.get(p, id), got);
      assert.equal(typeof M.format(id, got, p), 'string');
      Core.qzpWrite(p);
    }
    // Out of range is clamped, never refused.
    const p = fresh();
    M.set(p, id, d.max + 1000);
    M.set(p, id, d.min - 1000);
    M.set(p, id, NaN);
    Core.qzpWrite(p);
  }
});

test('performer step shapes', () => {
  assert.equal(M.PERF_NAMES.length, 32);
  const cases = [[0, 0.25, 0.25], [1, 0.25, 0.75], [2, 0.5, 0.0625], [3, 0, 1], [3, 1, 0],
    [4, 0.5, 0.875], [6, 0.5, 0.5], [9, 0.49, 1], [9, 0.5, 0], [10, 0.25, 0.5], [12, 0.5, 0.25],
    [13, 0.25, 0.25], [15, 0.125, 0.25], [16, 0.3, 0], [17, 0.3, 1], [21, 0.99, 1], [22, 0.3, 0.6666666666666667],
    [23, 0.1, 1], [24, 0.75, 0.5], [25, 0.75, 0.5], [26, 0.25, 1], [28, 0.5, 0.5], [30, 0.8, 0],
    [31, 0.05, 0.5], [31, 0.1, 1], [32, 0.5, 0], [-1, 0.5, 0]];
  for (const [id, x, want] of cases) {
    assert.ok(Math.abs(M.perfShape(id, x) - want) < 1e-12, id + ' at ' + x);
  }
});

test('scalings', () => {
  const near = (a, b, tol) => assert.ok(Math.abs(a - b) <= tol, a + ' vs ' + b);
  near(M.envSec(0), 0.0005, 1e-15);
  near(M.envSec(1), 30, 1e-9);
  near(M.envSec(2), 30, 1e-9);
  near(M.secToEnv(M.envSec(0.42)), 0.42, 1e-12);
  assert.equal(M.secToEnv(0), 0);
  assert.equal(M.secToEnv(-1), 0);
  near(M.cutoffHz(M.hzToCutoff(1000)), 1000, 1e-9);
  assert.equal(M.hzToCutoff(1e6), 1);
  near(M.lfoHz(1), 40, 1e-9);
  near(M.hzToLfo(M.lfoHz(0.3)), 0.3, 1e-12);
  assert.equal(M.q15(0.5), 16384, 'halves go up');
  assert.equal(M.q15(-0.5), -16383);
  assert.equal(M.q15(2), 32767);
  assert.equal(M.q15(-2), -32768);
  assert.equal(M.uq(-40000), -1);
});

test('the four scripts load as page globals as well as modules', () => {
  const sandbox = {};
  sandbox.self = sandbox;
  vm.createContext(sandbox);
  for (const file of ['qz_core.js', 'qz_profiles.js', 'panel_model.js', 'factory.js']) {
    vm.runInContext(fs.readFileSync(path.join(__dirname, '..', file), 'utf8'), sandbox,
      { filename: file });
  }
  for (const name of ['QZCore', 'QZ_PROFILES', 'QZPanel', 'QZFactory']) {
    assert.ok(sandbox[name], name);
  }
  const bank = sandbox.QZFactory.build(sandbox.QZCore, sandbox.QZPanel);
  assert.equal(bank.length, 16);
  assert.equal(sandbox.QZPanel.get(bank[0], 'voice'), 1);
  assert.equal(sandbox.QZ_PROFILES.length, 3);
});
