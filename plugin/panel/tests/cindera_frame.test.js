'use strict';
// The CINDERA page's frame in jsdom: the scaled stage, the control kit (knobs, slots, source
// handles, rockers, chips and the picker), the edit-and-send loop with its throttle, the hooks the
// plug-in calls, the start and the fragment.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');
const Factory = require('../factory.js');
const { openPage, recordingNative, plain } = require('./support/page');

const bank = Factory.build(Core, M);
const b64 = (p) => Core.b64encode(Core.qzpWrite(p));
const image = (p) => Buffer.from(Core.qzpWrite(p)).toString('hex');

async function page(options = {}) {
  const native = options.native || recordingNative(options.nativeOptions);
  const p = await openPage(Object.assign({ native }, options));
  p.native = native;
  return p;
}
function noErrors(p) { assert.deepEqual(p.errors.map(String), []); }
const sends = (p) => p.native.of('loadPreset').length;
const lastSent = (p) => Buffer.from(Core.qzpWrite(Core.qzpRead(Core.b64decode(p.native.of('loadPreset').at(-1)[1])))).toString('hex');
const angle = (p, id) => Number(/rotate\(([-\d.]+)deg\)/.exec(p.$('.knob[data-id="' + id + '"] .k-cap').style.transform)[1]);

test('the stage fits the window with equal bars, and follows a resize', async () => {
  const cases = [
    [960, 600, 0, 0, 0.5],
    [1920, 1000, 160, 0, 1000 / 1200],
    [1920, 1200, 0, 0, 1],
    [1000, 1000, 0, 188, 1000 / 1920],
  ];
  for (const [w, h, x, y, scale] of cases) {
    const p = await page({ width: w, height: h });
    const v = p.view();
    assert.equal(v.scale, scale, w + 'x' + h);
    assert.deepEqual([v.x, v.y], [x, y], w + 'x' + h);
    // The bars on both sides are equal.
    assert.ok(Math.abs(w - (v.x + 1920 * v.scale) - v.x) < 1e-9);
    noErrors(p);
  }
  const p = await page({ width: 1920, height: 1200 });
  p.window.innerWidth = 960;
  p.window.innerHeight = 600;
  p.window.dispatchEvent(new p.window.Event('resize'));
  assert.equal(p.view().scale, 0.5);
  assert.equal(p.$('#fit-chip').hidden, true, 'the FIT chip shows only when zoomed');
});

test('the stage is marked for moving only while the view moves', async () => {
  const p = await page();
  const stage = p.$('#stage');
  p.window.dispatchEvent(new p.window.Event('resize'));
  assert.equal(stage.style.willChange, 'transform');
  p.advance(249);
  assert.equal(stage.style.willChange, 'transform');
  p.advance(1);
  assert.equal(stage.style.willChange, '');
});

test('start: entry 0 is loaded and sent; a host state is shown without a send', async () => {
  const p = await page();
  assert.equal(sends(p), 1);
  assert.equal(lastSent(p), image(bank[0]));
  assert.equal(p.text('#display .p-num'), 'F01');
  assert.equal(p.text('#display .p-name'), 'WALNUT BASS');
  assert.equal(p.$('#display .p-edit').hidden, true);

  const velvet = bank[3];
  const state = { b64: b64(velvet), ui: { kind: 'F', name: 'Velvet Pad', dirty: true }, serial: 3 };
  const withHost = await openPage({ shim: true, init: { state, presets: [], status: null } });
  assert.deepEqual(withHost.events.filter((e) => e.op === 'patch'), [], 'nothing is sent for a host state');
  assert.equal(withHost.text('#display .p-num'), 'F04');
  assert.equal(withHost.$('#display .p-edit').hidden, false, 'the host state keeps its dirty flag');
  assert.equal(image(withHost.patch), image(velvet));
  assert.deepEqual(plain(withHost.ui.hostState()), { kind: 'F', name: 'Velvet Pad', dirty: true });
  noErrors(withHost);
});

test('the fragment fx,p3,t5 opens EFFECTS, loads the fourth entry and selects modulator 6', async () => {
  const p = await page({ hash: 'fx,p3,t5' });
  assert.equal(p.$('#overlay-fx').hidden, false);
  assert.equal(p.$('#overlay-matrix').hidden, true);
  assert.equal(p.text('#display .p-num'), 'F04');
  assert.equal(lastSent(p), image(bank[3]));
  assert.equal(p.$('.tab[data-tab="5"]').classList.contains('on'), true);
  assert.equal(p.$('.mod-pane[data-lfo="2"]').hidden, false);
  assert.equal(p.$('.env-pane[data-env="1"]').hidden, true);
  const m = await page({ hash: 'matrix,t2' });
  assert.equal(m.$('#overlay-matrix').hidden, false);
  assert.equal(m.$('.env-pane[data-env="3"]').hidden, false);
  assert.equal(m.text('#btn-matrix'), 'PANEL');
  assert.equal(m.text('#btn-fx'), 'EFFECTS');
});

test('twenty edits within 17 ms give at most two sends, the last one final', async () => {
  const p = await page();
  p.advance(1000);
  const before = sends(p);
  const hit = p.knob('f1.cutoff');
  for (let i = 0; i < 20; i++) {
    p.wheel(hit, -100);
    p.advance(0.8);
  }
  p.advance(17);
  const made = sends(p) - before;
  assert.ok(made >= 1 && made <= 2, made + ' sends');
  assert.equal(lastSent(p), image(p.patch), 'the last send carries the final patch');
  assert.ok(Math.abs(M.get(p.patch, 'f1.cutoff') - (M.get(bank[0], 'f1.cutoff') + 20 * 0.025)) < 1e-3);
  // A send after a quiet time goes out at once.
  p.advance(100);
  p.wheel(hit, -100);
  assert.equal(sends(p) - before, made + 1);
  noErrors(p);
});

test('knob drags: a tap, the 6 px threshold, the drag scale, fine mode and detents', async () => {
  const p = await page();
  const hit = p.knob('f1.res');
  const start = M.get(p.patch, 'f1.res');
  const s0 = sends(p);
  // A 5 px move is a tap: nothing changes.
  p.advance(1000);
  p.drag(hit, [[0, -5]]);
  assert.equal(M.get(p.patch, 'f1.res'), start);
  assert.equal(sends(p), s0);
  // Once past 6 px, each upward move changes the value by dy / 260 of the range.
  p.advance(1000);
  p.drag(hit, [[0, -7], [0, -59]]);
  assert.ok(Math.abs(M.get(p.patch, 'f1.res') - (start + 52 / 260)) < 1e-4);
  // Shift: 0.12 of that.
  const mid = M.get(p.patch, 'f1.res');
  p.advance(1000);
  p.drag(hit, [[0, -7], [0, -59]], { shiftKey: true });
  assert.ok(Math.abs(M.get(p.patch, 'f1.res') - (mid + 0.12 * 52 / 260)) < 1e-4);
  // The cap turns by its transform alone, -150 to +150 degrees over the range.
  assert.ok(Math.abs(angle(p, 'f1.res') - (-150 + 300 * M.get(p.patch, 'f1.res'))) < 0.01);
  // A detent of six positions moves one position per 30 px x 6 / 5 of drag.
  const range = p.knob('osc1.range');
  const r0 = M.get(p.patch, 'osc1.range');
  p.advance(1000);
  p.drag(range, [[0, -7], [0, -7 - 36]]);
  assert.equal(M.get(p.patch, 'osc1.range'), r0 + 1);
  assert.equal(angle(p, 'osc1.range'), (r0 + 1 - 2.5) * 50);
  noErrors(p);
});

test('a long press turns on fine mode and the tooltip says so', async () => {
  const p = await page();
  const hit = p.knob('master');
  const c = p.centre(hit);
  p.pointer(hit, 'pointerdown', c);
  assert.equal(p.text('#tip .tl'), 'VOLUME');
  assert.equal(p.text('#tip .tv'), M.format('master', M.get(p.patch, 'master')));
  p.advance(450);
  assert.equal(p.text('#tip .tl'), 'VOLUME · FINE');
  const v0 = M.get(p.patch, 'master');
  p.pointer(hit, 'pointermove', { x: c.x, y: c.y - 7 });
  p.pointer(hit, 'pointermove', { x: c.x, y: c.y - 33 });
  p.pointer(hit, 'pointerup', { x: c.x, y: c.y - 33 });
  assert.ok(Math.abs(M.get(p.patch, 'master') - (v0 + 0.12 * 26 / 260)) < 1e-3);
  assert.ok(p.$('#tip').classList.contains('show'));
  p.advance(349);
  assert.ok(p.$('#tip').classList.contains('show'));
  p.advance(1);
  assert.ok(!p.$('#tip').classList.contains('show'), 'the tooltip hides 350 ms after a drag');
});

test('a double press restores the default and sends once; a 5 px wiggle still counts as a tap', async () => {
  const p = await page();
  const hit = p.knob('f1.cutoff');
  p.advance(1000);
  p.drag(hit, [[0, -7], [0, -80]]);
  assert.notEqual(M.get(p.patch, 'f1.cutoff'), M.P['f1.cutoff'].def);
  p.advance(1000);
  const s0 = sends(p);
  p.drag(hit, [[3, -2]]);
  p.advance(200);
  p.drag(hit, []);
  assert.ok(Math.abs(M.get(p.patch, 'f1.cutoff') - M.P['f1.cutoff'].def) < 1e-4);
  assert.equal(sends(p), s0 + 1, 'one send');
  assert.equal(p.text('#tip .tl'), 'CUTOFF · DEFAULT');
  // Presses 320 ms or more apart are two taps.
  p.advance(1000);
  p.drag(hit, [[0, -7], [0, -40]]);
  const moved = M.get(p.patch, 'f1.cutoff');
  p.advance(1000);
  p.tap(hit);
  p.advance(320);
  p.tap(hit);
  assert.equal(M.get(p.patch, 'f1.cutoff'), moved);
  // A drag between two presses is no tap.
  p.advance(1000);
  p.drag(hit, [[0, -7], [0, -20]]);
  const dragged = M.get(p.patch, 'f1.cutoff');
  p.advance(100);
  p.tap(hit);
  assert.equal(M.get(p.patch, 'f1.cutoff'), dragged);
});

test('the wheel steps: 2.5 %, 0.4 % with Shift or Ctrl, one detent, the PITCH step, and never past the range', async () => {
  const p = await page();
  const cases = [
    ['f1.res', {}, 0.025],
    ['f1.res', { shiftKey: true }, 0.004],
    ['f1.res', { ctrlKey: true }, 0.004],
    ['osc1.freq', {}, 14 * 0.025],
    ['mo.semis', {}, 1],
    ['osc1.wave', {}, 1],
  ];
  for (const [id, extra, step] of cases) {
    const before = M.get(p.patch, id);
    const e = p.wheel(p.knob(id), -120, extra);
    assert.equal(e.defaultPrevented, true, 'the page never scrolls');
    assert.ok(Math.abs(M.get(p.patch, id) - Math.min(M.P[id].max, before + step)) < 1e-3, id + ' ' + JSON.stringify(extra));
    const up = M.get(p.patch, id);
    p.wheel(p.knob(id), 0, Object.assign({ deltaX: 50 }, extra));
    assert.ok(Math.abs(M.get(p.patch, id) - Math.max(M.P[id].min, up - step)) < 1e-3, id + ' down');
  }
  for (let i = 0; i < 60; i++) p.wheel(p.knob('f1.mix'), -120);
  assert.equal(M.get(p.patch, 'f1.mix'), 1);
});

test('an unavailable knob only says so; a scale label sets its value', async () => {
  const p = await page();
  const s0 = sends(p);
  p.tap(p.knob('feedback.amt'));
  assert.equal(p.text('#toast'), 'Not in this engine version yet');
  p.wheel(p.knob('feedback.amt'), -100);
  p.wheel(p.knob('reverb.decay'), -100);
  assert.equal(sends(p), s0);
  assert.ok(p.$('.knob[data-id="feedback.amt"]').classList.contains('dim'));
  assert.ok(p.$('.knob[data-id="reverb.decay"]').classList.contains('dim'));
  // RANGE's "LO" label and WAVEFORM's fifth icon.
  p.pointer(p.$('.knob[data-id="osc2.range"] .pos[data-v="0"]'), 'pointerdown', { x: 0, y: 0 });
  assert.equal(M.get(p.patch, 'osc2.range'), 0);
  assert.equal(p.text('#tip .tv'), 'LO');
  p.pointer(p.$('.knob[data-id="osc3.wave"] .pos[data-v="4"]'), 'pointerdown', { x: 0, y: 0 });
  assert.equal(M.get(p.patch, 'osc3.wave'), 4);
  assert.ok(p.$('.knob[data-id="osc3.wave"] .pos[data-v="4"]').classList.contains('on'));
  p.advance(699);
  assert.ok(p.$('#tip').classList.contains('show'));
  p.advance(1);
  assert.ok(!p.$('#tip').classList.contains('show'));
});

test('the cap alone turns, marked for moving only while it moves', async () => {
  const p = await page();
  const box = p.$('.knob[data-id="f1.cutoff"]');
  const cap = box.querySelector('.k-cap');
  const others = [...box.children].filter((e) => e !== cap).map((e) => e.getAttribute('style'));
  const hit = p.knob('f1.cutoff');
  const c = p.centre(hit);
  p.pointer(hit, 'pointerdown', c);
  assert.equal(cap.style.willChange, 'transform');
  p.pointer(hit, 'pointermove', { x: c.x, y: c.y - 50 });
  p.pointer(hit, 'pointermove', { x: c.x, y: c.y - 90 });
  p.pointer(hit, 'pointerup', { x: c.x, y: c.y - 90 });
  assert.deepEqual([...box.children].filter((e) => e !== cap).map((e) => e.getAttribute('style')), others);
  p.advance(250);
  assert.equal(cap.style.willChange, '');
  // The shadows are radial gradients: no blur filter anywhere in the style sheet.
  const css = fs.readFileSync(path.join(__dirname, '..', 'panel.css'), 'utf8');
  assert.doesNotMatch(css, /blur\(|drop-shadow\(|backdrop-filter/);
  assert.match(css, /\.k-shadow \{[^}]*radial-gradient\(circle closest-side, rgba\(0, 0, 0, 0\.85\) 0%, rgba\(0, 0, 0, 0\.75\) 80%, rgba\(0, 0, 0, 0\.35\) 90%, rgba\(0, 0, 0, 0\) 100%\)/);
  assert.doesNotMatch(css, /will-change/, 'will-change is set only by the page while something moves');
});

test('modulation slots: the routes show under the knob; depth by drag, removal by a double press', async () => {
  const p = await page();
  // Walnut Bass routes ENVELOPE 1 and MOD WHEEL to CUTOFF.
  const slots = p.$$('.knob[data-id="f1.cutoff"] .slot');
  assert.deepEqual(slots.map((s) => s.textContent), ['E1', 'MW', '']);
  assert.equal(p.$$('.knob[data-id="f1.cutoff"] .arcs path').length, 2);
  p.tap(slots[2]);
  assert.equal(p.text('#toast'), 'Drag a modulation source (✛) onto the knob');
  const slot = M.findSlot(p.patch, M.SRC.MODWHEEL, M.DST.F1_CUTOFF);
  const a0 = p.patch.mod[slot].amount / 32767;
  p.advance(1000);
  p.drag(slots[1], [[0, -40]]);
  assert.ok(Math.abs(p.patch.mod[slot].amount / 32767 - Math.min(1, a0 + 0.2)) < 1e-4);
  assert.equal(p.text('#tip .tl'), 'MOD WHEEL → CUTOFF');
  assert.equal(p.text('#tip .tv'), '+' + Math.round(100 * (a0 + 0.2)) + '%');
  p.advance(1000);
  p.tap(slots[1]);
  p.advance(100);
  p.tap(slots[1]);
  assert.equal(p.text('#toast'), 'Modulation removed');
  assert.equal(M.findSlot(p.patch, M.SRC.MODWHEEL, M.DST.F1_CUTOFF), -1);
  assert.deepEqual(slots.map((s) => s.textContent), ['E1', '', '']);
  assert.equal(p.$('#display .p-edit').hidden, false);
});

test('drag to assign: a route of 0.3 and the answers for a repeated, a fourth and a seventeenth route', async () => {
  const p = await page();
  const vel = p.$('.handle[data-src="' + M.SRC.VEL + '"]');
  const drop = (handle, id) => {
    const from = p.centre(handle);
    const to = p.centre(p.knob(id));
    p.pointer(handle, 'pointerdown', from);
    p.pointer(handle, 'pointermove', { x: from.x + 9, y: from.y });
    assert.ok(p.$('#stage').classList.contains('assigning'));
    p.pointer(handle, 'pointermove', to);
    assert.ok(p.$('.knob[data-id="' + id + '"]').classList.contains('target'));
    p.pointer(handle, 'pointerup', to);
    assert.ok(!p.$('#stage').classList.contains('assigning'));
    assert.equal(p.$$('.ghost').length, 0);
  };
  drop(vel, 'f2.res');
  const i = M.findSlot(p.patch, M.SRC.VEL, M.DST.F2_RES);
  assert.ok(i >= 0);
  assert.equal(p.patch.mod[i].amount, M.q15(0.3));
  assert.equal(p.text('#toast'), 'VELOCITY → EMPHASIS 2: drag its slot under the knob for depth');
  const routes = JSON.stringify(p.patch.mod);
  drop(vel, 'f2.res');
  assert.equal(JSON.stringify(p.patch.mod), routes, 'a repeated route changes no slot');
  assert.equal(p.text('#toast'), 'VELOCITY → EMPHASIS 2: drag its slot under the knob for depth');
  // CUTOFF already has two routes; a third fits, a fourth does not.
  drop(p.$('.handle[data-src="' + M.SRC.KEY + '"]'), 'f1.cutoff');
  drop(vel, 'f1.cutoff');
  assert.equal(p.text('#toast'), 'This knob already has three modulation slots');
  // A full matrix.
  for (const m of p.patch.mod) if (m.src === 0 && m.dst === 0) Object.assign(m, { src: M.SRC.RANDOM, dst: M.DST.PAN, amount: 100 });
  drop(vel, 'master');
  assert.equal(p.text('#toast'), 'All 16 modulation slots are in use (MATRIX)');
  // A tap without movement.
  p.tap(vel);
  assert.equal(p.text('#toast'), 'Drag VELOCITY onto a knob to modulate it');
  // The handles on the tabs select their tab; a cancelled drag adds nothing.
  p.tap(p.$('.tab[data-tab="6"] .handle'));
  assert.ok(p.$('.tab[data-tab="6"]').classList.contains('on'));
  const macro = p.$('.handle[data-src="' + M.SRC.MACRO3 + '"]');
  const from = p.centre(macro);
  p.pointer(macro, 'pointerdown', from);
  p.pointer(macro, 'pointermove', p.centre(p.knob('osc1.vol')));
  p.pointer(macro, 'pointercancel', p.centre(p.knob('osc1.vol')));
  assert.equal(M.findSlot(p.patch, M.SRC.MACRO3, M.DST.OSC1_AMP), -1);
  noErrors(p);
});

test('rockers, banks, cycling chips and the picker', async () => {
  const p = await page();
  p.tap(p.control('osc3.on'));
  assert.equal(M.get(p.patch, 'osc3.on'), 0);
  assert.ok(!p.control('osc3.on').classList.contains('on'));
  p.tap(p.control('osc3.on'));
  assert.equal(M.get(p.patch, 'osc3.on'), 1);
  p.pointer(p.$$('.bank[data-id="voice"] .b-row')[2], 'pointerdown', { x: 0, y: 0 });
  assert.equal(M.get(p.patch, 'voice'), 2);
  assert.ok(p.$$('.bank[data-id="voice"] .b-row')[2].classList.contains('on'));
  // A cycling chip wraps from the last value to the first.
  const target = p.control('mo.rm_osc');
  for (const expected of ['OSC 1', 'OSC 2', 'OSC 3', 'OFF']) {
    p.tap(target);
    assert.equal(target.textContent, expected);
  }
  // The BEND chip's picker: 24 options in 6 columns of 176 px, opened below the chip.
  p.tap(p.control('bend'));
  const box = p.$('#picker .pick-box');
  assert.equal(p.$('#picker').hidden, false);
  assert.equal(p.$('#picker .pick-title').textContent, 'BEND');
  assert.equal(p.$$('#picker .pick-option').length, 24);
  assert.equal(p.$('#picker .pick-grid').style.gridTemplateColumns, 'repeat(6, 176px)');
  assert.ok(p.$$('#picker .pick-option')[1].classList.contains('on'));
  const holder = p.control('bend').parentNode;
  const chipPos = p.stagePos(holder);
  // 10 px below the chip, kept within x 20..1900.
  assert.equal(box._box.y, chipPos.y + holder._box.h + 10);
  assert.equal(box._box.x + box._box.w, 1900);
  p.pointer(p.$$('#picker .pick-option')[11], 'pointerup', { x: 0, y: 0 });
  assert.equal(p.$('#picker').hidden, true);
  assert.equal(M.get(p.patch, 'bend'), 12);
  assert.equal(p.control('bend').textContent, '±12 st');
  // The backdrop closes the picker without a pick; the column rule for other counts.
  const columns = [['lfo1.div', 'repeat(4, 190px)'], ['lfo1.wave', 'repeat(3, 190px)'], ['echo.div', 'repeat(4, 190px)'],
    ['mod1.src', 'repeat(5, 176px)']];
  for (const [id, template] of columns) {
    if (id === 'mod1.src') p.ui.toggleOverlay('matrix');
    if (id === 'echo.div') p.ui.toggleOverlay('fx');
    if (id.startsWith('lfo')) p.ui.selectTab(4);
    const holder = p.$('.chip[data-id="' + id + '"]');
    p.tap(holder);
    assert.equal(p.$('#picker .pick-grid').style.gridTemplateColumns, template, id);
    p.pointer(p.$('#picker .backdrop'), 'pointerdown', { x: 0, y: 0 });
    assert.equal(p.$('#picker').hidden, true);
  }
});

test('hostPatch: a bad image changes nothing; a good one replaces the patch and sends nothing', async () => {
  const p = await page();
  p.wheel(p.knob('f1.res'), -100);
  const before = image(p.patch);
  const s0 = sends(p);
  const broken = Core.qzpWrite(bank[5]);
  broken[100] ^= 1;
  for (const bad of ['not base64 at all', '', Core.b64encode(broken), Core.b64encode(Core.qzpWrite(bank[5]).slice(0, 400)), null]) {
    assert.equal(p.ui.hostPatch(bad), false, String(bad).slice(0, 20));
    assert.equal(image(p.patch), before);
    assert.equal(p.$('#display .p-edit').hidden, false, 'dirty stays');
  }
  const moved = M.clone(p.patch);
  moved.filt[0].res = 30000;
  assert.equal(p.ui.hostPatch(b64(moved)), true);
  assert.equal(p.patch.filt[0].res, 30000);
  assert.ok(Math.abs(angle(p, 'f1.res') - (-150 + 300 * 30000 / 32767)) < 0.01);
  assert.equal(sends(p), s0);
  assert.deepEqual(plain(p.ui.hostState()), { kind: 'F', name: 'Walnut Bass', dirty: true });
});

test('hostRestore: the accepted and refused states', async () => {
  const user = M.clone(bank[9]);
  M.setName(user, 'Mine');
  const native = recordingNative({ presets: [{ name: 'Mine', b64: b64(user) }] });
  const p = await page({ native });
  const s0 = sends(p);
  const refused = [null, 'x', { ui: {} }, { b64: 7 }, { b64: 'garbage' }];
  for (const state of refused) assert.equal(p.ui.hostRestore(state), false, JSON.stringify(state));
  assert.equal(p.text('#display .p-num'), 'F01');
  const cases = [
    [{ b64: b64(user), ui: { kind: 'U', name: 'Mine', dirty: false } }, 'U01', false, { kind: 'U', name: 'Mine', dirty: false }],
    [{ b64: b64(bank[2]), ui: { kind: 'U', name: 'Gone', dirty: true } }, '--', true, { kind: '', name: '', dirty: true }],
    [{ b64: b64(bank[2]), ui: null }, '--', false, { kind: '', name: '', dirty: false }],
    [{ b64: b64(bank[2]), ui: { kind: 'F', name: 'Brass Section' } }, 'F03', false, { kind: 'F', name: 'Brass Section', dirty: false }],
  ];
  for (const [state, number, edited, selection] of cases) {
    assert.equal(p.ui.hostRestore(state), true);
    assert.equal(p.text('#display .p-num'), number);
    assert.equal(p.$('#display .p-edit').hidden, !edited);
    assert.deepEqual(plain(p.ui.hostState()), selection);
    assert.equal(image(p.patch), image(Core.qzpRead(Core.b64decode(state.b64))));
  }
  assert.equal(sends(p), s0, 'a restore sends nothing');
});

test('writer errors and refusals show as "Engine: " toasts, at most once every 3 s', async () => {
  const p = await page({ nativeOptions: { loadAnswer: 'engine busy' } });
  assert.equal(p.text('#toast'), 'Engine: engine busy');
  p.ui.toast('other');
  p.advance(100);
  p.wheel(p.knob('f1.res'), -100);
  assert.equal(p.text('#toast'), 'other', 'not again within 3 s');
  p.advance(3000);
  p.wheel(p.knob('f1.res'), -100);
  assert.equal(p.text('#toast'), 'Engine: engine busy');
  // The toast fades 2200 ms after the last text.
  assert.ok(p.$('#toast').classList.contains('show'));
  p.advance(2200);
  assert.ok(!p.$('#toast').classList.contains('show'));
  // An image that cannot be written.
  const q = await page();
  q.patch.osc[1].semis = 1.5;
  q.advance(100);
  q.wheel(q.knob('f1.res'), -100);
  assert.equal(q.text('#toast'), 'Engine: required argument is not an integer');
  // A native side that answers nothing shows nothing.
  const quiet = recordingNative();
  quiet.loadPreset = () => undefined;
  const r = await page({ native: quiet });
  r.wheel(r.knob('f1.res'), -100);
  assert.equal(r.text('#toast'), '');
});

test('the title hold calls openSettings after 3 s; letting go earlier resets', async () => {
  const p = await page();
  const hold = p.$('#title-hold');
  p.pointer(hold, 'pointerdown', { x: 100, y: 770 });
  assert.ok(hold.classList.contains('holding'));
  p.advance(2999);
  p.pointer(hold, 'pointerup', { x: 100, y: 770 });
  assert.ok(!hold.classList.contains('holding'));
  p.advance(2000);
  assert.equal(p.native.of('openSettings').length, 0);
  p.pointer(hold, 'pointerdown', { x: 100, y: 770 });
  p.advance(3000);
  assert.equal(p.native.of('openSettings').length, 1);
  assert.ok(!hold.classList.contains('holding'));
  assert.equal(p.$('#title-hold .title').textContent, 'GORSEBOX');
  assert.equal(hold.getAttribute('aria-label'), 'Gorsebox (hold 3 seconds for settings)');
});

test('touch: two taps on an empty part zoom to 2.2 and back; a pinch lets go of the control under the first finger', async () => {
  const p = await page();
  const empty = p.$('#upper .section .body');
  const at = { x: 900, y: 380 };
  const touch = (target, type, point, id) => p.pointer(target, type, point, { pointerType: 'touch', pointerId: id });
  touch(empty, 'pointerdown', at, 11);
  touch(empty, 'pointerup', at, 11);
  p.advance(100);
  touch(empty, 'pointerdown', at, 12);
  touch(empty, 'pointerup', at, 12);
  p.advance(300);
  assert.ok(Math.abs(p.view().scale - 2.2) < 1e-9);
  assert.equal(p.$('#fit-chip').hidden, false);
  // The stage point under the taps stays where it was.
  const v = p.view();
  assert.ok(Math.abs(v.x + at.x * 2.2 - at.x) < 1e-6 && Math.abs(v.y + at.y * 2.2 - at.y) < 1e-6);
  p.pointer(p.$('#fit-chip'), 'pointerdown', { x: 0, y: 0 });
  p.advance(300);
  assert.deepEqual(p.view(), { x: 0, y: 0, scale: 1 });
  // A mouse never zooms.
  p.tap(empty, { pointerId: 5 });
  p.advance(50);
  p.tap(empty, { pointerId: 5 });
  p.advance(300);
  assert.equal(p.view().scale, 1);
  // A knob held by one finger lets go when a second touches down.
  const hit = p.knob('f1.res');
  const c = p.centre(hit);
  const v0 = M.get(p.patch, 'f1.res');
  touch(hit, 'pointerdown', c, 21);
  touch(empty, 'pointerdown', { x: c.x + 200, y: c.y }, 22);
  touch(hit, 'pointermove', { x: c.x, y: c.y - 100 }, 21);
  touch(hit, 'pointermove', { x: c.x - 100, y: c.y - 100 }, 21);
  assert.equal(M.get(p.patch, 'f1.res'), v0, 'the knob let go');
  assert.ok(p.view().scale > 1, 'the fingers moved apart: zoomed in');
  touch(hit, 'pointerup', { x: c.x - 100, y: c.y - 100 }, 21);
  touch(empty, 'pointerup', { x: c.x + 200, y: c.y }, 22);
  noErrors(p);
});
