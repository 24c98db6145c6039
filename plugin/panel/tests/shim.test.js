'use strict';
// desktop_shim.js with a fake window: the name rule, the bridge's answers, MIDI bytes, the
// computer keyboard, the pushes and the greeting.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow } = require('./support/fake_window');

function shim(options) {
  const w = makeWindow(options);
  w.run('desktop_shim.js');
  return w;
}

test('safe names, as the preset store makes them', () => {
  const cases = [
    ['a/b:c\u00e9', 'a_b_c_'],
    ['   ', 'UNTITLED'],
    ['..', 'UNTITLED'],
    ['.', 'UNTITLED'],
    ['  My Pad-1.x  ', 'My Pad-1.x'],
    ['x'.repeat(70), 'x'.repeat(64)],
  ];
  for (const [name, safe] of cases) {
    const w = shim();
    assert.equal(w.window.AndroidSynth.savePreset(name, 'QUJD'), 'ok');
    assert.deepEqual(w.ops().at(-1), { op: 'save', a: [safe, 'QUJD'] }, name);
    assert.deepEqual(JSON.parse(w.window.AndroidSynth.listPresets()).map((p) => p.name), [safe]);
  }
});

test('save replaces and sorts; delete answers from the local list and always sends', () => {
  const w = shim({ init: { presets: [{ name: 'b', b64: '1' }, { name: 'd', b64: '2' }] } });
  const s = w.window.AndroidSynth;
  s.savePreset('c', 'X');
  s.savePreset('b', 'Y');
  assert.deepEqual(JSON.parse(s.listPresets()), [{ name: 'b', b64: 'Y' }, { name: 'c', b64: 'X' }, { name: 'd', b64: '2' }]);
  assert.equal(s.deletePreset('zz'), 'not found');
  assert.deepEqual(w.ops().at(-1), { op: 'delete', a: ['zz'] });
  assert.equal(s.deletePreset('c'), 'ok');
  assert.deepEqual(JSON.parse(s.listPresets()).map((p) => p.name), ['b', 'd']);
  w.window.QZHost.presets([{ name: 'only', b64: '' }]);
  w.window.QZHost.presets('not a list');
  assert.deepEqual(JSON.parse(s.listPresets()).map((p) => p.name), ['only']);
});

test('MIDI bytes', () => {
  const w = shim();
  const s = w.window.AndroidSynth;
  s.pitchBend(8192);
  s.noteOff(60);
  s.noteOn(200, 300);
  s.controlChange(129, 64);
  s.pitchBend(16383);
  assert.deepEqual(w.ops().map((o) => o.a), [[224, 0, 64], [128, 60, 0], [144, 72, 44], [176, 1, 64], [224, 127, 127]]);
  assert.ok(w.ops().every((o) => o.op === 'midi'));
});

test('the computer keyboard: octaves, held keys and release', () => {
  const w = shim();
  const notes = () => w.ops().filter((o) => o.op === 'midi').map((o) => [o.a[0], o.a[1]]);
  for (let i = 0; i < 4; i++) assert.equal(w.key('keydown', 'x'), true);
  w.key('keydown', 'p');
  w.key('keyup', 'p');
  assert.deepEqual(notes().slice(-2), [[0x90, 111], [0x80, 111]], 'fourth X leaves +3');
  for (let i = 0; i < 7; i++) w.key('keydown', 'z');
  w.key('keydown', 'a');
  w.key('keydown', 'a', { repeat: true });
  w.key('keydown', 'a');
  w.key('keyup', 'a');
  assert.deepEqual(notes().slice(-2), [[0x90, 24], [0x80, 24]], 'at -3 the key a is 24; repeats and held keys send nothing');
  for (let i = 0; i < 3; i++) w.key('keydown', 'x');
  w.key('keydown', 'a');
  w.key('keydown', 'x');
  w.key('keyup', 'a');
  assert.deepEqual(notes().slice(-2), [[0x90, 60], [0x80, 60]], 'the note remembered with the key is released');
  w.key('keydown', 's');
  w.key('keydown', 'd');
  w.blur();
  assert.deepEqual(notes().slice(-2).map((n) => n[0]), [0x80, 0x80]);
  const before = w.ops().length;
  w.key('keydown', 'a', { target: { tagName: 'input' } });
  w.key('keydown', 'a', { altKey: true });
  assert.equal(w.ops().length, before, 'text fields and modifiers are left alone');
});

test('browser keys and Ctrl+wheel are cancelled', () => {
  const w = shim();
  for (const key of ['F3', 'F5', 'F7', 'F11', 'F12', 'BrowserBack', 'BrowserForward', 'BrowserRefresh'])
    assert.equal(w.key('keydown', key), true, key);
  for (const key of ['r', 'F', 'p', 'g', 'j', 'u', 's', '+', '=', '-', '0'])
    assert.equal(w.key('keydown', key, { ctrlKey: true }), true, 'Ctrl+' + key);
  assert.equal(w.key('keydown', 'q', { ctrlKey: true }), false);
  assert.equal(w.wheel(true), true);
  assert.equal(w.wheel(false), false);
});

test('pushes: restore takes the serial and sends the selection again; patch takes the serial', () => {
  const calls = [];
  const w = shim({ init: { state: { b64: 'A', ui: null, serial: 3 } } });
  w.window.QZUI = {
    hostState() { return { kind: '', name: '', dirty: false }; },
    hostRestore(s) { calls.push(['restore', s.serial]); },
    hostPatch(b) { calls.push(['patch', b]); },
    toast(t) { calls.push(['toast', t]); }
  };
  assert.deepEqual(w.window.QZHost.initialState(), { b64: 'A', ui: null, serial: 3 });
  w.window.AndroidSynth.loadPreset('P');
  assert.deepEqual(w.ops().at(-1), { op: 'patch', a: ['P', 3] });
  w.runTimers();
  assert.equal(w.ops().at(-1).op, 'ui');
  const uiCount = () => w.ops().filter((o) => o.op === 'ui').length;
  const before = uiCount();
  w.window.QZHost.restore({ b64: 'B', ui: null, serial: 7 });
  assert.equal(uiCount(), before + 1, 'sent even though the selection did not change');
  w.window.AndroidSynth.loadPreset('Q');
  assert.deepEqual(w.ops().filter((o) => o.op === 'patch').at(-1), { op: 'patch', a: ['Q', 7] });
  w.window.QZHost.patch('C', '12');
  w.window.AndroidSynth.loadPreset('R');
  assert.deepEqual(w.ops().filter((o) => o.op === 'patch').at(-1), { op: 'patch', a: ['R', 12] });
  w.window.QZHost.restore('not an object');
  w.window.QZHost.toast(5);
  assert.deepEqual(calls, [['restore', 7], ['patch', 'C'], ['toast', '5']]);
  w.window.QZHost.status({ voices: 2 });
  assert.equal(JSON.parse(w.window.AndroidSynth.getStatus()).voices, 2);
});

test('the CINDERA page greets and gets the mode switch; the GYRE page does neither but plays', () => {
  const c = shim({ pathname: '/index.html' });
  c.loaded();
  assert.deepEqual(c.ops(), [{ op: 'hello', a: [] }]);
  const g = shim({ pathname: '/GYRE.HTML' });
  g.loaded();
  assert.deepEqual(g.ops(), []);
  g.key('keydown', 'a');
  assert.deepEqual(g.ops(), [{ op: 'midi', a: [0x90, 60, 100] }]);
});

test('the mode switch sends the inactive value', () => {
  const w = makeWindow();
  const { makeElement } = require('./support/fake_window');
  const foot = makeElement('div');
  const title = makeElement('span');
  foot.querySelector = (sel) => (sel === '.title' ? title : null);
  w.byId['panel-foot'] = foot;
  w.run('desktop_shim.js');
  w.loaded();
  w.byId['mode-switch'] = foot.children[0];
  const well = foot.children[0].children[0];
  const [cindera, gyre] = well.children;
  assert.equal(foot.children[0].title, 'Switch engine: CINDERA (wavetable synth) or GYRE (poly-convolution)');
  assert.equal(title.textContent, 'FERNHOLLOW');
  assert.equal(w.window.document.title, 'Fernhollow');
  cindera.classList = { contains: (c) => c === 'active' };
  cindera.listeners.pointerdown[0]({ preventDefault() {}, stopPropagation() {} });
  gyre.listeners.pointerdown[0]({ preventDefault() {}, stopPropagation() {} });
  assert.deepEqual(w.ops().slice(1), [{ op: 'mode', a: ['gyre'] }]);
});

test('without a channel nothing is sent and nothing throws', () => {
  const w = shim({ withChannel: false });
  assert.equal(w.window.AndroidSynth.loadPreset('x'), 'ok');
  w.window.__JUCE__ = { backend: { emitEvent() { throw new Error('closing'); } } };
  w.window.AndroidSynth.noteOn(60, 100);
});
