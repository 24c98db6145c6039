'use strict';
// The page's patch object and its QZP1 image, base64, CRC-32 and SHA-256.

const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('../qz_core.js');
const { rng, randomPatch } = require('./support/random_patch.js');
const outside = require('./support/outside.js');

const u16At = (img, o) => img[o] | (img[o + 1] << 8);
const s16At = (img, o) => (u16At(img, o) << 16) >> 16;

function reCrc(img) {
  new DataView(img.buffer, img.byteOffset).setUint32(504, Core.crc32(img.subarray(0, 504)), true);
  return img;
}

test('the INIT image has its header, asks for 8 voices and reads back every default', () => {
  const img = Core.qzpWrite(Core.defaultPatch());
  assert.equal(img.length, 508);
  assert.deepEqual(Array.from(img.subarray(0, 8)), [0x51, 0x5a, 0x50, 0x31, 0x05, 0x00, 0xf0, 0x01]);
  assert.equal(img[8 + 25], 8, 'max_voices');
  assert.deepEqual(Core.qzpRead(img), Core.defaultPatch());
  assert.equal(Core.qzpCheck(img), null);
});

test('fields land at the image offsets of the engine record', () => {
  const p = Core.defaultPatch();
  // [setter, offset, width, value]
  const cases = [
    [(v) => { p.voice_mode = v; }, 32, 1, 2],
    [(v) => { p.max_voices = v; }, 33, 1, 7],
    [(v) => { p.glide = v; }, 36, 2, -1234],
    [(v) => { p.master = v; }, 38, 2, 4321],
    [(v) => { p.macro[0] = v; }, 40, 2, 111],
    [(v) => { p.macro[7] = v; }, 54, 2, 222],
    [(v) => { p.osc[0].table = v; }, 56, 1, 3],
    [(v) => { p.osc[1].fine = v; }, 56 + 14 + 4, 2, -77],
    [(v) => { p.osc[2].route = v; }, 56 + 28 + 12, 2, 999],
    [(v) => { p.noise.amp = v; }, 98, 2, 555],
    [(v) => { p.filt[0].type = v; }, 104, 1, 7],
    [(v) => { p.filt[1].keytrack = v; }, 104 + 10 + 8, 2, -3],
    [(v) => { p.serpar = v; }, 124, 2, 321],
    [(v) => { p.env[0].delay = v; }, 130, 2, 12],
    [(v) => { p.env[3].sust_time = v; }, 130 + 54 + 16, 2, 13],
    [(v) => { p.lfo[0].wave = v; }, 202, 1, 6],
    [(v) => { p.lfo[3].step_level[15] = v; }, 202 + 132 + 28 + 15, 1, -5],
    [(v) => { p.mod[0].src = v; }, 378, 1, 11],
    [(v) => { p.mod[15].amount = v; }, 378 + 60 + 2, 2, -32768],
    [(v) => { p.fx.fuzz_amount = v; }, 442, 2, 9],
    [(v) => { p.fx.ens_mode = v; }, 458, 1, 4],
    [(v) => { p.fx.fx_sync = v; }, 459, 1, 0xd1],
    [(v) => { p.fx.rev_type = v; }, 486, 1, 1],
    [(v) => { p.fx.rev_amount = v; }, 488, 2, 32767],
    [(v) => { p.modosc.semis = v; }, 490, 1, -48],
    [(v) => { p.modosc.ffm = v; }, 502, 2, 7],
  ];
  for (const [setter, , , value] of cases) setter(value);
  const img = Core.qzpWrite(p);
  for (const [, offset, width, value] of cases) {
    const got = width === 2 ? s16At(img, offset) : (value < 0 ? (img[offset] << 24) >> 24 : img[offset]);
    assert.equal(got, value, 'offset ' + offset);
  }
  // Pads are written as 0.
  for (const pad of [105, 115, 141, 211, 495]) assert.equal(img[pad], 0, 'pad ' + pad);
});

test('the format text describes the 496-byte body', () => {
  assert.equal(Core.QZP.FORMAT, '<24s4B10h' + 'BBbb5h'.repeat(3) + '3h' + 'BB4h'.repeat(2) + '3h' +
    '5hBB3h'.repeat(4) + 'BBhhBBBBh16B16b'.repeat(4) + 'BBh'.repeat(16) + '8hBB13hBBh' + 'bBBBBB4h');
  assert.equal(Core.QZP.SOURCES.length, 25);
  assert.equal(Core.QZP.DESTINATIONS.length, 25);
});

test('refused images give their reason, in the order of the checks', () => {
  const good = Core.qzpWrite(Core.defaultPatch());
  const cases = [
    ['507 bytes', good.slice(0, 507), 'short preset'],
    ['empty', new Uint8Array(0), 'short preset'],
    ['magic', (() => { const b = good.slice(); b[3] = 0x32; return b; })(), 'bad magic'],
    ['magic and CRC', (() => { const b = good.slice(); b[0] = 0; b[100] ^= 1; return b; })(), 'bad magic'],
    ['version 4', reCrc((() => { const b = good.slice(); b[4] = 4; return b; })()),
      'unsupported preset version'],
    ['body 495', reCrc((() => { const b = good.slice(); b[6] = 0xef; return b; })()),
      'unsupported preset version'],
    ['one body byte', (() => { const b = good.slice(); b[300] ^= 0x40; return b; })(), 'CRC mismatch'],
    ['stored CRC', (() => { const b = good.slice(); b[507] ^= 1; return b; })(), 'CRC mismatch'],
  ];
  for (const [what, bytes, reason] of cases) {
    assert.equal(Core.qzpCheck(bytes), reason, what);
    assert.throws(() => Core.qzpRead(bytes), { message: reason }, what);
  }
  const longer = new Uint8Array(600);
  longer.set(good);
  longer.fill(0xaa, 508);
  assert.equal(Core.qzpCheck(longer), null);
  assert.deepEqual(Core.qzpRead(longer), Core.defaultPatch());
});

test('the writer stops at the first bad value with the text of its width', () => {
  const notInteger = 'required argument is not an integer';
  const cases = [
    [(p) => { p.glide = 2.5; }, notInteger],
    [(p) => { p.master = '8192'; }, notInteger],
    [(p) => { p.osc[1].fine = null; }, notInteger],
    [(p) => { p.env[2].sustain = NaN; }, notInteger],
    [(p) => { delete p.lfo[0].rate; }, notInteger],
    [(p) => { p.glide = 32768; }, "'h' format requires -32768 <= number <= 32767"],
    [(p) => { p.fx.rev_amount = -32769; }, "'h' format requires -32768 <= number <= 32767"],
    [(p) => { p.max_voices = 256; }, "'B' format requires 0 <= number <= 255"],
    [(p) => { p.mod[3].src = -1; }, "'B' format requires 0 <= number <= 255"],
    [(p) => { p.osc[2].semis = 128; }, "'b' format requires -128 <= number <= 127"],
    [(p) => { p.lfo[1].step_level[4] = -129; }, "'b' format requires -128 <= number <= 127"],
    // The earlier field decides.
    [(p) => { p.fx.rev_amount = 1e9; p.vel_sens = 0.5; }, notInteger],
  ];
  for (const [spoil, message] of cases) {
    const p = Core.defaultPatch();
    spoil(p);
    assert.throws(() => Core.qzpWrite(p), { message }, spoil.toString());
  }
  // A missing drift or delay-sync byte is written as 0.
  const p = Core.defaultPatch();
  delete p.osc[1].drift;
  delete p.fx.fx_sync;
  const img = Core.qzpWrite(p);
  assert.equal(img[56 + 14 + 3], 0);
  assert.equal(img[459], 0);
});

test('names are ASCII on write with "?" and U+FFFD on read', () => {
  const write = (name) => {
    const p = Core.defaultPatch();
    p.name = name;
    return Core.qzpRead(Core.qzpWrite(p)).name;
  };
  assert.equal(write('Bass → Lead'), 'Bass ? Lead');
  assert.equal(write('Crème'), 'Cr?me');
  assert.equal(write('A\u{1F3B9}B'), 'A?B');
  assert.equal(write('x'.repeat(30)), 'x'.repeat(23));
  assert.equal(write(''), '');

  const img = Core.qzpWrite(Core.defaultPatch());
  img.set([0x41, 0xe9, 0x42], 8);
  reCrc(img);
  assert.equal(Core.qzpRead(img).name, 'A\uFFFDBT');
  img.fill(0x5a, 8, 32);
  reCrc(img);
  assert.equal(Core.qzpRead(img).name, 'Z'.repeat(24));
});

test('random valid patches survive the image', () => {
  const r = rng(20240611);
  for (let i = 0; i < 2000; i++) {
    const p = randomPatch(Core, r);
    assert.deepEqual(Core.qzpRead(Core.qzpWrite(p)), p);
  }
});

test('base64 follows the standard alphabet and skips what is not in it', () => {
  const enc = (s) => Core.b64encode(Buffer.from(s, 'latin1'));
  const dec = (t) => Buffer.from(Core.b64decode(t)).toString('latin1');
  const vectors = [['', ''], ['f', 'Zg=='], ['fo', 'Zm8='], ['foo', 'Zm9v'], ['foob', 'Zm9vYg=='],
    ['fooba', 'Zm9vYmE='], ['foobar', 'Zm9vYmFy'], ['\xff\xfe\xfd', '//79']];
  for (const [plain, text] of vectors) {
    assert.equal(enc(plain), text);
    assert.equal(dec(text), plain);
  }
  assert.equal(dec('Zm9v\r\nYmFy'), 'foobar');
  assert.equal(dec('Zm 9v Ym=F=y'), 'foobar');
  assert.equal(dec('Zm9vY'), 'foo', 'leftover bits are dropped');
  const img = Core.qzpWrite(Core.defaultPatch());
  const text = Core.b64encode(img);
  const wrapped = text.replace(/(.{76})/g, '$1\n');
  assert.deepEqual(Core.b64decode(wrapped), img);
});

function randomBuffers(seed, lengths) {
  const r = rng(seed);
  return lengths.map((n) => Uint8Array.from({ length: n }, () => r.int(0, 255)));
}

const LENGTHS = [0, 1, 2, 3, 4, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 508, 1000, 4097, 100003];

test('base64 agrees with coreutils base64', { skip: outside.skipWithout('base64', 'base64') }, () => {
  for (const buf of randomBuffers(7, LENGTHS)) {
    const text = Core.b64encode(buf);
    assert.equal(outside.run('base64', ['-w0'], buf).toString('latin1'), text);
    const wrapped = outside.run('base64', [], buf).toString('latin1');
    assert.deepEqual(Core.b64decode(wrapped), buf);
    assert.deepEqual(new Uint8Array(outside.run('base64', ['-d'], Buffer.from(text))), buf);
  }
});

test('SHA-256 agrees with sha256sum', { skip: outside.skipWithout('sha256sum', 'SHA-256') }, () => {
  for (const buf of randomBuffers(11, LENGTHS)) {
    const out = outside.run('sha256sum', [], buf).toString('latin1').split(' ')[0];
    assert.equal(Core.sha256hex(buf), out, 'length ' + buf.length);
  }
});

test('CRC-32 agrees with Python zlib.crc32', { skip: outside.python3() ? false :
  'python3 is not installed: CRC-32 is not compared' }, () => {
  const bufs = randomBuffers(13, LENGTHS).concat([Core.qzpWrite(Core.defaultPatch())]);
  const script = 'import sys, zlib\nfor line in sys.stdin:\n' +
    '    print(zlib.crc32(bytes.fromhex(line.strip())))\n';
  const input = bufs.map((b) => Buffer.from(b).toString('hex')).join('\n') + '\n';
  const out = outside.run(outside.python3(), ['-c', script], input).toString().trim().split('\n');
  bufs.forEach((b, i) => assert.equal(Core.crc32(b), Number(out[i]), 'length ' + b.length));
});
