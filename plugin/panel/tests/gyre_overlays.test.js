'use strict';
// The GYRE page's overlays in jsdom: the layer inspector, the filter menu, the preset browser,
// the save and rename boxes, the modulation list and the assign mode.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGyre } = require('./support/gyre_page');
const { gyreState, hostIndex, layerCore } = require('./support/gyre_state');

async function built(change, extra) {
  const p = await openGyre();
  p.state(gyreState(change, extra));
  p.clear();
  return p;
}
const card = (p, i) => p.$$('.layer-card')[i];
const open = (p, i, side) => p.click(card(p, i).querySelector(side === 'src' ? '.src-win' : '.imp-win'));
const shown = (p, id) => { const e = p.$('#' + id); return !!e && e.classList.contains('open'); };
const buttonNamed = (scope, text) => Array.from(scope.querySelectorAll('.obtn')).find((b) => b.textContent === text);
const buttons = (scope) => Array.from(scope.querySelectorAll('.obtn')).map((b) => b.textContent + (b.classList.contains('lit') ? '*' : ''));
const notes = (scope) => Array.from(scope.querySelectorAll('.note')).map((n) => n.textContent);
const knobNamed = (scope, label) => Array.from(scope.querySelectorAll('.knob')).find((k) => {
  const l = k.querySelector('.knob-label');
  return l && l.textContent === label;
});
const rows = (list) => Array.from(list.querySelectorAll('.list-row')).map((r) =>
  r.querySelector('.list-name').textContent + (r.querySelector('.list-key') ? ' ' + r.querySelector('.list-key').textContent : '') +
  (r.classList.contains('lit') ? '*' : ''));

test('the inspector opens where the layer is, titled by layer and side', async () => {
  const p = await built();
  const cases = [[0, 'src', '100px', '118px', 'LAYER 1 \u00b7 SOURCE'], [1, 'imp', '330px', '328px', 'LAYER 2 \u00b7 IMPULSE'],
    [2, 'src', '100px', '470px', 'LAYER 3 \u00b7 SOURCE']];
  for (const [i, side, left, top, title] of cases) {
    open(p, i, side);
    const insp = p.$('#insp');
    assert.deepEqual([insp.style.left, insp.style.top, insp.style.width, insp.style.height], [left, top, '600px', '400px']);
    assert.equal(insp.querySelector('.overlay-title').textContent, title);
  }
  assert.equal(p.$$('#insp').length, 1, 'one element, rebuilt');
  p.click(p.$('#insp .overlay-close'));
  assert.equal(shown(p, 'insp'), false);
  assert.equal(p.$('#insp .overlay-content').children.length, 0);
});

test('the source inspector of a sample: load, file note, root and detected pitch', async () => {
  const sample = (file) => (s) => { s.layers[0].src = Object.assign(s.layers[0].src, { kind: 'sample', from: 'file', file, root: 57 }); };
  let p = await built(sample({}));
  open(p, 0, 'src');
  let box = p.$('#insp');
  assert.deepEqual(buttons(box).slice(0, 6), ['OFF', 'CINDERA SYNTH', 'SAMPLE FILE*', 'CINDERA PRINT', 'LIVE INPUT', 'LOAD FILE\u2026']);
  assert.ok(notes(box).includes('OR DROP A WAV / AIFF / FLAC ON THE SOURCE WINDOW'));
  assert.equal(box.querySelector('.file-note'), null);
  p.click(buttonNamed(box, 'LOAD FILE\u2026'));
  assert.deepEqual(p.ops(), [{ op: 'o.pick', a: [0, 'src'] }]);
  assert.equal(p.nixie(box.querySelector('.stepper .nixie')), 'A3_');

  p = await built(sample({ name: '<img src=x onerror=alert(1)>.wav', path: '/s/<b>.wav', missing: true }));
  open(p, 0, 'src');
  const missing = p.$('#insp .file-note');
  assert.ok(missing.classList.contains('warn'));
  assert.equal(missing.textContent, '<img src=x onerror=alert(1)>.wav \u00b7 /s/<b>.wav \u00b7 MISSING: NOT EMBEDDED, NOT FOUND');
  assert.equal(missing.children.length, 0, 'names are text, never markup');

  const detected = [[59.8, 'DETECTED C4 -20 c', 60], [60.3, 'DETECTED C4 +30 c', 60], [61.5, 'DETECTED D4 -50 c', 62]];
  for (const [pitch, text, root] of detected) {
    p = await built(sample({ name: 'k.wav', path: '/k.wav', seconds: 1.5, embedded: true, detected: pitch }));
    open(p, 0, 'src');
    box = p.$('#insp');
    assert.ok(notes(box).includes(text), notes(box).join('|'));
    assert.equal(box.querySelector('.file-note').textContent, 'k.wav \u00b7 /k.wav \u00b7 EMBEDDED IN THE PROJECT \u00b7 1.50 s');
    p.click(buttonNamed(box, 'USE'));
    assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { root }] }]);
  }
  p = await built(sample({ name: 'big.wav', path: '/big.wav', seconds: 0.5, embedded: false, detected: -1 }));
  open(p, 0, 'src');
  assert.equal(p.text('#insp .file-note'), 'big.wav \u00b7 /big.wav \u00b7 TOO LARGE TO EMBED: KEPT BY PATH \u00b7 500 ms');
  assert.equal(buttonNamed(p.$('#insp'), 'USE'), undefined);
});

test('source kinds, the CINDERA list, toggles and core knobs', async () => {
  const p = await built();
  open(p, 0, 'src');
  let box = p.$('#insp');
  assert.deepEqual(rows(box.querySelector('.list')), ['WALNUT BASS', 'VELVET PAD*', 'MY LEAD USER']);
  p.click(box.querySelectorAll('.list-row')[2]);
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { patch: { name: 'My Lead', qzp: 'UVpQMQ==' } }] }]);
  p.clear();
  p.click(p.$('#insp .list-row'));
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { patch: { name: 'Walnut Bass', qzp: '' } }] }]);
  p.clear();
  p.click(buttonNamed(p.$('#insp'), 'CINDERA PRINT'));
  box = p.$('#insp');
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { kind: 'sample', from: 'print' }] }]);
  assert.ok(notes(box).includes('CINDERA PRESET (PRINTED TO A SAMPLE)'));
  assert.ok(knobNamed(box, 'LENGTH') && knobNamed(box, 'HOLD') && knobNamed(box, 'STRETCH'));
  assert.equal(knobNamed(box, 'LOOP IN'), undefined);
  p.clear();
  p.click(buttonNamed(box, 'LOOP'));
  box = p.$('#insp');
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [layerCore(0, 31), 1] }]);
  assert.ok(knobNamed(box, 'LOOP IN') && knobNamed(box, 'X-FADE'));
  assert.equal(buttons(box).find((b) => b.startsWith('LOOP')), 'LOOP*');
  const texts = ['TUNE', 'FINE', 'PAN', 'VEL', 'START', 'VEL>START', 'STRETCH'].map((k) => knobNamed(box, k).querySelector('.knob-text').textContent);
  assert.deepEqual(texts, ['0 st', '0 c', 'C', '60 %', '0 %', '0 %', '1.00x']);
  p.clear();
  p.wheel(knobNamed(box, 'TUNE').querySelector('.knob-svg'), -1);
  assert.deepEqual(p.ops().map((o) => [o.op, o.a[0], Math.round(o.a[1] * 1000) / 1000]), [['o.set', layerCore(0, 7), 2.4]],
    'one wheel step is 0.025 of the range');
  assert.equal(knobNamed(p.$('#insp'), 'TUNE').querySelector('.knob-text').textContent, '+2 st');
  p.clear();
  p.click(buttonNamed(p.$('#insp'), 'OFF'));
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { kind: 'off' }] }]);
  assert.equal(knobNamed(p.$('#insp'), 'TUNE'), undefined);
});

test('the NOTE stepper keeps 12..108 and always sends', async () => {
  for (const [note, step, sent] of [[108, '+', 108], [12, '\u2212', 12], [60, '+', 61], [60, '\u2212', 59]]) {
    const p = await built((s) => { Object.assign(s.layers[1].imp, { kind: 'synth', printNote: note }); });
    open(p, 1, 'imp');
    const stepButton = Array.from(p.$$('#insp .stepper .obtn')).find((b) => b.textContent === step);
    p.click(stepButton);
    assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [1, { printNote: sent, root: sent }] }]);
  }
  const p = await built((s) => { Object.assign(s.layers[0].src, { kind: 'sample', from: 'print', printNote: 108 }); });
  open(p, 0, 'src');
  p.click(Array.from(p.$$('#insp .stepper .obtn')).find((b) => b.textContent === '+'));
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [0, { printNote: 108, root: 108 }] }]);
  assert.equal(p.nixie(p.$('#insp .stepper .nixie')), 'C8_');
});

test('the impulse inspector: factory list, VARY, shape knobs and live layers', async () => {
  for (const [seed, next] of [[0, 13], [1, 20], [99999, 99999 * 7 + 13 - 700000]]) {
    const p = await built((s) => { s.layers[0].imp.seed = seed; });
    open(p, 0, 'imp');
    p.click(buttonNamed(p.$('#insp'), 'VARY'));
    assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { seed: next }] }]);
  }
  const p = await built();
  open(p, 0, 'imp');
  let box = p.$('#insp');
  assert.deepEqual(buttons(box).slice(0, 6), ['OFF', 'FACTORY*', 'SAMPLE FILE', 'CINDERA PRINT', 'LIVE LAYER', 'LIVE INPUT']);
  assert.deepEqual(rows(box.querySelector('.list')).slice(0, 3), ['SPRING TANK', 'PLATE 1*', 'WOOD BOX 2']);
  p.click(box.querySelectorAll('.list-row')[7]);
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { gen: 7 }] }]);
  box = p.$('#insp');
  const length = knobNamed(box, 'LENGTH');
  assert.equal(length.querySelector('.knob-text').textContent, 'ALL');
  p.clear();
  const gain = knobNamed(box, 'BODY GAIN');
  const dial = gain.querySelector('.knob-svg');
  p.down(dial, { clientY: 500 });
  p.move(dial, { clientY: 450 });
  assert.deepEqual(p.ops(), [], 'a shape knob sends on release');
  p.up(dial, { clientY: 450 });
  assert.equal(p.ops().length, 1);
  assert.equal(p.ops()[0].op, 'o.imp');
  p.clear();
  p.dblclick(dial);
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { gain: 0.8 }] }]);
  assert.equal(gain.querySelector('.knob-text').textContent, '-1.9 dB');
  p.clear();
  p.wheel(knobNamed(box, 'DECAY').querySelector('.knob-svg'), -1);
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { tilt: 0.05 }] }]);
  assert.equal(knobNamed(box, 'DECAY').querySelector('.knob-text').textContent, 'SHORT 5%');
  assert.ok(notes(box).includes('STREAM (TONE \u00b7 GRAIN \u00b7 MOTION \u00b7 PITCH)'));
  assert.equal(knobNamed(box, 'SCAN RATE').querySelector('.knob-text').textContent, '1.00x');

  p.clear();
  p.click(buttonNamed(box, 'LIVE LAYER'));
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { kind: 'live', from: 'generated', live: 1 }] }]);
  box = p.$('#insp');
  assert.deepEqual(buttons(box).slice(6), ['LAYER 2*', 'LAYER 3']);
  assert.ok(notes(box).includes('LIVE: THIS LAYER WEARS ANOTHER LAYER\'S RUNNING SOURCE (TONE \u00b7 GRAIN \u00b7 MOTION \u00b7 PITCH). ' +
    'BODY NEEDS A FIXED IMPULSE.'));
  p.clear();
  p.click(buttonNamed(box, 'LAYER 3'));
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [0, { live: 2 }] }]);
  assert.deepEqual(buttons(p.$('#insp')).slice(6), ['LAYER 2', 'LAYER 3*']);
  assert.equal(knobNamed(p.$('#insp'), 'BODY GAIN'), undefined, 'a live layer has no shape');
  assert.ok(knobNamed(p.$('#insp'), 'IR PITCH'));
});

test('live input in the inspector: the gate, the window and the trim', async () => {
  const p = await built((s) => { s.input.layers[1] = { src: true, imp: true, gate: 0, window: 0.5 }; });
  const st = p.debug().state;
  open(p, 1, 'src');
  let box = p.$('#insp');
  assert.deepEqual(buttons(box), ['OFF', 'CINDERA SYNTH', 'SAMPLE FILE', 'CINDERA PRINT', 'LIVE INPUT*', 'THRU*', 'NOTE']);
  assert.ok(notes(box).includes('THRU: THE INPUT ALWAYS PLAYS; NOTES STILL STEER PITCH.'));
  assert.ok(notes(box).includes('LIVE INPUT: THE PLUGIN\u2019S SIDECHAIN AUDIO IS THIS LAYER\u2019S SOURCE (ABLETON: SIDECHAIN ' +
    '\u201cAUDIO FROM\u201d \u00b7 STANDALONE: THE AUDIO DEVICE INPUT, UNMUTED IN ITS SETTINGS).'));
  assert.deepEqual(Array.from(box.querySelectorAll('.knob-label')).map((l) => l.textContent), ['TRIM', 'PAN']);
  p.click(buttonNamed(box, 'NOTE'));
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_l2_input_gate'), 1] }]);
  box = p.$('#insp');
  assert.ok(notes(box).includes('NOTE: THE INPUT SOUNDS WHILE NOTES ARE HELD, SHAPED BY THE LAYER\u2019S AMP ENVELOPE.'));
  assert.deepEqual(Array.from(box.querySelectorAll('.knob-label')).map((l) => l.textContent), ['TRIM', 'PAN', 'VEL']);
  assert.equal(p.text(card(p, 1).querySelectorAll('.layer-sub')[0]), 'SIDECHAIN \u00b7 NOTE GATE');

  open(p, 1, 'imp');
  box = p.$('#insp');
  assert.deepEqual(buttons(box).slice(6), ['100 MS', '250 MS', '500 MS*', '1000 MS']);
  assert.equal(notes(box)[0], 'LIVE INPUT: THE SIDECHAIN AUDIO IS THIS LAYER\u2019S IMPULSE. BODY CONVOLVES WITH THE LAST WINDOW OF ' +
    'INPUT (REFRESHED CONTINUOUSLY, CROSS-FADED); TONE \u00b7 GRAIN \u00b7 MOTION \u00b7 PITCH FOLLOW THE INPUT AS IT PLAYS.');
  p.clear();
  p.click(buttonNamed(box, '100 MS'));
  assert.deepEqual(p.ops(), [{ op: 'o.window', a: [1, 0.1] }]);
  assert.equal(p.text(card(p, 1).querySelectorAll('.layer-sub')[1]), 'SIDECHAIN \u00b7 100 ms WINDOW');
  p.clear();
  p.click(buttonNamed(p.$('#insp'), 'FACTORY'));
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_l2_imp_input'), 0] },
    { op: 'o.imp', a: [1, { kind: 'sample', from: 'generated', live: 2 }] }]);
});

test('the inspector survives a full state and shows the new settings', async () => {
  const p = await built();
  open(p, 2, 'imp');
  p.state(gyreState((s) => { s.layers[2].imp.gen = 3; }));
  assert.ok(shown(p, 'insp'));
  assert.equal(p.text('#insp .overlay-title'), 'LAYER 3 \u00b7 IMPULSE');
  assert.equal(rows(p.$('#insp .list'))[3], 'BOWED METAL 3*');
});

test('closing: close marks, presses outside, Escape', async () => {
  const p = await built();
  open(p, 0, 'src');
  p.click(p.$('.header .button'));
  p.click(p.$('.assign-button'));
  assert.deepEqual(['insp', 'browse', 'assign'].map((id) => shown(p, id)), [true, true, true], 'several overlays at once');
  p.click(p.$('#insp .overlay-content'));
  p.click(card(p, 1).querySelector('.imp-win'));
  assert.ok(shown(p, 'browse'), 'presses inside overlays and on windows keep them');
  p.click(p.$('.macro-readout'));
  assert.equal(p.debug().assign, 1);
  p.key('Escape');
  assert.deepEqual(['insp', 'browse', 'assign'].map((id) => shown(p, id)), [false, false, false]);
  assert.equal(p.debug().assign, 0);
  open(p, 0, 'src');
  p.click(p.$('#body'));
  assert.equal(shown(p, 'insp'), false, 'a press beside the controls closes');
});

test('the filter menu', async () => {
  const p = await built((s) => { s.core[layerCore(1, 14)] = 2; });
  p.click(card(p, 1).querySelector('.filter-label'));
  const menu = p.$('#fmenu');
  assert.deepEqual([menu.style.left, menu.style.top, menu.style.width, menu.style.height], ['860px', '338px', '200px', '250px']);
  assert.equal(menu.querySelector('.overlay-close'), null);
  assert.deepEqual(rows(menu.querySelector('.list')), ['OFF', 'LADDER 24', 'SVF LOW*', 'SVF BAND', 'SVF HIGH']);
  assert.deepEqual(Array.from(menu.querySelectorAll('.knob-label')).map((l) => l.textContent), ['DRIVE', 'ENV AMT']);
  p.click(menu.querySelectorAll('.list-row')[4]);
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [layerCore(1, 14), 4] }]);
  assert.equal(shown(p, 'fmenu'), false);
  assert.equal(card(p, 1).querySelector('.filter-label').textContent, 'SVF HIGH \u25be');
});

test('the preset browser: both lists, loading and deleting', async () => {
  const p = await built((s) => { s.preset = { name: 'Mine', kind: 'U', dirty: false }; }, { user: [{ name: 'Mine' }, { name: 'Other' }] });
  p.click(p.$('.preset-name'));
  const lists = p.$$('#browse .list');
  assert.equal(p.text('#browse .overlay-title'), 'GYRE PRESETS');
  assert.deepEqual(rows(lists[0]).slice(0, 2), ['RUSTED SATELLITE 01', 'BOWED HALO 02']);
  assert.equal(rows(lists[0]).length, 11);
  assert.deepEqual(rows(lists[1]), ['Mine*', 'Other'].map((n) => n));
  p.click(lists[1].querySelectorAll('.list-delete')[1]);
  assert.deepEqual(p.ops(), [{ op: 'o.delete', a: ['Other'] }]);
  assert.ok(shown(p, 'browse'), 'the browser stays open');
  assert.equal(rows(p.$$('#browse .list')[1]).length, 2, 'and is not refreshed');
  p.clear();
  p.click(lists[0].querySelectorAll('.list-row')[3]);
  assert.deepEqual(p.ops(), [{ op: 'o.preset', a: ['F', 3] }]);
  assert.equal(shown(p, 'browse'), false);

  const q = await built(null, { user: [] });
  q.click(q.$$('.header .button')[0]);
  assert.equal(q.text(q.$$('#browse .list')[1]), 'NO USER PRESETS YET: SAVE ONE.');
  assert.deepEqual(rows(q.$$('#browse .list')[0]).filter((r) => r.endsWith('*')), [], 'INIT is in neither list');
});

test('the save box: trimming, the note and keys that go no further', async () => {
  const p = await built((s) => { s.preset.name = 'Bowed Halo'; });
  p.click(p.$$('.header .button')[1]);
  const box = p.$('#save');
  const input = box.querySelector('input');
  assert.equal(p.text('#save .overlay-title'), 'SAVE GYRE PRESET');
  assert.deepEqual([input.value, input.maxLength, input.spellcheck], ['Bowed Halo', 40, false]);
  assert.equal(p.document.activeElement, input);
  assert.deepEqual([input.selectionStart, input.selectionEnd], [0, 10]);
  assert.equal(p.text('#save .folder-note'), '~/.local/share/Fernhollow/gyre \u00b7 SAMPLES EMBEDDED UP TO 24 MB EACH');
  p.key('a', input);
  assert.deepEqual(p.ops(), [], 'the keyboard does not play from the box');
  input.value = '   ';
  p.click(buttonNamed(box, 'SAVE'));
  assert.deepEqual(p.ops(), []);
  assert.ok(shown(p, 'save'), 'a blank name keeps the box open');
  input.value = '  my pad ';
  p.key('Enter', input);
  assert.deepEqual(p.ops(), [{ op: 'o.save', a: ['my pad'] }]);
  assert.equal(shown(p, 'save'), false);
  assert.equal(p.text('.toast'), 'SAVED MY PAD');
  p.click(p.$$('.header .button')[1]);
  p.key('Escape', p.$('#save input'));
  assert.equal(shown(p, 'save'), false);
});

test('renaming a macro', async () => {
  const cases = [['   ', 'MACRO 2'], ['wobble', 'WOBBLE'], [' Air Pump ', 'AIR PUMP']];
  for (const [typed, name] of cases) {
    const p = await built();
    p.dblclick(p.$$('.macro-name')[1]);
    const box = p.$('#rename');
    assert.equal(p.text('#rename .overlay-title'), 'MACRO 2 NAME');
    assert.deepEqual([box.style.left, box.style.top, box.style.width, box.style.height], ['1000px', '640px', '360px', '110px']);
    const input = box.querySelector('input');
    assert.deepEqual([input.value, input.maxLength], ['MACRO 2', 14]);
    input.value = typed;
    p.click(buttonNamed(box, 'OK'));
    assert.deepEqual(p.ops(), [{ op: 'o.macroName', a: [1, name] }]);
    assert.equal(p.$$('.macro-name')[1].textContent, name);
    assert.equal(shown(p, 'rename'), false);
    // The plug-in marks the preset edited for a new name; so does the header.
    assert.equal(p.text('.preset-kind'), 'FACTORY \u00b7 EDITED');
  }
});

test('the assign mode: waiting, refusing and assigning', async () => {
  const p = await built();
  const bar = p.$('.assign-bar');
  p.click(p.$$('.macro-readout')[0]);
  assert.equal(bar.textContent, 'ASSIGN MACRO 1: CLICK A KNOB, SLIDER OR NODE \u00b7 ESC TO CANCEL');
  assert.ok(bar.classList.contains('show') && p.document.body.classList.contains('assigning'));
  assert.ok(p.$$('.macro-readout')[0].classList.contains('waiting'));
  p.click(p.$('.cup .fx-knob .knob-svg'));
  assert.equal(p.text('.toast'), 'THIS CONTROL CANNOT BE MODULATED');
  assert.equal(p.debug().assign, 1);
  for (const sel of ['.macro-knob .knob-svg', '.trim-knob .knob-svg']) {
    p.click(p.$(sel));
    assert.equal(p.debug().assign, 1, sel);
  }
  assert.deepEqual(p.ops(), []);
  const cutoff = knobNamed(card(p, 1), 'CUTOFF').querySelector('.knob-svg');
  p.click(cutoff);
  assert.deepEqual(p.ops(), [{ op: 'o.assign', a: [1, layerCore(1, 15), 0.5] }]);
  assert.equal(p.text('.toast'), 'MACRO 1 \u2192 L2 CUTOFF');
  assert.equal(p.debug().assign, 0);
  assert.ok(!bar.classList.contains('show'));
  p.clear();
  p.click(cutoff);
  assert.equal(p.opsNamed('o.host').length, 0, 'a plain press after the mode is a drag start, not a change');

  const targets = [
    [() => card(p, 0).querySelectorAll('.slider .slot')[2], layerCore(0, 4)],
    [() => card(p, 2).querySelector('.filter-label'), layerCore(2, 14)],
    [() => card(p, 0).querySelectorAll('.env-handle')[2], layerCore(0, 12)],
    [() => knobNamed(p.$('.bottom-card'), 'TAPE AGE').querySelector('.knob-svg'), 20],
    [() => knobNamed(p.$('.puck-card'), 'RATE').querySelector('.knob-svg'), 12],
    [() => knobNamed(p.$('.puck-card'), 'SPREAD').querySelector('.knob-svg'), 14],
    [() => p.$('.output-knob .knob-svg'), 21],
  ];
  for (const [el, target] of targets) {
    p.clear();
    p.click(p.$$('.macro-readout')[2]);
    p.click(el());
    assert.deepEqual(p.ops(), [{ op: 'o.assign', a: [3, target, 0.5] }]);
  }
  p.click(p.$$('.macro-readout')[3]);
  p.click(p.$$('.macro-readout')[3]);
  assert.equal(p.debug().assign, 0, 'a second press on the waiting macro ends the mode');
  p.click(p.$$('.macro-readout')[3]);
  p.click(bar);
  assert.equal(p.debug().assign, 0, 'a press on the bar ends it');
  p.click(p.$$('.macro-readout')[0]);
  open(p, 0, 'src');
  p.click(p.$('#body'));
  assert.equal(p.debug().assign, 1, 'pressing beside controls closes overlays but keeps the mode');
  p.clear();
  p.click(knobNamed(p.$('.puck-card'), 'PUCK DRIFT').querySelector('.knob-svg'));
  assert.equal(p.text('.toast'), 'THIS CONTROL CANNOT BE MODULATED');
  open(p, 0, 'imp');
  p.click(knobNamed(p.$('#insp'), 'DAMP').querySelector('.knob-svg'));
  assert.equal(p.text('.toast'), 'THIS CONTROL CANNOT BE MODULATED', 'descriptor knobs have no target');
  p.click(knobNamed(p.$('#insp'), 'SCAN POS').querySelector('.knob-svg'));
  assert.deepEqual(p.ops(), [{ op: 'o.assign', a: [1, layerCore(0, 25), 0.5] }]);
});

test('the modulation list: sources, routes, amounts and removal', async () => {
  const p = await built((s) => { s.mods = [[0, 1, 62, 0.5], [3, 19, 200, -0.25], [5, 25, 0, 1]]; });
  p.click(p.$('.assign-button'));
  const box = p.$('#assign');
  assert.equal(p.text('#assign .overlay-title'), 'MODULATION');
  assert.equal(notes(box)[0], 'PICK A SOURCE, THEN CLICK A CONTROL ON THE PANEL. DRAG AN AMOUNT; \u00d7 REMOVES.');
  assert.deepEqual(buttons(box.querySelector('.sources')), ['MACRO 1', 'MACRO 2', 'MACRO 3', 'MACRO 4', 'MOD WHEEL', 'AFTERTOUCH',
    'VELOCITY', 'KEY', 'LFO 1', 'LFO 2', 'X1 BAR SINE', 'X2 STEPPER', 'X3 S&H', 'X6 NOTE ENV', 'X7 BEAT', 'X8 WALK']);
  const routes = Array.from(box.querySelectorAll('.route'));
  assert.deepEqual(routes.map((r) => r.querySelector('.list-name').textContent + ' ' + r.querySelector('.amount-text').textContent),
    ['MACRO 1 \u2192 L1 WOW +50%', 'EXT7 BEAT \u2192 #200 -25%', '? \u2192 PUCK X +100%']);
  const fill = routes[1].querySelector('.amount-fill');
  assert.deepEqual([fill.style.left, fill.style.width], ['37.5%', '12.5%']);
  const bar = routes[0].querySelector('.amount-bar');
  p.box(bar, 100, 0, 110, 12);
  p.down(bar, { clientX: 210 });
  p.move(bar, { clientX: 155 });
  p.move(bar, { clientX: 100 });
  p.up(bar, { clientX: 100 });
  assert.deepEqual(p.ops().map((o) => o.a), [[0, 1, 62, 1], [0, 1, 62, 0], [0, 1, 62, -1]]);
  assert.ok(p.ops().every((o) => o.op === 'o.mod'));
  assert.equal(routes[0].querySelector('.amount-text').textContent, '-100%');
  p.clear();
  p.click(routes[2].querySelector('.list-delete'));
  assert.deepEqual(p.ops(), [{ op: 'o.unassign', a: [5] }]);
  assert.equal(p.$$('#assign .route').length, 3, 'the open list is not refreshed');
  p.click(buttonNamed(box.querySelector('.sources'), 'X6 NOTE ENV'));
  assert.equal(shown(p, 'assign'), false);
  assert.equal(p.debug().assign, 18);

  const q = await built();
  q.click(q.$('.assign-button'));
  assert.equal(q.text('#assign .routes'), 'NO MODULATION YET');
});
