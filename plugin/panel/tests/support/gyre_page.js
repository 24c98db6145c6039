/*
 * The GYRE page in jsdom: gyre.html with desktop_shim.js and gyre.js run in it, a fake plug-in
 * channel (window.__JUCE__) that records every event, fake timers and a fake clock, and
 * helpers for pointer, wheel, key and drop events. Element boxes are the stage's own units
 * (jsdom has no layout), set per element with `box`.
 */
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');
const { installClock } = require('./page');

const panel = path.join(__dirname, '..', '..');
const read = (name) => fs.readFileSync(path.join(panel, name), 'utf8');

async function openGyre({ width = 1600, height = 1000, shim = true, channel = true } = {}) {
  const errors = [];
  const console = new VirtualConsole();
  console.on('jsdomError', (e) => { if (!/Not implemented/.test(e.message)) errors.push(e); });
  const dom = new JSDOM(read('gyre.html'), {
    url: 'https://panel.test/gyre.html', runScripts: 'outside-only', pretendToBeVisual: true, virtualConsole: console,
  });
  const window = dom.window;
  const document = window.document;
  const sent = [];
  if (channel) {
    window.__JUCE__ = { backend: { emitEvent(id, payload) { sent.push([id, JSON.parse(JSON.stringify(payload))]); } } };
  }
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });

  // Timers and the clock are the test's: nothing waits on real time.
  const clock = installClock(window, 1000);
  const advance = clock.advance;

  const context = dom.getInternalVMContext();
  const vm = require('node:vm');
  const run = (name) => new vm.Script(read(name), { filename: name }).runInContext(context);
  if (shim) run('desktop_shim.js');
  run('gyre.js');
  if (document.readyState === 'loading') await new Promise((r) => document.addEventListener('DOMContentLoaded', r));

  const $ = (sel) => document.querySelector(sel);
  const $$ = (sel) => Array.from(document.querySelectorAll(sel));
  const mouse = (type, el, o = {}) => {
    const e = new window.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0, clientX: 0, clientY: 0 }, o));
    el.dispatchEvent(e);
    return e;
  };
  const page = {
    dom, window, document, sent, errors, clock, advance, $, $$,
    ops: () => sent.map(([, p]) => p),
    opsNamed: (op) => sent.map(([, p]) => p).filter((p) => p.op === op),
    clear: () => { sent.length = 0; },
    state: (st) => window.GYR.state(st),
    meter: (m) => window.GYR.meter(m),
    values: (v) => window.GYR.values(v),
    debug: () => window.GYR._debug(),
    // Gives an element a box (in screen pixels).
    box: (el, left, top, width, height) => {
      el.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top });
    },
    down: (el, o) => mouse('pointerdown', el, o),
    move: (el, o) => mouse('pointermove', el, o),
    up: (el, o) => mouse('pointerup', el, o),
    click: (el, o) => { mouse('pointerdown', el, o); mouse('pointerup', el, o); },
    dblclick: (el, o) => mouse('dblclick', el, o),
    // A vertical drag by dy screen pixels (positive = up).
    drag: (el, dy, o = {}) => {
      mouse('pointerdown', el, Object.assign({ clientY: 500 }, o));
      mouse('pointermove', el, Object.assign({ clientY: 500 - dy }, o));
      mouse('pointerup', el, Object.assign({ clientY: 500 - dy }, o));
    },
    wheel: (el, deltaY, o = {}) => {
      const e = new window.WheelEvent('wheel', Object.assign({ bubbles: true, cancelable: true, deltaY }, o));
      el.dispatchEvent(e);
      return e;
    },
    key: (key, target = document.body, o = {}) => {
      const e = new window.KeyboardEvent('keydown', Object.assign({ key, bubbles: true, cancelable: true }, o));
      target.dispatchEvent(e);
      return e;
    },
    // Drops files (real File objects or stand-ins) on an element.
    drop: (el, files) => {
      const e = new window.Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: { files, dropEffect: '' } });
      el.dispatchEvent(e);
      return e;
    },
    text: (sel) => { const e = typeof sel === 'string' ? document.querySelector(sel) : sel; return e ? e.textContent : null; },
    // The text of a nixie readout, "_" for a dim cell.
    nixie: (el) => Array.from(el.children).map((c) => (c.classList.contains('dim') ? '_' : c.textContent)).join(''),
  };
  return page;
}

// Waits (on the event loop, not on time) until `done` answers true; for file reads.
async function until(done, what = 'condition') {
  for (let i = 0; i < 2000; i++) {
    if (done()) return;
    await new Promise((r) => setImmediate(r));
  }
  throw new Error(`never happened: ${what}`);
}

module.exports = { openGyre, until };
