'use strict';
// The GYRE page in jsdom: building from the first state, the controls and their readouts, the
// header and presets, the meter step, the toast, layer cards and file drops.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGyre, until } = require('./support/gyre_page');
const { gyreState, meter, layerView, hostIndex, layerCore } = require('./support/gyre_state');

async function built(change, extra, options) {
  const p = await openGyre(options);
  p.state(gyreState(change, extra));
  p.clear();
  return p;
}
const card = (p, i) => p.$$('.layer-card')[i];
const knobNamed = (scope, label) => Array.from(scope.querySelectorAll('.knob')).find((k) => {
  const l = k.querySelector('.knob-label');
  return l && l.textContent === label;
});
const knobText = (k) => k.querySelector('.knob-text').textContent;
const dial = (k) => k.querySelector('.knob-svg');
const sentHost = (p, h) => p.opsNamed('o.host').filter((o) => o.a[0] === h).map((o) => o.a[1]);

test('before the first full state nothing is built and pushes change nothing', async () => {
  const p = await openGyre();
  assert.deepEqual(p.ops(), [{ op: 'o.hello', a: [] }], 'the greeting, once the document is ready');
  p.meter(meter({ voices: 5 }));
  p.values({ 0: 0.9 });
  p.window.GYR.views([layerView(0)]);
  p.state({ hostValues: [] });
  assert.equal(p.document.documentElement.hasAttribute('data-ready'), false);
  assert.equal(p.$('#body').children.length, 0, 'only the empty body and cheeks');
  assert.equal(p.debug().settings, null);
  assert.deepEqual(p.errors, []);
});

test('the first state builds the page once; later states only redraw', async () => {
  const p = await openGyre();
  const st = gyreState();
  p.state(st);
  assert.equal(p.document.documentElement.getAttribute('data-ready'), '1');
  assert.ok(p.$('#body').classList.contains('built'));
  const first = card(p, 0);
  const counts = [p.$$('.layer-card').length, p.$$('.knob').length, p.$$('.slider').length, p.$$('.cup').length];
  assert.deepEqual(counts, [3, 27, 15, 6]);
  p.state(gyreState((s) => { s.preset.name = 'SPRING RAIN'; }));
  assert.equal(card(p, 0), first);
  assert.deepEqual([p.$$('.layer-card').length, p.$$('.knob').length, p.$$('.slider').length], [3, 27, 15]);
  assert.equal(p.text('.preset-name'), 'SPRING RAIN');
  assert.deepEqual(p.errors, []);
});

test('a state without shape or mods gets the defaults', async () => {
  const cases = [
    [(s) => { delete s.shape; s.path = 2; }, 2],
    [(s) => { delete s.shape; s.path = 0; }, 1],
    [(s) => { s.shape = 3; s.path = 0; }, 3],
  ];
  for (const [change, shape] of cases) {
    const p = await openGyre();
    const st = gyreState(change);
    delete st.settings.mods;
    delete st.settings.input;
    p.state(st);
    assert.equal(p.debug().settings.shape, shape);
    const settings = JSON.parse(JSON.stringify(p.debug().settings));
    assert.deepEqual(settings.mods, []);
    assert.deepEqual(settings.input, { trim: 0, layers: [0, 1, 2].map(() => ({ src: false, imp: false, gate: 0, window: 0.25 })) },
      'input entries filled up');
  }
});

test('readouts: LEVEL, OUTPUT, CUTOFF and the matrix', async () => {
  const p = await built();
  const st = p.debug().state;
  const level = card(p, 0).querySelector('.level-knob');
  p.values({ [hostIndex(st, 'gyre_l1_level')]: 0.2 });
  p.dblclick(dial(level));
  assert.deepEqual(sentHost(p, hostIndex(st, 'gyre_l1_level')), [Math.SQRT1_2]);
  assert.equal(knobText(level), '0.0 dB');
  const output = p.$('.output-knob');
  p.dblclick(dial(output));
  assert.equal(knobText(output), '-1.9 dB');
  const cutoff = knobNamed(card(p, 1), 'CUTOFF');
  const cut = hostIndex(st, 'gyre_l2_cutoff');
  p.values({ [cut]: 1 });
  assert.equal(knobText(cutoff), '20.00 kHz');
  p.values({ [cut]: 0 });
  assert.equal(knobText(cutoff), '20 Hz');
  const body = card(p, 2).querySelector('.slider .nixie');
  for (const [v, text] of [[1, '99'], [0.05, '_5'], [0, '_0'], [0.6, '60']]) {
    p.values({ [hostIndex(st, 'gyre_l3_body')]: v });
    assert.equal(p.nixie(body), text, String(v));
  }
});

test('knob drags, wheel steps and double-clicks', async () => {
  const cases = [
    // [window, drag px, shift, value]
    [[1600, 1000], 150, false, 1],
    [[1600, 1000], 75, false, 0.5],
    [[1600, 1000], 150, true, 1 / 6],
    [[1600, 1000], 900, true, 1],
    [[800, 500], 75, false, 1],
    [[1600, 1000], -40, false, 0],
  ];
  for (const [[width, height], dy, shiftKey, value] of cases) {
    const p = await built((s) => { s.core[19] = 0; }, {}, { width, height });
    const drift = knobNamed(p.$('.bottom-card'), 'DRIFT');
    p.drag(dial(drift), dy, { shiftKey });
    const h = hostIndex(p.debug().state, 'gyre_drift');
    const sent = sentHost(p, h);
    if (value === 0) assert.deepEqual(sent, [], 'an unchanged value is not sent');
    else assert.ok(Math.abs(sent.at(-1) - value) < 1e-9, `${dy}${shiftKey ? ' shift' : ''} at ${width}: ${sent.at(-1)}`);
  }
  const p = await built((s) => { s.core[19] = 0.5; });
  const drift = dial(knobNamed(p.$('.bottom-card'), 'DRIFT'));
  const h = hostIndex(p.debug().state, 'gyre_drift');
  const e = p.wheel(drift, -100);
  assert.ok(e.defaultPrevented, 'the page never scrolls');
  p.wheel(drift, 100, { ctrlKey: true });
  p.wheel(drift, 100, { shiftKey: true });
  const steps = sentHost(p, h);
  assert.deepEqual(steps.map((v) => Math.round(v * 1000) / 1000), [0.525, 0.521, 0.517]);
  p.dblclick(drift);
  assert.equal(sentHost(p, h).at(-1), 0.2, 'the default');
  assert.equal(knobText(knobNamed(p.$('.bottom-card'), 'DRIFT')), '20 %');
});

test('a slider pressed beside its thumb jumps to the pressed point', async () => {
  const p = await built();
  const slot = card(p, 0).querySelectorAll('.slider .slot')[1];
  p.box(slot, 0, 100, 28, 96);
  p.down(slot, { clientY: 196 - 8 - 40 });
  p.up(slot, { clientY: 148 });
  assert.deepEqual(sentHost(p, hostIndex(p.debug().state, 'gyre_l1_tone')), [0.5]);
  assert.equal(p.nixie(card(p, 0).querySelectorAll('.slider .nixie')[1]), '50');
});

test('the header: number, name, kind, edits and the preset arrows', async () => {
  const p = await built((s) => { s.preset = { name: 'breathing tape choir', kind: 'F', dirty: false }; });
  assert.equal(p.nixie(p.$('.preset-number')), '_3');
  assert.equal(p.text('.preset-name'), 'BREATHING TAPE CHOIR');
  assert.equal(p.text('.preset-kind'), 'FACTORY');
  p.wheel(dial(p.$('.output-knob')), -1);
  assert.equal(p.text('.preset-kind'), 'FACTORY \u00b7 EDITED');
  p.state(gyreState((s) => { s.preset = { name: 'NOWHERE', kind: 'U', dirty: false }; }));
  assert.equal(p.nixie(p.$('.preset-number')), '__');
  assert.equal(p.text('.preset-kind'), 'USER');

  const arrows = p.$$('.arrow');
  const presets = (preset, factory, user) => gyreState((s) => { s.preset = preset; }, { factory, user });
  const cases = [
    [presets({ name: 'U1', kind: 'U' }, ['A', 'B'], [{ name: 'U1' }]), 1, ['F', 0]],
    [presets({ name: 'A', kind: 'F' }, ['A', 'B'], [{ name: 'U1' }]), 0, ['U', 'U1']],
    [presets({ name: 'a', kind: 'F' }, ['A', 'B'], [{ name: 'U1' }]), 1, ['F', 1]],
    [presets({ name: 'gone', kind: 'F' }, ['A', 'B'], [{ name: 'U1' }]), 0, ['F', 0]],
    [presets({ name: 'gone', kind: 'F' }, ['A', 'B'], [{ name: 'U1' }]), 1, ['F', 0]],
    [presets({ name: 'U1', kind: 'F' }, ['A', 'B'], [{ name: 'U1' }]), 1, ['F', 0]],
    [presets({ name: 'x', kind: 'F' }, [], []), 1, null],
  ];
  for (const [st, arrow, expected] of cases) {
    p.state(st);
    p.clear();
    p.click(arrows[arrow]);
    assert.deepEqual(p.opsNamed('o.preset').map((o) => o.a), expected ? [expected] : [], JSON.stringify(st.settings.preset));
    assert.equal(p.text('.preset-name'), st.settings.preset.name.toUpperCase(), 'the page waits for the plug-in');
  }
});

test('meter texts and the input section', async () => {
  const cases = [
    [{ rate: 44100, latencyMs: 0, voices: 5, cpu: 0.123 }, ['VOICES 05/48', 'CPU 12 %', '44.1 kHz \u00b7 0.0 ms']],
    [{ rate: 48000, latencyMs: 12.34, voices: 17 }, ['VOICES 17/48', 'CPU 2 %', '48 kHz \u00b7 12.3 ms']],
    [{ rate: 96000, latencyMs: 1.5 }, ['VOICES 00/48', 'CPU 2 %', '96 kHz \u00b7 1.5 ms']],
  ];
  for (const [m, lines] of cases) {
    const p = await built(null, { meter: undefined });
    p.meter(meter(m));
    assert.deepEqual(p.$$('.status-line').map((e) => e.textContent), lines);
  }
  const inputs = [
    // [meter, NO INPUT shown, bars shown, sub-line]
    [{ inCh: 0, in: [0.5, 0.5, 1] }, true, [false, false], 'NO INPUT BUS'],
    [{ inCh: 1, in: [0.1, 0, 0] }, false, [true, false], 'MONO \u00b7 -20 dB'],
    [{ inCh: 2, in: [0, 0, 0] }, false, [true, true], 'STEREO \u00b7 -inf dB'],
    [{ in: [0.01, 1, 0], inCh: undefined }, false, [true, true], 'STEREO \u00b7 0 dB'],
  ];
  for (const [m, none, bars, sub] of inputs) {
    const p = await built(null, { meter: undefined });
    p.meter(meter(m));
    assert.equal(p.$('.no-input').style.display !== 'none', none);
    assert.deepEqual(p.$$('.in-bar').map((b) => b.style.display !== 'none'), bars);
    assert.equal(p.text('.in-sub'), sub);
    assert.equal(p.$('.in-meter .lamp').classList.contains('lit'), m.inCh !== 0 && m.in[2] > 0.89);
  }
});

test('the meter cadence: puck every meter, blend every third, status and input every tenth', async () => {
  const p = await built(null, { meter: undefined });
  const status = [], blend = [], sub = [], puck = [];
  for (let k = 0; k < 21; k++) {
    p.meter(meter({ voices: k, puck: [k / 100, 0], w: [k / 100, 0, 0, 0], in: [Math.pow(10, -k / 20), 0, 0] }));
    status.push(p.text('.status-line'));
    blend.push(p.nixie(p.$('.blend-readout')));
    sub.push(p.text('.in-sub'));
    puck.push(p.$('.puck').getAttribute('transform'));
  }
  const changes = (list) => list.map((v, k) => (k === 0 || v !== list[k - 1] ? k : -1)).filter((k) => k >= 0);
  assert.deepEqual(changes(status), [0, 10, 20]);
  assert.deepEqual(changes(blend), [0, 3, 6, 9, 12, 15, 18]);
  assert.deepEqual(changes(sub), [0, 10, 20]);
  assert.equal(new Set(puck).size, 21);
  assert.equal(p.text('.blend-title'), 'BLEND \u00b7 PUCK X 0.18 Y 0.00');
});

test('readouts are touched only when their text changes', async () => {
  const p = await built(null, { meter: undefined });
  const m = meter({ voices: 3, w: [0.4, 0.3, 0.2, 0.1], in: [0.2, 0.1, 0] });
  p.meter(m);
  const observer = new p.window.MutationObserver(() => {});
  const watched = ['.status', '.blend-cell', '.in-sub', '.bottom-card .knob-text', '.preset-window'];
  for (const sel of watched) for (const e of p.$$(sel)) observer.observe(e, { childList: true, characterData: true, subtree: true, attributes: true });
  for (let k = 0; k < 30; k++) p.meter(m);
  p.values({ 5: p.debug().hostValues[5] });
  assert.deepEqual(observer.takeRecords().map((r) => r.target.className || r.target.nodeName), []);
});

test('the MIDI lamp flashes for four meters when the count moves, never on the first', async () => {
  const p = await built(null, { meter: undefined });
  const lamp = () => p.$('.lamp.teal').classList.contains('lit');
  const seen = [];
  for (const midi of [7, 7, 8, 8, 8, 8, 8, 9]) {
    p.meter(meter({ midi, voices: 0 }));
    seen.push(lamp());
  }
  assert.deepEqual(seen, [false, false, true, true, true, true, false, true]);
  p.meter(meter({ midi: 9, voices: 2 }));
  for (let k = 0; k < 5; k++) p.meter(meter({ midi: 9, voices: 2 }));
  assert.equal(lamp(), true, 'lit while voices sound');
});

test('toasts show in capitals and hide 2600 ms after the last', async () => {
  const p = await built();
  const toast = p.$('.toast');
  p.window.GYR.toast('Not saved: write failed');
  assert.equal(toast.textContent, 'NOT SAVED: WRITE FAILED');
  assert.ok(toast.classList.contains('show'));
  p.advance(2000);
  p.window.GYR.toast(42);
  assert.equal(toast.textContent, '42');
  p.advance(2599);
  assert.ok(toast.classList.contains('show'), 'the second toast restarted the time');
  p.advance(1);
  assert.ok(!toast.classList.contains('show'));
  p.state(gyreState(null, { problems: ['sample a.wav is not embedded', 'b'] }));
  assert.equal(toast.textContent, 'SAMPLE A.WAV IS NOT EMBEDDED \u00b7 B');
});

test('file drops on the layer windows', async () => {
  const p = await built();
  const win = (i, side) => card(p, i).querySelector(side === 'src' ? '.src-win' : '.imp-win');
  const { File } = p.window;

  p.drop(win(1, 'imp'), [new File([new Uint8Array([1, 2, 3])], 'kick.WAV')]);
  assert.equal(p.text('.toast'), 'LOADING KICK.WAV');
  await until(() => p.opsNamed('o.dropEnd').length === 1, 'the drop');
  assert.deepEqual(p.ops(), [
    { op: 'o.dropBegin', a: [1, 'imp', 'kick.WAV'] }, { op: 'o.dropChunk', a: ['AQID'] }, { op: 'o.dropEnd', a: [] }]);

  p.clear();
  const big = new Uint8Array(1000000);
  for (let i = 0; i < big.length; i++) big[i] = (i * 7) & 255;
  p.drop(win(0, 'src'), [new File([big], 'long take.flac')]);
  await until(() => p.opsNamed('o.dropEnd').length === 1, 'the long drop');
  const ops = p.ops();
  assert.deepEqual(ops.map((o) => o.op), ['o.dropBegin', 'o.dropChunk', 'o.dropChunk', 'o.dropEnd']);
  assert.deepEqual(ops[0].a, [0, 'src', 'long take.flac']);
  const pieces = ops.slice(1, 3).map((o) => Buffer.from(o.a[0], 'base64'));
  assert.deepEqual(pieces.map((b) => b.length), [524288, 475712]);
  assert.ok(Buffer.concat(pieces).equals(Buffer.from(big)));

  p.clear();
  p.drop(win(2, 'src'), [new File([], 'empty.aif')]);
  await until(() => p.opsNamed('o.dropEnd').length === 1, 'the empty drop');
  assert.deepEqual(p.ops().map((o) => o.op), ['o.dropBegin', 'o.dropEnd']);

  const refusals = [
    [{ name: 'notes.txt', size: 3 }, 'WAV, AIFF OR FLAC PLEASE'],
    [{ name: 'x.wav.zip', size: 3 }, 'WAV, AIFF OR FLAC PLEASE'],
    [{ name: 'huge.wave', size: 209715201 }, 'THAT FILE IS TOO LARGE (200 MB MAX)'],
    [{ name: 'Odd.aiff', size: 10 }, 'COULD NOT READ ODD.AIFF'],
  ];
  for (const [file, text] of refusals) {
    p.clear();
    p.drop(win(0, 'imp'), [file]);
    assert.equal(p.text('.toast'), text);
    assert.deepEqual(p.ops(), []);
  }
  p.drop(win(0, 'imp'), []);
  assert.deepEqual(p.ops(), []);

  const over = new p.window.Event('dragover', { bubbles: true, cancelable: true });
  win(0, 'src').dispatchEvent(over);
  assert.ok(over.defaultPrevented && win(0, 'src').classList.contains('drop-ring'));
  win(0, 'src').dispatchEvent(new p.window.Event('dragleave', { bubbles: true }));
  assert.ok(!win(0, 'src').classList.contains('drop-ring'));
  const elsewhere = p.drop(p.$('.bottom-card'), [new File([new Uint8Array(3)], 'a.wav')]);
  assert.ok(elsewhere.defaultPrevented, 'a drop beside the windows never replaces the page');
  assert.deepEqual(p.ops(), []);
});

test('layer pills: kinds, the live input and the inspector they open', async () => {
  const p = await built((s) => { s.layers[2].imp.live = 2; s.layers[1].src.kind = 'off'; });
  const pill = (i, side, word) => Array.from(card(p, i).querySelectorAll(side === 'src' ? '.pill' : '.pill'))
    .flatMap((e) => Array.from(e.children)).filter((b) => b.textContent === word)[side === 'src' ? 0 : 0];
  const st = p.debug().state;

  p.click(pill(0, 'src', 'SYNTH'));
  assert.deepEqual(p.ops(), [], 'already the kind: nothing sent');
  assert.equal(p.text('#insp .overlay-title'), 'LAYER 1 \u00b7 SOURCE');

  p.click(pill(2, 'imp', 'LIVE'));
  assert.deepEqual(p.ops(), [{ op: 'o.imp', a: [2, { kind: 'live', from: 'generated', live: 0 }] }]);
  assert.equal(p.text('#insp .overlay-title'), 'LAYER 3 \u00b7 IMPULSE');

  p.clear();
  p.click(pill(1, 'src', 'SAMPLE'));
  assert.deepEqual(p.ops(), [{ op: 'o.src', a: [1, { kind: 'sample', from: 'file' }] }]);
  assert.equal(card(p, 1).querySelector('.tab .lamp').classList.contains('lit'), true);

  p.clear();
  p.click(pill(1, 'src', 'INPUT'));
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_l2_src_input'), 1] }]);
  assert.equal(p.text(card(p, 1).querySelector('.src-name')), 'LIVE INPUT');
  assert.equal(p.text(card(p, 1).querySelector('.layer-sub')), 'SIDECHAIN \u00b7 THRU');
  p.clear();
  p.click(pill(1, 'src', 'INPUT'));
  assert.deepEqual(p.ops(), [], 'already the live input: only the inspector');
  p.click(pill(1, 'src', 'SAMPLE'));
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_l2_src_input'), 0] },
    { op: 'o.src', a: [1, { kind: 'sample', from: 'file' }] }], 'the live input goes off and the kind is sent');
  assert.equal(p.text(card(p, 1).querySelector('.src-name')), 'SOURCE 2', 'the view texts come back');
});

test('layer views: names, sub-lines, waves and hints', async () => {
  const p = await built((s) => { s.layers[1].src.kind = 'off'; s.layers[2].imp.kind = 'off'; });
  const views = [
    layerView(0, { srcName: 'Pad <b>', srcPeaks: [-0.5, 0.5, -1, 1, -0.2, 0.2], srcError: 'Sample not found: /x', srcSub: 'MISSING FILE' }),
    layerView(1, { srcName: '', srcPeaks: [], impPeaks: [-0.25, 0.25] }),
    layerView(2, { srcTrace: true, srcPeaks: [0, 1, -1], impPeaks: [] }),
  ];
  p.window.GYR.views(views);
  const c0 = card(p, 0), c1 = card(p, 1), c2 = card(p, 2);
  assert.equal(c0.querySelector('.src-name').textContent, 'Pad <b>', 'names are text');
  assert.equal(c0.querySelector('.src-name').children.length, 0);
  assert.ok(c0.querySelector('.layer-sub').classList.contains('warn'));
  assert.equal(c1.querySelector('.src-name').textContent, '\u2014');
  assert.equal(c1.querySelector('.src-win .hint').textContent, 'NO SOURCE');
  assert.equal(c0.querySelector('.src-win .hint').textContent, '');
  assert.equal(c2.querySelector('.imp-win .hint').textContent, 'NO IMPULSE');
  const d0 = c0.querySelector('.src-win .wave-fill').getAttribute('d');
  assert.match(d0, /^M26\.67 21\.60L80\.00 3\.20L133\.33 32\.64L133\.33 47\.36L80\.00 76\.80L26\.67 58\.40Z$/);
  assert.equal(c1.querySelector('.imp-win .wave-fill').getAttribute('d'), 'M0 38L136 38', 'fewer than four values: a flat line');
  assert.equal(c2.querySelector('.src-win .wave-trace').getAttribute('d'), 'M0.00 40.00L80.00 6.40L160.00 73.60');
  assert.notEqual(c0.querySelector('.src-win .centre-line').style.display, 'none');
  p.state(gyreState((s) => { s.layers[1].src.kind = 'sample'; }));
  assert.equal(p.text(card(p, 1).querySelector('.src-win .hint')), 'DROP A SAMPLE HERE');
  p.window.GYR.views([layerView(0), layerView(1, { impPeaks: [] }), layerView(2)]);
  assert.equal(p.text(card(p, 1).querySelector('.imp-win .hint')), 'DROP AN IMPULSE HERE');
  assert.match(card(p, 0).querySelector('.imp-win .wave-fill').getAttribute('d'), /^M34\.00 13\.28L102\.00 18\.85L/, 'impulse values as sign times root');
});

test('live-input labels follow the switches, the gate, the window and the input bus', async () => {
  const p = await built((s) => {
    s.input.layers[0] = { src: true, imp: false, gate: 1, window: 0.25 };
    s.input.layers[2] = { src: false, imp: true, gate: 0, window: 0.5 };
  });
  const st = p.debug().state;
  const name = (i, side) => card(p, i).querySelector(`.${side}-name`).textContent;
  const sub = (i, side) => card(p, i).querySelectorAll('.layer-sub')[side === 'src' ? 0 : 1].textContent;
  assert.deepEqual([name(0, 'src'), sub(0, 'src')], ['LIVE INPUT', 'SIDECHAIN \u00b7 NOTE GATE']);
  assert.deepEqual([name(2, 'imp'), sub(2, 'imp')], ['LIVE INPUT', 'SIDECHAIN \u00b7 500 ms WINDOW']);
  p.meter(meter({ inCh: 0 }));
  assert.equal(card(p, 0).querySelector('.src-win .hint').textContent, 'NO INPUT BUS');
  p.meter(meter({ inCh: 2, in: [0.5, 0.5, 0] }));
  p.meter(meter({ inCh: 2, in: [0.5, 0.5, 0] }));
  assert.notEqual(card(p, 0).querySelector('.src-win .wave-fill').getAttribute('d'), '', 'the input trace');
  p.values({ [hostIndex(st, 'gyre_l1_src_input')]: 0 });
  assert.equal(name(0, 'src'), 'SOURCE 1');
  p.values({ [hostIndex(st, 'gyre_l3_input_gate')]: 1, [hostIndex(st, 'gyre_l3_src_input')]: 1 });
  assert.deepEqual([name(2, 'src'), sub(2, 'src')], ['LIVE INPUT', 'SIDECHAIN \u00b7 NOTE GATE']);
});

test('effects: lamps, labels, sub-lines and their options', async () => {
  const p = await built((s) => { s.fx.on = [true, true, true, true, false, true]; s.fx.bbdSync = 9; s.fx.ens = 4; });
  const cups = p.$$('.cup');
  const label = (k) => cups[k].querySelector('.cup-label').textContent;
  const sub = (k) => cups[k].querySelector('.cup-sub').textContent;
  assert.deepEqual([0, 1, 2, 3, 4, 5].map(sub), ['AMT 30 %', 'DRIVE 35 %', 'MIX 40 %', 'MIX 30 % \u00b7 1/4', 'BYPASS', 'MIX 30 %']);
  assert.deepEqual([label(2), label(5)], ['ENSEMBLE VIBRATO', 'TWIN TANK']);
  assert.ok(cups[4].classList.contains('bypassed') && !cups[3].classList.contains('bypassed'));

  p.click(cups[2].querySelector('.cup-label'));
  p.click(cups[2].querySelector('.cup-label'));
  p.click(cups[5].querySelector('.cup-label'));
  p.click(cups[3].querySelector('.cup-sub'));
  p.click(cups[3].querySelector('.cup-sub'), { shiftKey: true });
  p.click(cups[4].querySelector('.cup-sub'), { shiftKey: true });
  p.click(cups[4].querySelector('.lamp'));
  assert.deepEqual(p.ops(), [
    { op: 'o.fxopt', a: [{ ens: 1 }] }, { op: 'o.fxopt', a: [{ ens: 2 }] }, { op: 'o.fxopt', a: [{ rev: 1 }] },
    { op: 'o.fxopt', a: [{ bbdSync: 10 }] }, { op: 'o.fxopt', a: [{ bbdSync: 9 }] }, { op: 'o.fxopt', a: [{ oilSync: 13 }] },
    { op: 'o.fx', a: [4, true] }]);
  assert.deepEqual([label(2), label(5), sub(4)], ['ENSEMBLE II', 'SPRING', 'MIX 30 % \u00b7 2 BARS']);
  p.wheel(dial(cups[0].querySelector('.fx-knob')), -1);
  assert.equal(sub(0), 'AMT 33 %', 'the cups follow their amount knobs');
  assert.equal(p.text('.preset-kind'), 'FACTORY \u00b7 EDITED');
});

test('the envelope editor: modes, the FLT amount and the handles', async () => {
  const p = await built();
  const env = card(p, 0).querySelector('.env-win');
  const tag = env.querySelector('.env-tag');
  const svgEl = env.querySelector('.env-svg');
  p.box(svgEl, 0, 0, 96, 42);
  assert.equal(tag.textContent, 'AMP');
  p.wheel(tag, -1);
  assert.deepEqual(p.ops(), [], 'the wheel does nothing in AMP');
  const handles = env.querySelectorAll('.env-handle');
  p.down(handles[0]);
  p.move(handles[0], { clientX: 3 + 25.2, clientY: 3 });
  p.move(handles[0], { clientX: 3 + 12.6, clientY: 3 });
  p.up(handles[0]);
  const A = layerCore(0, 9), D = layerCore(0, 10), S = layerCore(0, 11), R = layerCore(0, 12);
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [A, 10] }, { op: 'o.set', a: [A, 2.5] }]);
  p.clear();
  const xa = 3 + 25.2 * Math.sqrt(2.5 / 10);
  p.down(handles[1]);
  p.move(handles[1], { clientX: xa + 25.2, clientY: 3 + 18 });
  p.up(handles[1]);
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [D, 10] }, { op: 'o.set', a: [S, 0.5] }]);
  p.clear();
  p.down(handles[2]);
  p.move(handles[2], { clientX: 200, clientY: 39 });
  p.up(handles[2]);
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [R, 20] }]);

  p.clear();
  p.click(tag);
  assert.equal(tag.textContent, 'FLT +0%');
  p.wheel(tag, -1);
  p.wheel(tag, -1);
  p.wheel(tag, 1);
  assert.deepEqual(p.ops().map((o) => o.a), [[layerCore(0, 18), 0.05], [layerCore(0, 18), 0.1], [layerCore(0, 18), 0.05]]);
  assert.equal(tag.textContent, 'FLT +5%');
  p.clear();
  p.down(handles[0]);
  p.move(handles[0], { clientX: 3 + 25.2, clientY: 3 });
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [layerCore(0, 19), 10] }], 'FLT handles edit FA');
});

test('the mode switch, the sizing and a page without a bridge', async () => {
  const p = await built();
  const halves = p.$$('.mode-switch .half');
  p.click(halves[1]);
  assert.deepEqual(p.ops(), []);
  p.click(halves[0]);
  assert.deepEqual(p.ops(), [{ op: 'o.mode', a: ['gorse'] }]);
  assert.equal(halves[0].title, 'CINDERA: the wavetable synth');

  const sizes = [[960, 600, 0.6, 'translate(0.00px, 0.00px) scale(0.60000)'], [1920, 1000, 1, 'translate(160.00px, 0.00px) scale(1.00000)'],
    [1600, 1200, 1, 'translate(0.00px, 100.00px) scale(1.00000)']];
  for (const [w, h, scale, transform] of sizes) {
    const q = await openGyre({ width: w, height: h });
    assert.equal(q.debug().scale, scale);
    assert.equal(q.$('#stage').style.transform, transform);
  }
  const lonely = await openGyre({ channel: false });
  lonely.state(gyreState());
  lonely.click(lonely.$$('.arrow')[1]);
  assert.deepEqual(lonely.errors, []);
});

test('values pushes: motion, the DRIFT lamp and unknown host indexes', async () => {
  const p = await built((s) => { s.path = 0; s.shape = 2; s.core[19] = 0; });
  const st = p.debug().state;
  const drift = p.$('.lamp.amber:not(.clickable)');
  assert.equal(p.$$('.lamp-row .lamp')[1].classList.contains('lit'), false);
  p.values({ [hostIndex(st, 'gyre_drift')]: 0.01, [hostIndex(st, 'gyre_motion')]: 1, 999: 0.5 });
  assert.ok(p.$$('.lamp-row .lamp')[1].classList.contains('lit'));
  assert.equal(p.debug().settings.path, 2, 'motion resumes the shape');
  assert.equal(p.debug().hostValues[999], 0.5);
  assert.equal(p.text('.motion-state'), 'ON');
  p.values({ [hostIndex(st, 'gyre_motion')]: 0 });
  assert.equal(p.debug().settings.path, 0);
  assert.ok(drift);
  assert.deepEqual(p.errors, []);
});

test('the computer keyboard of the shim plays on the GYRE page', async () => {
  const p = await built();
  p.key('a');
  assert.deepEqual(p.ops(), [{ op: 'midi', a: [0x90, 60, 100] }]);
  assert.equal(p.opsNamed('hello').length, 0);
});
