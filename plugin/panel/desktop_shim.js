// desktop_shim.js: the plug-in's bridge in every panel document, run before the page's own
// scripts (after window.QZHostInit and window.__JUCE__ are set). It defines window.AndroidSynth
// over the plug-in's asynchronous "qzm1" event channel, answering the calls that need an
// immediate result from local copies, and window.QZHost, through which the plug-in pushes data
// into the CINDERA page. It adds the mode switch to the CINDERA page, and the computer keyboard,
// browser-key blocking and Ctrl+wheel handling to both pages.
(function () {
  'use strict';
  var init = (window.QZHostInit && typeof window.QZHostInit === 'object') ? window.QZHostInit : {};

  function send(op, a) {
    try {
      var juce = window.__JUCE__;
      if (!juce || !juce.backend) return;
      juce.backend.emitEvent('qzm1', { op: op, a: a });
    } catch (e) { /* the page may be closing */ }
  }

  // The preset store's name rule.
  function safe(name) {
    var s = String(name).replace(/[^A-Za-z0-9 _.\-]/g, '_').trim();
    if (s === '' || s === '.' || s === '..') s = 'UNTITLED';
    return s.slice(0, 64);
  }

  var presets = Array.isArray(init.presets) ? init.presets.slice() : [];
  var status = (init.status && typeof init.status === 'object') ? init.status
    : { voices: 0, midi: 0, sampleRate: 44100, latencyMs: 0, midiDevices: ['HOST MIDI'] };
  var serial = (init.state && typeof init.state === 'object') ? (init.state.serial | 0) : 0;
  var lastUi = '';
  var octave = 0;
  var held = {};

  function pushUi() {
    var ui = window.QZUI;
    if (!ui || typeof ui.hostState !== 'function') return;
    var text;
    try { text = JSON.stringify(ui.hostState()); } catch (e) { return; }
    if (text !== lastUi) {
      lastUi = text;
      send('ui', [text]);
    }
  }
  function later(fn) { setTimeout(fn, 0); }

  window.AndroidSynth = {
    loadPreset: function (b64) {
      send('patch', [String(b64), serial]);
      later(pushUi);
      return 'ok';
    },
    noteOn: function (note, velocity) { send('midi', [0x90, note & 127, velocity & 127]); },
    noteOff: function (note) { send('midi', [0x80, note & 127, 0]); },
    pitchBend: function (v) { send('midi', [0xE0, v & 127, (v >> 7) & 127]); },
    controlChange: function (cc, value) { send('midi', [0xB0, cc & 127, value & 127]); },
    getStatus: function () {
      pushUi();
      return JSON.stringify(status);
    },
    listPresets: function () { return JSON.stringify(presets); },
    savePreset: function (name, b64) {
      var n = safe(name);
      presets = presets.filter(function (p) { return p.name !== n; });
      presets.push({ name: n, b64: String(b64) });
      presets.sort(function (x, y) { return x.name < y.name ? -1 : (x.name > y.name ? 1 : 0); });
      send('save', [n, String(b64)]);
      later(pushUi);
      return 'ok';
    },
    deletePreset: function (name) {
      var n = safe(name);
      var had = presets.some(function (p) { return p.name === n; });
      presets = presets.filter(function (p) { return p.name !== n; });
      send('delete', [n]);
      return had ? 'ok' : 'not found';
    },
    pickNmsv: function () { send('pick', []); },
    openSettings: function () { /* the plug-in has no settings screen */ }
  };

  window.QZHost = {
    isPlugin: true,
    initialState: function () { return init.state || null; },
    status: function (s) { if (s && typeof s === 'object') status = s; },
    presets: function (list) { if (Array.isArray(list)) presets = list; },
    patch: function (b64, newSerial) {
      serial = newSerial | 0;
      var ui = window.QZUI;
      if (ui && typeof ui.hostPatch === 'function') ui.hostPatch(String(b64));
    },
    restore: function (state) {
      if (!state || typeof state !== 'object') return;
      serial = state.serial | 0;
      var ui = window.QZUI;
      if (ui && typeof ui.hostRestore === 'function') ui.hostRestore(state);
      lastUi = '';
      pushUi();
    },
    toast: function (text) {
      var ui = window.QZUI;
      if (ui && typeof ui.toast === 'function') ui.toast(String(text));
    }
  };

  var gyrePage = /gyre\.html$/i.test(String((window.location && window.location.pathname) || ''));

  function addModeSwitch() {
    var foot = document.getElementById('panel-foot');
    if (!foot || document.getElementById('mode-switch')) return;
    var note = foot.querySelector('.foot-note');
    if (note) note.style.display = 'none';
    var style = document.createElement('style');
    style.textContent =
      '#mode-switch{margin-left:auto;margin-right:18px;display:flex;gap:0;padding:3px;border-radius:19px;' +
      'background:linear-gradient(#d9d4ca,#8d877c);box-shadow:0 2px 6px rgba(0,0,0,.6)}' +
      '#mode-switch .well{display:flex;background:#2a1d14;border-radius:16px}' +
      '#mode-switch button{width:92px;height:30px;border:0;border-radius:14px;background:transparent;' +
      'font-size:13px;font-weight:bold;letter-spacing:3px;color:rgba(243,233,210,.5);cursor:pointer}' +
      '#mode-switch button.active{color:#f6efde;background:linear-gradient(#f08a3c,#c9560f);' +
      'box-shadow:0 0 10px rgba(240,138,60,.7)}' +
      '#mode-switch button:not(.active):hover{color:#f6efde}';
    document.head.appendChild(style);
    var pill = document.createElement('div');
    pill.id = 'mode-switch';
    pill.title = 'Switch engine: CINDERA (wavetable synth) or GYRE (poly-convolution)';
    var well = document.createElement('div');
    well.className = 'well';
    [['CINDERA', 'gorse', true], ['GYRE', 'gyre', false]].forEach(function (b) {
      var button = document.createElement('button');
      button.textContent = b[0];
      button.value = b[1];
      if (b[2]) button.className = 'active';
      button.addEventListener('pointerdown', function (e) {
        if (button.classList.contains('active')) return;
        e.preventDefault();
        e.stopPropagation();
        send('mode', [button.value]);
      });
      well.appendChild(button);
    });
    pill.appendChild(well);
    foot.appendChild(pill);
    var title = foot.querySelector('.title');
    if (title) title.textContent = 'FERNHOLLOW';
    var hold = document.getElementById('title-hold');
    if (hold) hold.setAttribute('aria-label', 'Fernhollow (hold 3 seconds for settings)');
    var subtitle = foot.querySelector('.subtitle');
    if (subtitle) subtitle.textContent = 'CINDERA · WAVETABLE · ANALOG STYLE';
    document.title = 'Fernhollow';
  }

  if (!gyrePage) {
    document.addEventListener('DOMContentLoaded', function () {
      send('hello', []);
      addModeSwitch();
    });
  }

  var blockedKeys = ['F3', 'F5', 'F7', 'F11', 'F12', 'BrowserBack', 'BrowserForward', 'BrowserRefresh'];
  var blockedCtrl = ['r', 'f', 'p', 'g', 'j', 'u', 's', '+', '=', '-', '0'];
  var noteKeys = 'awsedftgyhujkolp';

  function editable(target) {
    if (!target) return false;
    var tag = String(target.tagName || '').toUpperCase();
    return tag === 'INPUT' || tag === 'TEXTAREA' || target.isContentEditable === true;
  }
  function cancel(e) {
    e.preventDefault();
    e.stopPropagation();
  }

  window.addEventListener('wheel', function (e) {
    if (e.ctrlKey) e.preventDefault();
  }, { passive: false, capture: true });

  window.addEventListener('keydown', function (e) {
    var key = String(e.key || '');
    if (blockedKeys.indexOf(key) >= 0 || (e.ctrlKey && blockedCtrl.indexOf(key.toLowerCase()) >= 0)) {
      cancel(e);
      return;
    }
    if (editable(e.target) || e.ctrlKey || e.altKey || e.metaKey) return;
    var k = key.toLowerCase();
    if (k === 'z' || k === 'x') {
      cancel(e);
      if (e.repeat) return;
      octave = Math.max(-3, Math.min(3, octave + (k === 'x' ? 1 : -1)));
      return;
    }
    var position = k.length === 1 ? noteKeys.indexOf(k) : -1;
    if (position < 0) return;
    cancel(e);
    if (e.repeat || Object.prototype.hasOwnProperty.call(held, k)) return;
    var note = Math.max(0, Math.min(127, 60 + 12 * octave + position));
    held[k] = note;
    window.AndroidSynth.noteOn(note, 100);
  }, true);

  window.addEventListener('keyup', function (e) {
    var k = String(e.key || '').toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(held, k)) return;
    var note = held[k];
    delete held[k];
    window.AndroidSynth.noteOff(note);
  }, true);

  window.addEventListener('blur', function () {
    Object.keys(held).forEach(function (k) { window.AndroidSynth.noteOff(held[k]); });
    held = {};
  });
})();
