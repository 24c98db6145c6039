'use strict';
// The Massive preset importer: container, FastLZ, decoding, profiles, the IR, the version-24
// rules, the patch and the report. Every file here is synthetic.

const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('../qz_core.js');
const PROFILES = require('../qz_profiles.js');
const B = require('./support/nis_builder.js');
const { rng } = require('./support/random_patch.js');

const { concat, u8, u32, f32, u64, item, frame, wstring } = B;
const f = Math.fround;

// ---- Container -------------------------------------------------------------------------------

test('the container tree lists items, frames, subtrees and children', () => {
  const state = B.floatState(9001, [0.5, 0.25]);
  const file = B.presetFile({ state, level: 2 });
  const tree = Core.nisParse(file);
  assert.equal(tree.type, 'Preset');
  assert.deepEqual(tree.frames.map((x) => [x.name, x.id, x.version]),
    [['Preset', 0x65, 1], ['Item', 1, 1]]);
  assert.equal(tree.frames[1].bytes, 0);
  assert.equal(tree.children.length, 2);
  assert.equal(tree.children[0].type, 'SoundInfoItem');
  assert.equal(tree.children[0].children, undefined, 'no children list when empty');
  const sub = tree.children[1];
  assert.equal(sub.type, 'SubtreeItem');
  assert.equal(sub.subtree.type, 'PresetChunkItem');
  assert.equal(sub.subtree.frames[0].bytes, 20 + state.length);
  assert.deepEqual(Object.keys(sub), ['type', 'frames', 'subtree']);
  assert.equal(JSON.parse(JSON.stringify(tree)).children[1].subtree.type, 'PresetChunkItem');

  const named = Core.nisParse(item({ frames: [frame(0x99, u8(1)),
    { domain: '4KSN', id: 0x10, version: 3, payload: new Uint8Array(2) }, frame(0x6f)] }));
  assert.deepEqual(named.frames.map((x) => [x.name, x.bytes]),
    [['Unknown_0x99', 1], ['NSK4_0x10', 2], ['Resources', 0], ['Item', 0]]);
});

function deepFrames(count) {
  const frames = [];
  for (let i = 0; i < count; i++) frames.push(frame(0x75));
  return item({ frames });
}

function nested(depth, makeParent) {
  let inner = item({});
  for (let i = 0; i < depth; i++) inner = makeParent(inner);
  return inner;
}

test('broken containers end in their sentences', () => {
  const good = item({ frames: [frame(0x65, u32(7))] });
  const patched = (bytes, offset, value) => { const b = bytes.slice(); b.set(value, offset); return b; };
  const lengthAt = (b) => Number(new DataView(b.buffer).getBigUint64(0, true));
  const badChild = item({ children: [item({})] });
  const cases = [
    ['short item length', patched(good, 0, u64(39)), 'bad item length 39 at 0'],
    ['item past the end', patched(good, 0, u64(100000)), 'bad item length 100000 at 0'],
    ['huge item length', patched(good, 0, u64(2n ** 64n - 1n)),
      'bad item length 18446744073709551615 at 0'],
    ['magic', patched(good, 12, B.ascii('nish')), "missing 'hsin' magic at 12"],
    ['small frame', patched(good, 40, u64(19)), 'bad frame size 19 at 40'],
    ['frame past its item', patched(good, 40, u64(lengthAt(good))), 'bad frame size ' +
      lengthAt(good) + ' at 40'],
    ['list version', item({ listVersion: 2 }), 'children list version 2 at ' +
      (40 + 20)],
    ['child count', patched(item({}), 64, u32(10001)), 'implausible child count'],
    ['unread bytes', (() => {
      const b = concat([item({}), new Uint8Array(4)]);
      b.set(u64(lengthAt(b) + 4), 0);
      return b;
    })(), 'item at 0: 4 unread bytes'],
    ['child past its parent', patched(badChild, 0, u64(lengthAt(badChild) - 8)),
      'item at 0: -8 unread bytes'],
    ['five bytes', new Uint8Array(5), 'truncated at offset 0 (need 8 bytes, have 5)'],
    ['frames too deep', deepFrames(32), 'frame stack too deep'],
    ['subtree too short', item({ frames: [frame(0x73, new Uint8Array(3))] }), 'SubtreeItem too short'],
    ['subtree version', item({ frames: [frame(0x73, concat([u32(2), u8(0)]))] }),
      'SubtreeItem version 2'],
    ['subtree level 3', item({ frames: [frame(0x73, concat([u32(1), u8(1), u32(10), u32(1),
      u8(0x40)]))] }), 'SubtreeItem: unknown FastLZ level 3'],
    ['subtree size', item({ frames: [frame(0x73, concat([u32(1), u8(1), u32(10), u32(4),
      B.fastlzOps(1, [{ lit: [1, 2, 3] }])]))] }), 'SubtreeItem: decompressed 3 bytes, expected 10'],
    ['subtree declares too much', item({ frames: [frame(0x73, concat([u32(1), u8(1),
      u32(64 * 1024 * 1024 + 1), u32(1), u8(0)]))] }), 'SubtreeItem: declared output too large'],
    ['subtree bytes missing', item({ frames: [frame(0x73, concat([u32(1), u8(1), u32(10),
      u32(50), u8(0)]))] }), 'truncated at offset 13 (need 50 bytes, have 1)'],
    ['subtrees too deep', nested(33, (inner) => B.subtreeItem(inner, 0)), 'nesting too deep'],
    ['children too deep', nested(33, (inner) => item({ children: [inner] })), 'nesting too deep'],
  ];
  for (const [what, bytes, message] of cases) {
    assert.throws(() => Core.nisParse(bytes), (e) => {
      assert.ok(e instanceof Core.NISError, what + ': ' + e);
      assert.equal(e.message, message, what);
      return true;
    });
  }
  // The deepest allowed nesting still parses.
  assert.doesNotThrow(() => Core.nisParse(nested(32, (inner) => B.subtreeItem(inner, 1))));
  assert.doesNotThrow(() => Core.nisParse(deepFrames(31)));
});

// ---- FastLZ ----------------------------------------------------------------------------------

test('FastLZ: the encoder and the decoder agree at both levels', () => {
  const r = rng(5);
  const text = new Uint8Array(Buffer.from('the quick brown fox jumps over the lazy dog; '.repeat(40)));
  const noisy = Uint8Array.from({ length: 3000 }, () => r.int(0, 3));
  const runs = concat([new Uint8Array(5000).fill(7), Uint8Array.from([1, 2, 3]),
    new Uint8Array(700).fill(9)]);
  for (const data of [new Uint8Array([42]), text, noisy, runs]) {
    for (const level of [1, 2]) {
      const packed = B.fastlzCompress(data, level);
      assert.equal(packed[0] >> 5, level - 1);
      assert.deepEqual(Core.fastlzDecompress(packed, data.length), data);
      assert.deepEqual(Core.fastlzDecompress(packed), data);
    }
  }
  // Level 2: long lengths (the 255 chain) and references beyond 8191 bytes.
  const head = Uint8Array.from({ length: 9000 }, () => r.int(0, 255));
  const ops = [{ lit: Array.from(head) }, { ref: 9000, len: 40 }, { ref: 1, len: 700 },
    { ref: 8192, len: 3 }, { ref: 8193, len: 520 }];
  const out = Core.fastlzDecompress(B.fastlzOps(2, ops));
  const want = Array.from(head);
  for (const { ref, len } of ops.slice(1)) for (let k = 0; k < len; k++) want.push(want[want.length - ref]);
  assert.deepEqual(Array.from(out), want);
  // Level 1: the longest match and the farthest distance.
  const ops1 = [{ lit: Array.from(head) }, { ref: 8192, len: 264 }, { ref: 1, len: 9 }];
  const out1 = Core.fastlzDecompress(B.fastlzOps(1, ops1));
  assert.equal(out1.length, 9000 + 264 + 9);
  assert.deepEqual(Array.from(out1.subarray(9000, 9264)), Array.from(out1.subarray(808, 1072)));
});

test('FastLZ: bad streams end in their sentences', () => {
  const lit = (level, bytes) => B.fastlzOps(level, [{ lit: bytes }]);
  const cases = [
    ['level 3', Uint8Array.of(0x40), undefined, 'unknown FastLZ level 3'],
    ['level 8', Uint8Array.of(0xe0, 1), undefined, 'unknown FastLZ level 8'],
    ['literal past the end', Uint8Array.of(0x05, 1, 2), undefined, 'literal run past end of input'],
    ['match without its byte', concat([lit(1, [1, 2, 3]), u8(0x20)]), undefined,
      'truncated FastLZ stream'],
    ['level 2 length chain cut', concat([lit(2, [1, 2, 3]), Uint8Array.of(0xe0, 255)]), undefined,
      'truncated FastLZ stream'],
    ['far distance cut', concat([lit(2, [1, 2, 3]), Uint8Array.of(0x3f, 255, 0)]), undefined,
      'truncated FastLZ stream'],
    ['reference before the start', B.fastlzOps(1, [{ lit: [1, 2] }, { ref: 3, len: 3 }]), undefined,
      'back reference before start of output'],
    ['far reference before the start', B.fastlzOps(2, [{ lit: [1, 2] }, { ref: 9000, len: 3 }]),
      undefined, 'back reference before start of output'],
    ['more than declared', lit(1, [1, 2, 3, 4]), 3, 'output exceeds declared size'],
    ['fewer than declared', lit(1, [1, 2, 3, 4]), 5, 'decompressed 4 bytes, expected 5'],
    ['declared too large', lit(1, [1]), 64 * 1024 * 1024 + 1, 'declared output too large'],
    ['empty with a size', new Uint8Array(0), 4, 'decompressed 0 bytes, expected 4'],
  ];
  for (const [what, data, size, message] of cases) {
    assert.throws(() => Core.fastlzDecompress(data, size), (e) => {
      assert.ok(e instanceof Core.FastLZError, what);
      assert.equal(e.message, message, what);
      return true;
    });
  }
  assert.deepEqual(Core.fastlzDecompress(new Uint8Array(0)), new Uint8Array(0));
  assert.deepEqual(Core.fastlzDecompress(new Uint8Array(0), 0), new Uint8Array(0));
});

// ---- Decoding a preset -------------------------------------------------------------------------

test('decoding a preset file: metadata, state, floats and macro names', () => {
  const tail = concat([new Uint8Array(4).fill(0xee), u32(8), B.ascii('1 Cutoff'), u8(0xee),
    u32(5), B.ascii('2 Res'), u32(3), B.ascii('3rd')]);
  const state = B.floatState(24, [0, 0.5, 1.00009, -0.25, 0.000002, 1.0001], tail);
  const trailer = Uint8Array.of(0xab, 0xcd);
  const file = B.presetFile({ name: 'Deep Growl', state, trailer, level: 1,
    strings: ['Bass', 'Dark\u0001', 'Wide Pad'] });
  const d = Core.decodeBytes(file, 'growl.nmsv');
  assert.equal(d.schema, 'gorsebox/decoded-preset');
  assert.equal(d.schema_version, 1);
  assert.deepEqual(d.source, { file: 'growl.nmsv', size: file.length, sha256: Core.sha256hex(file) });
  assert.equal(d.container.root_version, 1);
  assert.deepEqual(d.warnings, []);
  const m = d.metadata;
  assert.deepEqual([m.preset_item_version, m.app_id, m.app, m.app_version, m.name],
    [1, 7, 'Massive', '1.5.5', 'Deep Growl']);
  const nameEnd = 16 + 4 + 2 * 'Deep Growl'.length;
  assert.deepEqual(m.sound_info_strings, [{ offset: nameEnd, text: 'Bass' },
    { offset: nameEnd + 4 + 8 + 1 + 4 + 10 + 1, text: 'Wide Pad' }]);
  assert.equal(m.sound_info_raw_b64, Core.b64encode(B.soundInfoPayload('Deep Growl',
    ['Bass', 'Dark\u0001', 'Wide Pad'])));
  const s = d.state;
  assert.deepEqual(s.chunk_header, [1, 2, 3]);
  assert.equal(s.size, state.length);
  assert.equal(s.version, 24);
  assert.equal(s.raw_b64, Core.b64encode(state));
  assert.equal(s.chunk_trailer_hex, 'abcd');
  assert.equal(s.wrapper, null);
  assert.deepEqual(s.float_block, { offset: 4, end: 24, count: 5,
    boundary: 'heuristic (first value that is not 0 or a float in [1e-6, 1])',
    values: [0, 0.5, f(1.00009), -0.25, f(0.000002)] });
  assert.equal(s.tail_offset, 24);
  const at = 4 + 20 + 4 + 8;
  assert.deepEqual(s.macro_names, [{ offset: at, text: '1 Cutoff' },
    { offset: at + 4 + 8 + 1, text: '2 Res' }, { offset: at + 4 + 8 + 1 + 4 + 5, text: '3rd' }]);
});

test('a wrapped state is unwrapped', () => {
  const inner = B.floatState(23, [0.5]);
  const wrapped = concat([u32(5), u64(inner.length), B.ascii('tsrp'), inner]);
  const d = Core.decodeBytes(B.presetFile({ state: wrapped }));
  assert.deepEqual(d.state.wrapper, { version: 5, size: inner.length, tag: 'prst' });
  assert.equal(d.state.version, 23);
  assert.equal(d.state.size, inner.length);
  assert.deepEqual(d.state.float_block.values, [0.5]);
});

test('what the decoder warns about and goes on', () => {
  const state24 = B.floatState(24, [0.5]);
  const chunkOnly = (payload) => item({ children: [item({ frames: [frame(0x6c,
    B.soundInfoPayload('X'))] }), item({ frames: [frame(0x6d, payload)] })],
  frames: [frame(0x65, B.presetPayload(7, '1'))] });
  const cases = [
    ['no preset item', B.presetFile({ withPreset: false, state: state24 }),
      ['no Preset item: not a single-preset file']],
    ['short preset item', item({ frames: [frame(0x65, new Uint8Array(6))] }),
      ['Preset item: unpack_from requires a buffer of at least 9 bytes for unpacking 4 bytes at ' +
        'offset 5 (actual buffer size is 6)', 'no PresetChunkItem: no synth state found']],
    ['absynth', B.presetFile({ appId: 6, state: state24 }), ['authoring app id 6 is not Massive (7)']],
    ['no chunk', B.presetFile({ state: null }), ['no PresetChunkItem: no synth state found']],
    ['short chunk', chunkOnly(new Uint8Array(10)), ['PresetChunkItem too short']],
    ['size beyond the chunk', chunkOnly(B.chunkPayload(state24, null, 99999)),
      ['state size larger than chunk; using what is there']],
    ['version 25', B.presetFile({ state: B.floatState(25, []) }),
      ['state version 25 (only 23 and 24 have been seen)']],
    ['two-byte state', chunkOnly(B.chunkPayload(Uint8Array.of(1, 2))),
      ['state version None (only 23 and 24 have been seen)']],
    ['name string too long', item({ frames: [frame(0x65, B.presetPayload(7, '1')),
      frame(0x6c, concat([new Uint8Array(16), u32(70000)]))] }),
    ['SoundInfoItem name: string too long', 'no PresetChunkItem: no synth state found']],
  ];
  for (const [what, bytes, warnings] of cases) {
    assert.deepEqual(Core.decodeBytes(bytes, 'x.nmsv').warnings, warnings, what);
  }
  const absynth = Core.decodeBytes(B.presetFile({ appId: 6, state: state24 }));
  assert.equal(absynth.metadata.app, 'Absynth');
  const short = Core.decodeBytes(chunkOnly(new Uint8Array(10)));
  assert.deepEqual(short.state, { raw_b64: Core.b64encode(new Uint8Array(10)) });
  const cut = Core.decodeBytes(chunkOnly(B.chunkPayload(state24, null, 99999)));
  assert.deepEqual(Core.b64decode(cut.state.raw_b64), state24);
});

test('sound-info strings: strict UTF-16 without control or separator characters', () => {
  const payload = concat([new Uint8Array(16), wstring('N'), wstring('ok \u{1F3B9}'),
    concat([u32(1), Uint8Array.of(0x00, 0xd8)]), wstring('tab\there'), wstring('nbsp\u00a0'),
    wstring('end')]);
  const d = Core.decodeBytes(item({ frames: [frame(0x6c, payload)] }));
  assert.deepEqual(d.metadata.sound_info_strings.map((s) => s.text), ['ok \u{1F3B9}', 'end']);
});

// ---- Profiles and the IR -----------------------------------------------------------------------

test('the profiles are the three of the mapping, chosen by state version', () => {
  assert.deepEqual(PROFILES.map((p) => [p.name, p.profile.profile, p.profile.state_version]), [
    ['fixture_state_v9001.json', 'fixture-state-v9001', 9001],
    ['massive_state_v23.json', 'massive-state-v23', 23],
    ['massive_state_v24.json', 'massive-state-v24', 24]]);
  const v24 = PROFILES[2].profile;
  assert.equal(v24.float_names.length, 137);
  assert.equal(v24.float_params.length, 76);
  assert.equal(Object.keys(v24.enum_params).length, 62);
  assert.ok(v24.float_params.every((p) => p.status === 'verified' &&
    p.massive === v24.float_names[p.index].massive));
  assert.equal(PROFILES[0].profile.float_params.length, 21);
  const pick = (version) => Core.pickProfile({ state: version === undefined ? null :
    { version } }, PROFILES.slice().reverse())[1];
  assert.equal(pick(24), 'massive_state_v24.json');
  assert.equal(pick(23), 'massive_state_v23.json');
  assert.equal(pick(9001), 'fixture_state_v9001.json');
  assert.equal(pick(22), null);
  assert.equal(pick(undefined), null);
  const nullProfile = { name: 'any.json', profile: { profile: 'x' } };
  assert.equal(Core.pickProfile({ state: null }, [nullProfile])[1], 'any.json', 'null equals null');
});

test('transforms, with halves rounding to even', () => {
  const semis = { kind: 'linear', from: [0, 1], to: [-64, 64], round: true };
  const six = { kind: 'enum', values: ['a', 'b', 'c', 'd', 'e', 'f'] };
  const cases = [
    [0.5, semis, 0], [0.50390625, semis, 0], [0.51171875, semis, 2], [0.25, semis, -32],
    [0.5, six, 'c'], [0.7, six, 'e'], [-3, six, 'a'], [9, six, 'f'],
    [0.25, {}, 0.25], [0.25, { kind: 'linear', from: [0, 1], to: [1, 0] }, 0.75],
    [0.5, { kind: 'bool' }, true], [0.49, { kind: 'bool' }, false], [0.2, { kind: 'bool', threshold: 0.1 }, true],
    [0.5, { kind: 'power' }, 0.25], [2, { kind: 'power', exp: 3 }, 1], [-1, { kind: 'power' }, 0],
    [0.5, { kind: 'massive_master', k: 4 }, 0.25], [1, { kind: 'massive_master', k: 40 }, 1],
    [0.1, { kind: 'table', points: [[0.2, 0.8], [0, 0]] }, 0.4],
    [-1, { kind: 'table', points: [[0, 0.1], [1, 0.9]] }, 0.1],
    [2, { kind: 'table', points: [[0, 0.1], [1, 0.9]] }, 0.9],
    [0.5, { kind: 'massive_time', points: [[0, 0.0005], [1, 30]] }, 0.5],
    [0.5, { kind: 'massive_time', curve: 'ramp90', points: [[0, 0.00045], [1, 27]] }, 0.5],
    [-5, { kind: 'massive_time', points: [[0, 0.0005], [1, 30]] }, 0],
    [0.5, { kind: 'massive_lfo_rate', points: [[0, 0.02], [1, 40], [0.7, 0]] }, 0.5],
    [0.5, { kind: 'massive_cutoff', points: [[0, 440], [1, 880]] }, (69 + 6) / 136],
    [2, { kind: 'massive_cutoff', points: [[0, 440], [1, 880]] }, (69 + 24) / 136],
  ];
  for (const [v, spec, want] of cases) {
    const got = Core.transform(v, spec);
    if (typeof want === 'number' && !Number.isInteger(want)) {
      assert.ok(Math.abs(got - want) < 1e-12, JSON.stringify([v, spec]) + ' gave ' + got);
    } else assert.equal(got, want, JSON.stringify([v, spec]));
  }
  const errors = [
    [{ kind: 'enum' }, 'KeyError', "'values'"],
    [{ kind: 'massive_time' }, 'KeyError', "'points'"],
    [{ kind: 'massive_master' }, 'KeyError', "'k'"],
    [{ kind: 'massive_lfo_rate', points: [[0, 1], [1, 0]] }, 'IndexError', 'list index out of range'],
    [{ kind: 'massive_cutoff', points: [[0, 1], [1, -2]] }, 'ValueError', 'math domain error'],
    [{ kind: 'cubic' }, 'ValueError', 'unknown transform cubic'],
    [{ kind: 'linear', from: [1, 1] }, 'ZeroDivisionError', 'float division by zero'],
    [{ kind: 'enum', values: [] }, 'IndexError', 'list index out of range'],
  ];
  for (const [spec, kind, message] of errors) {
    assert.throws(() => Core.transform(0.5, spec), (e) => e.kind === kind && e.message === message,
      JSON.stringify(spec));
  }
});

function fixtureFile(floats, name) {
  return B.presetFile({ name: name === undefined ? 'Fixture Tone' : name,
    state: B.floatState(9001, floats) });
}

const FIXTURE_FLOATS = [0.4, 0.5, 0.75, 0.625, 0, 1, 0.25, 0.5, 0.5, 0.5, 0.8, 0.3, 0.1, 0.4, 0.7,
  0.5, 0.05, 0.3, 0, 0.25, 0.6, 0.123456, 0.00001];

test('the fixture profile drives the whole conversion', () => {
  const file = fixtureFile(FIXTURE_FLOATS);
  const out = Core.convertBytes(file, 'fixture.nmsv', PROFILES);
  assert.equal(out.profileName, 'fixture_state_v9001.json');
  const ir = out.ir;
  assert.deepEqual(ir.metadata, { name: 'Fixture Tone', source_app: 'Massive',
    source_app_version: '1.5.5', source_sha256: Core.sha256hex(file),
    mapping_profile: 'fixture_state_v9001.json' });
  assert.equal(ir.oscillators[0].wavetable, 'SYNC');
  assert.equal(ir.oscillators[0].semis, 6);
  assert.equal(ir.oscillators[1].enabled, false);
  assert.equal(ir.oscillators[1].wavetable, 'SQUASH');
  assert.equal(ir.filters[0].type, 'LP4', 'round(2.5) is 2');
  assert.equal(ir.effects.reverb.amount, 0.25);
  assert.deepEqual(ir.modulation, [
    { source: 'ENV1', destination: 'F1_CUTOFF', amount: 0.35 },
    { source: 'LFO1', destination: 'OSC1_POS', amount: 0.15 },
    { source: 'VEL', destination: 'F1_CUTOFF', amount: 0.1 }]);
  assert.deepEqual(ir.preserved.float_block, FIXTURE_FLOATS.map(f));

  const p = out.patch;
  assert.equal(p.name, 'Fixture Tone');
  assert.equal(p.max_voices, 8, 'imported patches keep the importer\'s voice count');
  assert.deepEqual([p.osc[0].table, p.osc[0].position, p.osc[0].amp, p.osc[0].semis],
    [2, 16384, 24575, 6]);
  assert.deepEqual([p.osc[1].flags, p.osc[1].table, p.osc[1].position], [0, 5, 8192]);
  assert.deepEqual([p.filt[0].type, p.filt[0].cutoff, p.filt[0].res], [2, 26214, 9830]);
  assert.deepEqual(p.env[3], { delay: 0, attack: 3277, decay: 13107, sustain: 22937,
    release: 16384, flags: 0, att_level: 32767, dec_level: -1, sust_time: 0 });
  assert.deepEqual(p.mod.slice(0, 4), [{ src: 1, dst: 15, amount: 11468 },
    { src: 5, dst: 5, amount: 4915 }, { src: 9, dst: 15, amount: 3277 }, { src: 0, dst: 0, amount: 0 }]);
  assert.deepEqual([p.fx.rev_amount, p.fx.bbd_feedback, p.master, p.vel_sens], [8192, 19660, 8192, 64]);
  assert.deepEqual(out.qzp, Core.qzpWrite(p));

  assert.equal(out.report, [
    '# Compatibility report: Fixture Tone',
    '',
    'Mapping profile: fixture_state_v9001.json  ',
    'Source: Massive 1.5.5, sha256 ' + Core.sha256hex(file),
    '',
    '| Supported | Approximated | Unsupported (preserved) | Missing wavetables |',
    '|---|---|---|---|',
    '| 0 | 24 | 2 | 0 |',
    '',
    '## Supported',
    '',
    '- (none)',
    '',
    '## Approximated',
    '',
    '- float[0] OSC1 wavetable -> oscillators.0.wavetable (mapping fixture)',
    '- float[1] OSC1 wt-position -> oscillators.0.position (mapping fixture)',
    '- float[2] OSC1 amp -> oscillators.0.amp (mapping fixture)',
    '- float[3] OSC1 pitch -> oscillators.0.semis (mapping fixture)',
    '- float[4] OSC2 on -> oscillators.1.enabled (mapping fixture)',
    '- float[5] OSC2 wavetable -> oscillators.1.wavetable (mapping fixture)',
    '- float[6] OSC2 wt-position -> oscillators.1.position (mapping fixture)',
    '- float[7] OSC2 pitch -> oscillators.1.semis (mapping fixture)',
    '- float[8] OSC2 amp -> oscillators.1.amp (mapping fixture)',
    '- float[9] Filter 1 type -> filters.0.type (mapping fixture)',
    '- float[10] Filter 1 cutoff -> filters.0.cutoff (mapping fixture)',
    '- float[11] Filter 1 resonance -> filters.0.resonance (mapping fixture)',
    '- float[12] ENV4 attack -> envelopes.3.attack (mapping fixture)',
    '- float[13] ENV4 decay -> envelopes.3.decay (mapping fixture)',
    '- float[14] ENV4 sustain -> envelopes.3.sustain (mapping fixture)',
    '- float[15] ENV4 release -> envelopes.3.release (mapping fixture)',
    '- float[16] ENV1 attack -> envelopes.0.attack (mapping fixture)',
    '- float[17] ENV1 decay -> envelopes.0.decay (mapping fixture)',
    '- float[18] ENV1 sustain -> envelopes.0.sustain (mapping fixture)',
    '- float[19] Reverb dry/wet -> effects.reverb.amount (mapping fixture)',
    '- float[20] Echo feedback -> effects.bbd.feedback (mapping fixture)',
    "- modulation {'source': 'ENV1', 'destination': 'F1_CUTOFF', 'amount': 0.35} (fixture)",
    "- modulation {'source': 'LFO1', 'destination': 'OSC1_POS', 'amount': 0.15} (fixture)",
    "- modulation {'source': 'VEL', 'destination': 'F1_CUTOFF', 'amount': 0.1} (fixture)",
    '',
    '## Unsupported',
    '',
    '- float[21] = 0.12346 (unmapped, preserved)',
    '- float[22] = 1e-05 (unmapped, preserved)',
    '',
    '## Missing wavetables',
    '',
    '- (none)',
    '',
    '## Fidelity notes',
    '',
    '- synthetic fixture: demonstrates the pipeline, not Massive fidelity',
    "- wavetables are Gorsebox originals, not Massive's factory tables",
    '- filters are a generic TPT state-variable design, not measured against Massive',
    '- no claim of acoustic identity: no reference recordings compared yet',
    ''].join('\n'));
});

test('a fixture file with fewer floats lists the missing ones', () => {
  const ir = Core.convertBytes(fixtureFile(FIXTURE_FLOATS.slice(0, 19)), 'f', PROFILES).ir;
  assert.deepEqual(ir.compatibility.unsupported, ['float[19] (Reverb dry/wet): missing in this file',
    'float[20] (Echo feedback): missing in this file']);
});

test('files without a usable state convert to the defaults with the preset name', () => {
  const out = Core.convertBytes(B.presetFile({ name: 'Crème Brûlée Lead Sound XL', state: null }),
    'n.nmsv', PROFILES);
  assert.equal(out.profileName, null);
  assert.equal(out.patch.name, 'Cr?me Br?l?e Lead Sound');
  assert.deepEqual(out.ir.compatibility.notes,
    ['no mapping profile for state version None: every Massive value is preserved, none is applied']);
  assert.deepEqual(out.ir.preserved.decoder_warnings, ['no PresetChunkItem: no synth state found']);
  const plain = Core.irToPatch(Object.assign(Core.defaultIr(), { metadata: { name: 'Cr?me Br?l?e Lead Sound' } }));
  assert.deepEqual(out.patch, plain);
  assert.match(out.report, /\nMapping profile: none  \nSource: Massive 1\.5\.5, sha256 [0-9a-f]{64}\n/);

  const unnamed = Core.convertBytes(B.presetFile({ name: '', state: B.floatState(22, [0.5, 0]) }),
    '', PROFILES);
  assert.equal(unnamed.patch.name, 'UNNAMED');
  assert.deepEqual(unnamed.ir.compatibility.unsupported, ['float[0]', 'float[1]']);

  const v23 = Core.convertBytes(B.presetFile({ state: B.floatState(23, [0.5, 0.25]) }), 'x', PROFILES);
  assert.equal(v23.profileName, 'massive_state_v23.json');
  assert.deepEqual(v23.ir.compatibility.supported, []);
  assert.deepEqual(v23.ir.compatibility.approximated, []);
  assert.deepEqual(v23.ir.compatibility.unsupported,
    ['float[0] = 0.5 (unmapped, preserved)', 'float[1] = 0.25 (unmapped, preserved)']);
  assert.equal(v23.ir.compatibility.notes[0], 'Massive parameter mapping not yet established: ' +
    'needs Massive and the differential workflow');
});

test('mapping failures of a value kind are listed; others end the conversion', () => {
  const decoded = Core.decodeBytes(fixtureFile([0.5, 0.5, 0.5]));
  const profile = (params) => ({ float_params: params.map((p, i) => Object.assign({ index: i % 3,
    massive: 'm' + i, status: 'verified' }, p)) });
  const ir = Core.decodedToIr(decoded, profile([
    { ir: 'voice.nothing.x' }, { ir: 'oscillators.5.semis' }, { ir: 'macros.9' },
    { ir: 'voice.glide', transform: { kind: 'odd' } }, { ir: 'voice.glide', massive: undefined },
    { ir: 'voice.master', approximation: 'close' }, { ir: 'noise.amp', status: undefined }]), 'p.json');
  assert.deepEqual(ir.compatibility.unsupported, [
    "float[0] (m0): 'nothing'",
    'float[1] (m1): list index out of range',
    'float[2] (m2): list assignment index out of range',
    'float[0] (m3): unknown transform odd']);
  assert.deepEqual(ir.compatibility.supported, ['float[1] ? -> voice.glide']);
  assert.deepEqual(ir.compatibility.approximated, ['float[2] m5 -> voice.master (close)',
    'float[0] m6 -> noise.amp (mapping unverified)']);
  assert.throws(() => Core.decodedToIr(decoded, profile([{ ir: 'oscillators.x' }])),
    { message: 'list indices must be integers or slices, not str' });
  assert.throws(() => Core.decodedToIr(decoded, profile([{ ir: 'voice.glide',
    transform: { kind: 'linear', from: [2, 2] } }])), { message: 'float division by zero' });
});

test('the patch refuses names missing from its lists and keeps 16 routes', () => {
  const cases = [
    [(ir) => { ir.voice.mode = 'UNISON'; }, "'UNISON' is not in list (VOICE_MODES)"],
    [(ir) => { ir.oscillators[2].wavetable = 'SAW'; }, "'SAW' is not in list (WAVETABLES)"],
    [(ir) => { ir.filters[1].type = 'COMB'; }, "'COMB' is not in list (FILTERS)"],
    [(ir) => { ir.lfos[0].wave = 'RAMP'; }, "'RAMP' is not in list (LFO_WAVES)"],
    [(ir) => { ir.modulation.push({ source: 'LFO9', destination: 'PAN', amount: 1 }); },
      "'LFO9' is not in list (SOURCES)"],
    [(ir) => { ir.modulation.push({ source: 'LFO1', destination: 'TILT', amount: 1 }); },
      "'TILT' is not in list (DESTINATIONS)"],
    [(ir) => { ir.effects.ensemble.mode = 'III'; }, "'III' is not in list (ENS_MODES)"],
    [(ir) => { ir.effects.reverb.type = "PLATE 'A'"; }, '"PLATE \'A\'" is not in list (REV_TYPES)'],
  ];
  for (const [spoil, message] of cases) {
    const ir = Core.defaultIr();
    spoil(ir);
    assert.throws(() => Core.irToPatch(ir), (e) => e.kind === 'ValueError' && e.message === message);
  }
  const ir = Core.defaultIr();
  for (let i = 0; i < 19; i++) {
    ir.modulation.push({ source: 'MACRO1', destination: 'PAN', amount: i / 20 - 0.5 });
  }
  ir.voice.max_voices = 12.9;
  ir.voice.bend_range = -3;
  ir.oscillators[0].semis = -70.7;
  ir.oscillators[0].fine_cents = 99.9;
  ir.lfos[0].steps = [{ shape: 40, level: -2 }];
  ir.lfos[0].sync_div = null;
  ir.effects.bbd.sync_div = 12;
  ir.effects.oilcan.sync_div = 0;
  ir.filters[0].keytrack = -0.5;
  const p = Core.irToPatch(ir);
  assert.deepEqual(ir.compatibility.unsupported, ['3 modulation slots beyond the 16 the engine has']);
  assert.deepEqual(p.mod.map((m) => m.amount).slice(0, 3), [-16384, -14745, -13107]);
  assert.deepEqual([p.max_voices, p.bend_range, p.osc[0].semis, p.osc[0].fine], [8, 0, -64, 99]);
  assert.deepEqual([p.lfo[0].step_shape[0], p.lfo[0].step_level[0], p.lfo[0].step_level[1],
    p.lfo[0].sync_div], [31, -127, 127, 8]);
  assert.deepEqual([p.fx.fx_sync, p.filt[0].keytrack], [0xd1, -16384]);
  ir.mod_osc.enabled = false;
  ir.mod_osc.rm_osc = 2;
  assert.equal(Core.irToPatch(ir).modosc.rm_osc, 0);
});

// ---- The version-24 rules ----------------------------------------------------------------------

const { V24, N, E, v24Floats, slotBlocks, SLOT_FLOATS, fullV24State } =
  require('./support/v24_state.js');

test('version 24: modulator slots 5 to 8 become the four modulators', () => {
  const ir = Core.defaultIr();
  const gains = Core.applySlots(ir, fullV24State());
  assert.deepEqual(gains, [0.25, 1, 0.25, 0.25]);
  const [l5, l6, l7, l8] = ir.lfos;
  assert.deepEqual([l5.wave, l5.keysync, l5.unipolar, l5.sync, l5.phase],
    ['SAW_DOWN', true, false, false, 3277 / 32767]);
  assert.ok(Math.abs(l5.rate - Math.log(50) / Math.log(2000)) < 1e-12, '1 Hz');
  assert.deepEqual([l6.wave, l6.unipolar, l6.sync, l6.sync_div, l6.keysync],
    ['PERFORMER', true, true, 11, false]);
  assert.deepEqual(l6.steps.slice(0, 5).map((s) => [s.shape, s.level]),
    [[3, 64 / 127], [5, 102 / 127], [0, 64 / 127], [0, 0], [1, -1]]);
  assert.deepEqual([l7.wave, l7.glide], ['STEPPER', 1802 / 32767]);
  assert.deepEqual(l7.steps.slice(0, 5).map((s) => s.level * 127), [127, 64, -64, 32, 127]);
  assert.deepEqual([l8.wave, l8.unipolar, l8.phase], ['SQUARE', true, -9830 / 32767]);
  const c = ir.compatibility;
  assert.deepEqual(c.approximated, ['slot 5: SAW_DOWN (pos_sync, wave not exact)',
    'slot 6: PERFORMER (sync_div, pos_sync, step_shape not exact)',
    'slot 7: STEPPER (pos_sync, glide not exact)',
    'slot 8: SQUARE (pos_sync, wave not exact)']);
  assert.deepEqual(c.notes, [
    'XFade 0.75 blends curves 1 and 13; the engine plays curve 1 only',
    'sync 3/4 (3 beats) -> nearest engine division 4 beats',
    'Restart off with Pos Sync on: phase follows the host position in Massive (assumed); the ' +
      'engine free-runs',
    "curves 3/8 used: engine shapes 3 (VALLEY) / 8 (HOLD DROP) differ from Massive's " +
      '(exponential fall / full hold)',
    'glide only into steps [2, 5] in Massive; the engine glides every step',
    'Massive LFO library curve 30: nearest engine wave SQUARE (rms error 0.57 of full scale)']);
});

test('version 24: slot decoding failures leave one line and unit gains', () => {
  const good = fullV24State();
  const withSlot = (slots, rates) => B.v24State({ floats: v24Floats(SLOT_FLOATS),
    blocks: slotBlocks(slots, rates || [[0, 1, 2], [0, 1, 2], [0, 1, 2], [0, 1, 2]]) });
  const lfo = B.lfoSlot();
  const cases = [
    [good.slice(0, 551), 'state too short'],
    [(() => { const s = good.slice(); s.set(u32(21), 0); return s; })(),
      'state version 21 not supported (22-24 decoded)'],
    [B.v24State({ floats: v24Floats(SLOT_FLOATS) }), 'no record for knob 126'],
    [withSlot([lfo, concat([u32(7), new Uint8Array(20)]), lfo, lfo]),
      'slot 6: type 7 at offset ' + (6019 + 17 + 24) + ' (expected 0, 1 or 2)'],
    [withSlot([lfo, lfo, lfo, concat([lfo.subarray(0, 20), u32(1)])]).map((b, i) =>
      (i >= 6036 + 96 && i < 6036 + 100 ? 0xee : b)),
    'no end marker (u32 3) after slot 8 at offset ' + (6036 + 96)],
    [withSlot([lfo, lfo, lfo, lfo]).map((b, i) => (i >= 7300 && i < 7400 ? 0xee : b)),
      'no record for knob 61'],
  ];
  for (const [state, reason] of cases) {
    const ir = Core.defaultIr();
    assert.deepEqual(Core.applySlots(ir, state), [1, 1, 1, 1], reason);
    assert.deepEqual(ir.compatibility.unsupported, ['modulator slots 5-8 not decoded (' + reason + ')']);
    assert.deepEqual(ir.lfos, Core.defaultIr().lfos);
  }
  assert.throws(() => Core.decodeModSlots(good.slice(0, 551)), (e) => e.kind === 'ModSlotError');
  // A denominator index the table lacks, and an exact division.
  const ir = Core.defaultIr();
  Core.applySlots(ir, withSlot([lfo, lfo, lfo, lfo], [[0, 1, 9], [0, 1, 2], [0, 1, 2], [0, 1, 2]])
    .map((b, i) => (i === 4 + 4 * N.mod5_sync + 3 ? 0x3f : b)));
  assert.equal(ir.compatibility.notes[0], 'sync denominator index 9 unknown');
  assert.equal(ir.compatibility.approximated[0], 'slot 5: SINE (sync_div, pos_sync not exact)');
  assert.equal(ir.lfos[0].sync_div, 8);
});

test('version 24: modulation assignments scale depths and name their reasons', () => {
  const ir = Core.defaultIr();
  Core.rulesApply(ir, fullV24State(), V24, {});
  assert.deepEqual(ir.modulation, [
    { source: 'ENV1', destination: 'OSC1_PITCH', amount: 1 },
    { source: 'LFO1', destination: 'F1_CUTOFF', amount: 0.11305 },
    { source: 'VEL', destination: 'F1_CUTOFF', amount: -0.2261 }]);
  const c = ir.compatibility;
  const lines = c.approximated.filter((l) => l.startsWith('modulation'));
  assert.deepEqual(lines, [
    'modulation source 0 -> osc1_pitch depth +0.75 -> ENV1 -> OSC1_PITCH amount +1.000 (depth ' +
      'scale measured; depth beyond the QZE range, clipped)',
    'modulation source 4 -> filter1_cut_prm_1 depth +0.50 -> LFO1 -> F1_CUTOFF amount +0.113 ' +
      '(depth scale measured; Massive LFO 5 -> QZE LFO 1)',
    'modulation source 22 -> filter1_cut_prm_1 depth -0.25 -> VEL -> F1_CUTOFF amount -0.226 ' +
      '(depth scale measured)']);
  assert.deepEqual(c.unsupported.filter((l) => l.startsWith('modulation')), [
    'modulation source 9 -> filter1_cut_prm_1 depth +0.30 (source not identified)',
    'modulation source 13 -> master_fx1_dry_wet depth +1.00 (no QZE destination)']);
  assert.deepEqual(Core.modSlots(fullV24State(), N.filter1_cut_prm_1).map(([d, s]) => [d, s]),
    [[0.5, 4], [-0.25, 22], [f(0.3), 9]]);
  assert.equal(Core.modSlots(fullV24State(), N.eq_peak_freq), null);
});

test('version 24: menu choices at fixed offsets', () => {
  const file = B.presetFile({ name: 'Rules', state: fullV24State() });
  const out = Core.convertBytes(file, 'rules.nmsv', PROFILES);
  assert.equal(out.profileName, 'massive_state_v24.json');
  const ir = out.ir;
  const c = ir.compatibility;
  const o = ir.oscillators;
  assert.deepEqual(o.map((x) => [x.enabled, x.wavetable, x.position, x.massive_wavetable]),
    [[true, 'CLASSIC', 3 / 7, 'Plysaw I'], [false, 'CLASSIC', 3 / 7, 'Squ-Sw I'],
      [true, 'CLASSIC', 5 / 7, 'VA-PWM']]);
  assert.equal(o[0].massive_position, 0.25);
  assert.deepEqual(c.missing_wavetables, ['Plysaw I', 'Squ-Sw I', 'VA-PWM']);
  assert.deepEqual([ir.mod_osc.rm_osc, ir.mod_osc.pm_osc, ir.mod_osc.pos_osc,
    ir.mod_osc.ffm_filter], [1, 0, 3, 2]);
  assert.equal(ir.noise.amp, 0);
  assert.deepEqual(ir.filters.map((x) => x.type), ['ACID', 'HP']);
  assert.equal(ir.voice.mode, 'POLY');
  assert.deepEqual([ir.effects.bbd.mix, ir.effects.bbd.time, ir.effects.bbd.feedback,
    ir.effects.bbd.sync_div], [f(0.4), 0.3, 0.4, 7]);
  assert.deepEqual([ir.effects.ensemble.mode, ir.effects.ensemble.mix], ['II', f(0.6)]);
  assert.equal(ir.effects.tape.drive, f(0.7));
  assert.equal(ir.preserved.massive_choices.max_voices, '6');
  assert.equal(ir.preserved.massive_choices.osc2_mode, 'Bend +');
  for (const line of ['osc1 on/off = on', 'osc2 on/off = off', 'osc3 on/off = on']) {
    assert.ok(c.supported.includes(line), line);
  }
  for (const line of [
    "osc1 wavetable 'Plysaw I' -> CLASSIC saw (Massive position 0.25 not applied)",
    'osc1 intensity mode Spectrum -> phase warp (no spectral mode)',
    "osc2 intensity mode 'Bend +' -> phase warp",
    "osc3 wavetable 'VA-PWM' -> CLASSIC wide pulse (Massive position 0.50 not applied)",
    'mod osc: ring -> osc 1, phase -> osc 0, position -> osc 3 (depth scales not measured)',
    "filter1 type 'Acid' -> ACID (Massive Acid -> QZE ACID (303-style, not measured against Massive))",
    "filter2 type 'Highpass 4' -> HP (HP4 played as a 2-pole HP)",
    'voice mode Monorotate',
    'master FX1 delay 3/16 -> BBD ECHO synced, division 7',
    "master FX1 'Delay' -> BBD ECHO, dry/wet 0.40",
    "master FX2 'Flanger +' -> ENSEMBLE, dry/wet 0.60 (no flanger: ENSEMBLE II)",
    "insert1 'Clip' -> TAPE drive"]) {
    assert.ok(c.approximated.includes(line), line);
  }
  assert.ok(c.unsupported.includes('mod osc filter FM (stored, not rendered yet)'));
  assert.ok(c.unsupported.includes("insert2 'Bitcrush'"));
  assert.ok(c.supported.includes('float[11] osc1_amp -> oscillators.0.amp'));
  assert.ok(c.approximated.includes('float[8] osc1_pitch -> oscillators.0.semis (fine pitch ' +
    'below a semitone dropped)'));
  assert.ok(c.unsupported.includes('float[26] feedback_amp = 0.5 (unmapped, preserved)'));
  assert.equal(c.notes.slice(-4)[0], 'modulation assignments (drag and drop) are not ' +
    'automatable: their layout still needs saves made in Massive by hand');
  const p = out.patch;
  assert.deepEqual([p.fx.fx_sync, p.filt[0].type, p.filt[1].type, p.voice_mode, p.noise.amp],
    [0x80, 7, 4, 0, 0]);
  assert.deepEqual(out.qzp, Core.qzpWrite(p));
});

test('version 24: each rule by itself', () => {
  const withBytes = (bytes, named) => {
    const ir = Core.defaultIr();
    Core.rulesApply(ir, B.v24State({ floats: v24Floats(named), bytes }), V24, named || {});
    return ir;
  };
  const waves = [[44, 3], [0, 3], [254, 5], [78, 5], [1, 4], [31, 4], [51, 0], [62, 3], [252, 3]];
  for (const [byte, k] of waves) {
    assert.equal(withBytes({ [E.osc1_wavetable]: byte }).oscillators[0].position, k / 7, 'byte ' + byte);
  }
  assert.equal(withBytes({ [E.osc1_wavetable]: 200 }).oscillators[0].massive_wavetable, undefined,
    'a byte outside the table is no choice');
  const off = withBytes({ [E.filter1_type]: 12, [E.filter1_on_off]: 1 });
  assert.equal(off.filters[0].type, 'OFF');
  assert.ok(off.compatibility.approximated.some((l) => l.startsWith("filter1 type 'Acid' -> ACID")));
  const mono = withBytes({ [E.voicemode]: 1 });
  assert.equal(mono.voice.mode, 'MONO');
  assert.ok(mono.compatibility.supported.includes('voice mode Monophon'));
  const reverb = withBytes({ [E.master_fx2_type]: 1, [E.master_fx2_on_off]: 0 }, { master_fx2_dry_wet: 0.3 });
  assert.deepEqual([reverb.effects.reverb.type, reverb.effects.reverb.amount], ['TWIN TANK', 0.3]);
  assert.ok(reverb.compatibility.approximated.includes("master FX2 'Reverb Sm' -> TWIN TANK, dry/wet 0.30"));
  const tube = withBytes({ [E.master_fx1_type]: 16, [E.master_fx1_on_off]: 0 }, { master_fx1_dry_wet: 0.45 });
  assert.equal(tube.effects.tape.drive, 0.45);
  assert.ok(tube.compatibility.approximated.includes("master FX1 'B Tube' -> TAPE, dry/wet 0.45 (tube as TAPE drive)"));
  const phaser = withBytes({ [E.master_fx1_type]: 10, [E.master_fx1_on_off]: 0 });
  assert.ok(phaser.compatibility.approximated.includes("master FX1 'Phaser 1' -> ENSEMBLE, dry/wet 0.00 (no phaser: ENSEMBLE II)"));
  const skipped = withBytes({ [E.master_fx1_type]: 6, [E.master_fx1_on_off]: 1,
    [E.master_fx2_type]: 17, [E.master_fx2_on_off]: 0 });
  assert.deepEqual(skipped.effects, Core.defaultIr().effects);
  const outside = Core.defaultIr();
  Core.rulesApply(outside, B.v24State({ floats: v24Floats(), size: 1000 }), V24, {});
  assert.deepEqual(outside.preserved.massive_choices, {}, 'offsets past the end are no choice');
  const bitProfile = { enum_params: { a: { offset: 600, bit: 2, set_means: 'yes', choices: ['yes', 'no'] },
    b: { offset: 601, bit: 0, set_means: 'on', choices: ['on'] } } };
  const bits = Core.defaultIr();
  Core.rulesApply(bits, B.v24State({ floats: v24Floats(), bytes: { 600: 4, 601: 0 } }), bitProfile, {});
  assert.deepEqual(bits.preserved.massive_choices, { a: 'yes' });
});

test('the nearest engine division of a delay', () => {
  const cases = [[12, 16, 7], [4, 1, 11], [4, 4, 8], [1, 8, 0], [100, 1, 12], [5, 16, 3],
    [4, 3, 9], [0, 4, 0], [2, 3, 6]];
  for (const [num, den, want] of cases) assert.equal(Core.nearestDelayDiv(num, den), want, num + '/' + den);
});
