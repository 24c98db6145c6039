'use strict';
// The page's QZP1 code and factory bank against the engine's own, through the engine-linked
// helper fernhollow_qzp_probe (see tests/probe/qzp_probe.cpp).

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const Core = require('../qz_core.js');
const M = require('../panel_model.js');
const Factory = require('../factory.js');
const programs = require('../tools/make_factory_programs.js');
const { rng, randomPatch } = require('./support/random_patch.js');
const outside = require('./support/outside.js');

const probe = outside.probe();
const skip = probe ? false : outside.PROBE_MISSING;

// Commands that read nothing get no input: writing to a helper that has already ended would
// fail with EPIPE whenever it ends first.
function runProbe(args, lines) {
  const input = lines.length > 0 ? lines.join('\n') + '\n' : undefined;
  return outside.run(probe, args, input).toString().trim().split('\n');
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const unhex = (text) => new Uint8Array(Buffer.from(text, 'hex'));

// The fields of a patch in image order, without the name and the pads.
function fieldValues(patch) {
  return Core.LAYOUT.filter((f) => f.path !== null && f.code !== 's')
    .map((f) => f.path.reduce((v, k) => v[k], patch));
}
function nameHex(name) {
  const bytes = new Uint8Array(24);
  for (let i = 0; i < name.length; i++) bytes[i] = name.charCodeAt(i);
  return hex(bytes);
}

const patches = (() => {
  const r = rng(99);
  const list = [Core.defaultPatch()];
  for (let i = 0; i < 3000; i++) list.push(randomPatch(Core, r));
  return list;
})();

test('qzpWrite equals qze_preset_write byte for byte', { skip }, () => {
  const lines = patches.map((p) => [nameHex(p.name)].concat(fieldValues(p)).join(' '));
  const images = runProbe(['write'], lines);
  assert.equal(images.length, patches.length);
  patches.forEach((p, i) => assert.equal(images[i], hex(Core.qzpWrite(p)), 'patch ' + i));
});

test('each side reads the other\'s images', { skip }, () => {
  const jsImages = patches.map((p) => Core.qzpWrite(p));
  const read = runProbe(['read'], jsImages.map(hex));
  read.forEach((line, i) => {
    const [code, name, ...values] = line.split(' ');
    assert.equal(code, '0', 'qze_preset_read of JS image ' + i);
    assert.equal(name, nameHex(patches[i].name));
    assert.deepEqual(values.map(Number), fieldValues(patches[i]));
  });
  const lines = patches.map((p) => [nameHex(p.name)].concat(fieldValues(p)).join(' '));
  const cImages = runProbe(['write'], lines);
  cImages.forEach((text, i) => assert.deepEqual(Core.qzpRead(unhex(text)), patches[i]));
  // The engine refuses what the page refuses, with its own codes.
  const good = jsImages[0];
  const bad = [good.slice(0, 507), (() => { const b = good.slice(); b[0] = 0; return b; })(),
    (() => { const b = good.slice(); b[300] ^= 1; return b; })()];
  assert.deepEqual(runProbe(['read'], bad.map(hex)), ['-1', '-2', '-4']);
});

test('the factory bank, the committed programs and the engine agree', { skip }, () => {
  const bank = Factory.build(Core, M);
  const rows = programs.parse(fs.readFileSync(programs.TARGET, 'utf8'));
  const out = runProbe(['bank'], []);
  assert.equal(out.length, 16);
  out.forEach((line, i) => {
    const [name, code, image] = line.split('\t');
    assert.equal(name, bank[i].name);
    assert.equal(code, '0', name);
    assert.equal(image, hex(Core.qzpWrite(bank[i])), name);
    assert.equal(image, hex(rows[i].image), name);
  });
});

// The strongest period of a block-level envelope, in blocks, between the lags given.
function period(levels, minLag, maxLag) {
  const x = levels.slice(Math.floor(levels.length / 6));
  const mean = x.reduce((a, b) => a + b, 0) / x.length;
  const d = x.map((v) => v - mean);
  const energy = d.reduce((a, b) => a + b * b, 0);
  let best = -1;
  let bestR = -Infinity;
  for (let lag = minLag; lag <= maxLag; lag++) {
    let r = 0;
    for (let i = 0; i + lag < d.length; i++) r += d[i] * d[i + lag];
    r /= energy;
    if (r > bestR) { bestR = r; best = lag; }
  }
  return { lag: best, strength: bestR, depth: Math.sqrt(energy / d.length) / mean };
}

test('"Wobble Engine" wobbles at different rates at mod wheel 0 and 127', { skip }, () => {
  const bank = Factory.build(Core, M);
  const wobble = bank.find((p) => p.name === 'Wobble Engine');
  const image = hex(Core.qzpWrite(wobble));
  const blocksPerSecond = 44100 / 128;
  const measure = (wheel) => period(runProbe(['render', '36', '100', String(wheel), '8'], [image])
    .map(Number), Math.round(0.04 * blocksPerSecond), Math.round(2 * blocksPerSecond));
  const still = measure(0);
  const moved = measure(127);
  for (const m of [still, moved]) {
    assert.ok(m.depth > 0.1, 'the level moves: ' + JSON.stringify(m));
    assert.ok(m.strength > 0.3, 'the movement repeats: ' + JSON.stringify(m));
  }
  assert.ok(Math.abs(still.lag - moved.lag) / still.lag > 0.05,
    'periods ' + still.lag + ' and ' + moved.lag + ' blocks');
});
