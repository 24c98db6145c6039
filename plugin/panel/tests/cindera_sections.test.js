'use strict';
// The CINDERA panel's sections and overlays in jsdom: every section and a table of controls at
// their stage positions, the modulator kinds and their editors, the envelope graph, the step
// editor, the macro destinations, the matrix and effects overlays.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');
const { openPage, recordingNative } = require('./support/page');

async function page(options = {}) {
  const native = recordingNative();
  const p = await openPage(Object.assign({ native }, options));
  p.native = native;
  return p;
}
const sends = (p) => p.native.of('loadPreset').length;
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

test('the seven sections, their heads and widths', async () => {
  const p = await page();
  const heads = p.$$('.section').map((s) => [s.querySelector('.head').textContent, p.stagePos(s).x, s._box.w, s._box.h,
    s.querySelector('.head')._box.h]);
  assert.deepEqual(heads, [
    ['OSCILLATORS', 64, 730, 430, 40],
    ['MOD OSC · NOISE · FEEDBACK', 794, 330, 430, 40],
    ['FILTERS', 1124, 500, 430, 40],
    ['MASTER', 1624, 232, 430, 40],
    ['MODULATION', 64, 1100, 314, 34],
    ['MACRO CONTROL', 1164, 330, 314, 34],
    ['EFFECTS', 1494, 362, 314, 34],
  ]);
  const placed = (id) => { const e = p.$(id); const s = p.stagePos(e); return [s.x, s.y, e._box.w, e._box.h]; };
  assert.deepEqual(placed('#panel'), [64, 0, 1792, 800]);
  assert.deepEqual(placed('#lower'), [64, 430, 1792, 314]);
  assert.deepEqual(placed('#panel-foot'), [64, 744, 1792, 56]);
  assert.deepEqual(placed('#bed'), [64, 812, 1792, 388]);
  assert.deepEqual(placed('#strip'), [64, 812, 1792, 78]);
  assert.deepEqual(placed('#wheelbox'), [78, 898, 222, 294]);
  assert.deepEqual(placed('#keys'), [310, 898, 1532, 294]);
  assert.deepEqual(placed('#overlay-fx'), [64, 0, 1792, 744]);
  assert.deepEqual(placed('#overlay-matrix'), [64, 0, 1792, 744]);
  assert.equal(p.$('#overlay-fx').hidden, true);
  assert.equal(p.$('#overlay-matrix').hidden, true);
});

test('controls at their stage positions', async () => {
  const p = await page();
  // Knob centres: the section body's origin on the stage plus the position in the body.
  const OSC = [64, 40];
  const MOD = [794, 40];
  const FLT = [1124, 40];
  const MST = [1624, 40];
  const PANE = [64, 464 + 56];
  const MAC = [1164, 464];
  const FXS = [1494, 464];
  const knobs = [
    ['osc1.range', OSC, 136, 56, 50], ['osc1.freq', OSC, 248, 56, 54], ['osc1.wave', OSC, 368, 56, 50],
    ['osc1.warp', OSC, 486, 56, 54], ['osc1.vol', OSC, 590, 56, 54], ['osc1.route', OSC, 680, 56, 44],
    ['osc2.freq', OSC, 248, 186, 54], ['osc3.route', OSC, 680, 316, 44],
    ['mo.semis', MOD, 50, 62, 46], ['mo.rm', MOD, 138, 54, 42], ['mo.pm', MOD, 212, 54, 42], ['mo.pos', MOD, 286, 54, 42],
    ['noise.color', MOD, 70, 192, 50], ['noise.vol', MOD, 180, 192, 54], ['noise.route', MOD, 280, 192, 44],
    ['feedback.amt', MOD, 70, 322, 50], ['feedback.route', MOD, 170, 322, 44], ['drift', MOD, 272, 322, 44],
    ['f1.cutoff', FLT, 170, 58, 62], ['f1.res', FLT, 270, 58, 52], ['f1.drive', FLT, 360, 58, 46], ['f1.kbd', FLT, 446, 58, 46],
    ['f2.cutoff', FLT, 170, 188, 62], ['f2.kbd', FLT, 446, 188, 46],
    ['serpar', FLT, 150, 318, 56], ['f1.mix', FLT, 280, 318, 50], ['f2.mix', FLT, 400, 318, 50],
    ['master', MST, 78, 58, 64], ['tune', MST, 62, 188, 54], ['glide', MST, 160, 178, 42],
    ['env1.delay', PANE, 52, 84, 50], ['env4.release', PANE, 612, 84, 50], ['env2.sustain', PANE, 452, 84, 50],
    ['lfo1.rate', PANE, 56, 108, 54], ['lfo3.glide', PANE, 440, 108, 46],
    ['macro1', MAC, 44, 50, 44], ['macro4', MAC, 284, 50, 44], ['macro5', MAC, 44, 168, 44], ['macro8', MAC, 284, 168, 44],
  ];
  for (const [id, [ox, oy], x, y, size] of knobs) {
    const box = p.$('.knob[data-id="' + id + '"]');
    const c = p.centre(box);
    assert.deepEqual([c.x, c.y], [ox + x, oy + y], id);
    assert.equal(box._box.w, size + (id.endsWith('.wave') ? 80 : 60), id + ' size');
  }
  // The same parameter in the small EFFECTS strip and in the overlay.
  const inStrip = (id) => p.centre(p.$$('.knob[data-id="' + id + '"]')[0]);
  const inOverlay = (id) => p.centre(p.$$('#overlay-fx .knob[data-id="' + id + '"]')[0]);
  assert.deepEqual(inStrip('fuzz.amount'), { x: FXS[0] + 6 + 34, y: FXS[1] + 6 + 72 });
  assert.deepEqual(inStrip('echo.mix'), { x: FXS[0] + 6 + 34, y: FXS[1] + 140 + 72 });
  assert.deepEqual(inStrip('reverb.mix'), { x: FXS[0] + 242 + 34, y: FXS[1] + 140 + 72 });
  const card = (i, x, y) => ({ x: 64 + 14 + i * 296 + x, y: 14 + y });
  assert.deepEqual(inOverlay('fuzz.amount'), card(0, 76, 150));
  assert.deepEqual(inOverlay('fuzz.level'), card(0, 206, 320));
  assert.deepEqual(inOverlay('ensemble.mix'), card(2, 141, 150));
  assert.deepEqual(inOverlay('echo.tone'), card(3, 141, 480));
  assert.deepEqual(inOverlay('oilcan.time'), card(4, 206, 150));
  assert.deepEqual(inOverlay('reverb.mix'), card(5, 76, 250));
  assert.deepEqual(inOverlay('reverb.drip'), card(5, 206, 420));
  assert.equal(p.$('#overlay-fx .knob[data-id="reverb.drip"]')._box.w, 72 + 60);
  // Matrix cards: the DEPTH knob at (300, 102) in a 4 x 4 grid.
  assert.deepEqual(p.centre(p.$('.knob[data-id="mod1.amt"]')), { x: 64 + 14 + 300, y: 14 + 102 });
  assert.deepEqual(p.centre(p.$('.knob[data-id="mod16.amt"]')), { x: 64 + 14 + 3 * 444 + 300, y: 14 + 3 * 180 + 102 });
  assert.deepEqual(p.stagePos(p.$('.mx-card[data-slot="7"]')), { x: 64 + 14 + 2 * 444, y: 14 + 180 });
  // Rockers, banks and chips by their top left corners.
  const corners = [
    ['.rocker[data-id="osc1.on"]', OSC, 22, 44], ['.rocker[data-id="osc3.on"]', OSC, 22, 304],
    ['.rocker[data-id="glide.on"]', MST, 192, 164], ['.rocker[data-id="a440"]', MST, 118, 294],
    ['.rocker[data-id="env1.loop"]', PANE, 676, 52], ['.rocker[data-id="lfo2.sync"]', PANE, 118, 76],
    ['.rocker[data-id="lfo2.key"]', PANE, 282, 76], ['.rocker[data-id="lfo2.uni"]', PANE, 336, 76],
    ['.bank[data-id="f1.type"]', FLT, 4, 22], ['.bank[data-id="f2.type"]', FLT, 4, 152], ['.bank[data-id="voice"]', MST, 4, 268],
    ['.kind-button[data-id="lfo4.kind"]', PANE, 14, 6], ['.mod-view[data-lfo="1"]', PANE, 530, 10],
    ['.env-pane[data-env="1"] .env-graph', PANE, 730, 10],
  ];
  for (const [selector, [ox, oy], x, y] of corners) assert.deepEqual(p.stagePos(p.$(selector)), { x: ox + x, y: oy + y }, selector);
  const chipAt = (id) => p.stagePos(p.$('.chip[data-id="' + id + '"]').parentNode);
  // A chip's holder starts at the chip's top, or 16 px above it with a title.
  assert.deepEqual(chipAt('mo.pm_osc'), { x: MOD[0] + 212 - 31, y: MOD[1] + 80 });
  assert.deepEqual(chipAt('bend'), { x: MST[0] + 166, y: MST[1] + 304 - 16 });
  assert.deepEqual(chipAt('lfo1.div'), { x: PANE[0] + 170, y: PANE[1] + 88 - 16 });
  assert.deepEqual(chipAt('mod5.src'), { x: 64 + 14 + 14, y: 14 + 180 + 70 - 16 });
  assert.equal(p.$$('.tab').map((t) => p.stagePos(t).x).join(','), [0, 1, 2, 3, 4, 5, 6, 7].map((k) => 64 + 8 + k * 112).join(','));
  assert.deepEqual(p.$$('.handle').slice(8, 11).map((h) => [h.textContent, p.stagePos(h).x, p.stagePos(h).y]),
    [['✛ VEL', 64 + 914, 464 + 16], ['✛ KEY', 64 + 974, 464 + 16], ['✛ MW', 64 + 1034, 464 + 16]]);
  // Knob sizes and slots: three slots only on knobs that carry a destination.
  assert.equal(p.$$('.knob[data-id="osc1.range"] .slot').length, 0);
  assert.equal(p.$$('.knob[data-id="osc1.freq"] .slot').length, 3);
  assert.equal(p.$$('.knob[data-id="macro1"] .slot').length, 0);
  assert.equal(p.$$('.knob[data-id="lfo2.rate"] .slot').length, 3);
  assert.equal(p.$$('.knob[data-id="lfo3.rate"] .slot').length, 0);
});

test('scale legends follow the knob size, its slots and its scale kind', async () => {
  const p = await page();
  const legends = (id) => p.$$('.knob[data-id="' + id + '"] .legend').map((t) => t.textContent);
  const ticks = (id) => p.$$('.knob[data-id="' + id + '"] .tick').length;
  const cases = [
    ['osc1.freq', ['0'], 15],
    ['f1.cutoff', ['5'], 11],
    ['osc1.route', ['F1', 'F2'], 11],
    ['serpar', ['5'], 11],
    ['noise.color', ['W', 'D'], 11],
    ['mo.semis', ['-48', '+48'], 11],
    ['mod1.amt', ['-', '+', '0'], 11],
    ['f1.mix', ['0', '5', '10'], 11],
    ['macro1', [], 11],
    ['fuzz.amount', [], 11, 0],
    ['reverb.mix', ['0', '2', '4', '6', '8', '10'], 11, 1],
    ['osc1.range', [], 6],
    ['osc1.wave', [], 8],
  ];
  for (const [id, expected, tickCount, which = 0] of cases) {
    const box = p.$$('.knob[data-id="' + id + '"]')[which];
    assert.deepEqual([...box.querySelectorAll('.legend')].map((t) => t.textContent), expected, id);
    assert.equal(box.querySelectorAll('.tick').length, tickCount, id + ' ticks');
  }
  assert.deepEqual(legends('tune'), ['0']);
  assert.equal(ticks('tune'), 11);
  assert.deepEqual(p.$$('.knob[data-id="osc2.range"] .pos-label').map((t) => t.textContent), ['LO', "32'", "16'", "8'", "4'", "2'"]);
  assert.equal(p.$$('.knob[data-id="osc2.wave"] .wave-icon').length, 8);
});

test('the modulation tabs and the modulator kinds showing and hiding their editors', async () => {
  const p = await page();
  assert.deepEqual(p.$$('.tab .tab-text').map((t) => t.textContent), ['ENV 1', 'ENV 2', 'ENV 3', 'ENV 4', '5 LFO', '6 LFO', '7 LFO', '8 LFO']);
  p.tap(p.$('.tab[data-tab="4"]'));
  assert.ok(p.$('.tab[data-tab="4"]').classList.contains('on'));
  const pane = p.$('.mod-pane[data-lfo="1"]');
  assert.equal(pane.hidden, false);
  assert.equal(p.$$('.env-pane').every((e) => e.hidden), true);
  const waveChip = pane.querySelector('.chip[data-id="lfo1.wave"]').parentNode;
  const glide = pane.querySelector('.knob[data-id="lfo1.glide"]');
  const view = pane.querySelector('.mod-view');
  const hint = () => view.querySelector('.graph-label').textContent;
  assert.deepEqual([waveChip.hidden, glide.hidden, view.classList.contains('steps'), hint()], [false, true, false, '']);
  assert.equal(view.querySelector('.wave-line').getAttribute('points').split(' ').length, 161);
  const steps = [...p.patch.lfo[0].step_level];
  const kind = pane.querySelector('.kind-button');
  assert.equal(kind.textContent, 'LFO');
  p.tap(kind);
  assert.equal(kind.textContent, 'PERFORMER');
  assert.deepEqual([waveChip.hidden, glide.hidden, view.classList.contains('steps'), hint()],
    [true, true, true, 'TAP A STEP: SHAPE · DRAG: LEVEL']);
  assert.equal(p.text('.tab[data-tab="4"] .tab-text'), '5 PERF');
  // Untouched steps were filled so that the sequence is audible.
  assert.deepEqual([...p.patch.lfo[0].step_shape].slice(0, 4), [10, 0, 11, 1]);
  p.tap(kind);
  assert.equal(kind.textContent, 'STEPPER');
  assert.deepEqual([waveChip.hidden, glide.hidden, hint()], [true, false, 'DRAG ACROSS THE STEPS: LEVEL']);
  assert.equal(view.querySelectorAll('.bar').length, 16);
  assert.equal(p.text('.tab[data-tab="4"] .tab-text'), '5 STEP');
  const stepped = [...p.patch.lfo[0].step_level];
  p.tap(kind);
  assert.equal(kind.textContent, 'LFO');
  assert.equal(view.querySelectorAll('.bar').length, 0, 'no step editor for an LFO');
  assert.deepEqual([...p.patch.lfo[0].step_level], stepped, 'the steps keep their values');
  assert.deepEqual([...p.patch.lfo[0].step_shape].slice(0, 4), [10, 0, 11, 1]);
  assert.deepEqual(steps, new Array(16).fill(127));
  // RATE dims while SYNC is on, DIVISION while it is off.
  const rate = pane.querySelector('.knob[data-id="lfo1.rate"]');
  const division = pane.querySelector('.chip[data-id="lfo1.div"]').parentNode;
  assert.deepEqual([rate.classList.contains('dim'), division.classList.contains('dim')], [false, true]);
  p.tap(pane.querySelector('.rocker[data-id="lfo1.sync"]'));
  assert.deepEqual([rate.classList.contains('dim'), division.classList.contains('dim')], [true, false]);
});

test('the envelope graph draws the stages; a negative D-level decays to the sustain level', async () => {
  const p = await page();
  const graph = p.$('.env-pane[data-env="2"] .env-graph');
  assert.equal(graph.querySelector('.graph-label').textContent, 'ENVELOPE 2');
  assert.equal(p.$('.env-pane[data-env="4"] .graph-label').textContent, 'ENVELOPE 4 · LOUDNESS');
  const points = () => graph.querySelector('.env-line').getAttribute('d').split(' ').map((s) => s.slice(1).split(',').map(Number));
  const env = p.patch.env[1];
  Object.assign(env, { delay: 0, attack: 8000, decay: 16000, sustain: 16384, release: 12000, att_level: 32767, dec_level: -1, sust_time: 0 });
  p.ui.refresh(false);
  const q = (v) => v / 32767;
  const len = (v) => 0.12 + Math.pow(q(v), 1.6);
  const times = [0, len(8000), len(8000) + len(16000), len(8000) + len(16000) + 0.7];
  times.push(times[3] + len(12000));
  const x = (t) => 12 + t / times[4] * 336;
  const y = (l) => 200 - 14 - l * 166;
  const expected = [[x(times[0]), y(0)], [x(times[1]), y(1)], [x(times[2]), y(0.5)], [x(times[3]), y(0.5)], [x(times[4]), y(0)]];
  const got = points();
  assert.equal(got.length, expected.length);
  got.forEach(([gx, gy], i) => assert.ok(near(gx, expected[i][0], 0.01) && near(gy, expected[i][1], 0.01), 'point ' + i));
  assert.equal(graph.querySelectorAll('.env-dots circle').length, 3);
  assert.match(graph.querySelector('.env-fill').getAttribute('d'), / L348\.00,186 L12,186 Z$/);
  // A delay and an S-time add their stages; a set D-level is its own level.
  Object.assign(env, { delay: 10000, sust_time: 5000, dec_level: 30000 });
  p.ui.refresh(false);
  const more = points();
  assert.equal(more.length, 7);
  assert.ok(near(more[1][1], y(0), 0.01), 'the delay stays at 0');
  assert.ok(near(more[3][1], y(30000 / 32767), 0.01), 'the decay ends at the D-level');
  assert.ok(near(more[4][1], y(0.5), 0.01), 'the S-time ends at the sustain level');
  assert.equal(graph.querySelectorAll('.env-dots circle').length, 5);
});

test('the step editor: STEPPER levels on press and drag, PERFORMER shapes by a tap and levels by a drag', async () => {
  const p = await page();
  p.ui.selectTab(5);
  const pane = p.$('.mod-pane[data-lfo="2"]');
  const view = pane.querySelector('.mod-view');
  const origin = p.stagePos(view);
  const mid = 94;
  const A = 86;
  const at = (k, v) => ({ x: origin.x + k * 35 + 17, y: origin.y + mid - v * A });
  p.tap(pane.querySelector('.kind-button'));
  p.tap(pane.querySelector('.kind-button'));
  assert.equal(M.get(p.patch, 'lfo2.kind'), 2);
  const s0 = sends(p);
  p.advance(1000);
  p.pointer(view, 'pointerdown', at(3, 0.5));
  assert.equal(p.patch.lfo[1].step_level[3], 64);
  p.advance(20);
  p.pointer(view, 'pointermove', at(4, -1));
  p.pointer(view, 'pointermove', at(5, 2));
  p.pointer(view, 'pointerup', at(5, 2));
  assert.deepEqual([p.patch.lfo[1].step_level[4], p.patch.lfo[1].step_level[5]], [-127, 127]);
  assert.ok(sends(p) > s0);
  // PERFORMER: a tap opens the shape picker of that step; a vertical drag sets levels.
  p.tap(pane.querySelector('.kind-button'));
  p.tap(pane.querySelector('.kind-button'));
  assert.equal(M.get(p.patch, 'lfo2.kind'), 1);
  const levels = [...p.patch.lfo[1].step_level];
  p.pointer(view, 'pointerdown', at(6, 0.2));
  p.pointer(view, 'pointermove', { x: at(6, 0.2).x, y: at(6, 0.2).y - 4 });
  p.pointer(view, 'pointerup', { x: at(6, 0.2).x, y: at(6, 0.2).y - 4 });
  assert.deepEqual([...p.patch.lfo[1].step_level], levels, 'a 4 px move sets no level');
  assert.equal(p.$('#picker').hidden, false);
  assert.equal(p.$('#picker .pick-title').textContent, 'STEP 7 SHAPE');
  assert.equal(p.$$('#picker .pick-option').length, 32);
  assert.equal(p.$$('#picker .pick-option svg').length, 32);
  assert.equal(p.$('#picker .pick-grid').style.gridTemplateColumns, 'repeat(4, 176px)');
  assert.equal(p.$$('#picker .pick-option.on').length, 1);
  // The editor sits low on the stage, so the picker opens above it, kept 20 px from the top.
  const box = p.$('#picker .pick-box');
  assert.equal(box._box.y, 20);
  assert.equal(p.$$('#picker .pick-option')[18].textContent, 'HALF SINE');
  p.pointer(p.$$('#picker .pick-option')[18], 'pointerup', { x: 0, y: 0 });
  assert.equal(p.patch.lfo[1].step_shape[6], 18);
  p.pointer(view, 'pointerdown', at(8, 0.2));
  p.pointer(view, 'pointermove', at(8, 0.9));
  p.pointer(view, 'pointerup', at(8, 0.9));
  assert.equal(p.patch.lfo[1].step_level[8], Math.round(0.9 * 127));
  assert.equal(p.$('#picker').hidden, true);
  // The LFO kind has no step editor: a press does nothing.
  p.tap(pane.querySelector('.kind-button'));
  p.tap(pane.querySelector('.kind-button'));
  assert.equal(M.get(p.patch, 'lfo2.kind'), 0);
  const before = JSON.stringify(p.patch.lfo[1]);
  p.pointer(view, 'pointerdown', at(2, 0.3));
  p.pointer(view, 'pointerup', at(2, 0.3));
  assert.equal(JSON.stringify(p.patch.lfo[1]), before);
  assert.equal(p.$('#picker').hidden, true);
});

test('the macro destination text follows the first slot with that macro as its source', async () => {
  const p = await page();
  const dest = (n) => p.text('.macro-dest[data-macro="' + n + '"]');
  assert.equal(dest(2), '—');
  const mod = p.patch.mod;
  Object.assign(mod[10], { src: M.SRC.MACRO2, dst: M.DST.PAN, amount: 1000 });
  Object.assign(mod[12], { src: M.SRC.MACRO2, dst: M.DST.F2_CUTOFF, amount: 1000 });
  Object.assign(mod[4], { src: M.SRC.MACRO2, dst: 0, amount: 0 });
  p.ui.refresh(false);
  assert.equal(dest(2), 'PAN');
  Object.assign(mod[3], { src: M.SRC.MACRO2, dst: M.DST.DRIVE, amount: 1000 });
  p.ui.refresh(false);
  assert.equal(dest(2), 'DRIVE');
  assert.equal(dest(3), '—');
  assert.deepEqual(p.$$('.handle').filter((h) => /^✛ \d$/.test(h.textContent)).map((h) => h.textContent),
    ['✛ 1', '✛ 2', '✛ 3', '✛ 4', '✛ 5', '✛ 6', '✛ 7', '✛ 8']);
});

test('the matrix: SOURCE and DESTINATION chips, a dimmed DEPTH, and CLEAR that always sends', async () => {
  const p = await page();
  p.ui.toggleOverlay('matrix');
  const card = (n) => p.$('.mx-card[data-slot="' + n + '"]');
  assert.equal(card(1).querySelector('.card-title').textContent, 'SLOT 1');
  assert.equal(card(1).querySelector('.chip[data-id="mod1.src"]').textContent, 'ENVELOPE 1');
  assert.equal(card(1).querySelector('.chip[data-id="mod1.dst"]').textContent, 'CUTOFF');
  assert.equal(card(3).querySelector('.chip[data-id="mod3.src"]').textContent, 'NONE');
  assert.equal(card(3).querySelector('.chip[data-id="mod3.dst"]').textContent, 'OFF');
  assert.ok(card(3).querySelector('.knob').classList.contains('dim'));
  assert.ok(!card(1).querySelector('.knob').classList.contains('dim'));
  // CLEAR on an empty slot still sends the patch and marks the preset edited.
  p.advance(1000);
  const s0 = sends(p);
  p.tap(card(3).querySelector('.clear'));
  assert.equal(sends(p), s0 + 1);
  assert.equal(p.$('#display .p-edit').hidden, false);
  p.advance(1000);
  p.tap(card(1).querySelector('.clear'));
  assert.deepEqual({ ...p.patch.mod[0] }, { src: 0, dst: 0, amount: 0 });
  assert.ok(card(1).querySelector('.knob').classList.contains('dim'));
  assert.deepEqual(p.$$('.knob[data-id="f1.cutoff"] .slot').map((s) => s.textContent), ['MW', '', '']);
  // Picking a source through the chip's picker.
  p.tap(card(3).querySelector('.chip[data-id="mod3.src"]'));
  assert.equal(p.$$('#picker .pick-option').length, 25);
  p.pointer(p.$$('#picker .pick-option')[M.SRC.RANDOM], 'pointerup', { x: 0, y: 0 });
  assert.equal(p.patch.mod[2].src, M.SRC.RANDOM);
  assert.equal(card(3).querySelector('.chip[data-id="mod3.src"]').textContent, 'RANDOM');
  assert.ok(card(3).querySelector('.knob').classList.contains('dim'), 'still dim without a destination');
});

test('overlay switching and the strip buttons', async () => {
  const p = await page();
  const state = () => [p.$('#overlay-matrix').hidden, p.$('#overlay-fx').hidden, p.text('#btn-matrix'), p.text('#btn-fx'),
    p.$('#btn-matrix').classList.contains('open'), p.$('#btn-fx').classList.contains('open')];
  assert.deepEqual(state(), [true, true, 'MATRIX', 'EFFECTS', false, false]);
  p.tap(p.$('#btn-matrix'));
  assert.deepEqual(state(), [false, true, 'PANEL', 'EFFECTS', true, false]);
  p.tap(p.$('#btn-fx'));
  assert.deepEqual(state(), [true, false, 'MATRIX', 'PANEL', false, true]);
  p.tap(p.$('#btn-fx'));
  assert.deepEqual(state(), [true, true, 'MATRIX', 'EFFECTS', false, false]);
  // The head of a unit in the small EFFECTS strip opens and closes the overlay.
  p.tap(p.$('.fx-box[data-unit="echo"] .fx-head'));
  assert.deepEqual(state(), [true, false, 'MATRIX', 'PANEL', false, true]);
  p.tap(p.$('.fx-box[data-unit="tape"] .fx-head'));
  assert.deepEqual(state(), [true, true, 'MATRIX', 'EFFECTS', false, false]);
  p.ui.toggleOverlay('nonsense');
  assert.deepEqual(state(), [true, true, 'MATRIX', 'EFFECTS', false, false]);
});

test('the effects: on switches and LEDs, the ENSEMBLE mode, delay sync and what plays', async () => {
  const p = await page();
  p.ui.toggleOverlay('fx');
  const card = (u) => p.$('.fx-card[data-unit="' + u + '"]');
  assert.deepEqual(p.$$('.fx-card .card-head').map((h) => h.textContent), ['OCT FUZZ', 'TAPE', 'ENSEMBLE', 'BBD ECHO', 'OIL CAN', 'REVERB']);
  const led = card('echo').querySelector('.led.red');
  assert.equal(led.classList.contains('lit'), false);
  p.tap(card('echo').querySelector('.rocker[data-id="echo.on"]'));
  assert.equal(led.classList.contains('lit'), true);
  assert.ok(near(M.get(p.patch, 'echo.mix'), 0.5, 1e-4));
  // The small strip's rocker is the same switch.
  assert.ok(p.$('.fx-box[data-unit="echo"] .rocker[data-id="echo.on"]').classList.contains('on'));
  assert.equal(card('ensemble').querySelector('.led.red'), null, 'no LED without an on/off level');
  // Synced to "2 BAR": what plays is the longest division that fits.
  const division = card('echo').querySelector('.chip[data-id="echo.div"]');
  assert.ok(division.parentNode.classList.contains('dim'));
  p.tap(card('echo').querySelector('.rocker[data-id="echo.sync"]'));
  assert.ok(!division.parentNode.classList.contains('dim'));
  M.set(p.patch, 'echo.div', 12);
  p.ui.refresh(false);
  assert.equal(card('echo').querySelector('.plays').textContent, 'PLAYS 1/4.* · 750 ms');
  assert.equal(division.textContent, '2 BAR');
  M.set(p.patch, 'oilcan.div', 12);
  p.ui.refresh(false);
  assert.equal(card('oilcan').querySelector('.plays').textContent, 'PLAYS 1/4* · 500 ms');
  // ENSEMBLE: the bank in the overlay, the cycling chip in the strip.
  p.pointer(card('ensemble').querySelectorAll('.b-row')[3], 'pointerdown', { x: 0, y: 0 });
  assert.equal(p.text('.fx-box[data-unit="ensemble"] .chip'), 'I+II');
  p.tap(p.$('.fx-box[data-unit="ensemble"] .chip'));
  assert.equal(M.get(p.patch, 'ensemble.mode'), 4);
  assert.deepEqual(p.$$('.bank[data-id="reverb.type"] .b-row').map((r) => r.textContent), ['TWIN TANK', 'SPRING']);
  assert.match(p.text('.fx-note'), /^Dimmed controls arrive with the new effects engine; until then ENSEMBLE, BBD ECHO, REVERB and TAPE drive play/);
});

test('the A-440 switch plays note 69 while it is on', async () => {
  const p = await page();
  const a = p.$('.rocker[data-id="a440"]');
  p.tap(a);
  assert.ok(a.classList.contains('on'));
  p.tap(a);
  assert.ok(!a.classList.contains('on'));
  assert.deepEqual(p.native.calls.filter((c) => c[0] === 'noteOn' || c[0] === 'noteOff'), [['noteOn', 69, 100], ['noteOff', 69]]);
  assert.equal(p.$('.r-label').parentNode !== null, true);
  assert.ok(p.$$('.r-label').some((l) => l.textContent === 'A-440'));
});

test('the pilot lamp and the status line follow the status poll', async () => {
  let status = { voices: 2, midi: 5, sampleRate: 48000, latencyMs: 5.6, midiDevices: [3, 'Keystation 49 MK3 MIDI 1'] };
  const native = recordingNative();
  native.getStatus = () => JSON.stringify(status);
  const p = await openPage({ native });
  p.advance(100);
  assert.equal(p.text('.info'), '48.0 kHz · 6 ms · KEYSTATION 49 ');
  assert.equal(p.$$('.voices .led.lit').length, 2);
  assert.equal(Number(p.$('.pilot').style.opacity), Number((0.72 + 0.28 * 2 / 3).toFixed(3)));
  assert.equal(p.$('.led.midi').classList.contains('lit'), false);
  status = Object.assign({}, status, { midi: 6, voices: 12, sampleRate: 0, latencyMs: 0, midiDevices: [] });
  p.advance(100);
  assert.equal(p.$('.led.midi').classList.contains('lit'), true);
  assert.equal(p.text('.info'), 'NO MIDI IN');
  assert.equal(p.$$('.voices .led.lit').length, 8);
  assert.equal(Number(p.$('.pilot').style.opacity), 1);
  p.advance(150);
  assert.equal(p.$('.led.midi').classList.contains('lit'), false);
  // An answer that is no status changes nothing.
  native.getStatus = () => 'garbage';
  p.advance(300);
  assert.equal(p.text('.info'), 'NO MIDI IN');
  // Without a native side the info line says so until the first poll.
  const mock = await openPage({ before: (w) => { w.localStorage.clear(); } });
  assert.equal(mock.text('.info'), 'DESKTOP PREVIEW');
});
