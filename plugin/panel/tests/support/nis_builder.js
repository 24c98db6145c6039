/*
 * Builders of synthetic Native Instruments containers for the importer's tests: items, frame
 * stacks, UTF-16LE strings, subtrees (plain or compressed), a FastLZ encoder of our own (literal
 * runs and back references, levels 1 and 2), and synth states laid out as the converter expects.
 * No file of the real product is used anywhere.
 */
'use strict';

function concat(parts) {
  const total = parts.reduce((n, p) => n + p.length, 0);
  const out = new Uint8Array(total);
  let o = 0;
  for (const p of parts) { out.set(p, o); o += p.length; }
  return out;
}

function u8(v) { return Uint8Array.of(v & 255); }
function u16(v) { const b = new Uint8Array(2); new DataView(b.buffer).setUint16(0, v, true); return b; }
function u32(v) { const b = new Uint8Array(4); new DataView(b.buffer).setUint32(0, v >>> 0, true); return b; }
function i32(v) { const b = new Uint8Array(4); new DataView(b.buffer).setInt32(0, v, true); return b; }
function f32(v) { const b = new Uint8Array(4); new DataView(b.buffer).setFloat32(0, v, true); return b; }
function u64(v) {
  const b = new Uint8Array(8);
  new DataView(b.buffer).setBigUint64(0, BigInt(v), true);
  return b;
}
function ascii(text) { return Uint8Array.from(text, (c) => c.charCodeAt(0)); }

// A text as the container stores it: u32 count of UTF-16 code units, then the units.
function wstring(text) {
  const units = [];
  for (let i = 0; i < text.length; i++) units.push(text.charCodeAt(i));
  const body = new Uint8Array(units.length * 2);
  units.forEach((u, i) => { body[2 * i] = u & 255; body[2 * i + 1] = u >> 8; });
  return concat([u32(units.length), body]);
}

// A frame stack from frames given outermost first; the last one must be the base frame
// {domain 'DSIN', id 1}. Each frame: {domain, id, version, payload}.
function frameStack(frames) {
  let inner = new Uint8Array(0);
  for (let i = frames.length - 1; i >= 0; i--) {
    const f = frames[i];
    const payload = f.payload || new Uint8Array(0);
    const size = 20 + inner.length + payload.length;
    inner = concat([u64(f.size !== undefined ? f.size : size), ascii(f.domain || 'DSIN'),
      u32(f.id), u32(f.version || 0), inner, payload]);
  }
  return inner;
}

const base = (payload) => ({ domain: 'DSIN', id: 1, version: 1, payload });

// An item: {version, frames (without the base frame, which is added with basePayload),
// basePayload, children: [item bytes], listVersion, length (to lie about it)}.
function item(spec) {
  const frames = (spec.frames || []).concat([base(spec.basePayload)]);
  const stack = frameStack(frames);
  const children = spec.children || [];
  const list = [u32(spec.listVersion !== undefined ? spec.listVersion : 1), u32(children.length)];
  for (const c of children) list.push(new Uint8Array(12), c);
  const uuid = Uint8Array.from({ length: 16 }, (_, i) => 0x10 + i);
  const tail = concat([stack].concat(list));
  const length = 40 + tail.length;
  return concat([u64(spec.length !== undefined ? spec.length : length), u32(spec.version || 1),
    ascii(spec.magic || 'hsin'), u32(spec.flags || 0), new Uint8Array(4), uuid, tail]);
}

const frame = (id, payload, version) => ({ domain: 'DSIN', id, version: version || 1, payload });

// An item that carries another item as a subtree, plain or compressed at a FastLZ level.
function subtreeItem(inner, level, extraFrames) {
  let payload;
  if (!level) payload = concat([u32(1), u8(0), inner]);
  else {
    const packed = fastlzCompress(inner, level);
    payload = concat([u32(1), u8(1), u32(inner.length), u32(packed.length), packed]);
  }
  return item({ frames: (extraFrames || []).concat([frame(0x73, payload)]) });
}

function presetPayload(appId, appVersion) {
  return concat([u32(1), u8(0), u32(appId), u32(0), wstring(appVersion)]);
}

function soundInfoPayload(name, extraStrings) {
  const parts = [new Uint8Array(16), wstring(name)];
  for (const s of extraStrings || []) parts.push(wstring(s), u8(0));
  return concat(parts);
}

function chunkPayload(state, trailer, declaredSize) {
  return concat([u32(1), u32(2), u32(3),
    u64(declaredSize !== undefined ? declaredSize : state.length), state, trailer || new Uint8Array(0)]);
}

// A whole single-preset file: a root Preset item with a SoundInfoItem child and the synth state
// in a PresetChunkItem inside a subtree (compressed at `level`, or plain with level 0).
function presetFile(opts) {
  const o = Object.assign({ name: 'Test Sound', appId: 7, appVersion: '1.5.5', level: 1,
    strings: ['Bass', 'Dark'], state: null, trailer: null, withPreset: true }, opts || {});
  const children = [item({ frames: [frame(0x6c, soundInfoPayload(o.name, o.strings))] })];
  if (o.state !== null) {
    const chunk = item({ frames: [frame(0x6d, chunkPayload(o.state, o.trailer))] });
    children.push(subtreeItem(chunk, o.level));
  }
  const frames = o.withPreset ? [frame(0x65, presetPayload(o.appId, o.appVersion))] : [];
  return item({ frames, children });
}

// ---- FastLZ encoder ----------------------------------------------------------------------------

// Encodes a list of operations: {lit: bytes} (split into runs of at most 32) and
// {ref: distance, len} (distance 1 = the previous byte), and {raw: bytes} as they stand.
function fastlzOps(level, ops) {
  const out = [];
  let first = true;
  const push = (b) => {
    if (first) { b |= (level - 1) << 5; first = false; }
    out.push(b & 255);
  };
  for (const op of ops) {
    if (op.raw) { for (const b of op.raw) { if (first) first = false; out.push(b); } continue; }
    if (op.lit) {
      for (let i = 0; i < op.lit.length; i += 32) {
        const run = op.lit.slice(i, i + 32);
        push(run.length - 1);
        for (const b of run) out.push(b);
      }
      continue;
    }
    const { ref, len } = op;
    if (len < 3) throw new Error('a back reference copies at least 3 bytes');
    const d = ref - 1;
    const far = level === 2 && d >= 8191;
    if (level === 1 && (d > 8191 || len > 264)) throw new Error('reference out of level 1 reach');
    const hi = far ? 31 : d >> 8;
    const lo = far ? 255 : d & 255;
    if (len - 2 < 7) {
      push(((len - 2) << 5) | hi);
    } else {
      push((7 << 5) | hi);
      let rest = len - 9;
      if (level === 1) out.push(rest);
      else {
        while (rest >= 255) { out.push(255); rest -= 255; }
        out.push(rest);
      }
    }
    out.push(lo);
    if (far) {
      const o2 = ref - 8192;
      out.push(o2 >> 8, o2 & 255);
    }
  }
  return Uint8Array.from(out);
}

// A greedy compressor: the longest earlier match within reach (at least 3 bytes), else literals.
function fastlzCompress(input, level) {
  const ops = [];
  let lit = [];
  const reach = level === 1 ? 8192 : 8192 + 65535;
  const maxLen = level === 1 ? 264 : Infinity;
  const window = 4096;
  const heads = new Map();
  let i = 0;
  const remember = (at) => {
    if (at + 3 > input.length) return;
    const key = input[at] | (input[at + 1] << 8) | (input[at + 2] << 16);
    let list = heads.get(key);
    if (!list) heads.set(key, list = []);
    list.push(at);
    if (list.length > 16) list.shift();
  };
  while (i < input.length) {
    let bestLen = 0;
    let bestDist = 0;
    if (i > 0 && i + 3 <= input.length) {
      const key = input[i] | (input[i + 1] << 8) | (input[i + 2] << 16);
      for (const at of heads.get(key) || []) {
        const dist = i - at;
        if (dist > reach || dist > window) continue;
        let n = 0;
        while (n < maxLen && i + n < input.length && input[at + n] === input[i + n]) n++;
        if (n > bestLen) { bestLen = n; bestDist = dist; }
      }
    }
    if (bestLen >= 3) {
      if (lit.length) { ops.push({ lit }); lit = []; }
      ops.push({ ref: bestDist, len: bestLen });
      for (let k = 0; k < Math.min(bestLen, 32); k++) remember(i + k);
      i += bestLen;
    } else {
      lit.push(input[i]);
      remember(i);
      i++;
    }
  }
  if (lit.length) ops.push({ lit });
  if (ops.length === 0) return new Uint8Array(0);
  return fastlzOps(level, ops);
}

// ---- Synth states ------------------------------------------------------------------------------

// A state: u32 version, the float block, a value that ends the block (2.0), then `tail`.
function floatState(version, floats, tail) {
  return concat([u32(version), concat(floats.map(f32)), f32(2.0), tail || new Uint8Array(0)]);
}

// A knob record: u32 n, n entries {f32 depth, i32 source, u16 flags}, u32 key, byte 0.
function knobRecord(key, entries) {
  const parts = [u32(entries.length)];
  for (const [depth, source, flags] of entries) parts.push(f32(depth), i32(source), u16(flags || 0));
  parts.push(u32(key), u8(0));
  return concat(parts);
}

// The four modulator slots (Massive's 5..8) and their end marker.
function lfoSlot({ phase1 = 0, phase2 = 0, curve1 = 0, curve2 = 0 } = {}) {
  return concat([u32(0), u32(2), f32(phase1), f32(phase2), u32(curve1), u32(curve2)]);
}
function performerSlot(steps, flags) {
  const parts = [u32(1), u32(0)];
  for (let k = 0; k < 16; k++) {
    const s = steps[k] || {};
    parts.push(f32(s.level1 !== undefined ? s.level1 : 1), u32(s.curve1 || 0),
      f32(s.level2 !== undefined ? s.level2 : 1), u32(s.curve2 || 0), u8(s.own ? 1 : 0));
  }
  parts.push(u32(2));
  for (let k = 0; k < 16; k++) parts.push(Uint8Array.from((flags && flags[k]) || [0, 1, 0]));
  parts.push(u32(0));
  return concat(parts);
}
function stepperSlot(values, glides, flags) {
  const parts = [u32(2), u32(0)];
  for (let k = 0; k < 16; k++) parts.push(f32(values[k] !== undefined ? values[k] : 1));
  parts.push(Uint8Array.from({ length: 16 }, (_, k) => (glides && glides[k]) || 0));
  parts.push(u32(2));
  for (let k = 0; k < 16; k++) parts.push(Uint8Array.from((flags && flags[k]) || [0, 1, 0]));
  parts.push(u32(0));
  return concat(parts);
}

// A version-24 style state of `size` bytes filled with 0xEE (so that no stray zeros look like
// records), with the 137-value float block, single bytes at fixed offsets, and blocks placed at
// offsets: {floats: [...137], bytes: {offset: value}, blocks: [[offset, Uint8Array]], version}.
function v24State(spec) {
  const size = spec.size || 9000;
  const state = new Uint8Array(size).fill(0xee);
  const head = floatState(spec.version || 24, spec.floats);
  state.set(head, 0);
  for (const [offset, value] of Object.entries(spec.bytes || {})) state[Number(offset)] = value;
  for (const [offset, block] of spec.blocks || []) state.set(block, offset);
  return state;
}

module.exports = {
  concat, u8, u16, u32, i32, f32, u64, ascii, wstring, frameStack, item, frame, base,
  subtreeItem, presetPayload, soundInfoPayload, chunkPayload, presetFile, fastlzOps,
  fastlzCompress, floatState, knobRecord, lfoSlot, performerSlot, stepperSlot, v24State,
};
