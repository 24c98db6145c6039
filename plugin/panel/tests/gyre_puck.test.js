'use strict';
// The GYRE puck screen in jsdom: nodes, the puck and its lines, parking, motion, paths, drawn
// loops and the motion knobs. The screen's box is its drawing size, so client coordinates are
// drawing units.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openGyre } = require('./support/gyre_page');
const { gyreState, meter, hostIndex } = require('./support/gyre_state');

const toScreen = (x, y) => ({ clientX: 187 + 0.82 * 187 * x, clientY: 158 - 0.82 * 158 * y });
const toField = (px, py) => [(px - 187) / (0.82 * 187), (158 - py) / (0.82 * 158)];

async function screen(change, extra = {}) {
  const p = await openGyre();
  p.state(gyreState(change, Object.assign({ meter: undefined }, extra)));
  p.box(p.$('.screen-svg'), 0, 0, 374, 316);
  p.clear();
  return p;
}
const svgEl = (p) => p.$('.screen-svg');
const translate = (el) => el.getAttribute('transform').match(/translate\(([-\d.]+) ([-\d.]+)\)/).slice(1).map(Number);
const pathPoints = (d) => Array.from(d.matchAll(/[ML]([-\d.]+) ([-\d.]+)/g)).map((m) => toField(Number(m[1]), Number(m[2])));
const lit = (p) => Array.from(p.$$('.path-pill .pill-btn')).map((b) => (b.classList.contains('lit') ? 'lit' : b.classList.contains('resume') ? 'resume' : '-'));
const stroke = (p, points) => {
  p.down(svgEl(p), toScreen(...points[0]));
  for (const q of points.slice(1)) p.move(svgEl(p), toScreen(...q));
  p.up(svgEl(p), toScreen(...points.at(-1)));
};
const line = (from, to, step) => {
  const out = [];
  const n = Math.round(Math.hypot(to[0] - from[0], to[1] - from[1]) / step);
  for (let k = 0; k <= n; k++) out.push([from[0] + (to[0] - from[0]) * k / n, from[1] + (to[1] - from[1]) * k / n]);
  return out;
};

test('nodes, halos and the puck before the first meter', async () => {
  const p = await screen();
  const nodes = p.$$('.node');
  const expected = [[-0.7, 0.7], [0.7, 0.7], [0.7, -0.7], [-0.7, -0.7]];
  nodes.forEach((n, k) => {
    const [x, y] = toField(...translate(n));
    assert.ok(Math.abs(x - expected[k][0]) < 0.001 && Math.abs(y - expected[k][1]) < 0.001, `node ${k}`);
  });
  assert.deepEqual(p.$$('.halo').map((h) => [h.getAttribute('cx'), h.getAttribute('cy')]),
    nodes.slice(0, 3).map((n) => translate(n).map((v) => v.toFixed(2))));
  const [x, y] = toField(...translate(p.$('.puck')));
  assert.ok(Math.abs(x + 0.45) < 0.001 && Math.abs(y - 0.45) < 0.001, 'the puck sits at the path centre');
  assert.deepEqual(p.$$('.blend-line').map((l) => l.getAttribute('stroke-opacity')), ['0.307', '0.307', '0.307', '0.307']);
  assert.equal(p.$('.centre-mark').style.display, 'none', 'no centre marker in HOLD');
  assert.equal(p.text('.screen-hint'), 'DRAG THE PUCK \u00b7 DOUBLE-CLICK TO GYRE');
  p.meter(meter({ puck: [0.5, -0.5], w: [1, 0, 0.5, 0] }));
  assert.deepEqual(p.$$('.blend-line').map((l) => l.getAttribute('stroke-opacity')), ['0.870', '0.120', '0.495', '0.120']);
  assert.deepEqual(p.$$('.blend-readout').map((e) => p.nixie(e)), ['99', '_0', '50', '_0']);
  assert.equal(p.text('.blend-title'), 'BLEND \u00b7 PUCK X 0.50 Y -0.50');
});

test('in HOLD a press sets the puck at once; the meter catches up after 250 ms', async () => {
  const p = await screen();
  const st = p.debug().state;
  p.down(svgEl(p), toScreen(0.5, -0.25));
  const rounded = () => p.ops().map((o) => [o.op, o.a[0], Math.round(o.a[1] * 1e6) / 1e6]);
  assert.deepEqual(rounded(), [['o.host', hostIndex(st, 'gyre_puck_x'), 0.75], ['o.host', hostIndex(st, 'gyre_puck_y'), 0.375]]);
  p.move(svgEl(p), toScreen(1.5, 0));
  p.up(svgEl(p), toScreen(1.5, 0));
  assert.deepEqual(rounded().slice(2).map((o) => o[2]), [1, 0.5], 'clamped to the field');
  assert.equal(p.opsNamed('o.park').length, 0);
  const where = () => toField(...translate(p.$('.puck'))).map((v) => Math.round(v * 1000) / 1000);
  p.meter(meter({ puck: [0, 0] }));
  assert.deepEqual(where(), [1, 0], 'the local puck wins while it is fresh');
  p.advance(251);
  p.meter(meter({ puck: [0, 0] }));
  assert.deepEqual(where(), [0, 0]);
  assert.equal(p.$('.trail').getAttribute('d'), '', 'no trail in HOLD');
});

test('grabbing the puck while CIRCLE runs parks it; a double-click sets it moving again', async () => {
  const p = await screen((s) => { s.path = 1; s.shape = 1; });
  const st = p.debug().state;
  for (let k = 0; k < 50; k++) p.meter(meter({ puck: [k / 100, 0] }));
  assert.equal(pathPoints(p.$('.trail').getAttribute('d')).length, 40, 'the trail keeps the last 40');
  assert.equal(p.text('.screen-hint'), 'DRAG TO PARK THE PUCK');
  assert.notEqual(p.$('.centre-mark').style.display, 'none');
  assert.deepEqual(lit(p), ['-', 'lit', '-', '-']);
  p.down(svgEl(p), toScreen(0.123456, -0.654321));
  const park = p.ops()[0];
  assert.equal(park.op, 'o.park');
  assert.ok(Math.abs(park.a[0] - 0.1235) < 1e-9 && Math.abs(park.a[1] + 0.6543) < 1e-9, JSON.stringify(park.a));
  assert.equal(p.text('.motion-state'), 'OFF');
  assert.deepEqual(lit(p), ['lit', 'resume', '-', '-'], 'HOLD lit, CIRCLE outlined as the shape to resume');
  assert.equal(p.text('.toast'), 'PUCK PARKED \u00b7 DOUBLE-CLICK THE FIELD TO GYRE AGAIN');
  assert.equal(p.$('.trail').getAttribute('d'), '');
  p.move(svgEl(p), toScreen(0.2, 0.2));
  p.up(svgEl(p), toScreen(0.2, 0.2));
  assert.deepEqual(p.ops().slice(1).map((o) => o.a[0]), [hostIndex(st, 'gyre_puck_x'), hostIndex(st, 'gyre_puck_y')]);
  assert.ok(p.ops().slice(1).every((o) => o.op === 'o.host'));
  p.clear();
  p.dblclick(p.$$('.node')[1]);
  assert.deepEqual(p.ops(), [], 'a double-click on a node sends nothing');
  p.dblclick(svgEl(p), toScreen(0.3, 0.3));
  assert.deepEqual(p.ops(), [{ op: 'o.motion', a: [true] }]);
  assert.deepEqual(lit(p), ['-', 'lit', '-', '-']);
  assert.equal(p.text('.motion-state'), 'ON');
  p.clear();
  p.dblclick(svgEl(p), toScreen(0.3, 0.3));
  assert.deepEqual(p.ops(), [], 'already moving');
});

test('dragging a node sends its core X and Y', async () => {
  const p = await screen();
  const node = p.$$('.node')[1];
  p.down(node, toScreen(0.7, 0.7));
  assert.deepEqual(p.ops(), [], 'a press alone sends nothing');
  p.move(node, toScreen(2, -0.33333));
  p.up(node, toScreen(2, -0.33333));
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [4, 1] }, { op: 'o.set', a: [5, -0.333] }]);
  const [x, y] = toField(...translate(node));
  assert.ok(Math.abs(x - 1) < 0.001 && Math.abs(y + 0.333) < 0.001);
  p.clear();
  const dry = p.$$('.node')[3];
  p.down(dry.querySelector('text'));
  p.move(dry, toScreen(0, 0));
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [8, 0] }, { op: 'o.set', a: [9, 0] }]);
});

test('the assign mode takes presses on the screen', async () => {
  const p = await screen();
  const cases = [[() => p.$$('.node')[3], 8], [() => svgEl(p), 0], [() => p.$$('.node')[2].querySelector('circle'), 6], [() => p.$('.puck'), 0]];
  for (const [el, target] of cases) {
    p.clear();
    p.click(p.$('.macro-readout'));
    p.click(el(), toScreen(0.1, 0.1));
    assert.deepEqual(p.ops(), [{ op: 'o.assign', a: [1, target, 0.5] }]);
  }
});

test('drawn loops: too short, and 8, 20 or 64 points by length', async () => {
  const p = await screen((s) => { s.path = 3; s.shape = 3; s.drawn = []; });
  assert.equal(p.text('.screen-hint'), 'DRAW A LOOP \u00b7 GRAB THE PUCK TO PARK IT');
  stroke(p, [[0.1, -0.2], [0.2, -0.2], [0.3, -0.2]]);
  assert.equal(p.text('.toast'), 'DRAW A LONGER LOOP');
  assert.deepEqual(p.ops(), []);
  assert.equal(p.$('.ink').getAttribute('d'), '');
  stroke(p, [[0.1, -0.2], [0.11, -0.2], [0.12, -0.2], [0.13, -0.2], [0.14, -0.2], [0.15, -0.2]]);
  assert.equal(p.text('.toast'), 'DRAW A LONGER LOOP', 'points closer than 0.025 do not count');

  const cases = [
    [line([-0.5, 0], [0.5, 0], 0.05), 20],
    [line([0, -0.3], [0.2, -0.3], 0.05), 8],
    [[].concat(line([-0.9, 0.1], [0.9, 0.1], 0.05), line([0.9, 0.1], [-0.9, -0.1], 0.05).slice(1),
      line([-0.9, -0.1], [0.9, -0.3], 0.05).slice(1)), 64],
  ];
  for (const [points, n] of cases) {
    const q = await screen((s) => { s.path = 3; s.shape = 3; s.drawn = []; });
    const st = q.debug().state;
    stroke(q, points);
    const ops = q.ops();
    assert.deepEqual(ops.map((o) => o.op), ['o.drawn', 'o.host', 'o.host', 'o.host']);
    const drawn = ops[0].a[0];
    assert.equal(drawn.length, n);
    assert.ok(drawn.every((pt) => pt.every((v) => Math.round(v * 1000) / 1000 === v)), 'three decimals');
    assert.deepEqual(ops[1].a, [hostIndex(st, 'gyre_spread'), 0.7]);
    const mx = drawn.reduce((a, pt) => a + pt[0], 0) / n, my = drawn.reduce((a, pt) => a + pt[1], 0) / n;
    assert.ok(Math.abs(ops[2].a[1] - (mx + 1) / 2) < 1e-9 && Math.abs(ops[3].a[1] - (my + 1) / 2) < 1e-9, 'the puck at the centre');
    assert.equal(q.text('.toast'), 'GYRE PATH DRAWN');
    assert.equal(q.$('.ink').getAttribute('d'), '');
    const shown = pathPoints(q.$('.gyre-path').getAttribute('d'));
    assert.equal(shown.length, n + 1, 'closed back to the first point');
    shown.slice(0, n).forEach((pt, k) => assert.ok(Math.abs(pt[0] - drawn[k][0]) < 0.01 && Math.abs(pt[1] - drawn[k][1]) < 0.01));
    if (n === 20) assert.deepEqual(drawn.slice(0, 3), [[-0.5, 0], [-0.45, 0], [-0.4, 0]]);
    q.values({ [hostIndex(st, 'gyre_spread')]: 0.35 });
    const half = pathPoints(q.$('.gyre-path').getAttribute('d'));
    const k = drawn.length - 1;
    assert.ok(Math.abs(half[k][0] - (mx + (drawn[k][0] - mx) / 2)) < 0.01, 'SPREAD 0.35 draws it at half size');
  }
});

test('paths from the pill and the MOTION switch', async () => {
  const p = await screen();
  const pill = p.$$('.path-pill .pill-btn');
  p.click(pill[1]);
  assert.deepEqual(p.ops(), [{ op: 'o.path', a: [1] }]);
  assert.equal(p.text('.motion-state'), 'ON');
  p.click(pill[0]);
  assert.deepEqual(p.ops().at(-1), { op: 'o.path', a: [0] });
  assert.equal(p.text('.motion-state'), 'OFF');
  assert.deepEqual(lit(p), ['lit', 'resume', '-', '-']);
  p.clear();
  p.click(pill[3]);
  assert.deepEqual(p.ops(), [{ op: 'o.path', a: [3] }]);
  assert.equal(p.text('.toast'), 'DRAG ON THE SCREEN TO DRAW A LOOP');
  p.clear();
  p.click(pill[3]);
  assert.deepEqual(p.ops(), []);
  assert.equal(p.text('.toast'), 'DRAG ON THE SCREEN TO DRAW A NEW LOOP');
  p.click(p.$('.motion-switch'));
  assert.deepEqual(p.ops(), [{ op: 'o.motion', a: [false] }]);
  p.clear();
  p.click(p.$('.motion-switch'));
  assert.deepEqual(p.ops(), [{ op: 'o.motion', a: [true] }]);
  assert.equal(p.text('.toast'), 'DRAG ON THE SCREEN TO DRAW A LOOP', 'DRAWN resumed without a loop');
  assert.equal(p.debug().settings.path, 3);
  assert.equal(p.$('.motion-switch').title, 'gyre motion on / off (double-click the field to start, drag the puck to park it)');
});

// The plug-in marks its preset edited on every "o.path"; the header says so at once.
test('every path pill marks the preset edited, DRAWN without a loop too', async () => {
  for (const k of [0, 1, 2, 3]) {
    const p = await screen();
    assert.equal(p.text('.preset-kind'), 'FACTORY');
    p.click(p.$$('.path-pill .pill-btn')[k]);
    assert.deepEqual(p.ops(), [{ op: 'o.path', a: [k] }], 'pill ' + k);
    assert.equal(p.text('.preset-kind'), 'FACTORY \u00b7 EDITED', 'pill ' + k);
    assert.equal(p.debug().settings.preset.dirty, true, 'pill ' + k);
  }
});

test('CIRCLE and FIG 8: spread, rotation and the path centre', async () => {
  const spans = (pts) => {
    const xs = pts.map((q) => q[0]), ys = pts.map((q) => q[1]);
    return [Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)].map((v) => Math.round(v * 100) / 100);
  };
  const cases = [[2, 0, [1, 0.64]], [2, 0.25, [0.64, 1]], [1, 0, [1, 1]]];
  for (const [path, rotate, span] of cases) {
    const p = await screen((s) => { s.path = path; s.shape = path; s.spread = 0.5; s.core[18] = rotate; s.core[0] = 0.2; s.core[1] = -0.1; });
    const pts = pathPoints(p.$('.gyre-path').getAttribute('d'));
    assert.equal(pts.length, 97);
    assert.deepEqual(spans(pts), span);
    const cx = (Math.max(...pts.map((q) => q[0])) + Math.min(...pts.map((q) => q[0]))) / 2;
    assert.ok(Math.abs(cx - 0.2) < 0.01, 'around the path centre');
    const [mx, my] = toField(...translate(p.$('.centre-mark')));
    assert.ok(Math.abs(mx - 0.2) < 0.001 && Math.abs(my + 0.1) < 0.001);
  }
});

test('motion knobs, rate texts and the SYNC and DIRECTION pills', async () => {
  const p = await screen((s) => { s.sync = true; });
  const st = p.debug().state;
  const rate = p.$$('.puck-card .knob')[0];
  const rateIndex = hostIndex(st, 'gyre_rate');
  const cases = [[true, 0, '16 BARS'], [true, 4 / 6, '1 BAR'], [true, 5 / 6, '2 BEATS'], [true, 1, '1 BEAT'], [true, 0.5, '2 BARS'],
    [false, 0, 'STOP'], [false, 1, '20.00 Hz'], [false, 0.35, '7.0 s'], [false, 0.6, '1.0 s'], [false, 0.7, '2.05 Hz']];
  const syncPill = p.$$('.puck-card .pill')[2];
  for (const [sync, n, text] of cases) {
    if (p.debug().settings.sync !== sync) p.click(syncPill.children[sync ? 0 : 1]);
    p.values({ [rateIndex]: n });
    assert.equal(rate.querySelector('.knob-text').textContent, text, `${sync} ${n}`);
  }
  assert.deepEqual(p.opsNamed('o.sync').map((o) => o.a), [[false]]);
  p.clear();
  const dir = p.$$('.puck-card .pill')[3];
  p.click(dir.children[1]);
  assert.deepEqual(p.ops(), [{ op: 'o.set', a: [17, 1] }]);
  assert.ok(dir.children[1].classList.contains('lit'));
  p.clear();
  p.dblclick(p.$$('.puck-card .knob')[2].querySelector('.knob-svg'));
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_spread'), 0.7] }]);
  p.clear();
  p.wheel(p.$$('.puck-card .knob')[3].querySelector('.knob-svg'), -1);
  assert.deepEqual(p.ops(), [{ op: 'o.host', a: [hostIndex(st, 'gyre_puck_drift'), 0.025] }]);
  assert.deepEqual(p.$$('.puck-card .knob-label').map((l) => l.textContent), ['RATE', 'WOBBLE', 'SPREAD', 'PUCK DRIFT']);
});

test('without the motion host parameter the path decides motion', async () => {
  const p = await openGyre();
  const st = gyreState((s) => { s.path = 2; s.shape = 2; }, { meter: undefined });
  const h = hostIndex(st, 'gyre_motion');
  st.host[h] = { id: 'gyre_other', name: 'x', target: 5000, map: 'special' };
  p.state(st);
  p.box(p.$('.screen-svg'), 0, 0, 374, 316);
  assert.equal(p.text('.motion-state'), 'ON');
  p.clear();
  p.click(p.$('.motion-switch'));
  assert.deepEqual(p.ops(), [{ op: 'o.motion', a: [false] }]);
  assert.equal(p.text('.motion-state'), 'OFF');
  assert.deepEqual(p.errors, []);
});
