'use strict';
// bridge.js with a fake window: the guard, the argument rules, and the mock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow } = require('./support/fake_window');

test('calls pass through the guard with integer and clamped arguments', () => {
  const calls = [];
  const native = {
    noteOn: (...a) => calls.push(['noteOn', ...a]),
    pitchBend: (v) => calls.push(['pitchBend', v]),
    controlChange: (...a) => calls.push(['cc', ...a]),
    getStatus: () => 'not json',
    listPresets: () => '{"a":1}',
    savePreset: () => { throw new Error('broken'); }
  };
  const w = makeWindow({ androidSynth: native });
  w.run('bridge.js');
  const b = w.window.QZBridge;
  assert.equal(b.isMock, false);
  b.noteOn(60.7, '100');
  b.pitchBend(99999);
  b.pitchBend(-5);
  b.controlChange(7.9, 300);
  assert.deepEqual(calls, [['noteOn', 60, 100], ['pitchBend', 16383], ['pitchBend', 0], ['cc', 7, 127]]);
  assert.equal(b.getStatus(), null);
  assert.deepEqual(JSON.parse(JSON.stringify(b.listPresets())), []);
  assert.equal(b.loadPreset('x'), undefined, 'a missing method answers undefined');
  assert.equal(b.savePreset('n', 'b'), undefined);
  assert.equal(w.warnings[0][0], 'bridge');
  assert.equal(w.warnings[0][1], 'savePreset');
});

test('the mock stands in without a native object and keeps presets in memory when storage is blocked', () => {
  const w = makeWindow();
  Object.defineProperty(w.window, 'localStorage', { get() { throw new Error('blocked'); } });
  w.run('bridge.js');
  const b = w.window.QZBridge;
  assert.equal(b.isMock, true);
  assert.equal(b.savePreset('b', 'B'), 'ok');
  assert.equal(b.savePreset('a', 'A'), 'ok');
  assert.deepEqual(b.listPresets().map((p) => p.name), ['a', 'b']);
  assert.equal(b.deletePreset('a'), 'ok');
  assert.deepEqual(b.listPresets().map((p) => p.name), ['b']);
  b.noteOn(60, 100);
  const status = b.getStatus();
  assert.equal(status.voices, 1);
  assert.deepEqual(status.midiDevices, ['Mock MIDI keyboard']);
  assert.equal(status.sampleRate, 44100);
});
