/*
 * CINDERA page core: the patch object and its 508-byte QZP1 preset image, base64, CRC-32 and
 * SHA-256, and the converter that turns a Massive preset (".nmsv") into a CINDERA patch with a
 * compatibility report.
 *
 * Plain script without page elements: in a page it is the global `QZCore`, under Node it is the
 * module's export. Nothing is kept between calls.
 *
 * The converter's arithmetic and texts follow CPython's: integers round halves to even, fixed
 * decimals round the exact binary value, `%g` style numbers, dict literals with None/True/False and
 * the error texts of Python's value errors. That keeps a converted patch byte for byte the same
 * whichever of the two implementations made it.
 */
(function (root, factory) {
  'use strict';
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.QZCore = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // ---------------------------------------------------------------------------------------------
  // Errors

  class NISError extends Error {
    constructor(message) { super(message); this.name = 'NISError'; }
  }
  class FastLZError extends Error {
    constructor(message) { super(message); this.name = 'FastLZError'; }
  }
  // A Python-style value error: `kind` is "ValueError", "KeyError", "IndexError", "TypeError",
  // "struct.error", "ZeroDivisionError", "OverflowError" or "ModSlotError".
  class PyError extends Error {
    constructor(kind, message) { super(message); this.name = 'PyError'; this.kind = kind; }
  }

  // ---------------------------------------------------------------------------------------------
  // Python arithmetic and texts

  // min and max as Python has them: the first argument stays unless the second is strictly
  // smaller (larger), so equal values and NaN keep the first.
  function pyMin(a, b) { return b < a ? b : a; }
  function pyMax(a, b) { return b > a ? b : a; }
  function pyClamp(x, lo, hi) { return pyMax(lo, pyMin(x, hi)); }

  function checkFloat(x) {
    if (typeof x === 'boolean') return x ? 1 : 0;
    if (typeof x !== 'number') {
      throw new PyError('TypeError', 'must be real number, not ' + pyTypeName(x));
    }
    return x;
  }

  // round(x): nearest integer, halves to even.
  function pyRound(x) {
    x = checkFloat(x);
    if (Number.isNaN(x)) throw new PyError('ValueError', 'cannot convert float NaN to integer');
    if (!Number.isFinite(x)) {
      throw new PyError('OverflowError', 'cannot convert float infinity to integer');
    }
    const f = Math.floor(x);
    const d = x - f;
    let r;
    if (d > 0.5) r = f + 1;
    else if (d < 0.5) r = f;
    else r = (f % 2 === 0) ? f : f + 1;
    return r + 0;
  }

  // int(x): truncation toward zero.
  function pyInt(x) {
    x = checkFloat(x);
    if (Number.isNaN(x)) throw new PyError('ValueError', 'cannot convert float NaN to integer');
    if (!Number.isFinite(x)) {
      throw new PyError('OverflowError', 'cannot convert float infinity to integer');
    }
    return Math.trunc(x) + 0;
  }

  function pyLog(x) {
    x = checkFloat(x);
    if (!(x > 0)) {
      if (Number.isNaN(x)) return NaN;
      throw new PyError('ValueError', 'math domain error');
    }
    return Math.log(x);
  }

  function pyLog2(x) {
    x = checkFloat(x);
    if (!(x > 0)) {
      if (Number.isNaN(x)) return NaN;
      throw new PyError('ValueError', 'math domain error');
    }
    return Math.log2(x);
  }

  function pyDiv(a, b) {
    if (b === 0) throw new PyError('ZeroDivisionError', 'float division by zero');
    return a / b;
  }

  function pyTypeName(v) {
    if (v === null || v === undefined) return 'NoneType';
    if (typeof v === 'boolean') return 'bool';
    if (typeof v === 'number') return Number.isInteger(v) ? 'int' : 'float';
    if (typeof v === 'string') return 'str';
    if (Array.isArray(v)) return 'list';
    return 'dict';
  }

  // The exact value of a finite double as m * 2^e with BigInt m >= 0.
  const F64 = new DataView(new ArrayBuffer(8));
  function decompose(x) {
    F64.setFloat64(0, Math.abs(x));
    const hi = F64.getUint32(0);
    const lo = F64.getUint32(4);
    const bits = (hi >>> 20) & 0x7ff;
    let m = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
    let e;
    if (bits === 0) e = -1074;
    else { m |= 1n << 52n; e = bits - 1075; }
    return { m, e };
  }

  // |x| * 10^k rounded to an integer, halves to even, computed on the exact binary value.
  function scaledRound(x, k) {
    const { m, e } = decompose(x);
    let num = m;
    let den = 1n;
    if (e >= 0) num <<= BigInt(e); else den <<= BigInt(-e);
    if (k >= 0) num *= 10n ** BigInt(k); else den *= 10n ** BigInt(-k);
    const q = num / den;
    const r2 = (num % den) * 2n;
    if (r2 > den || (r2 === den && (q & 1n) === 1n)) return q + 1n;
    return q;
  }

  function isNegative(x) { return x < 0 || Object.is(x, -0); }

  // round(x, n) for floats: the exact value rounded to n decimals (halves to even), then the
  // nearest double to that decimal.
  function pyRoundDigits(x, n) {
    x = checkFloat(x);
    if (!Number.isFinite(x) || x === 0) return x;
    const q = scaledRound(x, n);
    return parseFloat((isNegative(x) ? '-' : '') + q.toString() + 'e' + (-n));
  }

  // '%.Nf' (and '%+.Nf' with plus).
  function pyFixed(x, n, plus) {
    x = checkFloat(x);
    const sign = isNegative(x) && !Number.isNaN(x) ? '-' : (plus ? '+' : '');
    if (Number.isNaN(x)) return (plus ? '+' : '') + 'nan';
    if (!Number.isFinite(x)) return sign + 'inf';
    let digits = x === 0 ? '0' : scaledRound(x, n).toString();
    if (n === 0) return sign + digits;
    digits = digits.padStart(n + 1, '0');
    return sign + digits.slice(0, digits.length - n) + '.' + digits.slice(digits.length - n);
  }

  // '%.Pg' (P significant digits, default 6).
  function pyGeneral(x, p) {
    if (p === undefined) p = 6;
    if (p === 0) p = 1;
    x = checkFloat(x);
    if (Number.isNaN(x)) return 'nan';
    const sign = isNegative(x) ? '-' : '';
    if (!Number.isFinite(x)) return sign + 'inf';
    if (x === 0) return sign + '0';
    const lowest = 10n ** BigInt(p - 1);
    const highest = lowest * 10n;
    let e = Math.floor(Math.log10(Math.abs(x)));
    let q = scaledRound(x, p - 1 - e);
    for (let guard = 0; guard < 4; guard++) {
      if (q >= highest) { e += 1; q = scaledRound(x, p - 1 - e); }
      else if (q < lowest) { e -= 1; q = scaledRound(x, p - 1 - e); }
      else break;
    }
    const digits = q.toString();
    if (e >= -4 && e < p) {
      let text;
      if (e >= 0) text = digits.slice(0, e + 1) + '.' + digits.slice(e + 1);
      else text = '0.' + '0'.repeat(-e - 1) + digits;
      if (text.indexOf('.') >= 0) text = text.replace(/0+$/, '').replace(/\.$/, '');
      return sign + text;
    }
    let mant = digits[0] + '.' + digits.slice(1);
    mant = mant.replace(/0+$/, '').replace(/\.$/, '');
    const ae = Math.abs(e);
    return sign + mant + 'e' + (e < 0 ? '-' : '+') + (ae < 10 ? '0' : '') + ae;
  }

  // repr() of a float: the shortest digits that read back, fixed notation for decimal exponents
  // -4..15, else mantissa and exponent.
  function pyFloatRepr(x) {
    if (Number.isNaN(x)) return 'nan';
    if (!Number.isFinite(x)) return x < 0 ? '-inf' : 'inf';
    if (x === 0) return Object.is(x, -0) ? '-0.0' : '0.0';
    const sign = x < 0 ? '-' : '';
    const m = /^(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(Math.abs(x).toExponential());
    const digits = m[1] + (m[2] || '');
    const e = parseInt(m[3], 10);
    if (e >= -4 && e < 16) {
      if (e >= digits.length - 1) return sign + digits + '0'.repeat(e - digits.length + 1) + '.0';
      if (e >= 0) return sign + digits.slice(0, e + 1) + '.' + digits.slice(e + 1);
      return sign + '0.' + '0'.repeat(-e - 1) + digits;
    }
    const mant = digits.length > 1 ? digits[0] + '.' + digits.slice(1) : digits;
    const ae = Math.abs(e);
    return sign + mant + 'e' + (e < 0 ? '-' : '+') + (ae < 10 ? '0' : '') + ae;
  }

  const NOT_PRINTABLE = /[\p{Cc}\p{Cf}\p{Cs}\p{Co}\p{Cn}\p{Zl}\p{Zp}\p{Zs}]/u;

  function pyStrRepr(s) {
    const quote = (s.indexOf("'") >= 0 && s.indexOf('"') < 0) ? '"' : "'";
    let out = quote;
    for (const ch of s) {
      const c = ch.codePointAt(0);
      if (ch === quote || ch === '\\') out += '\\' + ch;
      else if (ch === '\t') out += '\\t';
      else if (ch === '\n') out += '\\n';
      else if (ch === '\r') out += '\\r';
      else if (c < 0x20 || c === 0x7f) out += '\\x' + c.toString(16).padStart(2, '0');
      else if (c < 0x7f) out += ch;
      else if (ch !== ' ' && NOT_PRINTABLE.test(ch)) {
        if (c <= 0xff) out += '\\x' + c.toString(16).padStart(2, '0');
        else if (c <= 0xffff) out += '\\u' + c.toString(16).padStart(4, '0');
        else out += '\\U' + c.toString(16).padStart(8, '0');
      } else out += ch;
    }
    return out + quote;
  }

  // A literal as Python writes it: None, True, False, integral numbers without a point, other
  // numbers as float repr, texts in quotes, lists and dicts in their brackets.
  function pyRepr(v) {
    if (v === null || v === undefined) return 'None';
    if (v === true) return 'True';
    if (v === false) return 'False';
    if (typeof v === 'number') {
      // Integral numbers are written as JSON writes them: digits below 1e21.
      if (Number.isInteger(v) && Math.abs(v) < 1e21) return BigInt(v).toString();
      return pyFloatRepr(v);
    }
    if (typeof v === 'bigint') return v.toString();
    if (typeof v === 'string') return pyStrRepr(v);
    if (Array.isArray(v)) return '[' + v.map(pyRepr).join(', ') + ']';
    return '{' + Object.keys(v).map((k) => pyStrRepr(k) + ': ' + pyRepr(v[k])).join(', ') + '}';
  }

  function keyError(key) { return new PyError('KeyError', pyRepr(key)); }

  // Reads of little-endian values from a byte array with the texts of struct.unpack_from.
  function unpackCheck(buf, offset, size) {
    if (offset < 0 || offset + size > buf.length) {
      throw new PyError('struct.error', 'unpack_from requires a buffer of at least ' +
        (offset + size) + ' bytes for unpacking ' + size + ' bytes at offset ' + offset +
        ' (actual buffer size is ' + buf.length + ')');
    }
  }
  function viewOf(buf) { return new DataView(buf.buffer, buf.byteOffset, buf.byteLength); }
  function unpackU8(buf, o) { unpackCheck(buf, o, 1); return buf[o]; }
  function unpackU32(buf, o) { unpackCheck(buf, o, 4); return viewOf(buf).getUint32(o, true); }
  function unpackI32(buf, o) { unpackCheck(buf, o, 4); return viewOf(buf).getInt32(o, true); }
  function unpackU16(buf, o) { unpackCheck(buf, o, 2); return viewOf(buf).getUint16(o, true); }
  function unpackF32(buf, o) { unpackCheck(buf, o, 4); return viewOf(buf).getFloat32(o, true); }

  function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return Uint8Array.from(data || []);
  }

  // ---------------------------------------------------------------------------------------------
  // The patch object and the QZP1 image

  const SOURCES = ['NONE', 'ENV1', 'ENV2', 'ENV3', 'ENV4', 'LFO1', 'LFO2', 'LFO3', 'LFO4', 'VEL',
    'KEY', 'MODWHEEL', 'BEND', 'AFTERTOUCH', 'MACRO1', 'MACRO2', 'MACRO3', 'MACRO4', 'MACRO5',
    'MACRO6', 'MACRO7', 'MACRO8', 'RANDOM', 'ONE', 'OSC3'];
  const DESTINATIONS = ['NONE', 'PITCH', 'OSC1_PITCH', 'OSC2_PITCH', 'OSC3_PITCH', 'OSC1_POS',
    'OSC2_POS', 'OSC3_POS', 'OSC1_WARP', 'OSC2_WARP', 'OSC3_WARP', 'OSC1_AMP', 'OSC2_AMP',
    'OSC3_AMP', 'NOISE_AMP', 'F1_CUTOFF', 'F2_CUTOFF', 'F1_RES', 'F2_RES', 'SERPAR', 'DRIVE', 'AMP',
    'PAN', 'LFO1_RATE', 'LFO2_RATE'];

  const FORMAT = '<24s4B10h' + 'BBbb5h'.repeat(3) + '3h' + 'BB4h'.repeat(2) + '3h' +
    '5hBB3h'.repeat(4) + 'BBhhBBBBh16B16b'.repeat(4) + 'BBh'.repeat(16) + '8hBB13hBBh' + 'bBBBBB4h';

  const QZP = Object.freeze({
    MAGIC: 'QZP1',
    VERSION: 5,
    BODY_SIZE: 496,
    IMAGE_SIZE: 508,
    FORMAT,
    N_OSC: 3,
    N_FILT: 2,
    N_ENV: 4,
    N_LFO: 4,
    N_MOD: 16,
    N_MACRO: 8,
    N_STEPS: 16,
    OSC_ON: 1,
    OSC_RESET: 2,
    OSC_LO: 4,
    ENV_LOOP: 1,
    LFO_KEYSYNC: 1,
    LFO_UNIPOLAR: 2,
    LFO_SYNC: 4,
    FILTERS: Object.freeze(['OFF', 'LP2', 'LP4', 'BP', 'HP', 'NOTCH', 'LADDER', 'ACID']),
    LFO_WAVES: Object.freeze(['SINE', 'TRI', 'SAW_UP', 'SAW_DOWN', 'SQUARE', 'SH', 'PERFORMER',
      'STEPPER']),
    VOICE_MODES: Object.freeze(['POLY', 'MONO', 'LEGATO']),
    WAVETABLES: Object.freeze(['BASIC', 'PWM', 'SYNC', 'FORMANT', 'ORGAN', 'SQUASH', 'CLASSIC']),
    ENS_MODES: Object.freeze(['OFF', 'I', 'II', 'I+II', 'VIBRATO']),
    REV_TYPES: Object.freeze(['TWIN TANK', 'SPRING']),
    SOURCES: Object.freeze(SOURCES),
    DESTINATIONS: Object.freeze(DESTINATIONS),
  });

  const FX_FIELD_ORDER = ['fuzz_amount', 'fuzz_octave', 'fuzz_tone', 'fuzz_level', 'tape_drive',
    'tape_tone', 'tape_level', 'tape_wow', 'ens_mode', 'fx_sync', 'ens_mix', 'ens_rate',
    'ens_depth', 'bbd_mix', 'bbd_time', 'bbd_feedback', 'bbd_mod', 'bbd_tone', 'oil_mix',
    'oil_time', 'oil_feedback', 'oil_warble', 'oil_smear', 'rev_type', 'rev_hold', 'rev_amount'];

  // Field paths in image order; null stands for a pad byte.
  function fieldPaths() {
    const out = [['name'], ['voice_mode'], ['max_voices'], ['bend_range'], ['vel_sens'],
      ['glide'], ['master']];
    for (let i = 0; i < 8; i++) out.push(['macro', i]);
    for (let i = 0; i < 3; i++) {
      for (const f of ['table', 'flags', 'semis', 'drift', 'fine', 'position', 'warp', 'amp',
        'route']) out.push(['osc', i, f]);
    }
    for (const f of ['amp', 'color', 'route']) out.push(['noise', f]);
    for (let i = 0; i < 2; i++) {
      out.push(['filt', i, 'type'], null);
      for (const f of ['cutoff', 'res', 'drive', 'keytrack']) out.push(['filt', i, f]);
    }
    out.push(['serpar'], ['f1_mix'], ['f2_mix']);
    for (let i = 0; i < 4; i++) {
      for (const f of ['delay', 'attack', 'decay', 'sustain', 'release', 'flags']) {
        out.push(['env', i, f]);
      }
      out.push(null);
      for (const f of ['att_level', 'dec_level', 'sust_time']) out.push(['env', i, f]);
    }
    for (let i = 0; i < 4; i++) {
      for (const f of ['wave', 'flags', 'rate', 'phase', 'sync_div', 'loop_start', 'loop_end']) {
        out.push(['lfo', i, f]);
      }
      out.push(null, ['lfo', i, 'glide']);
      for (let k = 0; k < 16; k++) out.push(['lfo', i, 'step_shape', k]);
      for (let k = 0; k < 16; k++) out.push(['lfo', i, 'step_level', k]);
    }
    for (let i = 0; i < 16; i++) {
      for (const f of ['src', 'dst', 'amount']) out.push(['mod', i, f]);
    }
    for (const f of FX_FIELD_ORDER) out.push(['fx', f]);
    for (const f of ['semis', 'rm_osc', 'pm_osc', 'pos_osc', 'ffm_filter']) out.push(['modosc', f]);
    out.push(null);
    for (const f of ['rm', 'pm', 'pos', 'ffm']) out.push(['modosc', f]);
    return out;
  }

  // The format's items: [code, size] with counts expanded ("24s" stays one item).
  function formatItems(format) {
    const items = [];
    const re = /(\d*)([sBbh])/g;
    let m;
    while ((m = re.exec(format.slice(1))) !== null) {
      const count = m[1] === '' ? 1 : parseInt(m[1], 10);
      if (m[2] === 's') items.push(['s', count]);
      else for (let i = 0; i < count; i++) items.push([m[2], m[2] === 'h' ? 2 : 1]);
    }
    return items;
  }

  const LAYOUT = (function buildLayout() {
    const items = formatItems(FORMAT);
    const paths = fieldPaths();
    if (items.length !== paths.length) throw new Error('patch layout does not match its format');
    let offset = 8;
    const out = [];
    for (let i = 0; i < items.length; i++) {
      out.push({ code: items[i][0], size: items[i][1], path: paths[i], offset });
      offset += items[i][1];
    }
    if (offset !== 8 + QZP.BODY_SIZE) throw new Error('patch layout is not 496 bytes');
    return Object.freeze(out);
  })();

  const RANGES = { B: [0, 255], b: [-128, 127], h: [-32768, 32767] };

  function getPath(obj, path) {
    let v = obj;
    for (const k of path) {
      if (v === null || v === undefined) return undefined;
      v = v[k];
    }
    return v;
  }

  function setPath(obj, path, value) {
    let v = obj;
    for (let i = 0; i < path.length - 1; i++) v = v[path[i]];
    v[path[path.length - 1]] = value;
  }

  function defaultPatch() {
    const osc = [];
    for (let i = 0; i < 3; i++) {
      osc.push({ table: 6, flags: i === 0 ? 1 : 0, semis: 0, drift: 0, fine: 0, position: 14043,
        warp: 0, amp: 26000, route: 0 });
    }
    const filt = [];
    for (let i = 0; i < 2; i++) {
      filt.push({ type: i === 0 ? 1 : 0, cutoff: i === 0 ? 30000 : 0, res: 0, drive: 0,
        keytrack: 0 });
    }
    const env = [];
    for (let i = 0; i < 4; i++) {
      env.push({ delay: 0, attack: 2000, decay: 16000, sustain: 32767, release: 12000, flags: 0,
        att_level: 32767, dec_level: -1, sust_time: 0 });
    }
    const lfo = [];
    for (let i = 0; i < 4; i++) {
      lfo.push({ wave: 0, flags: 0, rate: 16000, phase: 0, sync_div: 8, loop_start: 0,
        loop_end: 15, glide: 0, step_shape: new Array(16).fill(0),
        step_level: new Array(16).fill(127) });
    }
    const mod = [];
    for (let i = 0; i < 16; i++) mod.push({ src: 0, dst: 0, amount: 0 });
    return {
      name: 'INIT',
      voice_mode: 0,
      // The page's highest voice count, which the engine plays with all 16 of its voices.
      max_voices: 8,
      bend_range: 2,
      vel_sens: 64,
      glide: 0,
      master: 8192,
      macro: new Array(8).fill(0),
      osc,
      noise: { amp: 0, color: 0, route: 0 },
      filt,
      serpar: 0,
      f1_mix: 32767,
      f2_mix: 32767,
      env,
      lfo,
      mod,
      fx: {
        fuzz_amount: 0, fuzz_octave: 32767, fuzz_tone: 16384, fuzz_level: 16384,
        tape_drive: 0, tape_tone: 16384, tape_level: 16384, tape_wow: 0,
        ens_mode: 0, fx_sync: 0,
        ens_mix: 16384, ens_rate: 16384, ens_depth: 16384,
        bbd_mix: 0, bbd_time: 9830, bbd_feedback: 13107, bbd_mod: 6553, bbd_tone: 16384,
        oil_mix: 0, oil_time: 16384, oil_feedback: 22938, oil_warble: 4915, oil_smear: 3277,
        rev_type: 0, rev_hold: 0, rev_amount: 0,
      },
      modosc: { semis: 0, rm_osc: 0, pm_osc: 0, pos_osc: 0, ffm_filter: 0, rm: 0, pm: 0, pos: 0,
        ffm: 0 },
    };
  }

  function nameBytes(name) {
    const out = new Uint8Array(24);
    let i = 0;
    for (const ch of String(name === undefined || name === null ? '' : name)) {
      if (i >= 23) break;
      const c = ch.codePointAt(0);
      out[i++] = c < 128 ? c : 63;
    }
    return out;
  }

  function crcImage(image) {
    const crc = crc32(image.subarray(0, 504));
    new DataView(image.buffer, image.byteOffset, image.byteLength).setUint32(504, crc, true);
  }

  function qzpWrite(patch) {
    const image = new Uint8Array(QZP.IMAGE_SIZE);
    const view = new DataView(image.buffer);
    image.set([0x51, 0x5a, 0x50, 0x31], 0);
    view.setUint16(4, QZP.VERSION, true);
    view.setUint16(6, QZP.BODY_SIZE, true);
    for (const f of LAYOUT) {
      if (f.path === null) continue;
      if (f.code === 's') { image.set(nameBytes(patch.name), f.offset); continue; }
      let v = getPath(patch, f.path);
      if (v === undefined && (f.path[2] === 'drift' || f.path[1] === 'fx_sync')) v = 0;
      if (typeof v === 'boolean') v = v ? 1 : 0;
      if (typeof v !== 'number' || !Number.isInteger(v)) {
        throw new PyError('struct.error', 'required argument is not an integer');
      }
      const [lo, hi] = RANGES[f.code];
      if (v < lo || v > hi) {
        throw new PyError('struct.error', "'" + f.code + "' format requires " + lo +
          ' <= number <= ' + hi);
      }
      if (f.code === 'h') view.setInt16(f.offset, v, true);
      else image[f.offset] = v & 0xff;
    }
    crcImage(image);
    return image;
  }

  function qzpCheck(bytes) {
    bytes = toBytes(bytes);
    if (bytes.length < QZP.IMAGE_SIZE) return 'short preset';
    if (bytes[0] !== 0x51 || bytes[1] !== 0x5a || bytes[2] !== 0x50 || bytes[3] !== 0x31) {
      return 'bad magic';
    }
    const view = viewOf(bytes);
    if (view.getUint16(4, true) !== QZP.VERSION || view.getUint16(6, true) !== QZP.BODY_SIZE) {
      return 'unsupported preset version';
    }
    if (view.getUint32(504, true) !== crc32(bytes.subarray(0, 504))) return 'CRC mismatch';
    return null;
  }

  function qzpRead(bytes) {
    bytes = toBytes(bytes);
    const reason = qzpCheck(bytes);
    if (reason !== null) throw new Error(reason);
    const view = viewOf(bytes);
    const patch = defaultPatch();
    for (const f of LAYOUT) {
      if (f.path === null) continue;
      let v;
      if (f.code === 's') {
        let name = '';
        for (let i = 0; i < 24; i++) {
          const b = bytes[f.offset + i];
          if (b === 0) break;
          name += b >= 128 ? '\uFFFD' : String.fromCharCode(b);
        }
        v = name;
      } else if (f.code === 'h') v = view.getInt16(f.offset, true);
      else if (f.code === 'b') v = view.getInt8(f.offset);
      else v = bytes[f.offset];
      setPath(patch, f.path, v);
    }
    return patch;
  }

  // ---------------------------------------------------------------------------------------------
  // base64, CRC-32, SHA-256

  const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const B64_VALUE = (function () {
    const t = new Int16Array(128).fill(-1);
    for (let i = 0; i < 64; i++) t[B64.charCodeAt(i)] = i;
    return t;
  })();

  function b64encode(bytes) {
    bytes = toBytes(bytes);
    const parts = [];
    let chunk = '';
    let i = 0;
    for (; i + 2 < bytes.length; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      chunk += B64[n >> 18] + B64[(n >> 12) & 63] + B64[(n >> 6) & 63] + B64[n & 63];
      if (chunk.length >= 8192) { parts.push(chunk); chunk = ''; }
    }
    if (i < bytes.length) {
      const n = (bytes[i] << 16) | ((i + 1 < bytes.length ? bytes[i + 1] : 0) << 8);
      chunk += B64[n >> 18] + B64[(n >> 12) & 63];
      chunk += i + 1 < bytes.length ? B64[(n >> 6) & 63] + '=' : '==';
    }
    parts.push(chunk);
    return parts.join('');
  }

  function b64decode(text) {
    text = String(text === undefined || text === null ? '' : text);
    const out = new Uint8Array(Math.floor(text.length * 3 / 4) + 3);
    let n = 0;
    let acc = 0;
    let bits = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      const v = c < 128 ? B64_VALUE[c] : -1;
      if (v < 0) continue;
      acc = ((acc << 6) | v) & 0xffffff;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out[n++] = (acc >> bits) & 0xff;
      }
    }
    return out.slice(0, n);
  }

  let CRC_TABLE = null;
  function crc32(bytes) {
    bytes = toBytes(bytes);
    if (CRC_TABLE === null) {
      CRC_TABLE = new Uint32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = (c & 1) ? (0xedb88320 ^ (c >>> 1)) : (c >>> 1);
        CRC_TABLE[n] = c >>> 0;
      }
    }
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // SHA-256, synchronous (the page's WebCrypto digest is asynchronous).
  const SHA_K = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
  ]);

  function sha256hex(bytes) {
    bytes = toBytes(bytes);
    const h = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f,
      0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    const w = new Uint32Array(64);
    const total = bytes.length;
    const whole = Math.floor(total / 64) * 64;
    const padded = Math.ceil((total + 9) / 64) * 64;
    const tail = new Uint8Array(padded - whole);
    tail.set(bytes.subarray(whole));
    tail[total - whole] = 0x80;
    const tv = new DataView(tail.buffer);
    const bits = total * 8;
    tv.setUint32(tail.length - 8, Math.floor(bits / 0x100000000), false);
    tv.setUint32(tail.length - 4, bits >>> 0, false);
    const rotr = (x, n) => (x >>> n) | (x << (32 - n));
    const block = (src, off) => {
      for (let t = 0; t < 16; t++) {
        const p = off + t * 4;
        w[t] = (src[p] << 24) | (src[p + 1] << 16) | (src[p + 2] << 8) | src[p + 3];
      }
      for (let t = 16; t < 64; t++) {
        const a = w[t - 15];
        const b = w[t - 2];
        const s0 = rotr(a, 7) ^ rotr(a, 18) ^ (a >>> 3);
        const s1 = rotr(b, 17) ^ rotr(b, 19) ^ (b >>> 10);
        w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
      }
      let [a, b, c, d, e, f, g, hh] = h;
      for (let t = 0; t < 64; t++) {
        const s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const ch = (e & f) ^ (~e & g);
        const t1 = (hh + s1 + ch + SHA_K[t] + w[t]) | 0;
        const s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const maj = (a & b) ^ (a & c) ^ (b & c);
        const t2 = (s0 + maj) | 0;
        hh = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
      }
      h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    };
    for (let off = 0; off < whole; off += 64) block(bytes, off);
    for (let off = 0; off < tail.length; off += 64) block(tail, off);
    let out = '';
    for (let i = 0; i < 8; i++) out += h[i].toString(16).padStart(8, '0');
    return out;
  }

  function hex(bytes) {
    let out = '';
    for (let i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // The Native Instruments container

  // Bounds that hold whatever a file declares.
  const MAX_DECOMPRESSED = 64 * 1024 * 1024; // per subtree without a declared size, and in all
  const MAX_NESTING = 32;                    // item levels below the root
  const MAX_FRAMES = 32;                     // frames in one item's stack
  const MAX_ITEMS = 100000;                  // items in one file, subtrees included
  const MAX_CHILDREN = 10000;                // children of one item

  const FRAME_NAMES = {
    0x01: 'Item', 0x64: 'Bank', 0x65: 'Preset', 0x66: 'BankContainer', 0x67: 'PresetContainer',
    0x68: 'BinaryChunkItem', 0x6a: 'Authorization', 0x6c: 'SoundInfoItem',
    0x6d: 'PresetChunkItem', 0x6e: 'ExternalFileReference', 0x6f: 'Resources',
    0x70: 'AudioSampleItem', 0x71: 'InternalResourceReferenceItem', 0x72: 'PictureItem',
    0x73: 'SubtreeItem', 0x74: 'EncryptionItem', 0x75: 'AppSpecific', 0x76: 'RepositoryRoot',
    0x78: 'AutomationParameters', 0x79: 'ControllerAssignments', 0x7a: 'Module',
    0x7b: 'ModuleBank',
  };

  function need(buf, offset, size) {
    if (offset + size > buf.length) {
      throw new NISError('truncated at offset ' + offset + ' (need ' + size + ' bytes, have ' +
        Math.max(0, buf.length - offset) + ')');
    }
  }
  function readU32(buf, o) { need(buf, o, 4); return viewOf(buf).getUint32(o, true); }
  function readU64(buf, o) { need(buf, o, 8); return viewOf(buf).getBigUint64(o, true); }
  function latin1(buf, o, n) {
    let s = '';
    for (let i = 0; i < n; i++) s += String.fromCharCode(buf[o + i]);
    return s;
  }

  function utf16le(buf, o, units) {
    let s = '';
    for (let i = 0; i < units; i += 4096) {
      const n = Math.min(4096, units - i);
      const codes = new Array(n);
      for (let k = 0; k < n; k++) codes[k] = buf[o + 2 * (i + k)] | (buf[o + 2 * (i + k) + 1] << 8);
      s += String.fromCharCode.apply(null, codes);
    }
    // Lone surrogates become U+FFFD.
    return s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
      '\uFFFD');
  }

  // A text: u32 count of UTF-16LE code units, then the units.
  function readWstring(buf, o) {
    const n = readU32(buf, o);
    if (n > 65536) throw new NISError('string too long');
    need(buf, o + 4, 2 * n);
    return { text: utf16le(buf, o + 4, n), end: o + 4 + 2 * n };
  }

  function guidText(buf, o) {
    const h = (i) => (buf[o + i] < 16 ? '0' : '') + buf[o + i].toString(16);
    return h(3) + h(2) + h(1) + h(0) + '-' + h(5) + h(4) + '-' + h(7) + h(6) + '-' + h(8) + h(9) +
      '-' + h(10) + h(11) + h(12) + h(13) + h(14) + h(15);
  }

  function frameName(domain, id) {
    if (domain === 'DSIN') return FRAME_NAMES[id] || 'Unknown_0x' + id.toString(16);
    return domain.split('').reverse().join('') + '_0x' + id.toString(16);
  }

  function hidden(obj, key, value) {
    Object.defineProperty(obj, key, { value, enumerable: false, writable: true, configurable: true });
  }

  // The frame stack of an item, outermost first, each with its payload.
  function parseFrames(buf, start, limit) {
    const stack = [];
    let p = start;
    for (;;) {
      if (stack.length >= MAX_FRAMES) throw new NISError('frame stack too deep');
      const size = readU64(buf, p);
      if (size < 20n || BigInt(p) + size > BigInt(limit)) {
        throw new NISError('bad frame size ' + size + ' at ' + p);
      }
      const end = p + Number(size);
      const domain = latin1(buf, p + 8, 4);
      const id = readU32(buf, p + 12);
      const version = readU32(buf, p + 16);
      stack.push({ p, end, domain, id, version });
      if (domain === 'DSIN' && id === 1) break;
      p += 20;
      limit = end;
    }
    const frames = [];
    for (let i = 0; i < stack.length; i++) {
      const f = stack[i];
      const from = i + 1 < stack.length ? stack[i + 1].end : f.p + 20;
      const frame = { name: frameName(f.domain, f.id), id: f.id, version: f.version,
        bytes: f.end - from };
      hidden(frame, 'domain', f.domain);
      hidden(frame, 'payload', buf.subarray(from, f.end));
      frames.push(frame);
    }
    return { frames, end: stack[0].end };
  }

  function parseItem(ctx, buf, o, level) {
    if (level > MAX_NESTING) throw new NISError('nesting too deep');
    if (++ctx.items > MAX_ITEMS) throw new NISError('too many items');
    const length = readU64(buf, o);
    if (length < 40n || BigInt(o) + length > BigInt(buf.length)) {
      throw new NISError('bad item length ' + length + ' at ' + o);
    }
    const end = o + Number(length);
    const version = readU32(buf, o + 8);
    if (latin1(buf, o + 12, 4) !== 'hsin') {
      throw new NISError("missing 'hsin' magic at " + (o + 12));
    }
    const flags = readU32(buf, o + 16);
    const stack = parseFrames(buf, o + 40, end);
    const node = { type: stack.frames[0].name, frames: stack.frames };
    hidden(node, 'version', version);
    hidden(node, 'flags', flags);
    hidden(node, 'uuid', guidText(buf, o + 24));
    const sub = stack.frames.find((f) => f.domain === 'DSIN' && f.id === 0x73);
    if (sub) node.subtree = parseSubtree(ctx, sub.payload, level + 1);
    let pos = stack.end;
    const listVersion = readU32(buf, pos);
    if (listVersion !== 1) throw new NISError('children list version ' + listVersion + ' at ' + pos);
    const count = readU32(buf, pos + 4);
    if (count > MAX_CHILDREN) throw new NISError('implausible child count');
    pos += 8;
    const children = [];
    for (let i = 0; i < count; i++) {
      pos += 12;
      const child = parseItem(ctx, buf, pos, level + 1);
      children.push(child.node);
      pos += child.length;
    }
    if (children.length) node.children = children;
    if (pos !== end) throw new NISError('item at ' + o + ': ' + (end - pos) + ' unread bytes');
    return { node, length: end - o };
  }

  function parseSubtree(ctx, payload, level) {
    if (level > MAX_NESTING) throw new NISError('nesting too deep');
    if (payload.length < 5) throw new NISError('SubtreeItem too short');
    const version = readU32(payload, 0);
    if (version !== 1) throw new NISError('SubtreeItem version ' + version);
    if (payload[4] !== 0) {
      const size = readU32(payload, 5);
      const packed = readU32(payload, 9);
      need(payload, 13, packed);
      if (size > ctx.budget) throw new NISError('SubtreeItem: declared output too large');
      let data;
      try {
        data = fastlzDecompress(payload.subarray(13, 13 + packed), size);
      } catch (e) {
        if (e instanceof FastLZError) throw new NISError('SubtreeItem: ' + e.message);
        throw e;
      }
      ctx.budget -= data.length;
      return parseItem(ctx, data, 0, level).node;
    }
    const length = readU64(payload, 5);
    const avail = BigInt(payload.length - 5);
    const slice = payload.subarray(5, 5 + Number(length < avail ? length : avail));
    return parseItem(ctx, slice, 0, level).node;
  }

  function nisParse(bytes) {
    bytes = toBytes(bytes);
    const ctx = { items: 0, budget: MAX_DECOMPRESSED };
    return parseItem(ctx, bytes, 0, 0).node;
  }

  // Items depth first: an item, its subtree, then its children.
  function* walkItems(node) {
    yield node;
    if (node.subtree) yield* walkItems(node.subtree);
    if (node.children) for (const c of node.children) yield* walkItems(c);
  }

  function firstFramePayload(root, id) {
    for (const node of walkItems(root)) {
      for (const f of node.frames) if (f.id === id) return f.payload;
    }
    return null;
  }

  // ---------------------------------------------------------------------------------------------
  // FastLZ, levels 1 and 2

  function fastlzDecompress(data, expectedSize) {
    data = toBytes(data);
    const declared = expectedSize !== undefined && expectedSize !== null;
    if (declared && expectedSize > MAX_DECOMPRESSED) {
      throw new FastLZError('declared output too large');
    }
    const limit = declared ? expectedSize : MAX_DECOMPRESSED;
    if (data.length === 0) {
      if (declared && expectedSize !== 0) {
        throw new FastLZError('decompressed 0 bytes, expected ' + expectedSize);
      }
      return new Uint8Array(0);
    }
    const level = (data[0] >> 5) + 1;
    if (level !== 1 && level !== 2) throw new FastLZError('unknown FastLZ level ' + level);
    // The output grows as it fills: a small stream that declares a large size costs little.
    let out = new Uint8Array(Math.min(limit, Math.max(256, data.length * 4)));
    let op = 0;
    let ip = 1;
    const room = (n) => {
      if (op + n > limit) throw new FastLZError('output exceeds declared size');
      if (op + n > out.length) {
        const grown = new Uint8Array(Math.min(limit, Math.max(op + n, out.length * 2)));
        grown.set(out.subarray(0, op));
        out = grown;
      }
    };
    const next = () => {
      if (ip >= data.length) throw new FastLZError('truncated FastLZ stream');
      return data[ip++];
    };
    let ctrl = data[0] & 31;
    for (;;) {
      if (ctrl >= 32) {
        let len = (ctrl >> 5) - 1;
        const ofs = (ctrl & 31) << 8;
        let code;
        if (len === 6) {
          if (level === 1) len += next();
          else do { code = next(); len += code; } while (code === 255);
        }
        code = next();
        let distance = ofs + code + 1;
        if (level === 2 && code === 255 && ofs === (31 << 8)) {
          const hi = next();
          const lo = next();
          distance = ((hi << 8) | lo) + 8192;
        }
        len += 3;
        room(len);
        if (distance > op) throw new FastLZError('back reference before start of output');
        let src = op - distance;
        for (let k = 0; k < len; k++) out[op++] = out[src++];
      } else {
        const run = ctrl + 1;
        if (ip + run > data.length) throw new FastLZError('literal run past end of input');
        room(run);
        out.set(data.subarray(ip, ip + run), op);
        op += run;
        ip += run;
      }
      if (ip >= data.length) break;
      ctrl = data[ip++];
    }
    if (declared && op !== expectedSize) {
      throw new FastLZError('decompressed ' + op + ' bytes, expected ' + expectedSize);
    }
    return out.slice(0, op);
  }

  // ---------------------------------------------------------------------------------------------
  // Decoding a preset file

  const OTHER_OR_SEPARATOR = /[\p{C}\p{Z}]/u;

  // n UTF-16LE code units at o as text, or null when they are not strict UTF-16 or hold a
  // control, format, unassigned, private-use or separator character other than the space.
  function strictText(buf, o, n) {
    let s = '';
    for (let i = 0; i < n; i++) {
      const u = buf[o + 2 * i] | (buf[o + 2 * i + 1] << 8);
      let ch;
      if (u >= 0xd800 && u <= 0xdbff) {
        if (i + 1 >= n) return null;
        const v = buf[o + 2 * i + 2] | (buf[o + 2 * i + 3] << 8);
        if (v < 0xdc00 || v > 0xdfff) return null;
        ch = String.fromCharCode(u, v);
        i++;
      } else if (u >= 0xdc00 && u <= 0xdfff) {
        return null;
      } else ch = String.fromCharCode(u);
      if (ch !== ' ' && OTHER_OR_SEPARATOR.test(ch)) return null;
      s += ch;
    }
    return s;
  }

  function scanSoundInfoStrings(buf, start) {
    const out = [];
    const view = viewOf(buf);
    let p = start;
    while (p + 4 <= buf.length) {
      const n = view.getUint32(p, true);
      if (n > 0 && n < 256 && p + 4 + 2 * n <= buf.length) {
        const text = strictText(buf, p + 4, n);
        if (text !== null) {
          out.push({ offset: p, text });
          p += 4 + 2 * n;
          continue;
        }
      }
      p += 1;
    }
    return out;
  }

  function macroNames(state) {
    const names = [];
    let previous = -1;
    for (let k = 1; k <= 8; k++) {
      const digit = 0x30 + k;
      let chosen = null;
      let last = null;
      for (let i = 4; i < state.length; i++) {
        if (state[i] !== digit) continue;
        const n = viewOf(state).getUint32(i - 4, true);
        if (n < 1 || n > 64 || i + n > state.length) continue;
        let printable = true;
        for (let j = i; j < i + n; j++) {
          if (state[j] < 32 || state[j] > 126) { printable = false; break; }
        }
        if (!printable) continue;
        last = i;
        if (i - 4 > previous) { chosen = i; break; }
      }
      if (chosen === null) chosen = last;
      if (chosen === null) break;
      const n = viewOf(state).getUint32(chosen - 4, true);
      names.push({ offset: chosen - 4, text: latin1(state, chosen, n) });
      previous = chosen - 4;
    }
    return names;
  }

  const FLOAT_BOUNDARY = 'heuristic (first value that is not 0 or a float in [1e-6, 1])';

  function decodeStateChunk(chunk, warnings) {
    const header = [readU32(chunk, 0), readU32(chunk, 4), readU32(chunk, 8)];
    const declared = readU64(chunk, 12);
    let size;
    if (20n + declared > BigInt(chunk.length)) {
      warnings.push('state size larger than chunk; using what is there');
      size = chunk.length - 20;
    } else size = Number(declared);
    let state = chunk.subarray(20, 20 + size);
    const trailer = chunk.subarray(20 + size);
    let wrapper = null;
    if (state.length >= 20 && viewOf(state).getUint32(0, true) === 5 &&
        latin1(state, 12, 4) === 'tsrp') {
      wrapper = { version: 5, size: Number(viewOf(state).getBigUint64(4, true)), tag: 'prst' };
      state = state.subarray(16);
    }
    const view = viewOf(state);
    const version = state.length >= 4 ? view.getUint32(0, true) : null;
    if (version !== 23 && version !== 24) {
      warnings.push('state version ' + (version === null ? 'None' : version) +
        ' (only 23 and 24 have been seen)');
    }
    const values = [];
    let p = 4;
    while (p + 4 <= state.length) {
      const v = view.getFloat32(p, true);
      const a = Math.abs(v);
      if (!(v === 0 || (a > 0.000001 && a <= 1.0001))) break;
      values.push(v);
      p += 4;
    }
    const end = 4 + 4 * values.length;
    return {
      chunk_header: header,
      size: state.length,
      version,
      raw_b64: b64encode(state),
      chunk_trailer_hex: hex(trailer),
      wrapper,
      float_block: { offset: 4, end, count: values.length, boundary: FLOAT_BOUNDARY, values },
      macro_names: macroNames(state),
      tail_offset: end,
    };
  }

  function readFailure(e) {
    return e instanceof NISError || e instanceof PyError;
  }

  function decodeBytes(bytes, fileName) {
    bytes = toBytes(bytes);
    if (fileName === undefined || fileName === null) fileName = '';
    const root = nisParse(bytes);
    const warnings = [];
    const metadata = { preset_item_version: null, app_id: null, app: null, app_version: null,
      name: null, sound_info_strings: [], sound_info_raw_b64: null };

    const preset = firstFramePayload(root, 0x65);
    if (preset === null) warnings.push('no Preset item: not a single-preset file');
    else {
      try {
        metadata.preset_item_version = unpackU32(preset, 0);
        metadata.app_id = unpackU32(preset, 5);
        metadata.app = metadata.app_id === 6 ? 'Absynth' :
          metadata.app_id === 7 ? 'Massive' : 'unknown';
        metadata.app_version = readWstring(preset, 13).text;
      } catch (e) {
        if (!readFailure(e)) throw e;
        warnings.push('Preset item: ' + e.message);
      }
    }

    const info = firstFramePayload(root, 0x6c);
    if (info !== null) {
      let nameEnd = null;
      try {
        const name = readWstring(info, 16);
        metadata.name = name.text;
        nameEnd = name.end;
      } catch (e) {
        if (!readFailure(e)) throw e;
        warnings.push('SoundInfoItem name: ' + e.message);
      }
      if (nameEnd !== null) metadata.sound_info_strings = scanSoundInfoStrings(info, nameEnd);
      metadata.sound_info_raw_b64 = b64encode(info);
    }

    if (metadata.app_id !== null && metadata.app_id !== 7) {
      warnings.push('authoring app id ' + metadata.app_id + ' is not Massive (7)');
    }

    let state = null;
    const chunk = firstFramePayload(root, 0x6d);
    if (chunk === null) warnings.push('no PresetChunkItem: no synth state found');
    else if (chunk.length < 20) {
      warnings.push('PresetChunkItem too short');
      state = { raw_b64: b64encode(chunk) };
    } else state = decodeStateChunk(chunk, warnings);

    return {
      schema: 'gorsebox/decoded-preset',
      schema_version: 1,
      source: { file: fileName, size: bytes.length, sha256: sha256hex(bytes) },
      container: { root_version: root.version, tree: root },
      metadata,
      state,
      warnings,
    };
  }

  function pickProfile(decoded, profiles) {
    const state = decoded && decoded.state;
    const version = state && state.version !== undefined && state.version !== null ?
      state.version : null;
    const sorted = (profiles || []).slice().sort((a, b) => (a.name < b.name ? -1 :
      a.name > b.name ? 1 : 0));
    for (const entry of sorted) {
      const want = entry.profile && entry.profile.state_version !== undefined ?
        entry.profile.state_version : null;
      if (want === version) return [entry.profile, entry.name];
    }
    return [null, null];
  }

  // ---------------------------------------------------------------------------------------------
  // The IR: the converter's description of a CINDERA sound

  function defaultIr() {
    const oscillators = [];
    for (let i = 0; i < 3; i++) {
      oscillators.push({ enabled: i === 0, wavetable: 'CLASSIC', position: 3 / 7, warp: 0.0,
        semis: 0, fine_cents: 0, amp: 0.8, route: 0.0, key_reset: false, drift: 0.25,
        lo_range: false });
    }
    const envelopes = [];
    for (let i = 0; i < 4; i++) {
      envelopes.push({ delay: 0.0, attack: 0.06, decay: 0.49, sustain: 1.0, release: 0.37,
        loop: false, att_level: 1.0, dec_level: null, sust_time: 0.0 });
    }
    const lfos = [];
    for (let i = 0; i < 4; i++) {
      const steps = [];
      for (let k = 0; k < 16; k++) steps.push({ shape: 0, level: 1.0 });
      lfos.push({ wave: 'SINE', rate: 0.49, phase: 0.0, keysync: false, unipolar: false,
        sync: false, sync_div: 8, loop_start: 0, loop_end: 15, glide: 0.0, steps });
    }
    const macros = [];
    for (let i = 0; i < 8; i++) macros.push({ name: String(i + 1), value: 0.0 });
    return {
      schema: 'gorsebox/ir',
      schema_version: 1,
      metadata: { name: 'INIT' },
      voice: { mode: 'POLY', max_voices: 8, bend_range: 2, glide: 0.0, vel_sens: 0.5,
        master: 0.25 },
      macros,
      oscillators,
      noise: { amp: 0.0, color: 0.0, route: 0.0 },
      mod_osc: { enabled: true, semis: 0, rm: 0.0, pm: 0.0, pos: 0.0, ffm: 0.0, rm_osc: 0,
        pm_osc: 0, pos_osc: 0, ffm_filter: 0 },
      filters: [
        { type: 'LP2', cutoff: 0.92, resonance: 0.0, drive: 0.0, keytrack: 0.0 },
        { type: 'OFF', cutoff: 0.0, resonance: 0.0, drive: 0.0, keytrack: 0.0 },
      ],
      routing: { serpar: 0.0, f1_mix: 1.0, f2_mix: 1.0 },
      envelopes,
      lfos,
      modulation: [],
      effects: {
        fuzz: { amount: 0.0, octave: 1.0, tone: 0.5, level: 0.5 },
        tape: { drive: 0.0, tone: 0.5, level: 0.5, wow: 0.0 },
        ensemble: { mode: 'OFF', mix: 0.5, rate: 0.5, depth: 0.5 },
        bbd: { mix: 0.0, time: 0.3, feedback: 0.4, mod: 0.2, tone: 0.5, sync_div: null },
        oilcan: { mix: 0.0, time: 0.5, feedback: 0.7, warble: 0.15, smear: 0.1, sync_div: null },
        reverb: { type: 'TWIN TANK', amount: 0.0, hold: false },
      },
      midi: { macro_ccs: [16, 17, 18, 19, 20, 21, 22, 23], modwheel_cc: 1, sustain_cc: 64 },
      compatibility: { supported: [], approximated: [], unsupported: [], missing_wavetables: [],
        notes: [] },
      preserved: {},
    };
  }

  function has(obj, key) { return obj !== null && typeof obj === 'object' && key in obj; }

  function need2(spec, key) {
    if (!has(spec, key)) throw keyError(key);
    return spec[key];
  }

  function pair(v, fallback) {
    if (v === undefined) return fallback;
    if (!Array.isArray(v)) throw new PyError('TypeError', 'cannot unpack non-iterable ' +
      pyTypeName(v) + ' object');
    if (v.length !== 2) {
      throw new PyError('ValueError', v.length < 2 ?
        'not enough values to unpack (expected 2, got ' + v.length + ')' :
        'too many values to unpack (expected 2)');
    }
    return v;
  }

  function sortedPoints(points) {
    if (!Array.isArray(points)) throw new PyError('TypeError', 'points must be a list');
    return points.map((p) => pair(p)).slice().sort((a, b) => (a[0] - b[0]) || (a[1] - b[1]));
  }

  function pyExp(x) {
    const r = Math.exp(x);
    if (r === Infinity && Number.isFinite(x)) throw new PyError('OverflowError', 'math range error');
    return r;
  }

  // Interpolation between points in the log domain of y; the end segments extend.
  function logInterp(points, v) {
    const pts = sortedPoints(points).filter((p) => p[1] !== 0);
    if (pts.length < 2) throw new PyError('IndexError', 'list index out of range');
    let a;
    let b;
    const n = pts.length;
    if (v <= pts[0][0]) { a = pts[0]; b = pts[1]; }
    else if (v >= pts[n - 1][0]) { a = pts[n - 2]; b = pts[n - 1]; }
    else {
      let i = 1;
      while (pts[i][0] < v) i++;
      a = pts[i - 1];
      b = pts[i];
    }
    const l0 = pyLog(a[1]);
    const l1 = pyLog(b[1]);
    return pyExp(l0 + pyDiv((v - a[0]) * (l1 - l0), b[0] - a[0]));
  }

  function tableInterp(points, v) {
    const pts = sortedPoints(points);
    if (pts.length === 0) throw new PyError('IndexError', 'list index out of range');
    if (v <= pts[0][0]) return pts[0][1];
    const last = pts[pts.length - 1];
    if (v > last[0]) return last[1];
    let i = 1;
    while (pts[i][0] < v) i++;
    const a = pts[i - 1];
    const b = pts[i];
    return a[1] + pyDiv((v - a[0]) * (b[1] - a[1]), b[0] - a[0]);
  }

  function transform(value, spec) {
    if (spec === undefined || spec === null) spec = {};
    const kind = has(spec, 'kind') ? spec.kind : 'linear';
    const v = value;
    switch (kind) {
      case 'linear': {
        const [a, b] = pair(spec.from, [0, 1]);
        const [c, d] = pair(spec.to, [0, 1]);
        const r = c + pyDiv((v - a) * (d - c), b - a);
        return spec.round ? pyRound(r) : r;
      }
      case 'enum': {
        const values = need2(spec, 'values');
        const n = values.length;
        const i = pyClamp(pyRound(v * (n - 1)), 0, n - 1);
        if (i >= n) throw new PyError('IndexError', 'list index out of range');
        return values[i];
      }
      case 'massive_time': {
        let s = logInterp(need2(spec, 'points'), v);
        if (spec.curve === 'ramp90') s = s / 0.9;
        return pyClamp(pyLog(pyMax(s, 0.0005) / 0.0005) / Math.log(60000), 0, 1);
      }
      case 'massive_lfo_rate': {
        const hz = logInterp(need2(spec, 'points'), v);
        return pyClamp(pyLog(pyMax(hz, 0.02) / 0.02) / Math.log(2000), 0, 1);
      }
      case 'massive_cutoff': {
        const hz = logInterp(need2(spec, 'points'), v);
        const note = 69 + 12 * pyLog2(pyMax(hz, 8) / 440);
        return pyClamp(note / 136, 0, 1);
      }
      case 'table':
        return tableInterp(need2(spec, 'points'), v);
      case 'power': {
        const e = has(spec, 'exp') ? spec.exp : 2;
        const x = pyClamp(v, 0, 1);
        return e === 2 ? x * x : Math.pow(x, e);
      }
      case 'massive_master': {
        const k = need2(spec, 'k');
        return pyClamp(k * v * v / 4, 0, 1);
      }
      case 'bool':
        return v >= (has(spec, 'threshold') ? spec.threshold : 0.5);
      default:
        throw new PyError('ValueError', 'unknown transform ' + kind);
    }
  }

  // Stores a value at a dotted IR path; a part of digits indexes a list.
  function setIrPath(ir, path, value) {
    const parts = String(path).split('.');
    let obj = ir;
    for (let i = 0; i < parts.length; i++) {
      const part = parts[i];
      const last = i === parts.length - 1;
      const digits = /^[0-9]+$/.test(part);
      if (Array.isArray(obj)) {
        if (!digits) {
          throw new PyError('TypeError', 'list indices must be integers or slices, not str');
        }
        const index = parseInt(part, 10);
        if (index >= obj.length) {
          throw new PyError('IndexError', last ? 'list assignment index out of range' :
            'list index out of range');
        }
        if (last) obj[index] = value; else obj = obj[index];
      } else if (obj !== null && typeof obj === 'object') {
        if (last) obj[part] = value;
        else {
          if (!Object.prototype.hasOwnProperty.call(obj, part)) {
            throw keyError(digits ? parseInt(part, 10) : part);
          }
          obj = obj[part];
        }
      } else {
        throw new PyError('TypeError', "'" + pyTypeName(obj) + "' object " +
          (last ? 'does not support item assignment' : 'is not subscriptable'));
      }
    }
  }

  const FIXED_NOTES = [
    "wavetables are Gorsebox originals, not Massive's factory tables",
    'filters are a generic TPT state-variable design, not measured against Massive',
    'no claim of acoustic identity: no reference recordings compared yet',
  ];

  function mappingFailure(e) {
    return e instanceof PyError &&
      (e.kind === 'KeyError' || e.kind === 'IndexError' || e.kind === 'ValueError');
  }

  function decodedToIr(decoded, profile, profileName) {
    if (profileName === undefined) profileName = '';
    const ir = defaultIr();
    const comp = ir.compatibility;
    const meta = decoded.metadata || {};
    const state = decoded.state;
    const block = state && state.float_block ? state.float_block : null;
    const floats = block ? block.values : [];
    ir.metadata = {
      name: meta.name ? meta.name : 'UNNAMED',
      source_app: meta.app === undefined ? null : meta.app,
      source_app_version: meta.app_version === undefined ? null : meta.app_version,
      source_sha256: decoded.source && decoded.source.sha256 !== undefined ?
        decoded.source.sha256 : null,
      mapping_profile: profileName,
    };
    const version = state && state.version !== undefined ? state.version : null;
    ir.preserved = {
      state_version: version,
      float_block: floats.slice(),
      float_block_boundary: block ? block.boundary : null,
      raw_state_b64: state && state.raw_b64 !== undefined ? state.raw_b64 : null,
      decoder_warnings: (decoded.warnings || []).slice(),
    };
    const names = state && state.macro_names ? state.macro_names : [];
    for (let i = 0; i < Math.min(8, names.length); i++) ir.macros[i].name = names[i].text;

    if (!profile) {
      comp.notes.push('no mapping profile for state version ' +
        (version === null ? 'None' : version) + ': every Massive value is preserved, none is applied');
      for (let i = 0; i < floats.length; i++) comp.unsupported.push('float[' + i + ']');
      return ir;
    }

    const mapped = new Set();
    for (const entry of profile.float_params || []) {
      const i = entry.index;
      const m = entry.massive === undefined || entry.massive === null ? '?' : entry.massive;
      mapped.add(i);
      if (i >= floats.length) {
        comp.unsupported.push('float[' + i + '] (' + m + '): missing in this file');
        continue;
      }
      try {
        setIrPath(ir, entry.ir, transform(floats[i], entry.transform));
      } catch (e) {
        if (!mappingFailure(e)) throw e;
        comp.unsupported.push('float[' + i + '] (' + m + '): ' + e.message);
        continue;
      }
      const label = 'float[' + i + '] ' + m + ' -> ' + entry.ir;
      if (entry.status === 'verified' && !entry.approximation) comp.supported.push(label);
      else {
        comp.approximated.push(label + ' (' + (entry.approximation ? entry.approximation :
          'mapping ' + (entry.status ? entry.status : 'unverified')) + ')');
      }
    }

    for (const entry of profile.modulation || []) {
      ir.modulation.push(JSON.parse(JSON.stringify(entry.slot)));
      comp.approximated.push('modulation ' + pyRepr(entry.slot) + ' (' +
        (entry.status ? entry.status : 'unverified') + ')');
    }

    const floatNames = {};
    for (const fn of profile.float_names || []) floatNames[fn.index] = fn.massive;
    for (let i = 0; i < floats.length; i++) {
      if (mapped.has(i)) continue;
      const name = floatNames[i];
      comp.unsupported.push('float[' + i + ']' + (name ? ' ' + name : '') + ' = ' +
        pyGeneral(floats[i], 5) + ' (unmapped, preserved)');
    }

    if (profile.rules === 'massive_v24' && state && state.raw_b64) {
      const values = {};
      for (const fn of profile.float_names || []) {
        if (fn.index < floats.length) values[fn.massive] = floats[fn.index];
      }
      rulesApply(ir, b64decode(state.raw_b64), profile, values);
    }

    for (const osc of ir.oscillators) {
      if (has(osc, 'massive_wavetable')) comp.missing_wavetables.push(osc.massive_wavetable);
    }
    for (const note of profile.notes || []) comp.notes.push(note);
    for (const note of FIXED_NOTES) comp.notes.push(note);
    return ir;
  }

  // ---------------------------------------------------------------------------------------------
  // The Massive rules (state version 24)

  const SYNC_FRACTIONS = [[1, 8], [1, 6], [1, 4], [1, 3], [3, 8], [1, 2], [2, 3], [3, 4], [1, 1],
    [3, 2], [2, 1], [4, 1], [8, 1]];
  const SYNC_DIVS = SYNC_FRACTIONS.map(([a, b]) => a / b);
  const MOD_DENOMINATORS = [1, 2, 4, 8, 12, 16, 24, 32];
  const RATE_KNOB_HZ = [[0.3, 0.2], [0.5, 1.0], [0.7, 5.4], [0.9, 28.0], [1.0, 41.0]];
  const STEPPER_GLIDE_SECONDS = [[0.0, 0.0], [0.25, 0.002], [0.5, 0.055], [0.625, 0.12],
    [0.75, 0.235], [0.875, 0.30], [1.0, 0.31]];
  const CLASSIC_WAVES = ['triangle', 'shark', 'reverse saw', 'saw', 'square', 'wide pulse',
    'narrow pulse', 'narrowest pulse'];
  // Massive's LFO library curves fitted to engine waves: wave, phase offset, unipolar, rms error.
  const LFO_FITS = [
    ['SINE', 0.0, false, 0.03], ['SAW_DOWN', 0.0, false, 0.0], ['SQUARE', 0.0, false, 0.0],
    ['TRI', 0.75, false, 0.03], ['SAW_DOWN', 0.0, false, 0.66], ['SINE', 0.0, false, 0.34],
    ['SAW_DOWN', 0.925, false, 0.24], ['SAW_DOWN', 0.925, false, 0.44],
    ['SAW_DOWN', 0.925, false, 0.50], ['SAW_UP', 0.3, false, 0.71], ['SAW_UP', 0.075, false, 0.79],
    ['SAW_DOWN', 0.875, false, 0.59], ['SAW_UP', 0.4, false, 0.80], ['SINE', 0.75, false, 0.28],
    ['TRI', 0.675, false, 0.43], ['TRI', 0.8, false, 0.45], ['SAW_UP', 0.05, false, 0.45],
    ['SINE', 0.175, false, 0.39], ['SAW_UP', 0.65, false, 0.57], ['SAW_UP', 0.45, false, 0.56],
    ['TRI', 0.8, false, 0.34], ['SAW_DOWN', 0.75, false, 0.63], ['SAW_UP', 0.725, false, 0.61],
    ['SAW_DOWN', 0.0, false, 0.64], ['SAW_DOWN', 0.0, false, 0.88], ['SAW_DOWN', 0.0, false, 0.59],
    ['SAW_DOWN', 0.0, false, 0.66], ['SQUARE', 0.95, true, 0.14], ['TRI', 0.05, false, 0.31],
    ['SAW_UP', 0.25, true, 0.51], ['SQUARE', 0.0, true, 0.57], ['SAW_UP', 0.075, true, 0.10],
    ['SINE', 0.75, true, 0.02], ['TRI', 0.75, true, 0.02], ['TRI', 0.75, true, 0.24],
  ];
  const MASSIVE_SOURCES = { 0: 'ENV1', 1: 'ENV2', 2: 'ENV3', 3: 'ENV4', 4: 'LFO1', 5: 'LFO2',
    6: 'LFO3', 7: 'LFO4', 13: 'MACRO1', 14: 'MACRO2', 15: 'MACRO3', 16: 'MACRO4', 17: 'MACRO5',
    18: 'MACRO6', 19: 'MACRO7', 20: 'MACRO8', 21: 'KEY', 22: 'VEL', 23: 'RANDOM',
    24: 'AFTERTOUCH', 25: 'KEY' };
  const SOURCE_NOTES = {
    21: 'Massive KTr is unipolar across the keyboard; QZE KEY is bipolar around C4',
    25: 'second key-tracking source, same behaviour as 21',
    24: 'aftertouch inferred, not measured',
    4: 'Massive LFO 5 -> QZE LFO 1',
    5: 'Massive LFO 6 -> QZE LFO 2',
    6: 'Massive LFO 7 -> QZE LFO 3',
    7: 'Massive LFO 8 -> QZE LFO 4',
  };
  const MOD_DESTINATIONS = {
    osc1_pitch: 'OSC1_PITCH', osc2_pitch: 'OSC2_PITCH', osc3_pitch: 'OSC3_PITCH',
    osc1_position: 'OSC1_POS', osc2_position: 'OSC2_POS', osc3_position: 'OSC3_POS',
    osc1_param2: 'OSC1_WARP', osc2_param2: 'OSC2_WARP', osc3_param2: 'OSC3_WARP',
    osc1_amp: 'OSC1_AMP', osc2_amp: 'OSC2_AMP', osc3_amp: 'OSC3_AMP', noise_amp: 'NOISE_AMP',
    filter1_cut_prm_1: 'F1_CUTOFF', filter2_cut_prm_1: 'F2_CUTOFF', filter1_res_prm_3: 'F1_RES',
    filter2_res_prm_3: 'F2_RES', seriell_parallel: 'SERPAR', pan_fltr_path: 'PAN',
    insert1_dw_prm_1: 'DRIVE', mod5_rate: 'LFO1_RATE', mod6_rate: 'LFO2_RATE',
  };
  const DEPTH_SCALES = { F1_CUTOFF: 123 / 136, F2_CUTOFF: 123 / 136, PITCH: 128 / 64,
    OSC1_PITCH: 128 / 64, OSC2_PITCH: 128 / 64, OSC3_PITCH: 128 / 64 };
  const MEASURED_SCALES = new Set(['F1_CUTOFF', 'F2_CUTOFF', 'OSC1_PITCH', 'OSC2_PITCH',
    'OSC3_PITCH']);
  const FILTER_TYPES = { 'None': 'OFF', 'Lowpass 4': 'LP4', 'Lowpass 2': 'LP2', 'Highpass 4': 'HP',
    'Highpass 2': 'HP', 'Bandpass': 'BP', 'Bandreject': 'NOTCH', 'Double Notch': 'NOTCH',
    'Allpass': 'LP2', 'Scream': 'LP2', 'Daft': 'LP2', 'Comb': 'BP', 'Acid': 'ACID' };
  const FILTER_NOTES = {
    'Highpass 4': 'HP4 played as a 2-pole HP',
    'Allpass': 'no allpass: LP2',
    'Scream': 'no Scream model: LP2',
    'Daft': 'no Daft model: LP2',
    'Comb': 'no comb filter: BP',
    'Acid': 'Massive Acid -> QZE ACID (303-style, not measured against Massive)',
    'Double Notch': 'Double Notch is not provided : one notch',
  };
  const FX_KINDS = { 'Reverb': 'reverb', 'Reverb Sm': 'reverb', 'Chorus': 'ensemble',
    'Chorus 1': 'ensemble', 'Chorus E': 'ensemble', 'Dim Exp': 'ensemble', 'Flanger +': 'ensemble',
    'Flanger +1': 'ensemble', 'Flanger -': 'ensemble', 'Flanger -1': 'ensemble',
    'Phaser': 'ensemble', 'Phaser 1': 'ensemble', 'Delay': 'bbd', 'Delay S': 'bbd',
    'C Tube': 'tape', 'T Tube': 'tape', 'B Tube': 'tape' };
  const FX_SCREEN_NAMES = { reverb: 'TWIN TANK', ensemble: 'ENSEMBLE', bbd: 'BBD ECHO',
    tape: 'TAPE' };

  function modSlotError(message) { return new PyError('ModSlotError', message); }

  function indexOfBytes(buf, pattern, from) {
    const first = pattern[0];
    const last = buf.length - pattern.length;
    for (let i = Math.max(0, from); i <= last; i++) {
      i = buf.indexOf(first, i);
      if (i < 0 || i > last) return -1;
      let k = 1;
      while (k < pattern.length && buf[i + k] === pattern[k]) k++;
      if (k === pattern.length) return i;
    }
    return -1;
  }

  function u32Bytes(v) { return [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, (v >>> 24) & 255]; }

  // The n entries of a knob record at c + 4 all within their ranges.
  function knobEntriesValid(state, c, n) {
    const view = viewOf(state);
    for (let j = 0; j < n; j++) {
      const e = c + 4 + 10 * j;
      const depth = view.getFloat32(e, true);
      const source = view.getInt32(e + 4, true);
      const flags = view.getUint16(e + 8, true);
      if (!(depth >= -1.0001 && depth <= 1.0001)) return false;
      if (source < -1 || source > 64) return false;
      if (flags !== 0 && flags !== 256 && flags !== 512) return false;
    }
    return true;
  }

  // The position just after the knob record of `key`, searched from byte 552.
  function knobRecordEnd(state, key) {
    const pattern = u32Bytes(key).concat([0]);
    const view = viewOf(state);
    for (let i = indexOfBytes(state, pattern, 552); i >= 0; i = indexOfBytes(state, pattern, i + 1)) {
      for (let n = 1; n <= 8; n++) {
        const c = i - 10 * n - 4;
        if (c < 12) break;
        if (view.getUint32(c, true) === n && knobEntriesValid(state, c, n)) return i + 5;
      }
    }
    throw modSlotError('no record for knob ' + key);
  }

  function knobValue(state, index, slot) { return unpackF32(state, 4 + 4 * (index + slot)); }

  function rateKnobHz(v) {
    const t = RATE_KNOB_HZ;
    const n = t.length;
    if (v > t[n - 1][0]) return t[n - 1][1];
    return logInterp(t, v);
  }

  function clampedInterp(points, v) {
    if (v <= points[0][0]) return points[0][1];
    const last = points[points.length - 1];
    if (v >= last[0]) return last[1];
    let i = 1;
    while (points[i][0] < v) i++;
    const a = points[i - 1];
    const b = points[i];
    return a[1] + (v - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
  }

  function stepGain(state, flagsAt, individual) {
    const x = unpackU8(state, flagsAt);
    const on = unpackU8(state, flagsAt + 1);
    const z = unpackU8(state, flagsAt + 2);
    if (on === 0 || z !== 0) return 0;
    return x !== 0 ? individual : 1;
  }

  function decodeSlot(state, version, i, type, p) {
    const d = knobRecordEnd(state, 58 + i);
    const posSync = unpackU8(state, d + 1);
    const k = version === 22 ? 2 : 3;
    const numerator = unpackU32(state, d + k);
    const denIndex = unpackU32(state, d + k + 4);
    const rate = knobValue(state, 58, i);
    const amp = knobValue(state, 62, i);
    const xfade = knobValue(state, 66, i);
    const individual = knobValue(state, 70, i);
    const sync = knobValue(state, 74, i);
    const restart = knobValue(state, 78, i);
    const slot = { type, wave: 'SINE', flags: 0, rate_hz: rateKnobHz(rate), phase: 0,
      sync_div: 8, loop_start: 0, loop_end: 15, glide: 0, step_shape: new Array(16).fill(0),
      step_level: new Array(16).fill(127), gain: amp * amp, notes: [], confidence: {} };
    const notes = slot.notes;
    let syncConfidence = null;
    if (sync >= 0.5) {
      slot.flags |= 4;
      if (denIndex < 8) {
        const den = MOD_DENOMINATORS[denIndex];
        const beats = 4 * numerator / den;
        let best = 0;
        let bestError = Infinity;
        for (let j = 0; j < SYNC_DIVS.length; j++) {
          const err = Math.abs(pyLog(pyDiv(SYNC_DIVS[j], beats)));
          if (err < bestError) { best = j; bestError = err; }
        }
        slot.sync_div = best;
        const exact = Math.abs(SYNC_DIVS[best] - beats) < 1e-9;
        syncConfidence = exact ? 'verified' : 'approximate';
        if (!exact) {
          notes.push('sync ' + pyGeneral(numerator) + '/' + pyGeneral(den) + ' (' +
            pyGeneral(beats) + ' beats) -> nearest engine division ' + pyGeneral(SYNC_DIVS[best]) +
            ' beats');
        }
      } else {
        syncConfidence = 'unknown';
        notes.push('sync denominator index ' + denIndex + ' unknown');
      }
    }
    if (restart >= 0.5) slot.flags |= 1;
    else if (posSync !== 0) {
      notes.push('Restart off with Pos Sync on: phase follows the host position in Massive ' +
        '(assumed); the engine free-runs');
    }
    const conf = { kind: 'verified', output_gain: 'verified', rate_knob: 'verified' };
    if (syncConfidence !== null) conf.sync_div = syncConfidence;
    conf['flags.keysync'] = 'verified';
    conf.pos_sync = 'hypothesis';

    if (type === 0) {
      const phase1 = unpackF32(state, p + 8);
      const phase2 = unpackF32(state, p + 12);
      const curve1 = unpackU32(state, p + 16);
      const curve2 = unpackU32(state, p + 20);
      const first = xfade >= 0.5;
      let curve = first ? curve1 : curve2;
      const phase = first ? phase1 : phase2;
      if (curve >= 35) curve = 0;
      const [wave, offset, unipolar, error] = LFO_FITS[curve];
      const sum = phase + offset;
      if (!Number.isFinite(sum)) throw new PyError('ValueError', 'math domain error');
      slot.phase = pyClamp(pyRound((sum % 1) * 32767), -32768, 32767);
      slot.wave = wave;
      if (unipolar) slot.flags |= 2;
      let waveConfidence = curve <= 3 ? 'verified' : error < 0.35 ? 'approximate' : 'poor';
      if (xfade > 0 && xfade < 1 && curve1 !== curve2) {
        notes.push('XFade ' + pyFixed(xfade, 2) + ' blends curves ' + curve1 + ' and ' + curve2 +
          '; the engine plays curve ' + curve + ' only');
        waveConfidence = 'approximate';
      }
      if (curve > 3) {
        notes.push('Massive LFO library curve ' + curve + ': nearest engine wave ' + wave +
          ' (rms error ' + pyFixed(error, 2) + ' of full scale)');
      }
      conf.wave = waveConfidence;
      conf.phase = 'verified';
      conf.xfade = 'verified';
    } else if (type === 1) {
      slot.wave = 'PERFORMER';
      slot.flags |= 2;
      let odd = false;
      for (let s = 0; s < 16; s++) {
        const at = p + 8 + 17 * s;
        const levelA = unpackF32(state, at);
        const curveA = unpackU32(state, at + 4);
        const ownRow = unpackU8(state, at + 16) !== 0;
        const levelB = ownRow ? unpackF32(state, at + 8) : levelA;
        const curveB = ownRow ? unpackU32(state, at + 12) : curveA;
        const takeA = xfade >= 0.5;
        const kept = takeA ? curveA : curveB;
        let level;
        if (curveA === curveB) level = xfade * levelA + (1 - xfade) * levelB;
        else {
          level = takeA ? levelA : levelB;
          if (xfade > 0 && xfade < 1) {
            notes.push('step ' + (s + 1) + ': XFade ' + pyFixed(xfade, 2) + ' between curves ' +
              curveA + ' and ' + curveB + '; curve ' + kept + ' kept');
          }
        }
        if (curveA === 3 || curveA === 8) odd = true;
        const gain = stepGain(state, p + 284 + 3 * s, individual);
        slot.step_shape[s] = kept >= 16 ? 1 : kept;
        slot.step_level[s] = pyRound(127 * pyClamp(level * gain, -1, 1));
      }
      if (odd) {
        notes.push("curves 3/8 used: engine shapes 3 (VALLEY) / 8 (HOLD DROP) differ from Massive's " +
          '(exponential fall / full hold)');
      }
      conf.step_shape = odd ? 'approximate' : 'verified';
      conf.step_level = 'verified';
      conf.loop = 'verified';
    } else {
      slot.wave = 'STEPPER';
      slot.flags |= 2;
      const gliding = [];
      for (let s = 0; s < 16; s++) {
        const value = unpackF32(state, p + 8 + 4 * s);
        const gain = stepGain(state, p + 92 + 3 * s, individual);
        slot.step_level[s] = pyRound(127 * pyClamp(value * gain, -1, 1));
        if (unpackU8(state, p + 72 + s) !== 0) gliding.push(s + 1);
      }
      if (gliding.length > 0) {
        const tau = clampedInterp(STEPPER_GLIDE_SECONDS, xfade);
        const length = (slot.flags & 4) && denIndex < 8 ?
          4 * numerator / MOD_DENOMINATORS[denIndex] * 60 / 120 : pyDiv(1, slot.rate_hz);
        slot.glide = pyRound(pyMin(1, pyDiv(tau, length)) * 32767);
        if (gliding.length < 16) {
          notes.push('glide only into steps [' + gliding.join(', ') +
            '] in Massive; the engine glides every step');
        }
      }
      conf.step_level = 'verified';
      conf.loop = 'verified';
      conf.glide_steps = 'verified';
      conf.glide = 'approximate';
    }
    slot.confidence = conf;
    return slot;
  }

  function decodeModSlots(state) {
    state = toBytes(state);
    if (state.length < 552) throw modSlotError('state too short');
    const version = unpackU32(state, 0);
    if (version !== 22 && version !== 23 && version !== 24) {
      throw modSlotError('state version ' + version + ' not supported (22-24 decoded)');
    }
    let p = knobRecordEnd(state, 126) + 17;
    const places = [];
    for (let i = 0; i < 4; i++) {
      const type = unpackU32(state, p);
      if (type > 2) {
        throw modSlotError('slot ' + (i + 5) + ': type ' + type + ' at offset ' + p +
          ' (expected 0, 1 or 2)');
      }
      places.push([type, p]);
      p += [24, 336, 144][type];
    }
    if (unpackU32(state, p) !== 3) {
      throw modSlotError('no end marker (u32 3) after slot 8 at offset ' + p);
    }
    return places.map(([type, at], i) => decodeSlot(state, version, i, type, at));
  }

  function applySlots(ir, state) {
    const comp = ir.compatibility;
    let slots;
    try {
      slots = decodeModSlots(state);
    } catch (e) {
      if (!(e instanceof PyError)) throw e;
      comp.unsupported.push('modulator slots 5-8 not decoded (' + e.message + ')');
      return [1.0, 1.0, 1.0, 1.0];
    }
    slots.forEach((s, i) => {
      const lfo = ir.lfos[i];
      lfo.wave = s.wave;
      lfo.keysync = (s.flags & 1) !== 0;
      lfo.unipolar = (s.flags & 2) !== 0;
      lfo.sync = (s.flags & 4) !== 0;
      lfo.sync_div = s.sync_div;
      lfo.phase = s.phase / 32767;
      lfo.loop_start = s.loop_start;
      lfo.loop_end = s.loop_end;
      lfo.glide = s.glide / 32767;
      lfo.steps = s.step_shape.map((shape, k) => ({ shape, level: s.step_level[k] / 127 }));
      if (s.rate_hz !== 0) {
        lfo.rate = pyClamp(pyLog(pyMax(s.rate_hz, 0.02) / 0.02) / Math.log(2000), 0, 1);
      }
      const inexact = Object.keys(s.confidence).filter((k) => s.confidence[k] !== 'verified');
      const line = 'slot ' + (i + 5) + ': ' + s.wave;
      if (inexact.length === 0) comp.supported.push(line);
      else comp.approximated.push(line + ' (' + inexact.join(', ') + ' not exact)');
      for (const note of s.notes) comp.notes.push(note);
    });
    return slots.map((s) => s.gain);
  }

  // First places of the knob-key patterns (u32 index, 0, u32 t) for small indexes and t 0..9,
  // found in one pass over the state.
  function modPatternIndex(state) {
    const first = new Map();
    for (let k = 0; k + 9 <= state.length; k++) {
      if (state[k + 1] !== 0 || state[k + 2] !== 0 || state[k + 3] !== 0 || state[k + 4] !== 0) continue;
      const t = state[k + 5];
      if (t > 9 || state[k + 6] !== 0 || state[k + 7] !== 0 || state[k + 8] !== 0) continue;
      const key = state[k] * 16 + t;
      if (!first.has(key)) first.set(key, k);
    }
    return first;
  }

  function modSlots(state, index, patternIndex) {
    state = toBytes(state);
    let k = -1;
    for (let t = 0; t <= 9 && k < 0; t++) {
      if (patternIndex && index < 256) {
        const at = patternIndex.get(index * 16 + t);
        k = at === undefined ? -1 : at;
      } else {
        k = indexOfBytes(state, u32Bytes(index).concat([0], u32Bytes(t)), 0);
      }
    }
    if (k < 0) return null;
    const view = viewOf(state);
    for (const n of [3, 2, 1, 4]) {
      const c = k - 10 * n - 4;
      if (c < 0 || view.getUint32(c, true) !== n) continue;
      const out = [];
      for (let j = 0; j < n; j++) {
        const e = c + 4 + 10 * j;
        const source = view.getInt32(e + 4, true);
        if (source >= 0) out.push([view.getFloat32(e, true), source]);
      }
      return out;
    }
    return null;
  }

  function nearestDelayDiv(num, den) {
    let best = 0;
    let bestHi = null;
    let bestLo = null;
    SYNC_FRACTIONS.forEach(([a, b], i) => {
      const x = num * b;
      const y = a * den;
      const hi = Math.max(x, y);
      const lo = Math.min(x, y);
      if (bestHi === null || hi * bestLo < bestHi * lo) { best = i; bestHi = hi; bestLo = lo; }
    });
    return best;
  }

  function choiceOf(entry, state) {
    const offset = entry.offset;
    if (offset >= state.length) return null;
    const byte = state[offset];
    if (entry.values) {
      const text = entry.values[String(byte)];
      return text === undefined ? null : text;
    }
    if ((byte >> entry.bit) & 1) return entry.set_means;
    for (const c of entry.choices || []) if (c !== entry.set_means) return c;
    return null;
  }

  function classicWave(name) {
    const n = name.toLowerCase();
    const any = (words) => words.some((w) => n.indexOf(w) >= 0);
    if (any(['saw', '-sw', 'sw '])) return 3;
    if (any(['pwm', 'pulse'])) return 5;
    if (any(['squ', 'sqr', 'square'])) return 4;
    if (any(['tri', 'sin'])) return 0;
    return 3;
  }

  function rulesApply(ir, state, profile, values) {
    state = toBytes(state);
    values = values || {};
    const comp = ir.compatibility;
    const gains = applySlots(ir, state);

    const patterns = modPatternIndex(state);
    for (const fn of (profile && profile.float_names) || []) {
      const name = fn.massive;
      const entries = modSlots(state, fn.index, patterns);
      if (!entries) continue;
      for (const [depth, source] of entries) {
        const label = 'modulation source ' + source + ' -> ' + name + ' depth ' +
          pyFixed(depth, 2, true);
        const src = Object.prototype.hasOwnProperty.call(MASSIVE_SOURCES, source) ?
          MASSIVE_SOURCES[source] : null;
        const dst = Object.prototype.hasOwnProperty.call(MOD_DESTINATIONS, name) ?
          MOD_DESTINATIONS[name] : null;
        if (src === null) { comp.unsupported.push(label + ' (source not identified)'); continue; }
        if (dst === null) { comp.unsupported.push(label + ' (no QZE destination)'); continue; }
        let amount = depth * (DEPTH_SCALES[dst] !== undefined ? DEPTH_SCALES[dst] : 1);
        if (source >= 4 && source <= 7) amount = amount * gains[source - 4];
        const beyond = amount < -1 || amount > 1;
        amount = pyRoundDigits(pyClamp(amount, -1, 1), 5);
        ir.modulation.push({ source: src, destination: dst, amount });
        const reasons = [MEASURED_SCALES.has(dst) ? 'depth scale measured' :
          'depth taken as knob fraction'];
        if (beyond) reasons.push('depth beyond the QZE range, clipped');
        if (SOURCE_NOTES[source]) reasons.push(SOURCE_NOTES[source]);
        comp.approximated.push(label + ' -> ' + src + ' -> ' + dst + ' amount ' +
          pyFixed(amount, 3, true) + ' (' + reasons.join('; ') + ')');
      }
    }

    const choices = {};
    const enums = (profile && profile.enum_params) || {};
    for (const name of Object.keys(enums)) {
      const c = choiceOf(enums[name], state);
      if (c !== null) choices[name] = c;
    }
    ir.preserved.massive_choices = choices;
    const choice = (name) => (Object.prototype.hasOwnProperty.call(choices, name) ?
      choices[name] : null);

    for (let n = 1; n <= 3; n++) {
      const osc = ir.oscillators[n - 1];
      const onOff = choice('osc' + n + '_on_off');
      if (onOff !== null) {
        osc.enabled = onOff === 'on';
        comp.supported.push('osc' + n + ' on/off = ' + onOff);
      }
      const table = choice('osc' + n + '_wavetable');
      if (table !== null) {
        osc.massive_wavetable = table;
        osc.massive_position = osc.position;
        const k = classicWave(table);
        osc.wavetable = 'CLASSIC';
        osc.position = k / 7;
        comp.approximated.push('osc' + n + " wavetable '" + table + "' -> CLASSIC " +
          CLASSIC_WAVES[k] + ' (Massive position ' + pyFixed(osc.massive_position, 2) +
          ' not applied)');
      }
      const mode = choice('osc' + n + '_mode');
      if (mode !== null) {
        comp.approximated.push(mode === 'Spectrum' ?
          'osc' + n + ' intensity mode Spectrum -> phase warp (no spectral mode)' :
          'osc' + n + " intensity mode '" + mode + "' -> phase warp");
      }
    }

    const mo = ir.mod_osc;
    if (choice('mod_osc_on_off') === 'off') mo.enabled = false;
    for (const [name, field] of [['mod_osc_rm_osc', 'rm_osc'], ['mod_osc_phase_osc', 'pm_osc'],
      ['mod_osc_position_osc', 'pos_osc'], ['mod_osc_filter_fm_osc', 'ffm_filter']]) {
      const c = choice(name);
      if (c !== null) mo[field] = c === 'off' ? 0 : parseInt(c, 10);
    }
    if ((mo.rm_osc || mo.pm_osc || mo.pos_osc) && mo.enabled) {
      comp.approximated.push('mod osc: ring -> osc ' + mo.rm_osc + ', phase -> osc ' + mo.pm_osc +
        ', position -> osc ' + mo.pos_osc + ' (depth scales not measured)');
    }
    if (mo.ffm_filter && mo.ffm) comp.unsupported.push('mod osc filter FM (stored, not rendered yet)');

    if (choice('noise_on_off') === 'off') ir.noise.amp = 0.0;

    for (let n = 1; n <= 2; n++) {
      const filter = ir.filters[n - 1];
      const t = choice('filter' + n + '_type');
      if (t !== null) {
        const type = FILTER_TYPES[t] || 'LP2';
        filter.type = type;
        const line = 'filter' + n + " type '" + t + "' -> " + type;
        if (FILTER_NOTES[t]) comp.approximated.push(line + ' (' + FILTER_NOTES[t] + ')');
        else comp.supported.push(line);
      }
      if (choice('filter' + n + '_on_off') === 'off') filter.type = 'OFF';
    }

    const voiceMode = choice('voicemode');
    if (voiceMode !== null) {
      ir.voice.mode = voiceMode === 'Monophon' ? 'MONO' : 'POLY';
      (voiceMode === 'Monorotate' ? comp.approximated : comp.supported)
        .push('voice mode ' + voiceMode);
    }

    const fx = ir.effects;
    for (let n = 1; n <= 2; n++) {
      const type = choice('master_fx' + n + '_type');
      if (type === null || type === 'None' || choice('master_fx' + n + '_on_off') === 'off') continue;
      const mixName = 'master_fx' + n + '_dry_wet';
      const mix = Object.prototype.hasOwnProperty.call(values, mixName) ? values[mixName] : 0.0;
      const kind = FX_KINDS[type];
      if (!kind) {
        comp.unsupported.push('master FX' + n + " '" + type + "' (no equivalent)");
        continue;
      }
      let note = '';
      if (kind === 'reverb') {
        fx.reverb.type = 'TWIN TANK';
        fx.reverb.amount = mix;
      } else if (kind === 'ensemble') {
        const flanger = type.indexOf('Flanger') === 0;
        const phaser = type.indexOf('Phaser') === 0;
        fx.ensemble.mode = flanger || phaser ? 'II' : 'I';
        fx.ensemble.mix = mix;
        if (flanger) note = 'no flanger: ENSEMBLE II';
        if (phaser) note = 'no phaser: ENSEMBLE II';
      } else if (kind === 'bbd') {
        fx.bbd.mix = mix;
        fx.bbd.time = 0.3;
        fx.bbd.feedback = 0.4;
        const ln = choice('master_fx' + n + '_sd_ln');
        const ld = choice('master_fx' + n + '_sd_ld');
        if (ln !== null && ld !== null && /^[0-9]+$/.test(ln) && /^[0-9]+$/.test(ld) &&
            parseInt(ld, 10) > 0) {
          const index = nearestDelayDiv(4 * parseInt(ln, 10), parseInt(ld, 10));
          fx.bbd.sync_div = index;
          comp.approximated.push('master FX' + n + ' delay ' + ln + '/' + ld +
            ' -> BBD ECHO synced, division ' + index);
        }
      } else {
        fx.tape.drive = pyMax(fx.tape.drive, mix);
        note = 'tube as TAPE drive';
      }
      comp.approximated.push('master FX' + n + " '" + type + "' -> " + FX_SCREEN_NAMES[kind] +
        ', dry/wet ' + pyFixed(mix, 2) + (note ? ' (' + note + ')' : ''));
    }

    for (let n = 1; n <= 2; n++) {
      const type = choice('insert' + n + '_type');
      if (type === null || type === 'None' || choice('insert' + n + '_on_off') === 'off') continue;
      if (type === 'Clip' || type === 'S Shaper' || type === 'P Shaper') {
        const name = 'insert' + n + '_dw_prm_1';
        const level = Object.prototype.hasOwnProperty.call(values, name) ? values[name] : 0.0;
        if (level > fx.tape.drive) fx.tape.drive = level;
        comp.approximated.push('insert' + n + " '" + type + "' -> TAPE drive");
      } else comp.unsupported.push('insert' + n + " '" + type + "'");
    }
    return ir;
  }

  // ---------------------------------------------------------------------------------------------
  // From IR to patch, and the report

  function q(x, lo, hi) {
    if (lo === undefined) lo = 0;
    if (hi === undefined) hi = 1;
    checkFloat(x);
    return pyClamp(pyRound(pyClamp(x, lo, hi) * 32767), -32768, 32767);
  }

  function listIndex(list, name, listName) {
    const i = list.indexOf(name);
    if (i < 0) throw new PyError('ValueError', pyRepr(name) + ' is not in list (' + listName + ')');
    return i;
  }

  function intClamp(x, lo, hi) { checkFloat(x); return pyInt(pyClamp(x, lo, hi)); }
  function orDefault(v, d) { return v === undefined || v === null ? d : v; }

  function irToPatch(ir) {
    const p = defaultPatch();
    const comp = ir.compatibility;
    let name = '';
    for (const ch of String(ir.metadata && ir.metadata.name !== undefined ?
      ir.metadata.name : '')) {
      const c = ch.codePointAt(0);
      name += c >= 0x20 && c <= 0x7e ? ch : '?';
    }
    p.name = name.slice(0, 23);
    const voice = ir.voice;
    p.voice_mode = listIndex(QZP.VOICE_MODES, voice.mode, 'VOICE_MODES');
    p.max_voices = intClamp(voice.max_voices, 1, 8);
    p.bend_range = intClamp(voice.bend_range, 0, 24);
    p.glide = q(voice.glide);
    p.vel_sens = pyRound(pyClamp(checkFloat(voice.vel_sens), 0, 1) * 127);
    p.master = q(voice.master);
    for (let i = 0; i < 8; i++) p.macro[i] = q(ir.macros[i].value);
    for (let i = 0; i < 3; i++) {
      const o = ir.oscillators[i];
      const t = p.osc[i];
      t.table = listIndex(QZP.WAVETABLES, o.wavetable, 'WAVETABLES');
      t.flags = (o.enabled ? 1 : 0) + (o.key_reset ? 2 : 0) + (o.lo_range ? 4 : 0);
      t.drift = pyRound(pyClamp(checkFloat(o.drift), 0, 1) * 127);
      t.semis = intClamp(o.semis, -64, 63);
      t.fine = intClamp(o.fine_cents, -100, 100);
      t.position = q(o.position);
      t.warp = q(o.warp);
      t.amp = q(o.amp);
      t.route = q(o.route);
    }
    p.noise.amp = q(ir.noise.amp);
    p.noise.color = q(ir.noise.color);
    p.noise.route = q(ir.noise.route);
    for (let i = 0; i < 2; i++) {
      const f = ir.filters[i];
      const t = p.filt[i];
      t.type = listIndex(QZP.FILTERS, f.type, 'FILTERS');
      t.cutoff = q(f.cutoff);
      t.res = q(f.resonance);
      t.drive = q(f.drive);
      t.keytrack = q(f.keytrack, -1, 1);
    }
    p.serpar = q(ir.routing.serpar);
    p.f1_mix = q(ir.routing.f1_mix);
    p.f2_mix = q(ir.routing.f2_mix);
    for (let i = 0; i < 4; i++) {
      const e = ir.envelopes[i];
      const t = p.env[i];
      t.delay = q(e.delay);
      t.attack = q(e.attack);
      t.decay = q(e.decay);
      t.sustain = q(e.sustain);
      t.release = q(e.release);
      t.flags = e.loop ? 1 : 0;
      t.att_level = q(orDefault(e.att_level, 1.0));
      t.dec_level = e.dec_level === null || e.dec_level === undefined ? -1 : q(e.dec_level);
      t.sust_time = q(orDefault(e.sust_time, 0.0));
    }
    for (let i = 0; i < 4; i++) {
      const l = ir.lfos[i];
      const t = p.lfo[i];
      t.wave = listIndex(QZP.LFO_WAVES, l.wave, 'LFO_WAVES');
      t.rate = q(l.rate);
      t.phase = q(l.phase);
      t.glide = q(orDefault(l.glide, 0.0));
      t.flags = (l.keysync ? 1 : 0) + (l.unipolar ? 2 : 0) + (l.sync ? 4 : 0);
      t.sync_div = intClamp(orDefault(l.sync_div, 8), 0, 12);
      t.loop_start = intClamp(orDefault(l.loop_start, 0), 0, 15);
      t.loop_end = intClamp(orDefault(l.loop_end, 15), 0, 15);
      const steps = (l.steps || []).slice(0, 16);
      while (steps.length < 16) steps.push({ shape: 0, level: 1.0 });
      for (let k = 0; k < 16; k++) {
        t.step_shape[k] = intClamp(steps[k].shape, 0, 31);
        t.step_level[k] = pyRound(pyClamp(checkFloat(steps[k].level), -1, 1) * 127);
      }
    }
    const routes = ir.modulation || [];
    if (routes.length > 16) {
      comp.unsupported.push((routes.length - 16) + ' modulation slots beyond the 16 the engine has');
    }
    for (let i = 0; i < Math.min(16, routes.length); i++) {
      const r = routes[i];
      p.mod[i].src = listIndex(QZP.SOURCES, r.source, 'SOURCES');
      p.mod[i].dst = listIndex(QZP.DESTINATIONS, r.destination, 'DESTINATIONS');
      p.mod[i].amount = q(r.amount, -1, 1);
    }
    const mo = ir.mod_osc;
    p.modosc.semis = intClamp(mo.semis, -48, 48);
    const enabled = mo.enabled === undefined ? true : mo.enabled;
    for (const f of ['rm_osc', 'pm_osc', 'pos_osc', 'ffm_filter']) {
      p.modosc[f] = enabled ? pyInt(mo[f]) : 0;
    }
    for (const f of ['rm', 'pm', 'pos', 'ffm']) p.modosc[f] = q(mo[f]);
    const fx = ir.effects;
    const out = p.fx;
    out.fuzz_amount = q(fx.fuzz.amount);
    out.fuzz_octave = q(fx.fuzz.octave);
    out.fuzz_tone = q(fx.fuzz.tone);
    out.fuzz_level = q(fx.fuzz.level);
    out.tape_drive = q(fx.tape.drive);
    out.tape_tone = q(fx.tape.tone);
    out.tape_level = q(fx.tape.level);
    out.tape_wow = q(fx.tape.wow);
    out.ens_mode = listIndex(QZP.ENS_MODES, fx.ensemble.mode, 'ENS_MODES');
    out.ens_mix = q(fx.ensemble.mix);
    out.ens_rate = q(fx.ensemble.rate);
    out.ens_depth = q(fx.ensemble.depth);
    out.bbd_mix = q(fx.bbd.mix);
    out.bbd_time = q(fx.bbd.time);
    out.bbd_feedback = q(fx.bbd.feedback);
    out.bbd_mod = q(fx.bbd.mod);
    out.bbd_tone = q(fx.bbd.tone);
    out.oil_mix = q(fx.oilcan.mix);
    out.oil_time = q(fx.oilcan.time);
    out.oil_feedback = q(fx.oilcan.feedback);
    out.oil_warble = q(fx.oilcan.warble);
    out.oil_smear = q(fx.oilcan.smear);
    out.rev_type = listIndex(QZP.REV_TYPES, fx.reverb.type, 'REV_TYPES');
    out.rev_hold = fx.reverb.hold ? 1 : 0;
    out.rev_amount = q(fx.reverb.amount);
    const nibble = (div) => (div === null || div === undefined ? 0 : div + 1);
    out.fx_sync = nibble(fx.bbd.sync_div) * 16 + nibble(fx.oilcan.sync_div);
    return p;
  }

  function noneText(v) { return v === null || v === undefined ? 'None' : String(v); }

  function reportMarkdown(ir) {
    const meta = ir.metadata || {};
    const comp = ir.compatibility;
    const section = (title, lines) => '## ' + title + '\n\n' +
      (lines.length ? lines.map((l) => '- ' + l).join('\n') : '- (none)') + '\n';
    return [
      '# Compatibility report: ' + noneText(meta.name) + '\n',
      'Mapping profile: ' + (meta.mapping_profile ? meta.mapping_profile : 'none') + '  \n' +
        'Source: ' + noneText(meta.source_app) + ' ' + noneText(meta.source_app_version) +
        ', sha256 ' + noneText(meta.source_sha256) + '\n',
      '| Supported | Approximated | Unsupported (preserved) | Missing wavetables |\n' +
        '|---|---|---|---|\n' +
        '| ' + comp.supported.length + ' | ' + comp.approximated.length + ' | ' +
        comp.unsupported.length + ' | ' + comp.missing_wavetables.length + ' |\n',
      section('Supported', comp.supported),
      section('Approximated', comp.approximated),
      section('Unsupported', comp.unsupported),
      section('Missing wavetables', comp.missing_wavetables),
      section('Fidelity notes', comp.notes),
    ].join('\n');
  }

  function convertBytes(bytes, fileName, profiles) {
    const decoded = decodeBytes(bytes, fileName);
    const [profile, profileName] = pickProfile(decoded, profiles);
    const ir = decodedToIr(decoded, profile, profileName);
    const patch = irToPatch(ir);
    const qzp = qzpWrite(patch);
    const report = reportMarkdown(ir);
    return { decoded, ir, patch, qzp, profileName, report };
  }

  return {
    // patch object and image
    QZP,
    defaultPatch,
    qzpWrite,
    qzpRead,
    qzpCheck,
    b64encode,
    b64decode,
    crc32,
    sha256hex,
    // the Massive converter
    convertBytes,
    decodeBytes,
    nisParse,
    fastlzDecompress,
    pickProfile,
    defaultIr,
    transform,
    decodedToIr,
    irToPatch,
    reportMarkdown,
    rulesApply,
    decodeModSlots,
    applySlots,
    modSlots,
    nearestDelayDiv,
    NISError,
    FastLZError,
    PyError,
    // Python arithmetic and texts, shared with the tests that compare them against CPython
    py: { round: pyRound, roundDigits: pyRoundDigits, int: pyInt, fixed: pyFixed,
      general: pyGeneral, floatRepr: pyFloatRepr, repr: pyRepr, min: pyMin, max: pyMax,
      clamp: pyClamp, log: pyLog, div: pyDiv, unpackU32, q },
    LAYOUT,
  };
});
