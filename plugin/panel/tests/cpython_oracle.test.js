'use strict';
// The converter's arithmetic and texts against CPython's own (tests/cpython_oracle.py).

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const Core = require('../qz_core.js');
const PROFILES = require('../qz_profiles.js');
const outside = require('./support/outside.js');

const py = Core.py;

// Floats JSON cannot carry travel as texts.
const SPECIAL = { nan: NaN, inf: Infinity, '-inf': -Infinity, '-0.0': -0 };
const num = (v) => (typeof v === 'string' ? SPECIAL[v] : v);
const wire = (v) => (Number.isNaN(v) ? 'nan' : v === Infinity ? 'inf' : v === -Infinity ? '-inf' :
  Object.is(v, -0) ? '-0.0' : v);

function packField(code, value) {
  const p = Core.defaultPatch();
  if (code === 'h') p.glide = value;
  else if (code === 'B') p.max_voices = value;
  else p.osc[0].semis = value;
  Core.qzpWrite(p);
  return 'ok';
}

function irPathError(irPath) {
  const decoded = Core.decodeBytes(require('./support/nis_builder.js').presetFile({
    state: require('./support/nis_builder.js').floatState(9001, [0.5]) }));
  const ir = Core.decodedToIr(decoded, { float_params: [{ index: 0, massive: 'm', ir: irPath,
    status: 'verified' }] }, 'p');
  const line = ir.compatibility.unsupported[0];
  if (line === undefined) return 'ok';
  throw new Core.PyError('', line.slice('float[0] (m): '.length));
}

const V24 = PROFILES[2].profile;
const curve = (index) => V24.float_params.find((p) => p.index === index).transform;

function jsCase(c) {
  const [op] = c;
  switch (op) {
    case 'round': return py.round(num(c[1]));
    case 'round5': return py.roundDigits(num(c[1]), 5);
    case 'g': return py.general(num(c[1]), c[2]);
    case 'f': return py.fixed(num(c[1]), c[2], c[3]);
    case 'repr': return py.repr(c[1]);
    case 'pack': return packField(c[1], c[2]);
    case 'unpack': py.unpackU32(new Uint8Array(c[1]), c[2]); return 'ok';
    case 'keyerror': return py.repr(c[1]);
    case 'index': return irPathError('oscillators.5.semis');
    case 'assign': return irPathError('macros.8');
    case 'textindex': return irPathError('oscillators.x');
    case 'log': return py.log(num(c[1]));
    case 'div': return py.div(num(c[1]), num(c[2]));
    case 'min': return py.min(num(c[1]), num(c[2]));
    case 'max': return py.max(num(c[1]), num(c[2]));
    case 'transform': return Core.transform(num(c[1]), c[2]);
    default: throw new Error('no case ' + op);
  }
}

function cases() {
  const out = [];
  for (const x of [0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 3.5, 0.49999999999999994, 2.675, -0.0,
    4503599627370497, 1e300, -7.5000001, 'nan', 'inf', '-inf']) out.push(['round', x]);
  for (const x of [0.123455, 0.123465, 1.000005, 2.675, -0.000005, 0.35, 0.11305147058823529,
    -0.22610294117647059, 0.000001, 123456.789012345, 0.000015, 0.000025, -1.999995, 5e-324, 1e22,
    'nan', 'inf', '-0.0']) out.push(['round5', x]);
  for (const x of [0, '-0.0', 0.00001, 0.0001, 0.00012345678, 123456, 12345.5, 12344.5, 99999.5,
    0.123456, 1.0001, 1e16, -3.5e-7, 100000, 1e-300, 5e-324, 0.5, 0.00009999995, 0.30000001192092896,
    9.999999747378752e-06, 'nan', 'inf', '-inf']) out.push(['g', x, 5]);
  for (const x of [3, 0.75, 4000000000, 1 / 3, 2 / 3, 1.5, 1234567, 0.1, 1e-5]) out.push(['g', x, 6]);
  for (const [x, n, plus] of [[0.125, 2, false], [0.375, 2, false], [0.005, 2, false],
    [-0.001, 2, false], [0, 2, true], ['-0.0', 2, true], [0.25, 2, true], [-0.25, 2, true],
    [0.11305, 3, true], [-0.2261, 3, true], [2.5, 0, false], [3.5, 0, false], [1e22, 2, false],
    [0.57, 2, false], [0.30000000000000004, 2, false], [1.0005, 3, true], [0.30000001192092896, 2, true],
    [-1.5, 3, true], [5e-324, 2, true], ['nan', 2, true], ['inf', 2, false]]) {
    out.push(['f', x, n, plus]);
  }
  for (const v of [
    { source: 'ENV1', destination: 'F1_CUTOFF', amount: 0.35 },
    { a: null, b: true, c: false, d: 1, e: -2.5, f: 1e16, g: 1.5e-7, h: 0.00001, i: 0.0001 },
    { q1: "it's", q2: 'say "hi"', q3: 'both \' and "', t: 'tab\tnew\nline\\', u: 'é\u200bx\u00a0' },
    [1, 0.1, 'x', [], {}], 123456789012345680, 1e22, 0.1 + 0.2, -0.0001,
  ]) out.push(['repr', v]);
  for (const [code, v] of [['h', 32768], ['h', -32769], ['h', 32767], ['h', 2.5], ['h', null],
    ['h', '3'], ['B', 256], ['B', -1], ['B', 0], ['b', 128], ['b', -129], ['b', -128]]) {
    out.push(['pack', code, v]);
  }
  for (const [size, offset] of [[6, 5], [2, 0], [0, 0], [13, 9], [8, 4]]) out.push(['unpack', size, offset]);
  for (const k of ['values', 'points', 'k', "it's", 'a"b', 0, 12]) out.push(['keyerror', k]);
  out.push(['index'], ['assign'], ['textindex']);
  for (const x of [0, -1, 'inf', 1, 2.718281828459045, 1e-300]) out.push(['log', x]);
  out.push(['div', 1, 0], ['div', 1, '-0.0'], ['div', 3, 4]);
  for (const [a, b] of [[1, 2], [2, 1], ['nan', 1], [1, 'nan'], [0, '-0.0'], ['-0.0', 0]]) {
    out.push(['min', a, b], ['max', a, b]);
  }
  const knobs = [0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 1 / 3, 0.45, 0.5, 0.55, 0.6180339887, 0.7, 0.75,
    0.85, 0.9, 0.95, 1, 1.0001, 0.30000001192092896, 0.699999988079071];
  const specs = [curve(33), curve(35), curve(58), curve(94), curve(102), curve(122), curve(57),
    curve(8), curve(12), curve(98)];
  for (const spec of specs) for (const v of knobs) out.push(['transform', v, spec]);
  out.push(['transform', 0.50390625, curve(8)], ['transform', 0.51171875, curve(8)]);
  return out;
}

// CPython before 3.12 words the range errors of struct "short format requires ..."; 3.12 names
// the format code, as the converter does.
function olderWording(text) {
  return text.replace(/^short format/, "'h' format").replace(/^ubyte format/, "'B' format")
    .replace(/^byte format/, "'b' format");
}

// log, exp and log2 of V8 and of the C library may differ in the last bits, and a logarithm
// near 1 magnifies that; what must agree exactly is the field value written from the result.
function sameFloat(a, b) {
  if (typeof a !== 'number' || typeof b !== 'number') return false;
  if (Object.is(a, b)) return true;
  return Math.abs(a - b) <= 1e-13 * Math.max(1, Math.abs(a), Math.abs(b));
}

test('arithmetic and texts agree with CPython', { skip: outside.python3() ? false :
  'python3 is not installed: the CPython oracle is not consulted' }, () => {
  const table = cases();
  const wireTable = table.map((c) => c.map((v) => (typeof v === 'number' ? wire(v) : v)));
  const out = JSON.parse(outside.run(outside.python3(),
    [path.join(__dirname, 'cpython_oracle.py')], JSON.stringify(wireTable)).toString());
  const older = out.version[0] === 3 && out.version[1] < 12;
  table.forEach((c, i) => {
    const want = out.results[i];
    const label = JSON.stringify(wireTable[i]);
    let got;
    try {
      got = { ok: jsCase(c) };
    } catch (e) {
      got = { error: e.message };
    }
    if (want.error) {
      const text = older ? olderWording(want.error[1]) : want.error[1];
      assert.equal(got.error, text, label + ' should fail like CPython (' + want.error[0] + ')');
      return;
    }
    assert.ok('ok' in got, label + ' failed: ' + got.error);
    if (c[0] === 'transform') {
      // CPython answers [result, field value], the field value null for a result that is not
      // a float (a rounded integer).
      const [r, q] = want.ok;
      if (q === null) assert.equal(got.ok, num(r), label);
      else {
        assert.ok(sameFloat(got.ok, num(r)), label + ': ' + got.ok + ' vs ' + r);
        assert.equal(py.q(got.ok), q, label + ' field value');
      }
      return;
    }
    if (typeof want.ok === 'number' || typeof want.ok === 'string' && want.ok in SPECIAL &&
        ['round5', 'log', 'div', 'min', 'max'].includes(c[0])) {
      const w = num(want.ok);
      assert.ok(Object.is(got.ok, w) || (c[0] === 'log' && sameFloat(got.ok, w)),
        label + ': ' + got.ok + ' vs ' + want.ok);
      return;
    }
    assert.equal(got.ok, want.ok, label);
  });
});

test('rounding and error texts of the converter where CPython decides them', () => {
  // Worked examples of the rounding rules, independent of any interpreter.
  const semis = V24.float_params.find((p) => p.index === 8).transform;
  assert.equal(Core.transform(0.50390625, semis), 0);
  assert.equal(Core.transform(0.51171875, semis), 2);
  assert.equal(Core.transform(0.5, { kind: 'enum', values: [1, 2, 3, 4, 5, 6] }), 3);
  assert.equal(py.general(0.12345600128173828, 5), '0.12346');
  assert.equal(py.fixed(0.125, 2), '0.12');
  assert.equal(py.repr({ a: null, b: true, n: 2 }), "{'a': None, 'b': True, 'n': 2}");
});
