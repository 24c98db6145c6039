/*
 * The CINDERA page in jsdom for the DOM tests: index.html with its scripts run in page order
 * (the plug-in's shim first when asked), a fake clock that drives every timer and animation
 * frame, the plug-in's event channel or a recording native object, and pointer, wheel and key
 * events in stage pixels.
 */
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const root = path.join(__dirname, '..', '..');
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8');

// The page's scripts in the order index.html names them, as file names of plugin/panel.
function pageScripts(html) {
  return [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => path.basename(m[1]));
}

// Timers, intervals and animation frames on one fake clock.
function installClock(window, start) {
  let time = start;
  let seq = 0;
  const timers = new Map();
  const add = (fn, ms, repeat) => {
    const id = ++seq;
    timers.set(id, { fn, at: time + Math.max(0, Number(ms) || 0), every: repeat ? Math.max(1, Number(ms) || 0) : 0 });
    return id;
  };
  window.setTimeout = (fn, ms) => add(fn, ms, false);
  window.setInterval = (fn, ms) => add(fn, ms, true);
  window.clearTimeout = window.clearInterval = (id) => { timers.delete(id); };
  window.requestAnimationFrame = (fn) => add(() => fn(time), 16, false);
  window.cancelAnimationFrame = (id) => { timers.delete(id); };
  window.Date.now = () => time;
  const advance = (ms) => {
    const end = time + ms;
    for (;;) {
      let next = null;
      for (const [id, t] of timers) if (t.at <= end && (!next || t.at < next[1].at || (t.at === next[1].at && id < next[0]))) next = [id, t];
      if (!next) break;
      const [id, t] = next;
      time = t.at;
      if (t.every) t.at += t.every; else timers.delete(id);
      t.fn();
    }
    time = end;
  };
  return { advance, now: () => time, pending: () => timers.size };
}

/*
 * Options: width, height (the window), hash (the fragment, without "#"), shim (run the plug-in's
 * desktop_shim.js with `init` as QZHostInit and record its events), native (a window.AndroidSynth
 * to stand in for the plug-in without the shim), before (a function of the window, run before the
 * scripts).
 */
async function openPage(options = {}) {
  const { width = 1920, height = 1200, hash = '', shim = false, init, native, before } = options;
  const html = read('index.html');
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => {
    if (/Not implemented: HTMLCanvasElement/.test(String(e && e.message))) return;
    errors.push(e);
  });
  virtualConsole.on('error', (...a) => errors.push(a.join(' ')));
  const markup = html.replace(/<script src="[^"]+"><\/script>\n?/g, '');
  const dom = new JSDOM(markup, { runScripts: 'outside-only', pretendToBeVisual: true, virtualConsole,
    url: 'https://panel.invalid/index.html' + (hash ? '#' + hash : '') });
  const window = dom.window;
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true, writable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true, writable: true });
  const clock = installClock(window, 1000000);
  const events = [];
  if (shim) {
    if (init !== undefined) window.QZHostInit = init;
    window.__JUCE__ = { backend: { emitEvent(id, payload) { events.push(JSON.parse(JSON.stringify(payload))); } } };
  }
  if (native) window.AndroidSynth = native;
  if (before) before(window);
  const loaded = new Promise((resolve) => window.document.addEventListener('DOMContentLoaded', resolve));
  if (shim) window.eval(read('desktop_shim.js'));
  for (const file of pageScripts(html)) window.eval(read(file) + '\n//# sourceURL=' + file);
  await loaded;
  const page = new Page(window, clock, events, errors);
  return page;
}

class Page {
  constructor(window, clock, events, errors) {
    this.window = window;
    this.document = window.document;
    this.clock = clock;
    this.events = events;
    this.errors = errors;
  }
  get ui() { return this.window.QZUI; }
  get patch() { return this.window.QZUI.patch; }
  advance(ms) { this.clock.advance(ms); }
  $(selector) {
    const e = this.document.querySelector(selector);
    if (!e) throw new Error('no element ' + selector);
    return e;
  }
  $$(selector) { return [...this.document.querySelectorAll(selector)]; }
  // The stage position of an element's top left corner, from the positions the page gave it.
  stagePos(e) {
    let x = 0;
    let y = 0;
    for (let n = e; n && n.id !== 'stage'; n = n.parentNode) if (n._box) { x += n._box.x; y += n._box.y; }
    return { x, y };
  }
  centre(e) {
    const p = this.stagePos(e);
    const box = e._box || { w: 0, h: 0 };
    return { x: p.x + box.w / 2, y: p.y + box.h / 2 };
  }
  // The stage's transform as numbers.
  view() {
    const m = /translate\(([-\d.]+)px, ([-\d.]+)px\) scale\(([-\d.e]+)\)/.exec(this.$('#stage').style.transform);
    return { x: Number(m[1]), y: Number(m[2]), scale: Number(m[3]) };
  }
  // A pointer event at a stage point (converted to window pixels through the stage's transform).
  pointer(target, type, at, extra = {}) {
    const v = this.view();
    const e = new this.window.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0,
      clientX: v.x + at.x * v.scale, clientY: v.y + at.y * v.scale }, extra));
    Object.defineProperty(e, 'pointerId', { value: extra.pointerId === undefined ? 1 : extra.pointerId });
    Object.defineProperty(e, 'pointerType', { value: extra.pointerType || 'mouse' });
    target.dispatchEvent(e);
    return e;
  }
  // Press, optional moves (stage offsets from the press) and release on an element's centre.
  drag(target, moves, extra = {}) {
    const c = this.centre(target);
    this.pointer(target, 'pointerdown', c, extra);
    for (const [dx, dy] of moves) this.pointer(target, 'pointermove', { x: c.x + dx, y: c.y + dy }, extra);
    const last = moves.length ? moves[moves.length - 1] : [0, 0];
    this.pointer(target, 'pointerup', { x: c.x + last[0], y: c.y + last[1] }, extra);
  }
  tap(target, extra) { this.drag(target, [], extra); }
  wheel(target, deltaY, extra = {}) {
    const e = new this.window.WheelEvent('wheel', Object.assign({ bubbles: true, cancelable: true, deltaY }, extra));
    target.dispatchEvent(e);
    return e;
  }
  knob(id) { return this.$('.knob[data-id="' + id + '"] .hit'); }
  control(id) { return this.$('[data-id="' + id + '"]'); }
  // Patches the page sent (through the shim's "patch" op), decoded.
  sentPatches() {
    const Core = require('../../qz_core.js');
    return this.events.filter((e) => e.op === 'patch').map((e) => Core.qzpRead(Core.b64decode(e.a[0])));
  }
  text(selector) { return this.$(selector).textContent; }
}

// A native object that records the page's calls and answers like the plug-in's shim would.
function recordingNative(overrides = {}) {
  const calls = [];
  let presets = overrides.presets ? overrides.presets.slice() : [];
  const native = {
    calls,
    loadPreset: (b64) => { calls.push(['loadPreset', b64]); return overrides.loadAnswer !== undefined ? overrides.loadAnswer : 'ok'; },
    noteOn: (n, v) => calls.push(['noteOn', n, v]),
    noteOff: (n) => calls.push(['noteOff', n]),
    pitchBend: (v) => calls.push(['pitchBend', v]),
    controlChange: (cc, v) => calls.push(['controlChange', cc, v]),
    getStatus: () => JSON.stringify(overrides.status || { voices: 0, midi: 0, sampleRate: 44100, latencyMs: 0, midiDevices: ['HOST MIDI'] }),
    listPresets: () => JSON.stringify(presets),
    savePreset: (name, b64) => {
      calls.push(['savePreset', name, b64]);
      if (overrides.saveAnswer !== undefined) return overrides.saveAnswer;
      presets = presets.filter((p) => p.name !== name).concat([{ name, b64 }]);
      return 'ok';
    },
    deletePreset: (name) => { calls.push(['deletePreset', name]); presets = presets.filter((p) => p.name !== name); return 'ok'; },
    pickNmsv: () => calls.push(['pickNmsv']),
    openSettings: () => calls.push(['openSettings']),
    setPresets(list) { presets = list.slice(); },
    of(kind) { return calls.filter((c) => c[0] === kind); },
  };
  return native;
}

// An object or array of the page's realm as a plain value of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));

module.exports = { openPage, recordingNative, pageScripts, plain, installClock };
