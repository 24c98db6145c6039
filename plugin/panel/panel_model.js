/*
 * The CINDERA panel's parameter model, without page elements: every control of the panel is a
 * parameter with an id, a label, a kind, a range, a default, a reader and a writer on the patch
 * object, and a display text. Also the modulation-matrix functions, the enumerations and label
 * lists, the value scalings, the oscillator RANGE logic, the effects field map with its on/off and
 * delay-sync rules, and the performer step shapes.
 *
 * A page global `QZPanel` (after qz_core.js), or the module's export under Node.
 * Values outside a parameter's range are clamped, never refused.
 */
(function (root, factory) {
  'use strict';
  if (typeof module === 'object' && module.exports) module.exports = factory(require('./qz_core.js'));
  else root.QZPanel = factory(root.QZCore);
})(typeof self !== 'undefined' ? self : this, function (Core) {
  'use strict';

  const QZP = Core.QZP;

  // ---- Scalings ---------------------------------------------------------------------------------

  // Nearest whole number, halves going up.
  const R = (x) => Math.round(x) + 0;

  // Clamps to lo..hi; a value that is not a number becomes lo.
  function clamp(x, lo, hi) {
    x = +x;
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
  }

  const q15 = (x) => clamp(R(32767 * x), -32768, 32767);
  const uq = (v) => clamp(v / 32767, -1, 1);
  const envSec = (q) => 0.0005 * Math.pow(60000, clamp(q, 0, 1));
  const secToEnv = (s) => clamp(Math.log(s / 0.0005) / Math.log(60000), 0, 1);
  const cutoffHz = (c) => 440 * Math.pow(2, (136 * c - 69) / 12);
  const hzToCutoff = (f) => clamp((69 + 12 * Math.log2(f / 440)) / 136, 0, 1);
  const lfoHz = (r) => 0.02 * Math.pow(2000, clamp(r, 0, 1));
  const hzToLfo = (f) => clamp(Math.log(f / 0.02) / Math.log(2000), 0, 1);

  // ---- Display texts ----------------------------------------------------------------------------

  function timeText(s) {
    if (s < 1) return R(s * 1000) + ' ms';
    return (s < 10 ? s.toFixed(2) : s.toFixed(1)) + ' s';
  }
  function freqText(f) {
    if (f >= 1000) return (f < 10000 ? (f / 1000).toFixed(2) : (f / 1000).toFixed(1)) + ' kHz';
    if (f < 10) return f.toFixed(2) + ' Hz';
    if (f < 100) return f.toFixed(1) + ' Hz';
    return f.toFixed(0) + ' Hz';
  }
  const percent = (v) => R(100 * v) + '%';
  const signed = (n) => (n >= 0 ? '+' : '') + n;
  const signedPercent = (v) => (v >= 0 ? '+' : '') + R(100 * v) + '%';
  const dial = (v) => (10 * v).toFixed(1);
  const delayText = (v) => (v <= 0 ? '0 ms' : timeText(envSec(v)));

  // ---- Enumerations and label lists -------------------------------------------------------------

  const FILTER_ENUM = Object.freeze({ OFF: 0, LP2: 1, LP4: 2, BP: 3, HP: 4, NOTCH: 5, LADDER: 6,
    ACID: 7 });
  const FILTER_SELECT = Object.freeze(['LADDER', 'ACID', 'LP4', 'LP2', 'HP', 'BP', 'NOTCH']);
  const FILTER2_SELECT = Object.freeze(['OFF', 'LADDER', 'ACID', 'LP4', 'LP2', 'HP', 'BP',
    'NOTCH']);
  const W = Object.freeze({ SINE: 0, TRI: 1, SAW_UP: 2, SAW_DOWN: 3, SQUARE: 4, SH: 5,
    PERFORMER: 6, STEPPER: 7 });
  const LFO_WAVE_LABELS = Object.freeze(['SINE', 'TRIANGLE', 'SAW UP', 'SAW DOWN', 'SQUARE',
    'S & H']);
  const SLOT_KINDS = Object.freeze(['LFO', 'PERFORMER', 'STEPPER']);
  const RANGE_LABELS = Object.freeze(['LO', "32'", "16'", "8'", "4'", "2'"]);
  const RANGE_SEMIS = Object.freeze([0, -24, -12, 0, 12, 24]);
  const WAVE_NAMES = Object.freeze(['TRIANGLE', 'SHARK', 'REV SAW', 'SAWTOOTH', 'SQUARE',
    'WIDE PULSE', 'NARROW PULSE', 'NARROWEST']);
  const WAVETABLE_NAMES = QZP.WAVETABLES;
  const CLASSIC_TABLE = 6;
  const VOICE_MODES = QZP.VOICE_MODES;
  const SYNC_LABELS = Object.freeze(['1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T',
    '1/8.', '1/4', '1/4.', '1/2', '1 BAR', '2 BAR']);
  const SYNC_BEATS = Object.freeze([1 / 8, 1 / 6, 1 / 4, 1 / 3, 3 / 8, 1 / 2, 2 / 3, 3 / 4, 1,
    3 / 2, 2, 4, 8]);
  const ENS_MODES = QZP.ENS_MODES;
  const REV_TYPES = QZP.REV_TYPES;
  const OSC_TARGETS = Object.freeze(['OFF', 'OSC 1', 'OSC 2', 'OSC 3']);

  const SRC = Object.freeze(Object.fromEntries(QZP.SOURCES.map((n, i) => [n, i])));
  const DST = Object.freeze(Object.fromEntries(QZP.DESTINATIONS.map((n, i) => [n, i])));
  const SRC_LABELS = Object.freeze(['NONE', 'ENVELOPE 1', 'ENVELOPE 2', 'ENVELOPE 3',
    'ENVELOPE 4', 'MODULATOR 5', 'MODULATOR 6', 'MODULATOR 7', 'MODULATOR 8', 'VELOCITY',
    'KEY TRACK', 'MOD WHEEL', 'PITCH BEND', 'AFTERTOUCH', 'MACRO 1', 'MACRO 2', 'MACRO 3',
    'MACRO 4', 'MACRO 5', 'MACRO 6', 'MACRO 7', 'MACRO 8', 'RANDOM', 'CONSTANT', 'OSC 3']);
  const SRC_SHORT = Object.freeze(['', 'E1', 'E2', 'E3', 'E4', 'L5', 'L6', 'L7', 'L8', 'VEL',
    'KEY', 'MW', 'PB', 'AT', 'M1', 'M2', 'M3', 'M4', 'M5', 'M6', 'M7', 'M8', 'RND', 'ONE', 'OS3']);
  const DST_LABELS = Object.freeze(['OFF', 'PITCH', 'OSC 1 PITCH', 'OSC 2 PITCH', 'OSC 3 PITCH',
    'OSC 1 WAVE', 'OSC 2 WAVE', 'OSC 3 WAVE', 'OSC 1 WARP', 'OSC 2 WARP', 'OSC 3 WARP',
    'OSC 1 LEVEL', 'OSC 2 LEVEL', 'OSC 3 LEVEL', 'NOISE LEVEL', 'CUTOFF', 'CUTOFF 2', 'EMPHASIS',
    'EMPHASIS 2', 'SER/PAR', 'DRIVE', 'LOUDNESS', 'PAN', 'LFO 1 RATE', 'LFO 2 RATE']);
  // The knob that carries each destination.
  const KNOB_DST = Object.freeze({
    tune: 1, 'osc1.freq': 2, 'osc2.freq': 3, 'osc3.freq': 4, 'osc1.wave': 5, 'osc2.wave': 6,
    'osc3.wave': 7, 'osc1.warp': 8, 'osc2.warp': 9, 'osc3.warp': 10, 'osc1.vol': 11,
    'osc2.vol': 12, 'osc3.vol': 13, 'noise.vol': 14, 'f1.cutoff': 15, 'f2.cutoff': 16,
    'f1.res': 17, 'f2.res': 18, serpar: 19, 'f1.drive': 20, master: 21, 'lfo1.rate': 23,
    'lfo2.rate': 24,
  });
  const KNOB_SLOTS = 3;

  // ---- Hidden state on the patch object --------------------------------------------------------

  // State kept on the patch that is not part of the preset: not enumerable, so neither the
  // image writer nor `clone` sees it.
  function memory(patch, key, initial) {
    if (!Object.prototype.hasOwnProperty.call(patch, key)) {
      Object.defineProperty(patch, key, { value: initial(), enumerable: false, writable: true,
        configurable: true });
    }
    return patch[key];
  }

  function clone(patch) {
    const copy = (v) => {
      if (Array.isArray(v)) return v.map(copy);
      if (v !== null && typeof v === 'object') {
        const out = {};
        for (const k of Object.keys(v)) out[k] = copy(v[k]);
        return out;
      }
      return v;
    };
    return copy(patch);
  }

  function setName(patch, name) {
    let text = '';
    for (const ch of String(name === undefined || name === null ? '' : name)) {
      const c = ch.codePointAt(0);
      text += c >= 0x20 && c <= 0x7e ? ch : '?';
    }
    if (text === '') text = 'UNTITLED';
    patch.name = text.slice(0, 23);
    return patch.name;
  }

  // ---- Matrix routing ---------------------------------------------------------------------------

  const isFree = (slot) => slot.src === 0 && slot.dst === 0;
  const validSlot = (patch, i) => Number.isInteger(i) && i >= 0 && i < patch.mod.length;
  function freeSlot(slot) { slot.src = 0; slot.dst = 0; slot.amount = 0; }

  function findSlot(patch, src, dst) {
    return patch.mod.findIndex((m) => m.src === src && m.dst === dst);
  }
  function routeAmount(patch, src, dst) {
    const i = findSlot(patch, src, dst);
    return i < 0 ? 0 : patch.mod[i].amount / 32767;
  }
  // Sets (or, with amount 0, frees) the route from src to dst; false when all 16 slots are in use.
  function setRoute(patch, src, dst, amount) {
    const q = q15(amount);
    let i = findSlot(patch, src, dst);
    if (q === 0) {
      if (i >= 0) freeSlot(patch.mod[i]);
      return true;
    }
    if (i < 0) i = patch.mod.findIndex(isFree);
    if (i < 0) return false;
    Object.assign(patch.mod[i], { src, dst, amount: q });
    return true;
  }
  function sendSlot(patch, src) {
    return patch.mod.findIndex((m) => m.src === src && m.dst !== 0);
  }
  function setSendDest(patch, src, dst) {
    const s = sendSlot(patch, src);
    if (s >= 0) {
      if (dst === 0) { freeSlot(patch.mod[s]); return true; }
      const other = findSlot(patch, src, dst);
      if (other >= 0 && other !== s) freeSlot(patch.mod[s]);
      else patch.mod[s].dst = dst;
      return true;
    }
    if (dst === 0) return true;
    return setRoute(patch, src, dst, 0.5);
  }
  function routesTo(patch, dst) {
    const out = [];
    patch.mod.forEach((m, i) => { if (m.dst === dst && m.src !== 0) out.push(i); });
    return out;
  }
  // The slot of a new route from src to dst: an existing route as it is, -2 when dst already has
  // three sources, -1 when no slot is free.
  function addRoute(patch, src, dst, amount) {
    if (amount === undefined) amount = 0.5;
    const existing = findSlot(patch, src, dst);
    if (existing >= 0) return existing;
    if (routesTo(patch, dst).length >= KNOB_SLOTS) return -2;
    const i = patch.mod.findIndex(isFree);
    if (i < 0) return -1;
    Object.assign(patch.mod[i], { src, dst, amount: q15(amount) });
    return i;
  }
  function removeRoute(patch, i) {
    if (validSlot(patch, i)) freeSlot(patch.mod[i]);
  }
  function setRouteAmountAt(patch, i, v) {
    if (validSlot(patch, i)) patch.mod[i].amount = q15(clamp(v, -1, 1));
  }

  // ---- Oscillator RANGE, FREQUENCY and WAVEFORM -------------------------------------------------

  const rangeMemory = (patch) => memory(patch, '_range', () => [0, 0, 0]);

  function oscRangeIndex(patch, i) {
    const o = patch.osc[i];
    if (o.flags & QZP.OSC_LO) return 0;
    const kept = rangeMemory(patch)[i];
    if (kept > 0 && Math.abs(o.semis - RANGE_SEMIS[kept]) <= 7) return kept;
    return clamp(R(o.semis / 12), -2, 2) + 3;
  }
  function oscOffset(patch, i) {
    const o = patch.osc[i];
    if (o.flags & QZP.OSC_LO) return o.semis;
    return o.semis - RANGE_SEMIS[oscRangeIndex(patch, i)];
  }
  function setOscRange(patch, i, idx) {
    idx = clamp(R(idx), 0, 5);
    const o = patch.osc[i];
    const offset = oscOffset(patch, i);
    if (idx === 0) {
      o.flags |= QZP.OSC_LO;
      o.semis = clamp(offset, -64, 63);
    } else {
      o.flags &= ~QZP.OSC_LO;
      o.semis = clamp(RANGE_SEMIS[idx] + offset, -64, 63);
      rangeMemory(patch)[i] = idx;
    }
  }
  function oscFreq(patch, i) {
    return clamp(oscOffset(patch, i) + (patch.osc[i].fine || 0) / 100, -7, 7);
  }
  function setOscFreq(patch, i, v) {
    v = clamp(v, -7, 7);
    const st = R(v);
    const o = patch.osc[i];
    const idx = oscRangeIndex(patch, i);
    rangeMemory(patch)[i] = idx;
    const base = (o.flags & QZP.OSC_LO) ? 0 : RANGE_SEMIS[idx];
    o.semis = clamp(base + st, -64, 63);
    o.fine = clamp(R(100 * (v - st)), -100, 100);
  }
  function oscWave(patch, i) {
    return clamp(R(7 * patch.osc[i].position / 32767), 0, 7);
  }
  function setOscWave(patch, i, f) {
    f = clamp(R(f), 0, 7);
    patch.osc[i].table = CLASSIC_TABLE;
    patch.osc[i].position = R(32767 * f / 7);
  }

  // ---- Effects ----------------------------------------------------------------------------------

  const FX_FIELDS = Object.freeze({
    'fuzz.amount': 'fuzz_amount', 'fuzz.octave': 'fuzz_octave', 'fuzz.tone': 'fuzz_tone',
    'fuzz.level': 'fuzz_level', 'tape.drive': 'tape_drive', 'tape.tone': 'tape_tone',
    'tape.level': 'tape_level', 'ensemble.mix': 'ens_mix', 'ensemble.rate': 'ens_rate',
    'ensemble.depth': 'ens_depth', 'ensemble.mode': 'ens_mode', 'echo.mix': 'bbd_mix',
    'echo.time': 'bbd_time', 'echo.feedback': 'bbd_feedback', 'echo.mod': 'bbd_mod',
    'echo.tone': 'bbd_tone', 'oilcan.mix': 'oil_mix', 'oilcan.time': 'oil_time',
    'oilcan.feedback': 'oil_feedback', 'oilcan.warble': 'oil_warble', 'oilcan.smear': 'oil_smear',
    'echo.sync': 'fx_sync', 'oilcan.sync': 'fx_sync', 'reverb.type': 'rev_type',
    'reverb.mix': 'rev_amount',
  });

  const FX_UNITS = Object.freeze([
    { id: 'fuzz', title: 'OCT FUZZ', level: 'fuzz.amount', knobs: [['amount', 'FUZZ'],
      ['octave', 'OCTAVE'], ['tone', 'TONE'], ['level', 'LEVEL']] },
    { id: 'tape', title: 'TAPE', level: 'tape.drive', knobs: [['drive', 'DRIVE'], ['tone', 'TONE'],
      ['level', 'LEVEL']] },
    { id: 'ensemble', title: 'ENSEMBLE', level: null, knobs: [['mode', 'MODE'], ['mix', 'MIX']] },
    { id: 'echo', title: 'BBD ECHO', level: 'echo.mix', knobs: [['mix', 'MIX'], ['time', 'TIME'],
      ['feedback', 'REPEATS'], ['mod', 'MOD'], ['tone', 'TONE']] },
    { id: 'oilcan', title: 'OIL CAN', level: 'oilcan.mix', knobs: [['mix', 'MIX'], ['time', 'TIME'],
      ['feedback', 'REPEATS'], ['warble', 'WARBLE'], ['smear', 'SMEAR']] },
    { id: 'reverb', title: 'REVERB', level: 'reverb.mix', knobs: [['type', 'TYPE'], ['mix', 'MIX'],
      ['decay', 'DECAY'], ['tone', 'TONE'], ['drip', 'DRIP']] },
  ]);
  const UNIT_LEVEL = Object.fromEntries(FX_UNITS.map((u) => [u.id, u.level]));

  function fxAvailable(id) {
    if (Object.prototype.hasOwnProperty.call(FX_FIELDS, id)) return true;
    const unit = id.split('.')[0];
    return /\.(on|div)$/.test(id) && Boolean(UNIT_LEVEL[unit] || unit === 'echo' ||
      unit === 'oilcan');
  }

  // A unit knob read: field / 32767 within 0..1, 0 without a field.
  function fxRead(patch, id) {
    const field = FX_FIELDS[id];
    if (!field) return 0;
    return clamp((patch.fx[field] || 0) / 32767, 0, 1);
  }
  function fxWrite(patch, id, v) {
    const field = FX_FIELDS[id];
    if (!field) return;
    const before = fxRead(patch, id);
    patch.fx[field] = q15(v);
    if (before === 0 && v > 0) wake(patch, id);
  }
  // A unit that comes on with its times and depths at 0 gets audible ones.
  function wake(patch, id) {
    if (id === 'echo.mix' && get(patch, 'echo.time') === 0 && get(patch, 'echo.feedback') === 0) {
      set(patch, 'echo.time', 0.75);
      set(patch, 'echo.feedback', 0.35);
    }
    if (id === 'ensemble.mix' && get(patch, 'ensemble.rate') === 0 &&
        get(patch, 'ensemble.depth') === 0) {
      set(patch, 'ensemble.rate', 0.3);
      set(patch, 'ensemble.depth', 0.5);
    }
  }

  function fxIsOn(patch, unit) {
    if (unit === 'ensemble') {
      const mode = patch.fx.ens_mode;
      return mode === 4 || (mode >= 1 && mode <= 3 && patch.fx.ens_mix > 0);
    }
    const level = UNIT_LEVEL[unit];
    return Boolean(level) && fxRead(patch, level) > 0;
  }
  function fxSetOn(patch, unit, on) {
    const level = UNIT_LEVEL[unit];
    if (!level) return;
    const saved = memory(patch, '_fx_mem', () => ({}));
    const now = fxRead(patch, level);
    if (!on) {
      if (now > 0) saved[unit] = now;
      patch.fx[FX_FIELDS[level]] = 0;
    } else if (now <= 0) {
      fxWrite(patch, level, saved[unit] > 0 ? saved[unit] : 0.5);
    }
  }

  // Delay tempo sync: the high nibble of fx_sync is the BBD echo's, the low one the oil can's;
  // 0 is free time, otherwise the tempo division + 1.
  function nibble(patch, unit) {
    const s = patch.fx.fx_sync || 0;
    return unit === 'echo' ? (s >> 4) & 15 : s & 15;
  }
  function setNibble(patch, unit, n) {
    const s = patch.fx.fx_sync || 0;
    patch.fx.fx_sync = unit === 'echo' ? ((n & 15) << 4) | (s & 15) : (s & 0xf0) | (n & 15);
  }

  const PAGE_RATE = 44100;
  const PAGE_BPM = 120;
  const LONGEST = { echo: (22050 - 16 - 441) * 2,
    oilcan: Math.floor(Math.floor((32768 - 320) * 19200 / 17640) * 147 / 160) };
  const divisionSamples = (d) => SYNC_BEATS[d] * 60 / PAGE_BPM * PAGE_RATE;

  // The free delay now playing, in samples.
  function freeDelaySamples(patch, unit) {
    if (unit === 'echo') {
      const t = clamp(Math.floor(patch.fx.bbd_time * 22051 / 32768), 220, 21593);
      return 2 * t;
    }
    const k = 2 * patch.fx.oil_time;
    const k2 = Math.floor(k * k / 65536);
    const d = Math.min(1920 + Math.floor(1080 * k2 / 4096), 19200);
    return Math.floor(147 * d / 160);
  }

  // The delay that plays, at the page's 120 BPM and 44100 Hz: {ms, division (null when free),
  // chosen (the division the patch asks for, null when free)}.
  function delayPlays(patch, unit) {
    const n = nibble(patch, unit);
    if (n === 0) {
      const samples = freeDelaySamples(patch, unit);
      return { ms: R(1000 * samples / PAGE_RATE), division: null, chosen: null };
    }
    const chosen = Math.min(n - 1, 12);
    let d = chosen;
    while (divisionSamples(d) > LONGEST[unit] && d > 0) d--;
    const samples = Math.min(divisionSamples(d), LONGEST[unit]);
    return { ms: R(samples * 1000 / PAGE_RATE), division: d, chosen };
  }
  function fmtDelay(patch, unit) {
    const play = delayPlays(patch, unit);
    if (play.division === null) return play.ms + ' ms';
    return SYNC_LABELS[play.division] + (play.division !== play.chosen ? '*' : '') + ' · ' +
      play.ms + ' ms';
  }
  // Switching sync on from free time picks the fitting division nearest the delay now playing.
  function syncOn(patch, unit) {
    if (nibble(patch, unit) !== 0) return;
    const now = freeDelaySamples(patch, unit);
    let best = 0;
    for (let d = 0; d < SYNC_BEATS.length && divisionSamples(d) <= LONGEST[unit]; d++) {
      if (Math.abs(divisionSamples(d) - now) < Math.abs(divisionSamples(best) - now)) best = d;
    }
    setNibble(patch, unit, best + 1);
  }

  // ---- Performer step shapes --------------------------------------------------------------------

  const PERF_NAMES = Object.freeze(['RAMP UP', 'RAMP DOWN', 'EXP UP', 'EXP DOWN', 'LOG UP',
    'HOLD FALL', 'S UP', 'S DOWN', 'HIGH', 'SQUARE', 'TRIANGLE', 'BUMP', 'DECAY', 'DECAY X2',
    'DECAY X3', 'DECAY X4', 'ZERO', 'FULL', 'HALF SINE', 'SINE', 'BUMP', 'STAIRS UP', 'STAIRS DN',
    'SHORT GATE', 'RAMP X2', 'RAMP DN X2', 'TRI X2', 'WOBBLE', 'BOUNCE', 'LATE RISE', 'GATE 3/4',
    'SPIKE']);
  const frac = (x) => x - Math.floor(x);
  function perfShape(id, x) {
    const PI = Math.PI;
    switch (id) {
      case 0: return x;
      case 1: return 1 - x;
      case 2: return x * x * x * x;
      case 3: return (Math.exp(4 * (1 - x)) - 1) / (Math.exp(4) - 1);
      case 4: return 1 - Math.pow(1 - x, 3);
      case 5: return 1 - x * x * x;
      case 6: return x * x * (3 - 2 * x);
      case 7: return 1 - x * x * (3 - 2 * x);
      case 8: return 1;
      case 9: return x < 0.5 ? 1 : 0;
      case 10: return 1 - Math.abs(2 * x - 1);
      case 11: return 0.5 - 0.5 * Math.cos(2 * PI * x);
      case 12: return Math.pow(1 - frac(x), 2);
      case 13: return Math.pow(1 - frac(2 * x), 2);
      case 14: return Math.pow(1 - frac(3 * x), 2);
      case 15: return Math.pow(1 - frac(4 * x), 2);
      case 16: return 0;
      case 17: return 1;
      case 18: return Math.sin(PI * x);
      case 19: return 0.5 + 0.5 * Math.sin(2 * PI * x);
      case 20: return 0.5 - 0.5 * Math.cos(2 * PI * x);
      case 21: return Math.min(Math.floor(4 * x), 3) / 3;
      case 22: return 1 - Math.min(Math.floor(4 * x), 3) / 3;
      case 23: return x < 0.15 ? 1 : 0;
      case 24: return frac(2 * x);
      case 25: return 1 - frac(2 * x);
      case 26: return 1 - Math.abs(2 * frac(2 * x) - 1);
      case 27: return 0.5 + 0.5 * Math.sin(4 * PI * x);
      case 28: return Math.abs(Math.sin(3 * PI * x)) * (1 - x);
      case 29: return x * x * x * x;
      case 30: return x < 0.75 ? 1 : 0;
      case 31: return x < 0.1 ? x / 0.1 : Math.exp(-8 * (x - 0.1));
      default: return 0;
    }
  }

  // ---- The parameter table ----------------------------------------------------------------------

  const P = {};

  function def(id, spec) {
    const d = Object.assign({ id, label: '', kind: 'knob', min: 0, max: 1, def: 0 }, spec);
    P[id] = d;
    return d;
  }
  // A knob of 0..1 that reads field / 32767 and writes q15(v).
  function fieldKnob(id, label, holder, field, extra) {
    return def(id, Object.assign({
      label,
      get: (p) => uq(holder(p)[field]),
      set: (p, v) => { holder(p)[field] = q15(v); },
    }, extra || {}));
  }
  const flagSwitch = (id, label, holder, bit, onText, offText, extra) => def(id, Object.assign({
    label, kind: 'switch',
    get: (p) => ((holder(p).flags & bit) ? 1 : 0),
    set: (p, v) => { if (v) holder(p).flags |= bit; else holder(p).flags &= ~bit; },
    fmt: (v) => (v ? onText : offText),
  }, extra || {}));
  const top = (p) => p;

  // Controllers and output.
  def('tune', { label: 'TUNE', min: -100, max: 100, bipolar: true, scale: 'pm',
    get: (p) => p.osc[0].fine,
    set: (p, v) => {
      const d = R(v) - p.osc[0].fine;
      for (const o of p.osc) o.fine = clamp(o.fine + d, -100, 100);
      p.osc[0].fine = R(v);
    },
    fmt: (v) => signed(R(v)) + ' cents' });
  fieldKnob('glide', 'GLIDE', top, 'glide', { def: 0.35,
    fmt: (v) => (v <= 0 ? 'OFF' : timeText(envSec(v))) });
  def('glide.on', { label: 'GLIDE', kind: 'switch',
    get: (p) => (p.glide > 0 ? 1 : 0),
    set: (p, v) => {
      if (!v) {
        if (p.glide > 0) {
          memory(p, '_glide_mem', () => 0);
          p._glide_mem = p.glide;
        }
        p.glide = 0;
      } else if (p.glide === 0) {
        const kept = memory(p, '_glide_mem', () => 0);
        p.glide = kept > 0 ? kept : q15(0.35);
      }
    },
    fmt: (v) => (v ? 'ON' : 'OFF') });
  def('voice', { label: 'VOICE', kind: 'detent', max: 2, labels: VOICE_MODES,
    get: (p) => p.voice_mode, set: (p, v) => { p.voice_mode = v; },
    fmt: (v) => VOICE_MODES[v] });
  def('velsens', { label: 'VELOCITY', def: 0.5,
    get: (p) => p.vel_sens / 127, set: (p, v) => { p.vel_sens = clamp(R(127 * v), 0, 127); },
    fmt: percent });
  fieldKnob('modrate', 'MOD RATE', (p) => p.lfo[0], 'rate', { def: 0.49,
    fmt: (v) => freqText(lfoHz(v)) });
  const bendLabels = Object.freeze(Array.from({ length: 24 }, (_, i) => '±' + (i + 1)));
  def('bend', { label: 'BEND RANGE', kind: 'detent', min: 1, max: 24, def: 2, labels: bendLabels,
    get: (p) => p.bend_range, set: (p, v) => { p.bend_range = clamp(v, 1, 24); },
    fmt: (v) => '±' + v + ' st' });
  def('master', { label: 'VOLUME', def: 0.5,
    get: (p) => Math.sqrt(Math.max(0, p.master) / 32767),
    set: (p, v) => { p.master = clamp(R(32767 * v * v), 0, 32767); },
    fmt: (v) => {
      const g = 4 * v * v;
      return g <= 0.0001 ? '-inf dB' : (20 * Math.log10(g)).toFixed(1) + ' dB';
    } });
  def('drift', { label: 'DRIFT', def: 0.25,
    get: (p) => (p.osc[0].drift || 0) / 127,
    set: (p, v) => { for (const o of p.osc) o.drift = clamp(R(127 * v), 0, 127); },
    fmt: (v) => '±' + R(12 * v) + ' cents' });

  // Oscillators.
  for (let n = 1; n <= 3; n++) {
    const i = n - 1;
    const osc = (p) => p.osc[i];
    flagSwitch('osc' + n + '.on', 'ON', osc, QZP.OSC_ON, 'ON', 'OFF', { def: n === 1 ? 1 : 0 });
    def('osc' + n + '.range', { label: 'RANGE', kind: 'detent', max: 5, def: 3,
      labels: RANGE_LABELS, get: (p) => oscRangeIndex(p, i), set: (p, v) => setOscRange(p, i, v),
      fmt: (v) => RANGE_LABELS[v] });
    def('osc' + n + '.freq', { label: 'FREQUENCY', min: -7, max: 7, bipolar: true, scale: 'freq',
      get: (p) => oscFreq(p, i), set: (p, v) => setOscFreq(p, i, v),
      fmt: (v) => {
        const st = R(v);
        return signed(st) + ' st ' + signed(R(100 * (v - st))) + ' c';
      } });
    def('osc' + n + '.wave', { label: 'WAVEFORM', kind: 'detent', max: 7, def: 3,
      labels: WAVE_NAMES, get: (p) => oscWave(p, i), set: (p, v) => setOscWave(p, i, v),
      fmt: (v) => WAVE_NAMES[v] });
    fieldKnob('osc' + n + '.warp', 'INTENSITY', osc, 'warp', { fmt: percent });
    fieldKnob('osc' + n + '.vol', 'OSC ' + n, osc, 'amp', { def: 0.8 });
    fieldKnob('osc' + n + '.route', 'F1 · F2', osc, 'route', { scale: 'route',
      fmt: (v) => 'F1 ' + R(100 * (1 - v)) + ' / F2 ' + R(100 * v) });
  }

  // Noise, feedback and modulation oscillator.
  const noise = (p) => p.noise;
  fieldKnob('noise.vol', 'NOISE', noise, 'amp');
  fieldKnob('noise.color', 'COLOUR', noise, 'color', { scale: 'color',
    fmt: (v) => (v < 0.15 ? 'WHITE' : v > 0.85 ? 'DARK' : v < 0.5 ? 'PINK-ISH' : 'PINK') });
  fieldKnob('noise.route', 'F1 · F2', noise, 'route', { scale: 'route',
    fmt: P['osc1.route'].fmt });
  const never = () => false;
  def('feedback.amt', { label: 'AMOUNT', available: never, get: () => 0, set: () => {} });
  def('feedback.route', { label: 'F1 · F2', available: never, scale: 'route', get: () => 0,
    set: () => {} });
  const modosc = (p) => p.modosc;
  def('mo.semis', { label: 'PITCH', min: -48, max: 48, bipolar: true, step: 1, scale: 'semis',
    get: (p) => p.modosc.semis, set: (p, v) => { p.modosc.semis = clamp(R(v), -48, 48); },
    fmt: (v) => signed(R(v)) + ' st' });
  for (const [key, label] of [['rm', 'RING MOD'], ['pm', 'PHASE MOD'], ['pos', 'WAVE MOD']]) {
    fieldKnob('mo.' + key, label, modosc, key, { fmt: percent });
    def('mo.' + key + '_osc', { label: 'TARGET', kind: 'detent', max: 3, labels: OSC_TARGETS,
      get: (p) => p.modosc[key + '_osc'], set: (p, v) => { p.modosc[key + '_osc'] = clamp(v, 0, 3); },
      fmt: (v) => OSC_TARGETS[v] });
  }

  // Filters and routing.
  const filt = (i) => (p) => p.filt[i];
  def('f1.type', { label: 'TYPE', kind: 'detent', max: 6, labels: FILTER_SELECT,
    get: (p) => {
      const k = FILTER_SELECT.findIndex((n) => FILTER_ENUM[n] === p.filt[0].type);
      return k < 0 ? 3 : k;
    },
    set: (p, v) => { p.filt[0].type = FILTER_ENUM[FILTER_SELECT[v]]; },
    fmt: (v) => FILTER_SELECT[v] });
  def('f1.cutoff', { label: 'CUTOFF', def: 30000 / 32767, scale: 'cutoff',
    get: (p) => uq(p.filt[0].cutoff), set: (p, v) => { p.filt[0].cutoff = q15(clamp(v, 0, 1)); },
    fmt: (v) => freqText(cutoffHz(v)) });
  fieldKnob('f1.res', 'EMPHASIS', filt(0), 'res');
  fieldKnob('f1.drive', 'DRIVE', filt(0), 'drive');
  fieldKnob('drive', 'DRIVE', filt(0), 'drive');
  def('f1.kbd', { label: 'KEYBOARD TRACK', get: (p) => clamp(p.filt[0].keytrack / 32767, 0, 1),
    set: (p, v) => { p.filt[0].keytrack = q15(v); }, fmt: percent });
  def('f1.contour', { label: 'AMOUNT OF CONTOUR',
    get: (p) => clamp(routeAmount(p, SRC.ENV1, DST.F1_CUTOFF), 0, 1),
    set: (p, v) => { setRoute(p, SRC.ENV1, DST.F1_CUTOFF, v); },
    fmt: (v) => R(136 * v) + ' semitones' });
  def('f2.type', { label: 'TYPE', kind: 'detent', max: 7, labels: FILTER2_SELECT,
    get: (p) => {
      const k = FILTER2_SELECT.findIndex((n) => FILTER_ENUM[n] === p.filt[1].type);
      return k < 0 ? 0 : k;
    },
    set: (p, v) => { p.filt[1].type = FILTER_ENUM[FILTER2_SELECT[v]]; },
    fmt: (v) => FILTER2_SELECT[v] });
  def('f2.cutoff', { label: 'CUTOFF', def: 0.6, scale: 'cutoff',
    get: (p) => uq(p.filt[1].cutoff), set: (p, v) => { p.filt[1].cutoff = q15(clamp(v, 0, 1)); },
    fmt: (v) => freqText(cutoffHz(v)) });
  fieldKnob('f2.res', 'EMPHASIS', filt(1), 'res');
  fieldKnob('f2.drive', 'DRIVE', filt(1), 'drive');
  def('f2.kbd', { label: 'KEY TRACK', get: (p) => clamp(p.filt[1].keytrack / 32767, 0, 1),
    set: (p, v) => { p.filt[1].keytrack = q15(v); }, fmt: percent });
  def('serpar', { label: 'SER · PAR', scale: 'serpar',
    get: (p) => 1 - p.serpar / 32767, set: (p, v) => { p.serpar = q15(1 - v); },
    fmt: (v) => (v < 0.02 ? 'SERIAL' : v > 0.98 ? 'PARALLEL' : R(100 * (1 - v)) + '% SERIAL') });
  fieldKnob('f1.mix', 'F1 MIX', top, 'f1_mix', { def: 1 });
  fieldKnob('f2.mix', 'F2 MIX', top, 'f2_mix', { def: 1 });

  // Envelopes.
  for (let n = 1; n <= 4; n++) {
    const env = (p) => p.env[n - 1];
    const e = 'env' + n + '.';
    fieldKnob(e + 'delay', 'DELAY', env, 'delay', { fmt: delayText });
    fieldKnob(e + 'attack', 'ATTACK', env, 'attack', { def: 2000 / 32767,
      fmt: (v) => timeText(envSec(v)) });
    fieldKnob(e + 'decay', 'DECAY', env, 'decay', { def: 16000 / 32767, fmt: delayText });
    fieldKnob(e + 'sustain', 'SUSTAIN', env, 'sustain', { def: 1, fmt: percent });
    fieldKnob(e + 'release', 'RELEASE', env, 'release', { def: 12000 / 32767, fmt: delayText });
    fieldKnob(e + 'sust_time', 'S-TIME', env, 'sust_time', { fmt: delayText });
    def(e + 'att_level', { label: 'A-LEVEL', def: 1,
      get: (p) => clamp(env(p).att_level / 32767, 0, 1),
      set: (p, v) => { env(p).att_level = q15(v); }, fmt: percent });
    def(e + 'dec_level', { label: 'D-LEVEL', def: 1,
      get: (p) => uq(env(p).dec_level < 0 ? env(p).sustain : env(p).dec_level),
      set: (p, v) => { env(p).dec_level = q15(v); }, fmt: percent });
    flagSwitch(e + 'loop', 'LOOP', env, QZP.ENV_LOOP, 'LOOP', 'ONE SHOT');
  }

  // Macros.
  for (let n = 1; n <= 8; n++) {
    def('macro' + n, { label: 'MACRO ' + n,
      get: (p) => clamp(p.macro[n - 1] / 32767, 0, 1),
      set: (p, v) => { p.macro[n - 1] = q15(v); }, fmt: percent });
  }

  // A source's send: its first slot with a destination.
  function sendPair(prefix, label, src) {
    def(prefix + '.dest', { label, kind: 'detent', max: 24, labels: DST_LABELS,
      get: (p) => { const s = sendSlot(p, src); return s < 0 ? 0 : p.mod[s].dst; },
      set: (p, v) => { setSendDest(p, src, v); },
      fmt: (v) => DST_LABELS[v] });
    def(prefix + '.amt', { label: 'AMOUNT', min: -1, max: 1, def: 0.5, bipolar: true, scale: 'pm',
      get: (p) => { const s = sendSlot(p, src); return s < 0 ? 0 : uq(p.mod[s].amount); },
      set: (p, v) => { const s = sendSlot(p, src); if (s >= 0) p.mod[s].amount = q15(v); },
      fmt: signedPercent });
  }

  const STEPPER_LEVELS = [127, 32, 80, -40, 100, 0, 60, -90];
  const PERFORMER_SHAPES = [10, 0, 11, 1];

  // Modulators (shown as modulators 5 to 8).
  for (let n = 1; n <= 4; n++) {
    const lfo = (p) => p.lfo[n - 1];
    const l = 'lfo' + n + '.';
    def(l + 'kind', { label: 'TYPE', kind: 'detent', max: 2, labels: SLOT_KINDS,
      get: (p) => (lfo(p).wave === W.PERFORMER ? 1 : lfo(p).wave === W.STEPPER ? 2 : 0),
      set: (p, v) => {
        const o = lfo(p);
        const current = o.wave === W.PERFORMER ? 1 : o.wave === W.STEPPER ? 2 : 0;
        if (v === current) return;
        o.wave = [W.SINE, W.PERFORMER, W.STEPPER][v];
        const untouched = o.step_level.every((x) => x === 127) && o.step_shape.every((x) => x === 0);
        if (v === 0 || !untouched) return;
        for (let k = 0; k < 16; k++) {
          if (v === 1) { o.step_shape[k] = PERFORMER_SHAPES[k % 4]; o.step_level[k] = 127; }
          else { o.step_shape[k] = 0; o.step_level[k] = STEPPER_LEVELS[k % 8]; }
        }
      },
      fmt: (v) => SLOT_KINDS[v] });
    def(l + 'wave', { label: 'WAVE', kind: 'detent', max: 5, labels: LFO_WAVE_LABELS,
      get: (p) => (lfo(p).wave <= 5 ? lfo(p).wave : 0),
      set: (p, v) => { if (lfo(p).wave <= 5) lfo(p).wave = v; },
      fmt: (v) => LFO_WAVE_LABELS[v] });
    fieldKnob(l + 'rate', 'RATE', lfo, 'rate', { def: 0.49, fmt: (v) => freqText(lfoHz(v)) });
    flagSwitch(l + 'sync', 'SYNC', lfo, QZP.LFO_SYNC, 'TEMPO', 'FREE');
    def(l + 'div', { label: 'DIVISION', kind: 'detent', max: 12, def: 8, labels: SYNC_LABELS,
      get: (p) => lfo(p).sync_div, set: (p, v) => { lfo(p).sync_div = clamp(v, 0, 12); },
      fmt: (v) => SYNC_LABELS[v] });
    flagSwitch(l + 'key', 'RETRIG', lfo, QZP.LFO_KEYSYNC, 'KEY', 'FREE');
    flagSwitch(l + 'uni', 'UNIPOLAR', lfo, QZP.LFO_UNIPOLAR, 'UNI', 'BI');
    fieldKnob(l + 'glide', 'GLIDE', lfo, 'glide', { fmt: percent });
    sendPair('lfo' + n, 'SEND TO', SRC['LFO' + n]);
  }
  sendPair('wheel', 'MOD WHEEL TO', SRC.MODWHEEL);
  sendPair('vel', 'VELOCITY TO', SRC.VEL);
  sendPair('env2', 'ENV 2 TO', SRC.ENV2);

  // Matrix slots.
  for (let n = 1; n <= 16; n++) {
    const slot = (p) => p.mod[n - 1];
    const m = 'mod' + n + '.';
    def(m + 'src', { label: 'SOURCE', kind: 'detent', max: 24, labels: SRC_LABELS,
      get: (p) => slot(p).src, set: (p, v) => { slot(p).src = clamp(v, 0, 24); },
      fmt: (v) => SRC_LABELS[v] });
    def(m + 'dst', { label: 'DESTINATION', kind: 'detent', max: 24, labels: DST_LABELS,
      get: (p) => slot(p).dst, set: (p, v) => { slot(p).dst = clamp(v, 0, 24); },
      fmt: (v) => DST_LABELS[v] });
    def(m + 'amt', { label: 'DEPTH', min: -1, max: 1, def: 0.5, bipolar: true, scale: 'pm',
      get: (p) => uq(slot(p).amount), set: (p, v) => { slot(p).amount = q15(v); },
      fmt: signedPercent });
  }

  // Effects.
  for (const unit of FX_UNITS) {
    for (const [key, label] of unit.knobs) {
      const id = unit.id + '.' + key;
      if (key === 'mode' || key === 'type' || key === 'time') continue;
      def(id, { label, fx: true, available: () => fxAvailable(id),
        get: (p) => fxRead(p, id), set: (p, v) => fxWrite(p, id, v) });
    }
    if (unit.level) {
      def(unit.id + '.on', { label: 'ON', kind: 'switch', fx: true,
        get: (p) => (fxIsOn(p, unit.id) ? 1 : 0), set: (p, v) => fxSetOn(p, unit.id, Boolean(v)),
        fmt: (v) => (v ? 'ON' : 'OFF') });
    }
  }
  for (const id of ['ensemble.rate', 'ensemble.depth']) {
    def(id, { label: id === 'ensemble.rate' ? 'RATE' : 'DEPTH', fx: true,
      get: (p) => fxRead(p, id), set: (p, v) => fxWrite(p, id, v) });
  }
  def('ensemble.mode', { label: 'MODE', kind: 'detent', max: 4, labels: ENS_MODES, fx: true,
    get: (p) => clamp(p.fx.ens_mode, 0, 4), set: (p, v) => { p.fx.ens_mode = v; },
    fmt: (v) => ENS_MODES[v] });
  def('reverb.type', { label: 'TYPE', kind: 'detent', max: 1, def: 1, labels: REV_TYPES, fx: true,
    get: (p) => (p.fx.rev_type === undefined ? 1 : p.fx.rev_type),
    set: (p, v) => { p.fx.rev_type = v; },
    fmt: (v) => REV_TYPES[v] });
  for (const unit of ['echo', 'oilcan']) {
    const timeField = unit === 'echo' ? 'bbd_time' : 'oil_time';
    def(unit + '.sync', { label: 'SYNC', kind: 'switch', fx: true,
      get: (p) => (nibble(p, unit) !== 0 ? 1 : 0),
      set: (p, v) => { if (v) syncOn(p, unit); else setNibble(p, unit, 0); },
      fmt: (v) => (v ? 'TEMPO' : 'FREE') });
    def(unit + '.div', { label: 'DIVISION', kind: 'detent', max: 12, def: 5, labels: SYNC_LABELS,
      fx: true,
      get: (p) => (nibble(p, unit) === 0 ? 5 : Math.min(nibble(p, unit) - 1, 12)),
      set: (p, v) => setNibble(p, unit, v + 1),
      fmt: (v) => SYNC_LABELS[v] });
    def(unit + '.time', { label: 'TIME', fx: true,
      get: (p) => (nibble(p, unit) !== 0 ? Math.min(nibble(p, unit) - 1, 12) / 12 :
        clamp(p.fx[timeField] / 32767, 0, 1)),
      set: (p, v) => {
        if (nibble(p, unit) !== 0) setNibble(p, unit, clamp(R(12 * v), 0, 12) + 1);
        else p.fx[timeField] = q15(v);
      },
      fmt: (v, p) => (p ? fmtDelay(p, unit) : R(1000 * v) + ' ms') });
  }

  // ---- Access by id -----------------------------------------------------------------------------

  function lookup(id) {
    if (!Object.prototype.hasOwnProperty.call(P, id)) throw new Error('unknown parameter ' + id);
    return P[id];
  }
  function get(patch, id) { return lookup(id).get(patch); }
  function set(patch, id, v) {
    const d = lookup(id);
    v = clamp(v, d.min, d.max);
    if (d.kind !== 'knob') v = R(v);
    d.set(patch, v);
    return d.get(patch);
  }
  function format(id, v, patch) {
    const d = lookup(id);
    if (d.kind !== 'knob') v = R(v);
    return d.fmt ? d.fmt(v, patch) : dial(v);
  }

  return {
    P, get, set, format, clone, setName,
    findSlot, routeAmount, setRoute, sendSlot, setSendDest, routesTo, addRoute, removeRoute,
    setRouteAmountAt,
    oscRangeIndex, setOscRange, oscFreq, setOscFreq, oscWave, setOscWave,
    fxAvailable, fxIsOn, fxSetOn, delayPlays, fmtDelay, FX_FIELDS, FX_UNITS,
    clamp, q15, uq, envSec, secToEnv, cutoffHz, hzToCutoff, lfoHz, hzToLfo,
    perfShape, PERF_NAMES,
    FILTER_ENUM, FILTER_SELECT, FILTER2_SELECT, W, LFO_WAVE_LABELS, SLOT_KINDS, RANGE_LABELS,
    RANGE_SEMIS, WAVE_NAMES, WAVETABLE_NAMES, VOICE_MODES, SYNC_LABELS, SYNC_BEATS, ENS_MODES,
    REV_TYPES, OSC_TARGETS, SRC, DST, SRC_LABELS, SRC_SHORT, DST_LABELS, KNOB_DST, KNOB_SLOTS,
    OSC_ON: QZP.OSC_ON, OSC_RESET: QZP.OSC_RESET, OSC_LO: QZP.OSC_LO, ENV_LOOP: QZP.ENV_LOOP,
    LFO_KEYSYNC: QZP.LFO_KEYSYNC, LFO_UNIPOLAR: QZP.LFO_UNIPOLAR, LFO_SYNC: QZP.LFO_SYNC,
  };
});
