'use strict';
// The CINDERA page's preset strip, preset browser, save and delete dialogs, the import of a
// Massive preset, the 37 keys and the two wheels, in jsdom; with the plug-in's shim where its
// name rule and its events matter.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');
const Factory = require('../factory.js');
const B = require('./support/nis_builder');
const { fullV24State } = require('./support/v24_state');
const { openPage, recordingNative, plain } = require('./support/page');

const bank = Factory.build(Core, M);
const b64 = (p) => Core.b64encode(Core.qzpWrite(p));
const image = (p) => Buffer.from(Core.qzpWrite(p)).toString('hex');
function named(name, from = bank[0]) {
  const p = M.clone(from);
  M.setName(p, name);
  return { name, b64: b64(p) };
}

async function page(options = {}) {
  const native = options.native || recordingNative(options.nativeOptions);
  const p = await openPage(Object.assign({ native }, options));
  p.native = native;
  return p;
}
async function pluginPage(presets = []) {
  const state = { b64: b64(bank[0]), ui: { kind: 'F', name: 'Walnut Bass', dirty: false }, serial: 4 };
  const p = await openPage({ shim: true, init: { state, presets, status: null } });
  return p;
}
const display = (p) => [p.text('#display .p-num'), p.text('#display .p-name'), !p.$('#display .p-edit').hidden];
const loads = (p) => p.native.of('loadPreset').length;

test('browsing wraps around the list; after INIT the arrows start at F01', async () => {
  const p = await page({ nativeOptions: { presets: [named('Alpha'), named('Beta', bank[6])] } });
  assert.deepEqual(plain(p.ui.entries().map((e) => e.kind + ':' + e.name).slice(14)), ['F:Night Wind', 'F:Hollow Stab', 'U:Alpha', 'U:Beta']);
  p.tap(p.$('#prev'));
  assert.deepEqual(display(p), ['U02', 'BETA', false]);
  assert.equal(image(p.patch), image(Core.qzpRead(Core.b64decode(named('Beta', bank[6]).b64))));
  p.tap(p.$('#next'));
  assert.deepEqual(display(p), ['F01', 'WALNUT BASS', false]);
  p.tap(p.$('#next'));
  assert.deepEqual(display(p), ['F02', 'COPPER LEAD', false]);
  // INIT: the default patch, no entry, clean, sent at once.
  p.advance(5);
  const before = loads(p);
  p.tap(p.$('#init'));
  assert.equal(loads(p), before + 1);
  assert.deepEqual(display(p), ['--', 'INIT', false]);
  assert.equal(image(p.patch), image(Core.defaultPatch()));
  p.tap(p.$('#prev'));
  assert.deepEqual(display(p), ['F01', 'WALNUT BASS', false]);
  p.tap(p.$('#init'));
  p.tap(p.$('#next'));
  assert.deepEqual(display(p), ['F01', 'WALNUT BASS', false]);
  // loadEntry takes its index modulo the list, from the end for negative ones.
  p.ui.loadEntry(-1);
  assert.deepEqual(display(p), ['U02', 'BETA', false]);
  p.ui.loadEntry(19);
  assert.deepEqual(display(p), ['F02', 'COPPER LEAD', false]);
  // An edit shows EDITED; a patch without a name reads UNTITLED.
  p.wheel(p.knob('f1.res'), -100);
  assert.deepEqual(display(p), ['F02', 'COPPER LEAD', true]);
  p.patch.name = '';
  p.ui.refresh(false);
  assert.equal(p.text('#display .p-name'), 'UNTITLED');
  assert.deepEqual(p.errors.map(String), []);
});

test('a user preset that cannot be read is reported and not loaded', async () => {
  const p = await page({ nativeOptions: { presets: [{ name: 'Broken', b64: 'QUJDRA==' }, { name: 7, b64: 'x' }, { name: 'x' }] } });
  assert.equal(p.ui.entries().length, 17, 'only items with a name and a b64 text are taken');
  const before = image(p.patch);
  const n = loads(p);
  p.ui.loadEntry(16);
  assert.equal(p.text('#toast'), 'Cannot open Broken: short preset');
  assert.equal(image(p.patch), before);
  assert.equal(loads(p), n);
  assert.deepEqual(display(p), ['F01', 'WALNUT BASS', false]);
});

test('save: the dialog, a new name, replacing a preset, a refusal, and the bridge\'s safe names', async () => {
  const p = await pluginPage([named('Pad 2')]);
  p.wheel(p.knob('f1.res'), -100);
  p.tap(p.$('#save'));
  const input = p.$('#dialog .d-input');
  assert.equal(p.text('#dialog .d-title'), 'SAVE PRESET');
  assert.equal(input.value, 'Walnut Bass');
  assert.equal(input.maxLength, 23);
  assert.equal(input.spellcheck, false);
  assert.equal(input.getAttribute('autocomplete'), 'off');
  assert.equal(input.getAttribute('autocapitalize'), 'characters');
  assert.equal(p.text('#dialog .d-note'), 'Saving with the name of one of your presets replaces it.');
  assert.deepEqual(p.$$('#dialog .dbtn').map((b) => b.textContent), ['CANCEL', 'SAVE']);
  p.advance(50);
  assert.equal(p.document.activeElement, input);
  const patchesBefore = p.events.filter((e) => e.op === 'patch').length;
  // Saving under the name of a user preset replaces it and selects it.
  input.value = '  Pad 2  ';
  input.dispatchEvent(new p.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  assert.equal(p.$('#dialog').hidden, true);
  assert.deepEqual(display(p), ['U01', 'PAD 2', false]);
  assert.equal(p.text('#toast'), 'Saved Pad 2');
  const save = p.events.filter((e) => e.op === 'save').at(-1);
  assert.equal(save.a[0], 'Pad 2');
  assert.equal(Core.qzpRead(Core.b64decode(save.a[1])).name, 'Pad 2');
  assert.equal(p.ui.entries().filter((e) => e.kind === 'U').length, 1);
  assert.equal(p.events.filter((e) => e.op === 'patch').length, patchesBefore, 'saving sends no patch');
  // A name the bridge stores changed ("/" is no file name character): no entry matches it.
  p.tap(p.$('#save'));
  p.$('#dialog .d-input').value = 'Bass/Lead';
  p.tap(p.$$('#dialog .dbtn')[1]);
  assert.equal(p.events.filter((e) => e.op === 'save').at(-1).a[0], 'Bass_Lead');
  assert.deepEqual(display(p), ['--', 'BASS/LEAD', false]);
  assert.deepEqual(plain(p.ui.entries().filter((e) => e.kind === 'U').map((e) => e.name)), ['Bass_Lead', 'Pad 2']);
  // An empty name saves as UNTITLED; CANCEL and the backdrop close without saving.
  p.tap(p.$('#save'));
  p.$('#dialog .d-input').value = '   ';
  p.tap(p.$$('#dialog .dbtn')[1]);
  assert.equal(p.events.filter((e) => e.op === 'save').at(-1).a[0], 'UNTITLED');
  const saves = p.events.filter((e) => e.op === 'save').length;
  p.tap(p.$('#save'));
  p.tap(p.$$('#dialog .dbtn')[0]);
  assert.equal(p.$('#dialog').hidden, true);
  p.tap(p.$('#save'));
  p.pointer(p.$('#dialog .backdrop'), 'pointerdown', { x: 10, y: 10 });
  assert.equal(p.$('#dialog').hidden, true);
  assert.equal(p.events.filter((e) => e.op === 'save').length, saves);
});

test('a refused save keeps the dialog open and says why', async () => {
  const p = await page({ nativeOptions: { saveAnswer: 'disk full' } });
  p.tap(p.$('#save'));
  p.$('#dialog .d-input').value = 'Keep';
  p.tap(p.$$('#dialog .dbtn')[1]);
  assert.equal(p.text('#toast'), 'Not saved: disk full');
  assert.equal(p.$('#dialog').hidden, false);
  assert.deepEqual(display(p), ['F01', 'KEEP', false]);
});

test('the preset browser: groups, the entry on the panel, loading by a release, and scrolls', async () => {
  const empty = await page();
  p0(empty);
  function p0(p) {
    p.tap(p.$('#display'));
    assert.deepEqual(p.$$('#browser .b-group').map((g) => g.textContent), ['FACTORY', 'YOUR PRESETS (NONE YET: SAVE ONE)']);
  }
  const p = await page({ nativeOptions: { presets: [named('Zed')] } });
  p.tap(p.$('#display'));
  assert.equal(p.$('#browser').hidden, false);
  assert.deepEqual(p.$$('#browser .b-group').map((g) => g.textContent), ['FACTORY', 'YOUR PRESETS']);
  const items = p.$$('#browser .b-item');
  assert.equal(items.length, 17);
  assert.deepEqual([items[0].querySelector('.b-num').textContent, items[0].querySelector('.b-name').textContent], ['F01', 'WALNUT BASS']);
  assert.deepEqual([items[16].querySelector('.b-num').textContent, items[16].querySelector('.b-name').textContent], ['U01', 'ZED']);
  assert.ok(items[0].classList.contains('on'));
  assert.equal(items.filter((i) => i.querySelector('.del')).length, 1, 'only user presets can be deleted');
  assert.ok(p.$('#browser .scroll'));
  // A press and a release 13 px away is a scroll: nothing loads.
  p.pointer(items[4], 'pointerdown', { x: 500, y: 300 });
  p.pointer(items[4], 'pointerup', { x: 500, y: 313 });
  assert.equal(p.$('#browser').hidden, false);
  p.pointer(items[4], 'pointerdown', { x: 500, y: 300 });
  p.pointer(items[4], 'pointerup', { x: 508, y: 308 });
  assert.equal(p.$('#browser').hidden, true);
  assert.deepEqual(display(p), ['F05', 'GLASS PLUCK', false]);
  // CLOSE and the backdrop close it.
  p.tap(p.$('#display'));
  p.tap(p.$('#browser .b-head .dbtn'));
  assert.equal(p.$('#browser').hidden, true);
  p.tap(p.$('#display'));
  p.pointer(p.$('#browser .backdrop'), 'pointerdown', { x: 5, y: 5 });
  assert.equal(p.$('#browser').hidden, true);
});

test('deleting the preset on the panel keeps the sound and shows "--"', async () => {
  const p = await pluginPage([named('One'), named('Two', bank[8])]);
  p.ui.loadEntry(17);
  p.wheel(p.knob('f1.res'), -100);
  assert.deepEqual(display(p), ['U02', 'TWO', true]);
  p.advance(100);
  const sound = image(p.patch);
  const patches = p.events.filter((e) => e.op === 'patch').length;
  p.tap(p.$('#display'));
  const del = () => p.$$('#browser .b-item')[17].querySelector('.del');
  p.tap(del());
  assert.equal(del().textContent, 'SURE?');
  assert.ok(del().classList.contains('sure'));
  p.advance(2500);
  assert.equal(del().textContent, 'DELETE', 'it turns back after 2.5 s');
  p.tap(del());
  p.advance(1000);
  p.tap(del());
  assert.deepEqual(p.events.filter((e) => e.op === 'delete').map((e) => e.a), [['Two']]);
  assert.equal(p.$('#browser').hidden, false, 'the browser is rebuilt in place');
  assert.equal(p.$$('#browser .b-item').length, 17);
  assert.deepEqual(display(p), ['--', 'TWO', true]);
  assert.equal(image(p.patch), sound);
  assert.equal(p.events.filter((e) => e.op === 'patch').length, patches, 'nothing is sent');
  // Deleting another preset keeps the entry on the panel, at its new place.
  p.ui.loadEntry(0);
  const q = await pluginPage([named('A'), named('B'), named('C')]);
  q.ui.loadEntry(18);
  q.tap(q.$('#display'));
  const delA = q.$$('#browser .b-item')[16].querySelector('.del');
  q.tap(delA);
  q.tap(delA);
  assert.deepEqual(display(q), ['U02', 'C', false]);
  assert.deepEqual(plain(q.ui.hostState()), { kind: 'U', name: 'C', dirty: false });
});

test('import: a converted INIT is named after the file, with the report in the dialog', async () => {
  const p = await page();
  p.tap(p.$('#import'));
  assert.equal(p.text('#toast'), 'Choose a preset file (.nmsv)');
  assert.equal(p.native.of('pickNmsv').length, 1);
  const n = loads(p);
  p.window.onNmsvPicked('Deep Bass.nmsv', Core.b64encode(B.presetFile({ name: 'INIT', state: null })));
  assert.equal(loads(p), n + 1, 'the import is sent at once');
  assert.equal(p.patch.name, 'Deep Bass');
  assert.deepEqual(display(p), ['--', 'DEEP BASS', true]);
  assert.equal(p.text('#dialog .d-title'), 'IMPORTED');
  assert.equal(p.$$('#dialog .d-line')[0].textContent, 'Deep Bass.nmsv  →  Deep Bass');
  assert.deepEqual(p.$$('#dialog .compat-bar span').map((s) => s.style.width), ['0%', '0%', '0%']);
  assert.deepEqual(p.$$('#dialog .d-key b').map((b) => b.textContent), ['0', '0', '0']);
  assert.deepEqual(p.$$('#dialog .dbtn').map((b) => b.textContent), ['PLAY IT', 'SAVE…']);
  // SAVE… closes and opens the save dialog with the new name.
  p.tap(p.$$('#dialog .dbtn')[1]);
  assert.equal(p.text('#dialog .d-title'), 'SAVE PRESET');
  assert.equal(p.$('#dialog .d-input').value, 'Deep Bass');
  p.tap(p.$$('#dialog .dbtn')[0]);
  // A full conversion: the counts, their bar, and at most six unsupported features.
  const file = B.presetFile({ name: 'Rules', state: fullV24State() });
  const expected = Core.convertBytes(file, 'Rules.nmsv', require('../qz_profiles.js')).ir.compatibility;
  p.window.onNmsvPicked('Rules.nmsv', Core.b64encode(file));
  assert.equal(p.patch.name, 'Rules');
  const counts = [expected.supported.length, expected.approximated.length, expected.unsupported.length];
  assert.deepEqual(p.$$('#dialog .d-key b').map((b) => Number(b.textContent)), counts);
  const total = counts[0] + counts[1] + counts[2];
  assert.deepEqual(p.$$('#dialog .compat-bar span').map((s) => parseFloat(s.style.width)), counts.map((k) => Number((100 * k / total).toFixed(1))));
  assert.match(p.text('#dialog .d-key'), /supported.*approximated.*not supported/);
  const list = p.$$('#dialog .d-list div').map((d) => d.textContent);
  assert.deepEqual(list.slice(0, Math.min(6, counts[2])), expected.unsupported.slice(0, 6).map((t) => '· ' + t));
  if (counts[2] > 6) assert.equal(list[6], '· and ' + (counts[2] - 6) + ' more');
  const missing = expected.missing_wavetables.length;
  assert.equal(p.$$('#dialog .d-line').some((l) => l.textContent === 'Wavetables replaced by the classic waveforms: ' + missing), missing > 0);
  p.tap(p.$$('#dialog .dbtn')[0]);
  assert.equal(p.$('#dialog').hidden, true);
});

test('import failures: a broken file, an error text and a cancelled chooser', async () => {
  const p = await page();
  const before = image(p.patch);
  const broken = new Uint8Array(64);
  broken[0] = 39;
  p.window.onNmsvPicked('Broken.nmsv', Core.b64encode(broken));
  assert.equal(p.text('#dialog .d-title'), 'IMPORT FAILED');
  assert.equal(p.text('#dialog .d-line'), 'Broken.nmsv: bad item length 39 at 0');
  assert.deepEqual(p.$$('#dialog .dbtn').map((b) => b.textContent), ['OK']);
  assert.equal(image(p.patch), before, 'the previous patch stays');
  p.tap(p.$('#dialog .dbtn'));
  assert.equal(p.$('#dialog').hidden, true);
  p.window.onNmsvPicked(null, 'Could not read Big.nmsv');
  assert.equal(p.text('#toast'), 'Could not read Big.nmsv');
  p.window.onNmsvPicked(null, 'cancelled');
  assert.equal(p.text('#toast'), 'cancelled');
  p.ui.toast('x');
  p.window.onNmsvPicked(undefined);
  assert.equal(p.text('#toast'), 'x', 'nothing to say');
  assert.equal(image(p.patch), before);
});

test('the keyboard: 37 keys, C labels, velocity from where the key is struck', async () => {
  const p = await page();
  const white = p.$$('.key.white');
  const black = p.$$('.key.black');
  assert.deepEqual([white.length, black.length], [22, 15]);
  assert.deepEqual(p.$$('.c-label').map((l) => l.textContent), ['C3', 'C4', 'C5', 'C6']);
  assert.ok(Math.abs(white[1]._box.x - (1532 / 22 + 1)) < 1e-9);
  assert.ok(Math.abs(white[1]._box.w - (1532 / 22 - 2)) < 1e-9);
  // C sharp sits 0.15 of its width left of the C/D boundary, F sharp 0.18.
  const byIndex = (i) => p.$('.key[data-i="' + i + '"]');
  assert.ok(Math.abs(byIndex(1)._box.x - (1532 / 22 - 21 - 0.15 * 42)) < 1e-9);
  assert.ok(Math.abs(byIndex(6)._box.x - (4 * 1532 / 22 - 21 - 0.18 * 42)) < 1e-9);
  assert.ok(Math.abs(byIndex(8)._box.x - (5 * 1532 / 22 - 21)) < 1e-9);
  const keys = p.$('#keys');
  const origin = p.stagePos(keys);
  const strike = (i, f, id = 1) => {
    const k = byIndex(i);
    const at = { x: origin.x + k._box.x + k._box.w / 2, y: origin.y + f * k._box.h };
    p.pointer(keys, 'pointerdown', at, { pointerId: id });
    return at;
  };
  const cases = [[0, 0, 48, 28], [0, 1, 48, 127], [1, 0.5, 49, Math.round(28 + 99 * Math.pow(0.5, 0.8))], [36, 0.999, 84, 127]];
  for (const [i, f, note, velocity] of cases) {
    const at = strike(i, f);
    assert.deepEqual(p.native.calls.at(-1), ['noteOn', note, velocity], 'key ' + i);
    assert.ok(byIndex(i).classList.contains('down'));
    p.pointer(keys, 'pointerup', at);
    assert.deepEqual(p.native.calls.at(-1), ['noteOff', note]);
    assert.ok(!byIndex(i).classList.contains('down'));
  }
});

test('two fingers on one key: the note sounds until the last lifts; sliding moves the note', async () => {
  const p = await page();
  const keys = p.$('#keys');
  const origin = p.stagePos(keys);
  const key = p.$('.key[data-i="4"]');
  const at = { x: origin.x + key._box.x + 20, y: origin.y + 250 };
  const notes = () => p.native.calls.filter((c) => c[0] === 'noteOn' || c[0] === 'noteOff');
  p.pointer(keys, 'pointerdown', at, { pointerId: 1, pointerType: 'touch' });
  p.pointer(keys, 'pointerdown', { x: at.x + 10, y: at.y }, { pointerId: 2, pointerType: 'touch' });
  assert.equal(notes().length, 1);
  p.pointer(keys, 'pointerup', at, { pointerId: 1, pointerType: 'touch' });
  assert.equal(notes().length, 1, 'still sounding');
  assert.ok(key.classList.contains('down'));
  p.pointer(keys, 'pointerup', at, { pointerId: 2, pointerType: 'touch' });
  assert.deepEqual(notes().map((c) => c.slice(0, 2)), [['noteOn', 52], ['noteOff', 52]]);
  assert.ok(!key.classList.contains('down'));
  // Sliding onto the next white key releases the old note and plays the new one at the first velocity.
  p.pointer(keys, 'pointerdown', at, { pointerId: 3 });
  const velocity = p.native.calls.at(-1)[2];
  const next = p.$('.key[data-i="5"]');
  p.pointer(keys, 'pointermove', { x: origin.x + next._box.x + 30, y: origin.y + 100 }, { pointerId: 3 });
  assert.deepEqual(p.native.calls.slice(-2), [['noteOff', 52], ['noteOn', 53, velocity]]);
  p.pointer(keys, 'pointercancel', { x: 0, y: 0 }, { pointerId: 3 });
  assert.deepEqual(p.native.calls.at(-1), ['noteOff', 53]);
});

test('octave changes release every held note, relabel the Cs and stay within -3..+3', async () => {
  const p = await page();
  const keys = p.$('#keys');
  const origin = p.stagePos(keys);
  const hold = (i, id) => {
    const k = p.$('.key[data-i="' + i + '"]');
    p.pointer(keys, 'pointerdown', { x: origin.x + k._box.x + k._box.w / 2, y: origin.y + 100 }, { pointerId: id, pointerType: 'touch' });
  };
  hold(0, 1);
  hold(4, 2);
  hold(7, 3);
  const offs = () => p.native.calls.filter((c) => c[0] === 'noteOff').map((c) => c[1]).sort();
  p.tap(p.$('#oct-up'));
  assert.deepEqual(offs(), [48, 52, 55]);
  assert.equal(p.text('#oct-val'), '+1');
  assert.deepEqual(p.$$('.c-label').map((l) => l.textContent), ['C4', 'C5', 'C6', 'C7']);
  assert.equal(p.$$('.key.down').length, 0);
  p.pointer(keys, 'pointerup', { x: 0, y: 0 }, { pointerId: 1 });
  assert.deepEqual(offs(), [48, 52, 55], 'no second note-off');
  hold(0, 4);
  assert.deepEqual(p.native.calls.at(-1).slice(0, 2), ['noteOn', 60]);
  for (let i = 0; i < 5; i++) p.tap(p.$('#oct-up'));
  assert.equal(p.text('#oct-val'), '+3');
  for (let i = 0; i < 9; i++) p.tap(p.$('#oct-down'));
  assert.equal(p.text('#oct-val'), '-3');
  assert.deepEqual(p.$$('.c-label').map((l) => l.textContent), ['C0', 'C1', 'C2', 'C3']);
  hold(0, 5);
  assert.deepEqual(p.native.calls.at(-1).slice(0, 2), ['noteOn', 12]);
});

test('the wheels: pitch 0, 12288, 16383; it springs back; MOD stays; only changes are sent', async () => {
  const p = await page();
  const bends = () => p.native.of('pitchBend').map((c) => c[1]);
  const ccs = () => p.native.of('controlChange').map((c) => c.slice(1));
  assert.deepEqual(bends(), [8192], 'the start value is sent once');
  assert.deepEqual(ccs(), [[1, 0]]);
  const pitch = p.$('#wheel-pitch');
  const c = p.centre(pitch);
  p.pointer(pitch, 'pointerdown', c);
  p.pointer(pitch, 'pointermove', { x: c.x, y: c.y - 40 });
  assert.equal(bends().at(-1), 12288);
  p.pointer(pitch, 'pointermove', { x: c.x, y: c.y + 200 });
  assert.equal(bends().at(-1), 0);
  p.pointer(pitch, 'pointermove', { x: c.x, y: c.y - 80 });
  assert.equal(bends().at(-1), 16383);
  const count = bends().length;
  p.pointer(pitch, 'pointermove', { x: c.x, y: c.y - 120 });
  p.pointer(pitch, 'pointermove', { x: c.x + 30, y: c.y - 80.02 });
  assert.equal(bends().length, count, 'no send without a change');
  assert.equal(pitch.querySelector('.drum').style.backgroundPositionY, '40px');
  assert.equal(pitch.querySelector('.mark').style.transform, 'translateY(-40px)');
  p.pointer(pitch, 'pointerup', { x: c.x, y: c.y - 80 });
  p.advance(16 * 20);
  const after = bends();
  assert.equal(after.at(-1), 8192, 'it springs back to the middle');
  // Each frame keeps 0.6 of the deflection until it is below 0.01.
  const values = after.slice(count);
  assert.equal(values[0], Math.round(8192 + 0.6 * 8191));
  assert.equal(values.length, 10);
  const mod = p.$('#wheel-mod');
  const m = p.centre(mod);
  p.pointer(mod, 'pointerdown', m);
  p.pointer(mod, 'pointermove', { x: m.x, y: m.y - 80 });
  assert.deepEqual(ccs().at(-1), [1, 64]);
  p.pointer(mod, 'pointermove', { x: m.x, y: m.y - 400 });
  assert.deepEqual(ccs().at(-1), [1, 127]);
  p.pointer(mod, 'pointerup', { x: m.x, y: m.y - 400 });
  p.advance(1000);
  assert.deepEqual(ccs().at(-1), [1, 127], 'MOD stays where it is left');
  p.pointer(mod, 'pointerdown', m);
  p.pointer(mod, 'pointermove', { x: m.x, y: m.y + 40 });
  assert.deepEqual(ccs().at(-1), [1, Math.round(0.75 * 127)]);
});

test('names and texts from outside become text, never markup', async () => {
  const hostile = '<img src=x onerror="window.owned=1">';
  const written = [];
  const before = (w) => {
    const proto = w.Element.prototype;
    const inner = Object.getOwnPropertyDescriptor(proto, 'innerHTML');
    Object.defineProperty(proto, 'innerHTML', { configurable: true, get: inner.get, set(v) { written.push(String(v)); inner.set.call(this, v); } });
    const outer = Object.getOwnPropertyDescriptor(proto, 'outerHTML');
    Object.defineProperty(proto, 'outerHTML', { configurable: true, get: outer.get, set(v) { written.push(String(v)); outer.set.call(this, v); } });
    const adjacent = proto.insertAdjacentHTML;
    proto.insertAdjacentHTML = function (where, v) { written.push(String(v)); return adjacent.call(this, where, v); };
    const write = w.document.write;
    w.document.write = function (...v) { written.push(v.join('')); return write.apply(this, v); };
  };
  const user = M.clone(bank[1]);
  M.setName(user, hostile);
  const p = await openPage({ shim: true, before,
    init: { state: { b64: b64(user), ui: { kind: 'U', name: hostile, dirty: false }, serial: 1 }, presets: [{ name: hostile, b64: b64(user) }] } });
  p.tap(p.$('#display'));
  p.window.QZHost.toast(hostile);
  p.window.onNmsvPicked(hostile + '.nmsv', Core.b64encode(B.presetFile({ name: 'INIT', state: null })));
  p.window.onNmsvPicked(hostile, 'broken');
  p.window.onNmsvPicked(null, hostile);
  assert.equal(p.$$('img').length, 0);
  assert.equal(p.window.owned, undefined);
  assert.ok(written.every((v) => !v.includes('<img')), 'no markup was written from a name');
  assert.equal(p.text('#display .p-name'), hostile.toUpperCase().slice(0, 23));
  assert.equal(p.text('#toast'), hostile);
  assert.ok(p.$$('#browser .b-name').some((n) => n.textContent === hostile.toUpperCase()));
  assert.ok(p.text('#dialog .d-line').startsWith(hostile + ': '));
});
