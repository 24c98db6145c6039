/*
 * A fake browser window for the bridge scripts' tests: event listeners, the plug-in's event
 * channel (recording what is sent), a small document, timers run on demand, and key events.
 */
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

function makeElement(tag) {
  return {
    tagName: tag.toUpperCase(), children: [], style: {}, attributes: {}, listeners: {}, textContent: '',
    className: '', classList: { contains(c) { return false; } },
    appendChild(c) { this.children.push(c); return c; },
    setAttribute(k, v) { this.attributes[k] = v; },
    addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); },
    querySelector() { return null; }
  };
}

function makeWindow({ pathname = '/index.html', init, withChannel = true, androidSynth } = {}) {
  const listeners = {};
  const docListeners = {};
  const timers = [];
  const sent = [];
  const warnings = [];
  const byId = {};
  const document = {
    title: '',
    head: makeElement('head'),
    body: makeElement('body'),
    getElementById(id) { return byId[id] || null; },
    createElement: makeElement,
    addEventListener(type, fn) { (docListeners[type] = docListeners[type] || []).push(fn); }
  };
  const window = {
    location: { pathname },
    document,
    console: { log() {}, warn(...args) { warnings.push(args); } },
    setTimeout(fn) { timers.push(fn); return timers.length; },
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    JSON, Math, Object, Array, String, Uint8Array,
    localStorage: undefined
  };
  window.window = window;
  if (init !== undefined) window.QZHostInit = init;
  if (withChannel) window.__JUCE__ = { backend: { emitEvent(id, payload) { sent.push([id, JSON.parse(JSON.stringify(payload))]); } } };
  if (androidSynth) window.AndroidSynth = androidSynth;
  vm.createContext(window);
  const fire = (map, type, event) => (map[type] || []).forEach((fn) => fn(event));
  return {
    window, sent, warnings, byId,
    run(file) { vm.runInContext(fs.readFileSync(path.join(__dirname, '..', '..', file), 'utf8'), window, { filename: file }); },
    loaded() { fire(docListeners, 'DOMContentLoaded', {}); },
    runTimers() { while (timers.length) timers.shift()(); },
    // A key event; answers whether the page cancelled it.
    key(type, key, extra = {}) {
      let cancelled = false;
      const event = Object.assign({ key, target: document.body, ctrlKey: false, altKey: false, metaKey: false, repeat: false,
                                    preventDefault() { cancelled = true; }, stopPropagation() {} }, extra);
      fire(listeners, type, event);
      return cancelled;
    },
    blur() { fire(listeners, 'blur', {}); },
    wheel(ctrlKey) { let cancelled = false; fire(listeners, 'wheel', { ctrlKey, preventDefault() { cancelled = true; } }); return cancelled; },
    ops() { return sent.map(([, p]) => p); }
  };
}

module.exports = { makeWindow, makeElement };
