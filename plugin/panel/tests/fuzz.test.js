'use strict';
/*
 * Fuzz-style tests of the two readers of outside bytes in the page, qzpRead and convertBytes:
 * seeded mutations of generated images and containers, a bounded number of them. libFuzzer
 * cannot drive a script, so these run under Node's test runner: every mutant must either be
 * read or end in one of the readers' own errors, within the test's time limit and without a
 * runaway allocation.
 */

const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('../qz_core.js');
const PROFILES = require('../qz_profiles.js');
const B = require('./support/nis_builder.js');
const { fullV24State } = require('./support/v24_state.js');
const { rng, randomPatch } = require('./support/random_patch.js');

const QZP_REASONS = new Set(['short preset', 'bad magic', 'unsupported preset version', 'CRC mismatch']);
const PY_KINDS = new Set(['ValueError', 'KeyError', 'IndexError', 'TypeError', 'struct.error',
  'ZeroDivisionError', 'ModSlotError']);

const PADS = Core.LAYOUT.filter((f) => f.path === null).map((f) => f.offset);

function mutate(r, input) {
  let b = Array.from(input);
  const rounds = r.int(1, 4);
  for (let n = 0; n < rounds; n++) {
    const at = b.length ? r.int(0, b.length - 1) : 0;
    switch (r.int(0, 7)) {
      case 0: if (b.length) b[at] ^= 1 << r.int(0, 7); break;
      case 1: if (b.length) b[at] = r.int(0, 255); break;
      case 2: b = b.slice(0, at); break;
      case 3: b.splice(at, r.int(1, 16)); break;
      case 4: b.splice(at, 0, ...Array.from({ length: r.int(1, 16) }, () => r.int(0, 255))); break;
      case 5: { // a length-like value
        const v = r.pick([0, 1, 19, 20, 39, 40, 0xffffffff, 0x7fffffff, 65537, 10001, 3, 5]);
        for (let k = 0; k < 4 && at + k < b.length; k++) b[at + k] = (v >>> (8 * k)) & 255;
        break;
      }
      case 6: { // copy a run of the input elsewhere
        const from = r.int(0, Math.max(0, b.length - 1));
        const run = b.slice(from, from + r.int(1, 64));
        b.splice(at, 0, ...run);
        break;
      }
      default: if (b.length) b.fill(r.pick([0, 0xff]), at, at + r.int(1, 32));
    }
  }
  return Uint8Array.from(b);
}

function memoryInUse() {
  const m = process.memoryUsage();
  return m.heapUsed + m.arrayBuffers;
}

test('qzpRead of mutated images', { timeout: 120000 }, () => {
  const r = rng(424242);
  const seeds = [Core.qzpWrite(Core.defaultPatch())];
  for (let i = 0; i < 8; i++) seeds.push(Core.qzpWrite(randomPatch(Core, r)));
  let read = 0;
  for (let i = 0; i < 20000; i++) {
    let bytes = mutate(r, r.pick(seeds));
    // Half of the mutants get a correct checksum, so that the field walk is exercised too.
    if (i % 2 && bytes.length >= 508) {
      bytes = bytes.slice();
      new DataView(bytes.buffer).setUint32(504, Core.crc32(bytes.subarray(0, 504)), true);
    }
    let patch;
    try {
      patch = Core.qzpRead(bytes);
    } catch (e) {
      assert.ok(QZP_REASONS.has(e.message), 'unexpected failure: ' + e.stack);
      continue;
    }
    read++;
    // Whatever reads back writes the same body, except the name past its first zero and the
    // pad bytes, which are written as 0.
    const again = Core.qzpWrite(patch);
    const body = bytes.slice(0, 504);
    for (const pad of PADS) body[pad] = 0;
    assert.deepEqual(again.subarray(32, 504), body.subarray(32, 504));
  }
  assert.ok(read > 1000, 'enough mutants were read to exercise the fields: ' + read);
});

test('convertBytes of mutated containers', { timeout: 300000 }, () => {
  const r = rng(777);
  const fixture = B.floatState(9001, Array.from({ length: 23 }, (_, i) => (i % 7) / 7));
  const seeds = [
    B.presetFile({ state: fixture, level: 1 }),
    B.presetFile({ state: fixture, level: 2 }),
    B.presetFile({ state: fixture, level: 0 }),
    B.presetFile({ state: fullV24State(), level: 1, name: 'Fuzz 24' }),
    B.presetFile({ state: B.floatState(23, [0.5, 0.25]), level: 0 }),
    B.presetFile({ state: null }),
  ];
  const before = memoryInUse();
  let peak = before;
  const outcomes = { converted: 0, container: 0, value: 0 };
  const states = [fixture, fullV24State(), B.floatState(24, [0.5, 0.25, 0])];
  for (let i = 0; i < 6000; i++) {
    // Half of the mutants keep a sound container around a mutated state, so that the state
    // decoding and the rules see damaged bytes too.
    const bytes = i % 2 ? mutate(r, r.pick(seeds)) :
      B.presetFile({ state: mutate(r, r.pick(states)), level: r.int(0, 2) });
    try {
      const out = Core.convertBytes(bytes, 'fuzz.nmsv', PROFILES);
      assert.equal(out.qzp.length, 508);
      assert.equal(Core.qzpCheck(out.qzp), null);
      outcomes.converted++;
    } catch (e) {
      if (e instanceof Core.NISError) outcomes.container++;
      else if (e instanceof Core.PyError && PY_KINDS.has(e.kind)) outcomes.value++;
      else assert.fail('unexpected failure: ' + e.stack);
    }
    if (i % 50 === 0) peak = Math.max(peak, memoryInUse());
  }
  assert.ok(outcomes.converted > 100 && outcomes.container > 100, JSON.stringify(outcomes));
  assert.ok(peak - before < 512 * 1024 * 1024, 'memory grew by ' + (peak - before));
});

test('declared sizes are held to the decompression budget', { timeout: 60000 }, () => {
  // A subtree that really expands to 40 MiB is read; a second one declaring another 40 MiB
  // exceeds what one file may decompress and is refused before it is expanded.
  const size = 40 * 1024 * 1024;
  const big = B.item({ frames: [B.frame(0x6f, new Uint8Array(size))] });
  const packed = B.fastlzCompress(big, 2);
  assert.ok(packed.length < 1024 * 1024);
  const sub = () => B.item({ frames: [B.frame(0x73, B.concat([B.u32(1), B.u8(1), B.u32(big.length),
    B.u32(packed.length), packed]))] });
  assert.equal(Core.nisParse(B.item({ children: [sub()] })).children[0].subtree.type, 'Resources');
  assert.throws(() => Core.nisParse(B.item({ children: [sub(), sub()] })),
    { message: 'SubtreeItem: declared output too large' });
  // A tiny stream that declares the largest size fails without producing it.
  const tiny = B.item({ frames: [B.frame(0x73, B.concat([B.u32(1), B.u8(1),
    B.u32(64 * 1024 * 1024), B.u32(4), B.fastlzOps(1, [{ lit: [1, 2, 3] }])]))] });
  assert.throws(() => Core.nisParse(tiny), { message: 'SubtreeItem: decompressed 3 bytes, expected 67108864' });
});
