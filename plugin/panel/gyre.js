// gyre.js: the GYRE page of the Fernhollow panel. It builds every control once, from the first
// full state the plug-in pushes, and from then on moves transforms and changes text. Every user
// action goes to the plug-in as an "o.*" event; the plug-in's state comes back through the five
// entry points of window.GYR. Names, files and plug-in texts are only ever set as text.
(function () {
  'use strict';

  var doc = document;
  var SVGNS = 'http://www.w3.org/2000/svg';
  var DOT = ' \u00b7 ';
  var STAGE_W = 1600;
  var STAGE_H = 1000;

  // ---------------------------------------------------------------- names

  var LAYER_PARAMS = ['LEVEL', 'PAN', 'BODY', 'TONE', 'GRAIN', 'MOTION', 'PITCH', 'TUNE', 'FINE', 'A', 'D', 'S', 'R',
    'VEL', 'FTYPE', 'CUT', 'RES', 'FDRIVE', 'FAMT', 'FA', 'FD', 'FS', 'FR', 'MODSRC', 'SCAN_RATE', 'SCAN_POS',
    'SCAN_LOOP', 'IR_PITCH', 'KEYTRACK', 'START', 'VEL_START', 'LOOP', 'LOOP_START', 'LOOP_END', 'XFADE', 'REVERSE',
    'STRETCH', 'TAPE', 'WOW', 'FLUTTER', 'BUMP', 'HISS'];
  // Core index of a layer parameter.
  function L(layer, name) { return 24 + 42 * layer + LAYER_PARAMS.indexOf(name); }

  var PUCK_X = 0, PUCK_Y = 1, DRY_X = 8, RATE = 12, SIZE_X = 14, WOBBLE = 16, DIR = 17, ROTATE = 18, DRIFT = 19,
    DRIVE = 20, MASTER = 21;
  var T_RATE = 1000, T_SPREAD = 1001, T_AGE = 1002, T_FX = 1003, T_MACRO = 1009;
  var HOLD = 0, CIRCLE = 1, FIG8 = 2, DRAWN = 3;

  var DIMS = ['BODY', 'TONE', 'GRAIN', 'MOTION', 'PITCH'];
  var FILTERS = ['OFF', 'LADDER 24', 'SVF LOW', 'SVF BAND', 'SVF HIGH'];
  var EFFECTS = ['OCT FUZZ', 'TAPE', 'ENSEMBLE', 'BBD ECHO', 'OIL CAN', 'TWIN TANK'];
  var ENSEMBLES = ['', 'I', 'II', 'I + II', 'VIBRATO'];
  var SYNCS = ['FREE', '1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2', '1 BAR',
    '2 BARS'];
  var SOURCES = ['NONE', 'MACRO 1', 'MACRO 2', 'MACRO 3', 'MACRO 4', 'MOD WHEEL', 'AFTERTOUCH', 'VELOCITY', 'KEY',
    'LFO 1', 'LFO 2', 'GYRE X', 'GYRE Y', 'EXT1 BAR SINE', 'EXT2 STEPPER', 'EXT3 S&H', 'EXT4 BEND', 'EXT5 SUSTAIN',
    'EXT6 NOTE ENV', 'EXT7 BEAT', 'EXT8 WALK'];
  var LIST_SOURCES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 18, 19, 20];
  var NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  var PATHS = ['HOLD', 'CIRCLE', 'FIG 8', 'DRAWN'];
  var WINDOWS = [0.1, 0.25, 0.5, 1.0];
  var DROP_PIECE = 524288;
  var DROP_LIMIT = 209715200;

  // ---------------------------------------------------------------- page model

  var M = {
    state: null,
    settings: null,
    hostValues: [],
    core: [],
    byTarget: {},
    byId: {},
    controls: [],
    assign: 0,
    insp: null,
    scale: 1,
    meter: null,
    meterCount: 0,
    inCh: -1,
    inHistory: [],
    lastMidi: -1,
    midiFlash: 0,
    needle: -50,
    built: false,
    envMode: ['AMP', 'AMP', 'AMP'],
    trail: [],
    localPuck: null,
    toastTimer: null
  };
  var E = {};          // the built elements the updates touch
  var overlays = {};   // overlay id -> {el, title, content}

  // ---------------------------------------------------------------- small helpers

  function clamp(v, lo, hi) { return v < lo ? lo : (v > hi ? hi : v); }
  function num(v, fallback) { return typeof v === 'number' && isFinite(v) ? v : fallback; }
  function rnd(v) { return v < 0 ? -Math.round(-v) : Math.round(v); }
  function round3(v) { return rnd(v * 1000) / 1000; }
  function round4(v) { return rnd(v * 10000) / 10000; }
  function round2(v) { return rnd(v * 100) / 100; }
  function now() { return Date.now(); }

  function make(tag, cls, parent, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (parent) parent.appendChild(e);
    return e;
  }
  function place(e, x, y, w, h) {
    e.style.position = 'absolute';
    e.style.left = x + 'px';
    e.style.top = y + 'px';
    if (w !== undefined && w !== null) e.style.width = w + 'px';
    if (h !== undefined && h !== null) e.style.height = h + 'px';
    return e;
  }
  function svg(tag, attrs, parent) {
    var e = doc.createElementNS(SVGNS, tag);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, String(attrs[k])); });
    if (parent) parent.appendChild(e);
    return e;
  }
  function attr(e, name, value) {
    value = String(value);
    if (e.getAttribute(name) !== value) e.setAttribute(name, value);
  }
  // Readouts are touched only when their text changes.
  function setText(e, text) {
    text = String(text);
    if (e.textContent !== text) e.textContent = text;
  }
  function lit(e, on, cls) { e.classList.toggle(cls || 'lit', !!on); }
  function show(e, on) { e.style.display = on ? '' : 'none'; }
  function clear(e) { while (e.firstChild) e.removeChild(e.firstChild); }
  function capture(e, ev) {
    if (ev.pointerId === undefined || !e.setPointerCapture) return;
    try { e.setPointerCapture(ev.pointerId); } catch (x) { /* the pointer is gone */ }
  }
  function primary(ev) { return ev.button === 0 || ev.button === undefined; }
  function stopWheel(ev) { ev.preventDefault(); ev.stopPropagation(); }
  function press(e, fn) {
    e.addEventListener('pointerdown', function (ev) {
      if (!primary(ev)) return;
      fn(ev);
    });
  }

  // ---------------------------------------------------------------- sending

  function send(op, a) {
    try {
      var juce = window.__JUCE__;
      if (!juce || !juce.backend) return;
      juce.backend.emitEvent('qzm1', { op: op, a: a === undefined ? [] : a });
    } catch (e) { /* the page may be closing */ }
  }

  // ---------------------------------------------------------------- text formats

  function two(v) {
    var r = clamp(Math.round(v), 0, 99);
    return r < 10 ? '_' + r : String(r);
  }
  function pct(v) { return rnd(100 * v) + ' %'; }
  function gainText(g) {
    if (!(g >= 0.0001)) return '-inf dB';
    var d = 20 * Math.log(g) / Math.LN10;
    return (Math.abs(d) < 0.05 ? '0.0' : d.toFixed(1)) + ' dB';
  }
  function freqText(hz) { return hz >= 1000 ? (hz / 1000).toFixed(2) + ' kHz' : Math.round(hz) + ' Hz'; }
  function secondsText(s) { return s < 1 ? Math.round(s * 1000) + ' ms' : s.toFixed(2) + ' s'; }
  function trimText(n) {
    var d = -24 + 48 * n;
    return (d > 0.05 ? '+' : '') + (Math.abs(d) < 0.05 ? '0.0' : d.toFixed(1)) + ' dB';
  }
  function panText(v) { return Math.abs(v) < 0.01 ? 'C' : (v < 0 ? 'L ' : 'R ') + rnd(100 * Math.abs(v)); }
  function plus(v) { return v > 0 ? '+' : ''; }
  function semisText(v) { return plus(v) + rnd(v) + ' st'; }
  function centsText(v) { return plus(v) + rnd(v) + ' c'; }
  function stretchText(v) { return v.toFixed(2) + 'x'; }
  function envAmountText(v) { return plus(v) + rnd(100 * v) + '%'; }
  function scanRateText(v) { return v < 0.001 ? 'FREEZE' : v.toFixed(2) + 'x'; }
  function pitchText(v) { return plus(v) + v.toFixed(1) + ' st'; }
  function lengthText(v) { return v <= 0 ? 'ALL' : secondsText(v); }
  function decayText(v) { return (v > 0 ? 'SHORT ' : (v < 0 ? 'LONG ' : '')) + rnd(100 * Math.abs(v)) + '%'; }
  function levelText(n) { return gainText(2 * n * n); }
  function noteName(n) {
    n = Math.round(n);
    if (!(n >= 0 && n <= 127)) return '?';
    return NOTE_NAMES[n % 12] + (Math.floor(n / 12) - 1);
  }
  function rateText(n) {
    if (M.settings && M.settings.sync) {
      var b = 64 >> clamp(Math.round(6 * n), 0, 6);
      if (b >= 4) return (b / 4) + (b === 4 ? ' BAR' : ' BARS');
      return b + (b === 1 ? ' BEAT' : ' BEATS');
    }
    if (n <= 0.0005) return 'STOP';
    var hz = 0.01 * Math.pow(2000, n);
    return hz < 1 ? (1 / hz).toFixed(1) + ' s' : hz.toFixed(2) + ' Hz';
  }

  // ---------------------------------------------------------------- values

  function info(c) { return M.core[c] || null; }
  function plainToNorm(c, v) {
    var i = info(c);
    if (!i) return clamp(num(v, 0), 0, 1);
    var min = num(i.min, 0), max = num(i.max, 1);
    v = num(v, min);
    var n = i.log ? Math.log(Math.max(v, min) / min) / Math.log(max / min) : (v - min) / (max - min);
    return clamp(num(n, 0), 0, 1);
  }
  function normToPlain(c, n) {
    var i = info(c);
    if (!i) return n;
    var min = num(i.min, 0), max = num(i.max, 1);
    var v = i.log ? min * Math.pow(max / min, n) : min + n * (max - min);
    return i.int ? Math.round(v) : v;
  }
  function hostRow(h) { return (M.state && Array.isArray(M.state.host) && M.state.host[h]) || null; }
  function hostValue(h) { return num(M.hostValues[h], 0); }
  function hostToPlain(h, n) {
    var row = hostRow(h);
    var i = row ? info(row.target) : null;
    if (!i) return n;
    var min = num(i.min, 0), max = num(i.max, 1);
    if (row.map === 'sq2') return max * n * n;
    if (row.map === 'log') return min * Math.pow(max / min, n);
    return min + n * (max - min);
  }
  // The current plain value of a core parameter: through its host parameter when it has one.
  function plainOf(c) {
    var h = M.byTarget[c];
    if (h !== undefined) return hostToPlain(h, hostValue(h));
    var core = M.settings && M.settings.core;
    return num(core && core[c], info(c) ? num(info(c).def, 0) : 0);
  }
  // Stores a core value the page edits directly and sends it when it changed.
  function setCore(c, v) {
    var core = M.settings.core;
    if (core[c] === v) return false;
    core[c] = v;
    send('o.set', [c, v]);
    markEdited();
    return true;
  }
  function coreName(c) { var i = info(c); return i && i.name ? String(i.name) : '#' + c; }

  function hasId(id) { return M.byId[id] !== undefined; }
  function setHost(h, n) {
    M.hostValues[h] = n;
    send('o.host', [h, n]);
  }
  function inputEntry(layer) { return M.settings.input.layers[layer]; }
  function switchOn(id, fallback) { return hasId(id) ? hostValue(M.byId[id]) > 0.5 : !!fallback; }
  function srcInput(layer) { return switchOn('gyre_l' + (layer + 1) + '_src_input', inputEntry(layer).src); }
  function impInput(layer) { return switchOn('gyre_l' + (layer + 1) + '_imp_input', inputEntry(layer).imp); }
  function gateOn(layer) { return switchOn('gyre_l' + (layer + 1) + '_input_gate', num(inputEntry(layer).gate, 0) !== 0); }
  function inputWindow(layer) { return num(inputEntry(layer).window, 0.25); }
  function motionOn() { return hasId('gyre_motion') ? hostValue(M.byId.gyre_motion) > 0.5 : M.settings.path !== 0; }
  function rememberedShape() {
    var s = M.settings;
    if (s.shape >= 1 && s.shape <= 3) return s.shape;
    if (s.path >= 1 && s.path <= 3) return s.path;
    return 1;
  }
  function setMotionValue(on) { if (hasId('gyre_motion')) M.hostValues[M.byId.gyre_motion] = on ? 1 : 0; }
  function desc(layer, side) { return M.settings.layers[layer][side]; }

  // ---------------------------------------------------------------- bindings

  function hostBind(target, text, def, mod) {
    return {
      def: def,
      target: mod === undefined ? target : mod,
      get: function () { var h = M.byTarget[target]; return h === undefined ? 0 : hostValue(h); },
      set: function (n) {
        var h = M.byTarget[target];
        if (h === undefined) return;
        setHost(h, n);
        markEdited();
      },
      text: function () { return text(this.get()); }
    };
  }
  function idBind(id, text, def) {
    return {
      def: def,
      target: null,
      get: function () { return hasId(id) ? hostValue(M.byId[id]) : def; },
      set: function (n) {
        if (!hasId(id)) return;
        setHost(M.byId[id], n);
        markEdited();
      },
      text: function () { return text(this.get()); }
    };
  }
  function coreBind(c, text) {
    var i = info(c);
    return {
      def: plainToNorm(c, i ? i.def : 0),
      target: c,
      step: i && i.int && i.max > i.min ? 1 / (i.max - i.min) : 0,
      get: function () { return plainToNorm(c, M.settings.core[c]); },
      set: function (n) { setCore(c, normToPlain(c, n)); },
      text: function () { return text ? text(num(M.settings.core[c], 0)) : pct(this.get()); }
    };
  }
  // A layer descriptor's key; sent on release, or at once for the wheel and a double-click.
  var SPEC_DEFAULTS = { start: 0, length: 0, pitch: 0, tilt: 0, damp: 0, age: 0, gain: 0.8, genSeconds: 2, printSeconds: 1.5 };
  function specBind(layer, side, key, min, max, text, square) {
    var def = key in SPEC_DEFAULTS ? SPEC_DEFAULTS[key] : 0;
    function norm(v) {
      var n = clamp((v - min) / (max - min), 0, 1);
      return square ? Math.sqrt(n) : n;
    }
    return {
      def: norm(def),
      target: null,
      get: function () { return norm(num(desc(layer, side)[key], def)); },
      set: function (n) { desc(layer, side)[key] = round3(min + (max - min) * (square ? n * n : n)); },
      commit: function () {
        var patch = {};
        patch[key] = num(desc(layer, side)[key], def);
        send(side === 'src' ? 'o.src' : 'o.imp', [layer, patch]);
        markEdited();
      },
      text: function () { return text(num(desc(layer, side)[key], def)); }
    };
  }

  // ---------------------------------------------------------------- pointer handling

  // Drag (150 units for knobs, 84 for sliders; six times longer with Shift or Ctrl), wheel and
  // double-click on a bound control. `jump` answers the value a press jumps to, or null.
  function dragValue(el, bind, range, redraw, after, jump) {
    var drag = null;
    function apply(v) {
      bind.set(v);
      redraw();
      if (after) after();
    }
    el.addEventListener('pointerdown', function (ev) {
      if (tryAssign(bind.target, ev)) return;
      if (!primary(ev)) return;
      ev.preventDefault();
      capture(el, ev);
      var start = bind.get();
      var to = jump ? jump(ev) : null;
      if (to !== null && to !== start) {
        apply(to);
        start = bind.get();
      }
      drag = { y: ev.clientY, v: start, moved: to !== null };
      el.classList.add('moving');
    });
    el.addEventListener('pointermove', function (ev) {
      if (!drag) return;
      var fine = ev.shiftKey || ev.ctrlKey ? 6 : 1;
      var v = clamp(drag.v + (drag.y - ev.clientY) / M.scale / (range * fine), 0, 1);
      if (bind.step) v = clamp(Math.round(v / bind.step) * bind.step, 0, 1);
      if (v !== bind.get()) {
        apply(v);
        drag.moved = true;
      }
    });
    function end() {
      if (!drag) return;
      var moved = drag.moved;
      drag = null;
      el.classList.remove('moving');
      if (moved && bind.commit) bind.commit();
    }
    el.addEventListener('pointerup', end);
    el.addEventListener('pointercancel', end);
    el.addEventListener('wheel', function (ev) {
      stopWheel(ev);
      if (!ev.deltaY) return;
      var step = bind.step || (ev.shiftKey || ev.ctrlKey ? 0.004 : 0.025);
      var v = clamp(bind.get() + (ev.deltaY < 0 ? step : -step), 0, 1);
      if (v === bind.get()) return;
      apply(v);
      if (bind.commit) bind.commit();
    }, { passive: false });
    el.addEventListener('dblclick', function (ev) {
      ev.preventDefault();
      if (M.assign) return;
      apply(bind.def);
      if (bind.commit) bind.commit();
    });
  }

  // ---------------------------------------------------------------- knobs, sliders, readouts

  function polar(c, r, deg) {
    var a = deg * Math.PI / 180;
    return [c + r * Math.sin(a), c - r * Math.cos(a)];
  }
  function arcPath(c, r, from, to) {
    var p = polar(c, r, from), q = polar(c, r, to);
    return 'M' + p[0].toFixed(2) + ' ' + p[1].toFixed(2) + 'A' + r.toFixed(2) + ' ' + r.toFixed(2) + ' 0 ' +
      (to - from > 180 ? 1 : 0) + ' 1 ' + q[0].toFixed(2) + ' ' + q[1].toFixed(2);
  }

  // A knob of size s: drawn once; only its rotating group, its value arc and its text change.
  // o: {x, y, size, ticks, arc, colour, label, bind, cell, after, list}
  function Knob(parent, o) {
    var s = o.size, c = s / 2;
    var R = o.ticks ? s / 2 / 1.34 : s / 2 / 1.12;
    var wrap = make('div', 'knob' + (o.cell ? ' cell' : '') + (o.cls ? ' ' + o.cls : ''), parent);
    if (!o.cell) place(wrap, o.x, o.y, s);
    var pic = svg('svg', { width: s, height: s, viewBox: '0 0 ' + s + ' ' + s, 'class': 'knob-svg' }, wrap);
    if (o.ticks) {
      for (var k = 0; k <= 10; k++) {
        var major = k === 0 || k === 5 || k === 10;
        var a = polar(c, 1.12 * R, -135 + 27 * k), b = polar(c, (major ? 1.27 : 1.2) * R, -135 + 27 * k);
        svg('line', { x1: a[0], y1: a[1], x2: b[0], y2: b[1], 'class': major ? 'tick major' : 'tick' }, pic);
      }
    }
    var arc = null;
    if (o.arc) {
      svg('path', { d: arcPath(c, 1.16 * R, -135, 135), 'class': 'arc-track' }, pic);
      arc = svg('path', { d: '', 'class': 'arc' }, pic);
      if (o.colour) arc.style.stroke = o.colour;
    }
    var g = svg('g', { 'class': 'knob-rot' }, pic);
    svg('circle', { cx: c, cy: c, r: R, 'class': 'knob-disc' }, g);
    var knurl = 2 * Math.PI * 0.93 * R / 80;
    svg('circle', { cx: c, cy: c, r: 0.93 * R, 'class': 'knob-knurl', 'stroke-dasharray': knurl.toFixed(3) + ' ' + knurl.toFixed(3),
      'stroke-width': Math.max(1, 0.1 * R).toFixed(2) }, g);
    svg('circle', { cx: c, cy: c, r: 0.8 * R, 'class': 'knob-cap' }, g);
    svg('circle', { cx: c, cy: c, r: 0.42 * R, 'class': 'knob-centre' }, g);
    var pointer = svg('line', { x1: c, y1: c - 0.5 * R, x2: c, y2: c - 0.9 * R, 'class': 'knob-pointer',
      'stroke-width': Math.max(1.6, 0.11 * R).toFixed(2) }, g);
    pointer.style.stroke = o.colour || '#f3b23a';
    var label = o.label ? make('div', 'knob-label', wrap, o.label) : null;
    var text = make('div', 'knob-text', wrap);
    var angle = null;
    var self = {
      el: wrap,
      label: label,
      bind: o.bind,
      update: function () {
        var v = clamp(num(o.bind.get(), 0), 0, 1);
        var deg = -135 + 270 * v;
        if (deg !== angle) {
          angle = deg;
          g.setAttribute('transform', 'rotate(' + deg.toFixed(2) + ' ' + c + ' ' + c + ')');
          if (arc) attr(arc, 'd', v <= 0.005 ? '' : arcPath(c, 1.16 * R, -135, deg));
        }
        setText(text, o.bind.text());
      }
    };
    if (o.bind.target !== null && o.bind.target !== undefined) wrap.classList.add('modable');
    dragValue(pic, o.bind, 150, self.update, o.after);
    (o.list || M.controls).push(self);
    self.update();
    return self;
  }

  // A readout of nixie cells: one character per cell, "_" shows a dim 0.
  function Nixie(parent, cls) {
    var e = make('div', 'nixie' + (cls ? ' ' + cls : ''), parent);
    e.dataset.text = '';
    return e;
  }
  function setNixie(e, text) {
    text = String(text);
    if (e.dataset.text === text && e.childNodes.length === text.length) return;
    e.dataset.text = text;
    while (e.childNodes.length > text.length) e.removeChild(e.lastChild);
    while (e.childNodes.length < text.length) make('span', 'cell', e);
    for (var i = 0; i < text.length; i++) {
      var cell = e.childNodes[i], ch = text.charAt(i);
      var dim = ch === '_';
      setText(cell, dim ? '0' : ch);
      lit(cell, dim, 'dim');
    }
  }

  // A vertical slider: a 12 x 84 track in a 96-unit slot, its thumb and a two-digit readout.
  function Slider(parent, x, y, label, bind) {
    var col = place(make('div', 'slider'), x, y);
    parent.appendChild(col);
    var read = Nixie(col, 'small');
    var slot = make('div', 'slot modable', col);
    var track = make('div', 'track', slot);
    var fill = make('div', 'fill', track);
    var thumb = make('div', 'thumb', slot);
    make('div', 'slider-label', col, label);
    var self = {
      el: col,
      bind: bind,
      update: function () {
        var v = clamp(bind.get(), 0, 1);
        fill.style.transform = 'scaleY(' + v.toFixed(4) + ')';
        thumb.style.transform = 'translateY(' + (6 + 84 - 2 - 80 * v - 5).toFixed(2) + 'px)';
        lit(thumb, v < 0.005, 'grey');
        setNixie(read, two(100 * v));
      }
    };
    dragValue(slot, bind, 84, self.update, null, function (ev) {
      if (thumb.contains(ev.target)) return null;
      var r = slot.getBoundingClientRect();
      return clamp((r.bottom / M.scale - 8 - ev.clientY / M.scale) / 80, 0, 1);
    });
    M.controls.push(self);
    self.update();
    return self;
  }

  // A row of buttons of which one (or none) is lit.
  function Pill(parent, x, y, words, onPress, cls) {
    var e = make('div', 'pill' + (cls ? ' ' + cls : ''), parent);
    if (x !== null) place(e, x, y);
    var buttons = words.map(function (w, k) {
      var b = make('div', 'pill-btn', e, w);
      press(b, function (ev) { onPress(k, ev); });
      return b;
    });
    return {
      el: e,
      buttons: buttons,
      light: function (k) { buttons.forEach(function (b, j) { lit(b, j === k); }); }
    };
  }

  function Lamp(parent, x, y, cls) {
    var e = make('div', 'lamp' + (cls ? ' ' + cls : ''), parent);
    if (x !== null) place(e, x, y);
    return e;
  }

  // ---------------------------------------------------------------- wood

  // The walnut texture of a canvas, drawn once from its seed at twice its size on the stage.
  function drawWood(canvas, seed) {
    var w = Math.round(2 * (parseFloat(canvas.style.width) || canvas.clientWidth || 0));
    var h = Math.round(2 * (parseFloat(canvas.style.height) || canvas.clientHeight || 0));
    canvas.width = w;
    canvas.height = h;
    var sm = Math.min(w, h), lg = Math.max(w, h);
    if (sm < 2 || lg < 2) return;
    var ctx = canvas.getContext ? canvas.getContext('2d') : null;
    if (!ctx) return;
    var work = doc.createElement('canvas');
    work.width = sm;
    work.height = lg;
    var g = work.getContext('2d');
    if (!g) return;
    var state = seed >>> 0;
    function draw() {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return state / 4294967296;
    }
    // A gradient across the short side, over the whole working canvas.
    function across(stops) {
      var gradient = g.createLinearGradient(0, 0, sm, 0);
      stops.forEach(function (stop) { gradient.addColorStop(stop[0], stop[1]); });
      g.fillStyle = gradient;
      g.fillRect(0, 0, sm, lg);
    }
    across([[0, '#2a160b'], [0.3, '#4a2a16'], [0.55, '#5b3520'], [0.8, '#43261a'], [1, '#25130a']]);
    var lines = Math.round(70 * Math.max(1, sm / 128));
    for (var i = 0; i < lines; i++) {
      var x0 = draw() * sm, amp = 2 + 9 * draw(), f = 0.0015 + 0.004 * draw(), phase = 6.28 * draw();
      var dark = draw() < 0.62;
      g.strokeStyle = dark ? 'rgba(20,8,3,' + (0.18 + 0.35 * draw()).toFixed(3) + ')'
        : 'rgba(170,110,66,' + (0.07 + 0.14 * draw()).toFixed(3) + ')';
      g.lineWidth = dark ? 0.6 + 2.6 * draw() : 0.6 + 1.6 * draw();
      g.beginPath();
      for (var y = 0; y <= lg; y += 12) {
        var x = x0 + Math.sin(y * f + phase) * amp + Math.sin(3.7 * y * f + 2 * phase) * amp * 0.25;
        if (y === 0) g.moveTo(x, y); else g.lineTo(x, y);
      }
      g.stroke();
    }
    var pores = Math.round(sm * lg / 60);
    for (var p = 0; p < pores; p++) {
      g.fillStyle = 'rgba(15,6,2,' + (0.15 + 0.3 * draw()).toFixed(3) + ')';
      var px = draw() * sm, py = draw() * lg;
      g.fillRect(px, py, 0.8, 2 + 5 * draw());
    }
    var knots = Math.max(1, Math.round(lg / 1200));
    for (var k = 0; k < knots; k++) {
      var kx = sm * (0.25 + 0.5 * draw()), ky = 200 + draw() * Math.max(1, lg - 400);
      g.lineWidth = 1.2;
      for (var r = 3; r < 26; r += 2.5) {
        g.strokeStyle = 'rgba(25,10,4,' + (0.35 - 0.01 * r).toFixed(3) + ')';
        g.beginPath();
        g.ellipse(kx, ky, 0.55 * r, 1.8 * r, 0, 0, 2 * Math.PI);
        g.stroke();
      }
    }
    across([[0, 'rgba(255,220,180,0)'], [0.42, 'rgba(255,220,180,0.10)'], [0.5, 'rgba(255,220,180,0.03)'], [1, 'rgba(0,0,0,0.2)']]);
    if (w > h) {
      // Turned a quarter turn clockwise into a wide canvas.
      ctx.translate(w, 0);
      ctx.rotate(Math.PI / 2);
    }
    ctx.drawImage(work, 0, 0);
  }
  function woodCanvas(parent, x, y, w, h, seed) {
    var c = make('canvas', 'wood', parent);
    place(c, x, y, w, h);
    c.dataset.seed = String(seed);
    return c;
  }
  function drawAllWood() {
    Array.prototype.forEach.call(doc.querySelectorAll('canvas.wood'), function (c) {
      drawWood(c, parseInt(c.dataset.seed, 10) || 0);
    });
  }

  // ---------------------------------------------------------------- construction

  function gradients(parent) {
    var defs = svg('svg', { width: 0, height: 0, 'class': 'defs', 'aria-hidden': 'true' }, parent);
    var d = svg('defs', null, defs);
    function radial(id, stops, attrs) {
      var g = svg('radialGradient', Object.assign({ id: id }, attrs || {}), d);
      stops.forEach(function (s) { svg('stop', { offset: s[0], 'stop-color': s[1], 'stop-opacity': s.length > 2 ? s[2] : 1 }, g); });
    }
    function linear(id, stops, attrs) {
      var g = svg('linearGradient', Object.assign({ id: id, x1: 0, y1: 0, x2: 0, y2: 1 }, attrs || {}), d);
      stops.forEach(function (s) { svg('stop', { offset: s[0], 'stop-color': s[1], 'stop-opacity': s.length > 2 ? s[2] : 1 }, g); });
    }
    linear('gy-chrome', [[0, '#fbfaf6'], [0.45, '#c9c4ba'], [0.55, '#a9a397'], [1, '#e9e5dc']], { x2: 1, y2: 1 });
    radial('gy-walnut', [[0, '#6a4026'], [0.7, '#3e2413'], [1, '#24140a']], { cx: 0.38, cy: 0.32, r: 0.75 });
    radial('gy-cream', [[0, '#fbf5e6'], [1, '#d9ccb0']], { cx: 0.4, cy: 0.35, r: 0.8 });
    radial('gy-halo', [[0, '#2a9d92', 0.34], [0.6, '#2a9d92', 0.12], [1, '#2a9d92', 0]]);
    radial('gy-glow', [[0, '#5fd3c6', 0.6], [1, '#2a9d92', 0]]);
    radial('gy-puck', [[0, '#ffb347', 0.55], [1, '#ffb347', 0]]);
    radial('gy-screen', [[0, '#2a1c12'], [0.75, '#1a120c'], [1, '#0d0906']], { cx: 0.5, cy: 0.45, r: 0.6 });
    linear('gy-wave', [[0, '#ffcf8a', 0.95], [0.5, '#ffb347', 0.8], [1, '#ffcf8a', 0.95]]);
  }

  function title(parent, x, y, text, cls) { return place(make('div', 'title' + (cls ? ' ' + cls : ''), parent, text), x, y); }

  function buildHeader(body) {
    var band = place(make('div', 'header'), 0, 0, 1476, 78);
    body.appendChild(band);
    woodCanvas(band, 0, 0, 1476, 78, 4242);
    place(make('div', 'chrome-line header-line', body), 0, 78, 1476);
    place(make('div', 'brand', band, 'FERNHOLLOW'), 22, 15);
    place(make('div', 'brand-sub', band, 'POLY-CONVOLUTION' + DOT + 'GYRE MODE'), 24, 49);

    var sw = place(make('div', 'mode-switch', band), 326, 20, 214, 38);
    var cindera = make('div', 'half', sw, 'CINDERA');
    cindera.title = 'CINDERA: the wavetable synth';
    make('div', 'half lit', sw, 'GYRE');
    press(cindera, function () { send('o.mode', ['gorse']); });

    var win = place(make('div', 'preset-window hbtn'), 556, 16, 470, 46);
    band.appendChild(win);
    E.presetNumber = Nixie(win, 'preset-number');
    make('div', 'preset-divider', win);
    E.presetName = make('div', 'preset-name', win);
    E.presetKind = make('div', 'preset-kind', win);
    press(E.presetName, function () { openBrowser(); });

    var left = place(make('div', 'arrow', band, '\u25c0'), 1036, 23);
    var right = place(make('div', 'arrow', band, '\u25b6'), 1072, 23);
    press(left, function () { stepPreset(-1); });
    press(right, function () { stepPreset(1); });
    var browse = place(make('div', 'hbtn button', band, 'BROWSE'), 1124, 25, 74, 26);
    var save = place(make('div', 'hbtn button', band, 'SAVE'), 1206, 25, 74, 26);
    press(browse, function () { openBrowser(); });
    press(save, function () { openSave(); });

    var status = place(make('div', 'status'), 1288, 20);
    band.appendChild(status);
    E.statusVoices = make('div', 'status-line', status, 'VOICES 00/48');
    E.statusCpu = make('div', 'status-line', status, 'CPU 0 %');
    E.statusRate = make('div', 'status-line', status, '48 kHz');

    var midi = place(make('div', 'lamp-row', band), 1390, 20);
    E.midiLamp = Lamp(midi, null, null, 'teal');
    make('span', 'lamp-word', midi, 'MIDI');
    var drift = place(make('div', 'lamp-row', band), 1390, 42);
    E.driftLamp = Lamp(drift, null, null, 'amber');
    make('span', 'lamp-word', drift, 'DRIFT');
  }

  // A layer window (source or impulse): dark glass in a chrome rim, with a drawing area.
  function LayerWindow(parent, x, y, w, h, dw, dh, cls) {
    var e = place(make('div', 'win ' + cls, parent), x, y, w, h);
    var glass = make('div', 'glass', e);
    var pic = svg('svg', { width: dw, height: dh, viewBox: '0 0 ' + dw + ' ' + dh, 'class': 'wave' }, glass);
    pic.style.left = ((w - dw) / 2) + 'px';
    pic.style.top = ((h - dh) / 2) + 'px';
    var centre = svg('line', { x1: 0, y1: dh / 2, x2: dw, y2: dh / 2, 'class': 'centre-line' }, pic);
    var wave = svg('path', { d: '', 'class': 'wave-fill' }, pic);
    var trace = svg('path', { d: '', 'class': 'wave-trace' }, pic);
    var hint = make('div', 'hint', glass);
    return { el: e, w: dw, h: dh, centre: centre, wave: wave, trace: trace, hint: hint };
  }

  function buildLayerCard(body, i) {
    var card = place(make('div', 'card layer-card'), 16, 98 + 210 * i, 1002, 196);
    body.appendChild(card);
    var c = { el: card };

    var tab = place(make('div', 'tab'), 10, 10, 64, 176);
    card.appendChild(tab);
    woodCanvas(tab, 0, 0, 64, 176, 300 + 91 * i);
    c.number = Nixie(tab, 'layer-number');
    setNixie(c.number, String(i + 1));
    make('div', 'tab-word layer-word', tab, 'LAYER');
    c.lamp = Lamp(tab, 26, 60, 'teal');
    make('div', 'tab-word level-word', tab, 'LEVEL');
    c.level = Knob(tab, { x: 14, y: 96, size: 36, ticks: false, arc: false,
      bind: hostBind(L(i, 'LEVEL'), levelText, Math.SQRT1_2), cls: 'level-knob' });

    title(card, 90, 14, 'SOURCE');
    c.srcPill = Pill(card, 150, 10, ['SAMPLE', 'SYNTH', 'INPUT'], function (k) {
      chooseSource(i, ['sample', 'synth', 'input'][k]);
    }, 'small');
    c.srcWin = LayerWindow(card, 90, 40, 212, 92, 160, 80, 'src-win');
    c.srcName = place(make('div', 'layer-name src-name', card), 90, 138, 212);
    c.srcSub = place(make('div', 'layer-sub', card), 90, 156, 212);

    var sign = svg('svg', { width: 30, height: 30, viewBox: '0 0 30 30', 'class': 'conv-sign' });
    card.appendChild(sign);
    place(sign, 306, 71);
    svg('circle', { cx: 15, cy: 15, r: 13, 'class': 'conv-disc' }, sign);
    for (var a = 0; a < 3; a++) {
      var p = polar(15, 6.5, 60 * a), q = polar(15, 6.5, 60 * a + 180);
      svg('line', { x1: p[0], y1: p[1], x2: q[0], y2: q[1], 'class': 'conv-star' }, sign);
    }

    title(card, 340, 14, 'IMPULSE');
    c.impPill = Pill(card, 404, 10, ['SMP', 'SYN', 'LIVE', 'INPUT'], function (k) {
      chooseImpulse(i, ['sample', 'synth', 'live', 'input'][k]);
    }, 'small');
    c.impWin = LayerWindow(card, 340, 40, 196, 92, 136, 76, 'imp-win');
    c.impName = place(make('div', 'layer-name imp-name', card), 340, 138, 196);
    c.impSub = place(make('div', 'layer-sub', card), 340, 156, 196);

    [[c.srcWin.el, c.srcName, 'src'], [c.impWin.el, c.impName, 'imp']].forEach(function (w) {
      press(w[0], function () { openInspector(i, w[2]); });
      press(w[1], function () { openInspector(i, w[2]); });
      w[1].classList.add('clickable');
      attachDrop(w[0], i, w[2]);
    });

    card.appendChild(place(make('div', 'divider'), 552, 14, null, 168));
    title(card, 566, 14, 'CONVOLVE MATRIX');
    c.sliders = DIMS.map(function (d, k) {
      return Slider(card, 566 + 58 * k, 32, d, hostBind(L(i, d), function (n) { return two(100 * n); }, k === 0 ? 1 : 0));
    });
    card.appendChild(place(make('div', 'divider'), 858, 14, null, 168));

    title(card, 874, 14, 'FILTER');
    c.filter = place(make('div', 'filter-label clickable', card), 918, 11, 76);
    press(c.filter, function (ev) {
      if (tryAssign(L(i, 'FTYPE'), ev)) return;
      filterMenu(i);
    });
    c.cutoff = Knob(card, { x: 876, y: 38, size: 50, ticks: true, arc: false, label: 'CUTOFF',
      bind: hostBind(L(i, 'CUT'), function (n) { return freqText(20 * Math.pow(1000, n)); }, 1) });
    c.res = Knob(card, { x: 944, y: 42, size: 42, ticks: true, arc: false, label: 'RES',
      bind: hostBind(L(i, 'RES'), pct, 0) });
    c.env = buildEnvelope(card, i);
    return c;
  }

  // The envelope editor: AMP (A, D, S, R) or FLT (FA, FD, FS, FR) of one layer.
  function envParams(i) {
    return M.envMode[i] === 'FLT' ? [L(i, 'FA'), L(i, 'FD'), L(i, 'FS'), L(i, 'FR')] : [L(i, 'A'), L(i, 'D'), L(i, 'S'), L(i, 'R')];
  }
  function envGeometry(i) {
    var p = envParams(i);
    var A = Math.max(0, plainOf(p[0])), D = Math.max(0, plainOf(p[1])), S = clamp(plainOf(p[2]), 0, 1), R = Math.max(0, plainOf(p[3]));
    var seg = 0.28 * 90;
    var xa = 3 + seg * Math.sqrt(A / 10), xd = xa + seg * Math.sqrt(D / 10), xs = xd + 0.16 * 90, xr = xs + seg * Math.sqrt(R / 20);
    return { xa: xa, xd: xd, xs: xs, xr: xr, ys: 3 + (1 - S) * 36, top: 3, bottom: 39 };
  }
  function buildEnvelope(card, i) {
    var win = place(make('div', 'env-win'), 874, 126, 116, 56);
    card.appendChild(win);
    var tag = make('div', 'env-tag clickable', win, 'AMP');
    var pic = svg('svg', { width: 96, height: 42, viewBox: '0 0 96 42', 'class': 'env-svg' }, win);
    var fill = svg('path', { d: '', 'class': 'env-fill' }, pic);
    var line = svg('path', { d: '', 'class': 'env-line' }, pic);
    var handles = [0, 1, 2].map(function () { return svg('circle', { r: 3.2, cx: 0, cy: 0, 'class': 'env-handle' }, pic); });
    var env = {
      update: function () {
        var g = envGeometry(i);
        var d = 'M3 39L' + g.xa.toFixed(2) + ' 3Q' + (g.xa + 0.25 * (g.xd - g.xa)).toFixed(2) + ' ' + g.ys.toFixed(2) + ' ' +
          g.xd.toFixed(2) + ' ' + g.ys.toFixed(2) + 'L' + g.xs.toFixed(2) + ' ' + g.ys.toFixed(2) + 'Q' +
          (g.xs + 0.2 * (g.xr - g.xs)).toFixed(2) + ' 39 ' + g.xr.toFixed(2) + ' 39';
        attr(line, 'd', d);
        attr(fill, 'd', d + 'Z');
        var at = [[g.xa, 3], [g.xd, g.ys], [g.xr, 39]];
        handles.forEach(function (h, k) { attr(h, 'cx', at[k][0].toFixed(2)); attr(h, 'cy', at[k][1].toFixed(2)); });
        var famt = plainOf(L(i, 'FAMT'));
        setText(tag, M.envMode[i] === 'FLT' ? 'FLT ' + (famt >= 0 ? '+' : '') + rnd(100 * famt) + '%' : 'AMP');
        lit(win, M.envMode[i] === 'FLT', 'flt');
      }
    };
    press(tag, function () {
      M.envMode[i] = M.envMode[i] === 'FLT' ? 'AMP' : 'FLT';
      env.update();
    });
    tag.addEventListener('wheel', function (ev) {
      stopWheel(ev);
      if (M.envMode[i] !== 'FLT' || !ev.deltaY) return;
      var c = L(i, 'FAMT');
      if (setCore(c, round2(clamp(plainOf(c) + (ev.deltaY < 0 ? 0.05 : -0.05), -1, 1)))) env.update();
    }, { passive: false });
    handles.forEach(function (h, k) {
      var dragging = false;
      h.addEventListener('pointerdown', function (ev) {
        if (tryAssign(envParams(i)[k === 2 ? 3 : k], ev)) return;
        if (!primary(ev)) return;
        ev.preventDefault();
        capture(h, ev);
        dragging = true;
      });
      h.addEventListener('pointermove', function (ev) {
        if (!dragging) return;
        var r = pic.getBoundingClientRect();
        var x = r.width > 0 ? (ev.clientX - r.left) * 96 / r.width : 0;
        var y = r.height > 0 ? (ev.clientY - r.top) * 42 / r.height : 0;
        var p = envParams(i), g = envGeometry(i);
        function t(dx, max) { var u = clamp(dx / 25.2, 0, 1); return round3(max * u * u); }
        if (k === 0) setCore(p[0], t(x - 3, 10));
        else if (k === 1) {
          setCore(p[1], t(x - g.xa, 10));
          setCore(p[2], round2(clamp(1 - (y - 3) / 36, 0, 1)));
        } else setCore(p[3], t(x - g.xs, 20));
        env.update();
      });
      function end() { dragging = false; }
      h.addEventListener('pointerup', end);
      h.addEventListener('pointercancel', end);
    });
    M.controls.push(env);
    return env;
  }

  function buildBottom(body) {
    place(make('div', 'chrome-line', body), 16, 738, 1444).style.opacity = '1';
    place(make('div', 'chrome-line', body), 56, 745, 1364).style.opacity = '0.8';
    place(make('div', 'chrome-line', body), 96, 752, 1284).style.opacity = '0.6';
    var card = place(make('div', 'card bottom-card'), 16, 772, 1444, 212);
    body.appendChild(card);

    title(card, 24, 16, 'MASTER');
    E.drift = Knob(card, { x: 22, y: 50, size: 78, ticks: true, arc: false, label: 'DRIFT', bind: hostBind(DRIFT, pct, 0.2) });
    E.tapeAge = Knob(card, { x: 122, y: 50, size: 78, ticks: true, arc: false, label: 'TAPE AGE',
      bind: hostBind(T_AGE, pct, 0, DRIVE) });
    card.appendChild(place(make('div', 'divider'), 226, 16, null, 180));

    title(card, 252, 16, 'EFFECTS');
    title(card, 320, 16, 'IN SERIES', 'dim');
    E.cups = EFFECTS.map(function (name, k) { return buildCup(card, k); });
    card.appendChild(place(make('div', 'divider'), 926, 16, null, 180));

    title(card, 938, 16, 'INPUT');
    title(card, 984, 16, 'SIDECHAIN', 'dim');
    var meter = place(make('div', 'in-meter'), 940, 46, 34, 90);
    card.appendChild(meter);
    E.inBars = [0, 1].map(function (k) {
      var bar = place(make('div', 'in-bar', meter), 4 + 14 * k, 12, 10, 76);
      return { el: bar, fill: make('div', 'in-fill', bar) };
    });
    E.inPeak = Lamp(meter, 12, 0, 'red small');
    E.noInput = place(make('div', 'no-input', card), 934, 74, 46);
    make('div', null, E.noInput, 'NO INPUT');
    make('div', null, E.noInput, 'BUS');
    show(E.noInput, false);
    E.inSub = place(make('div', 'in-sub'), 932, 146, 116);
    card.appendChild(E.inSub);
    title(card, 996, 48, 'TRIM', 'small-title');
    E.trim = Knob(card, { x: 994, y: 66, size: 36, ticks: false, arc: false, cls: 'trim-knob', bind: idBind('gyre_input_trim', trimText, 0.5) });
    card.appendChild(place(make('div', 'divider'), 1048, 16, null, 180));

    title(card, 1060, 16, 'MACROS');
    var assign = place(make('div', 'assign-button clickable', card, 'ASSIGN \u25be'), 1148, 13);
    assign.title = 'modulation slots: sources, targets, amounts';
    press(assign, function () { openAssignList(); });
    E.macros = [0, 1, 2, 3].map(function (k) { return buildMacro(card, k); });
    card.appendChild(place(make('div', 'divider'), 1346, 16, null, 180));

    title(card, 1352, 16, 'OUTPUT');
    buildVu(card);
    E.output = Knob(card, { x: 1366, y: 128, size: 48, ticks: true, arc: false, cls: 'output-knob', bind: hostBind(MASTER, levelText, Math.sqrt(0.4)) });
  }

  function buildCup(card, k) {
    var cup = place(make('div', 'cup'), 252 + 112 * k, 44, 104, 150);
    card.appendChild(cup);
    var lamp = Lamp(cup, 45, 12, 'amber clickable');
    lamp.title = 'on / bypass';
    var c = { el: cup, lamp: lamp };
    c.knob = Knob(cup, { x: 22, y: 30, size: 60, ticks: true, arc: false, cls: 'fx-knob', bind: hostBind(T_FX + k, function () { return ''; }, 0.3, null),
      after: function () { updateFx(); } });
    c.label = make('div', 'cup-label', cup, EFFECTS[k]);
    c.sub = make('div', 'cup-sub', cup);
    press(lamp, function () {
      var fx = M.settings.fx;
      fx.on[k] = !fx.on[k];
      send('o.fx', [k, fx.on[k]]);
      markEdited();
      updateFx();
    });
    if (k === 2 || k === 5) {
      c.label.classList.add('clickable');
      c.label.title = k === 2 ? 'click: ensemble mode' : 'click: twin tank / spring';
      press(c.label, function () {
        var fx = M.settings.fx;
        if (k === 2) {
          fx.ens = num(fx.ens, 1) % 4 + 1;
          send('o.fxopt', [{ ens: fx.ens }]);
        } else {
          fx.rev = fx.rev ? 0 : 1;
          send('o.fxopt', [{ rev: fx.rev }]);
        }
        markEdited();
        updateFx();
      });
    }
    if (k === 3 || k === 4) {
      c.sub.classList.add('clickable');
      c.sub.title = 'click: tempo sync';
      press(c.sub, function (ev) {
        var fx = M.settings.fx, key = k === 3 ? 'bbdSync' : 'oilSync';
        fx[key] = (num(fx[key], 0) + (ev.shiftKey ? 13 : 1)) % 14;
        var o = {};
        o[key] = fx[key];
        send('o.fxopt', [o]);
        markEdited();
        updateFx();
      });
    }
    return c;
  }

  function buildMacro(card, k) {
    var x = 1054 + 74 * k;
    var m = {};
    m.readout = place(Nixie(card, 'macro-readout clickable'), x + 22, 42);
    setNixie(m.readout, String(k + 1));
    m.readout.title = 'click, then click a control to assign this macro';
    press(m.readout, function () { setAssign(M.assign === k + 1 ? 0 : k + 1); });
    m.knob = Knob(card, { x: x + 6, y: 74, size: 54, ticks: false, arc: true, colour: '#e2681b', cls: 'macro-knob',
      bind: hostBind(T_MACRO + k, pct, 0.5, null) });
    m.name = place(make('div', 'macro-name clickable', card), x - 4, 148, 74);
    m.name.title = 'double-click to rename';
    m.name.addEventListener('dblclick', function () { renameMacro(k); });
    return m;
  }

  function buildVu(card) {
    var vu = place(make('div', 'vu'), 1352, 44, 76, 62);
    card.appendChild(vu);
    var pic = svg('svg', { width: 76, height: 62, viewBox: '0 0 76 62' }, vu);
    svg('rect', { x: 0, y: 0, width: 76, height: 62, rx: 6, 'class': 'vu-face' }, pic);
    var cx = 38, cy = 58;
    for (var k = 0; k <= 10; k++) {
      var a = -50 + 10 * k;
      var p = [cx + 40 * Math.sin(a * Math.PI / 180), cy - 40 * Math.cos(a * Math.PI / 180)];
      var q = [cx + (k % 5 === 0 ? 46 : 44) * Math.sin(a * Math.PI / 180), cy - (k % 5 === 0 ? 46 : 44) * Math.cos(a * Math.PI / 180)];
      svg('line', { x1: p[0], y1: p[1], x2: q[0], y2: q[1], 'class': a >= 28 ? 'vu-tick red' : 'vu-tick' }, pic);
    }
    var label = svg('text', { x: 38, y: 36, 'class': 'vu-word' }, pic);
    label.textContent = 'VU';
    E.needle = svg('line', { x1: cx, y1: cy, x2: cx, y2: cy - 48, 'class': 'vu-needle', transform: 'rotate(-50 38 58)' }, pic);
    svg('circle', { cx: cx, cy: cy, r: 3.2, 'class': 'vu-pivot' }, pic);
    E.outPeak = Lamp(card, 1408, 112, 'red small');
    title(card, 1380, 112, 'PEAK', 'small-title');
  }

  // ---------------------------------------------------------------- puck card

  var SW = 374, SH = 316, SCX = 187, SCY = 158;
  function fieldToScreen(x, y) { return [SCX + 0.82 * SCX * x, SCY - 0.82 * SCY * y]; }
  function screenToField(px, py) { return [(px - SCX) / (0.82 * SCX), (SCY - py) / (0.82 * SCY)]; }

  function buildPuckCard(body) {
    var card = place(make('div', 'card puck-card'), 1032, 98, 428, 616);
    body.appendChild(card);
    title(card, 26, 18, 'GYRE', 'gyre-title');

    var sw = place(make('div', 'motion-switch pill'), 80, 12);
    card.appendChild(sw);
    sw.title = 'gyre motion on / off (double-click the field to start, drag the puck to park it)';
    E.motionLamp = Lamp(sw, null, null, 'amber');
    make('span', 'motion-word', sw, 'MOTION');
    E.motionState = make('span', 'motion-state', sw, 'OFF');
    press(sw, function () { setMotion(!motionOn()); });

    E.pathPill = Pill(card, 182, 13, PATHS, function (k) { setPath(k); }, 'path-pill');

    var rim = place(make('div', 'screen-rim'), 20, 46, 388, 330);
    card.appendChild(rim);
    var screen = place(make('div', 'screen'), 7, 7, SW, SH);
    rim.appendChild(screen);
    var pic = svg('svg', { width: SW, height: SH, viewBox: '0 0 ' + SW + ' ' + SH, 'class': 'screen-svg' }, screen);
    E.screen = pic;
    [0.3, 0.55, 0.8].forEach(function (f) {
      svg('ellipse', { cx: SCX, cy: SCY, rx: SCX * f, ry: SCY * f, 'class': 'field-ring' }, pic);
    });
    svg('line', { x1: 20, y1: SCY, x2: 354, y2: SCY, 'class': 'field-axis' }, pic);
    svg('line', { x1: SCX, y1: 16, x2: SCX, y2: 300, 'class': 'field-axis' }, pic);
    E.halos = [0, 1, 2].map(function () { return svg('circle', { cx: 0, cy: 0, r: 70, 'class': 'halo' }, pic); });
    E.path = svg('path', { d: '', 'class': 'gyre-path' }, pic);
    E.ink = svg('path', { d: '', 'class': 'ink' }, pic);
    E.trail = svg('path', { d: '', 'class': 'trail' }, pic);
    E.lines = [0, 1, 2, 3].map(function () { return svg('line', { x1: SCX, y1: SCY, x2: SCX, y2: SCY, 'class': 'blend-line' }, pic); });
    E.nodes = [0, 1, 2, 3].map(function (k) {
      var g = svg('g', { 'class': k < 3 ? 'node layer-node' : 'node dry-node', transform: 'translate(' + SCX + ' ' + SCY + ')' }, pic);
      g.dataset.node = String(k);
      if (k < 3) {
        svg('circle', { r: 21, 'class': 'node-glow' }, g);
        svg('circle', { r: 15, 'class': 'node-disc' }, g);
        var t = svg('text', { x: 0, y: 4.6, 'class': 'node-number' }, g);
        t.textContent = String(k + 1);
      } else {
        svg('circle', { r: 16, 'class': 'node-grab' }, g);
        svg('circle', { r: 13, 'class': 'node-ring' }, g);
        var d = svg('text', { x: 0, y: 3, 'class': 'node-dry' }, g);
        d.textContent = 'DRY';
      }
      return g;
    });
    E.puck = svg('g', { 'class': 'puck', transform: 'translate(' + SCX + ' ' + SCY + ')' }, pic);
    svg('circle', { r: 20, 'class': 'puck-halo' }, E.puck);
    svg('circle', { r: 11, 'class': 'puck-ring' }, E.puck);
    svg('circle', { r: 4.5, 'class': 'puck-core' }, E.puck);
    E.centre = svg('path', { d: 'M-5 0H5M0 -5V5', 'class': 'centre-mark', transform: 'translate(' + SCX + ' ' + SCY + ')' }, pic);
    E.hint = svg('text', { x: SCX, y: SH - 44, 'class': 'screen-hint' }, pic);
    screenPointer(pic);

    card.appendChild(place(make('div', 'rule'), 20, 392, 388));
    E.motionKnobs = [
      ['RATE', hostBind(T_RATE, rateText, 0.35, RATE)],
      ['WOBBLE', hostBind(WOBBLE, pct, 0)],
      ['SPREAD', hostBind(T_SPREAD, pct, 0.7, SIZE_X)],
      ['PUCK DRIFT', idBind('gyre_puck_drift', pct, 0)]
    ].map(function (k, n) {
      return Knob(card, { x: 28 + 64 * n, y: 414, size: 48, ticks: true, arc: false, label: k[0], bind: k[1],
        after: n === 2 ? function () { updateField(); } : null });
    });
    title(card, 296, 410, 'SYNC', 'small-title');
    E.syncPill = Pill(card, 296, 424, ['ON', 'FREE'], function (k) {
      M.settings.sync = k === 0;
      send('o.sync', [M.settings.sync]);
      markEdited();
      updateAll();
    }, 'small');
    title(card, 296, 456, 'DIRECTION', 'small-title');
    E.dirPill = Pill(card, 296, 470, ['CW', 'CCW'], function (k) {
      M.settings.core[DIR] = k;
      send('o.set', [DIR, k]);
      markEdited();
      updateAll();
    }, 'small');
    card.appendChild(place(make('div', 'rule'), 20, 518, 388));
    E.blendTitle = place(make('div', 'title blend-title', card, 'BLEND' + DOT + 'PUCK X 0.00 Y 0.00'), 26, 530);
    E.blend = ['L1', 'L2', 'L3', 'DRY'].map(function (name, k) {
      var cell = place(make('div', 'blend-cell', card), 30 + 96 * k, 552);
      var n = Nixie(cell, 'blend-readout');
      setNixie(n, '_0');
      make('div', 'blend-label', cell, name);
      return n;
    });
  }

  function nodePoint(k) {
    var core = M.settings.core;
    var x = k < 3 ? 2 + 2 * k : DRY_X;
    return [clamp(num(core[x], 0), -1, 1), clamp(num(core[x + 1], 0), -1, 1)];
  }
  function pathCentre() { return [plainOf(PUCK_X), plainOf(PUCK_Y)]; }
  function spreadValue() { var h = M.byTarget[T_SPREAD]; return h === undefined ? 0.7 : hostValue(h); }

  // The path as field points: none for HOLD or a drawn path of two points or fewer.
  function pathPoints() {
    var s = M.settings, c = pathCentre(), sp = spreadValue(), pts = [];
    if (s.path === CIRCLE || s.path === FIG8) {
      var rot = 2 * Math.PI * plainOf(ROTATE), cr = Math.cos(rot), sr = Math.sin(rot);
      for (var i = 0; i <= 96; i++) {
        var th = 2 * Math.PI * i / 96;
        var ox = s.path === CIRCLE ? sp * Math.cos(th) : sp * Math.sin(th);
        var oy = s.path === CIRCLE ? sp * Math.sin(th) : 0.64 * sp * Math.sin(2 * th);
        pts.push([c[0] + ox * cr - oy * sr, c[1] + ox * sr + oy * cr]);
      }
    } else if (s.path === DRAWN && Array.isArray(s.drawn) && s.drawn.length > 2) {
      var mx = 0, my = 0;
      s.drawn.forEach(function (p) { mx += num(p[0], 0); my += num(p[1], 0); });
      mx /= s.drawn.length;
      my /= s.drawn.length;
      var k = sp / 0.7;
      s.drawn.forEach(function (p) {
        pts.push([clamp(c[0] + (num(p[0], 0) - mx) * k, -1, 1), clamp(c[1] + (num(p[1], 0) - my) * k, -1, 1)]);
      });
      pts.push(pts[0]);
    }
    return pts;
  }
  function lineThrough(points) {
    return points.map(function (p, i) { return (i ? 'L' : 'M') + p[0].toFixed(2) + ' ' + p[1].toFixed(2); }).join('');
  }

  function updateField() {
    if (!M.built) return;
    var halo = 0;
    E.nodes.forEach(function (g, k) {
      var p = fieldToScreen.apply(null, nodePoint(k));
      attr(g, 'transform', 'translate(' + p[0].toFixed(2) + ' ' + p[1].toFixed(2) + ')');
      if (k < 3) {
        attr(E.halos[halo], 'cx', p[0].toFixed(2));
        attr(E.halos[halo], 'cy', p[1].toFixed(2));
        halo++;
      }
    });
    attr(E.path, 'd', lineThrough(pathPoints().map(function (p) { return fieldToScreen(p[0], p[1]); })));
    var c = fieldToScreen.apply(null, pathCentre());
    attr(E.centre, 'transform', 'translate(' + c[0].toFixed(2) + ' ' + c[1].toFixed(2) + ')');
    show(E.centre, M.settings.path !== HOLD);
    updateMotion();
    var path = M.settings.path;
    setText(E.hint, path === DRAWN ? 'DRAW A LOOP' + DOT + 'GRAB THE PUCK TO PARK IT'
      : (path === HOLD ? 'DRAG THE PUCK' + DOT + 'DOUBLE-CLICK TO GYRE' : 'DRAG TO PARK THE PUCK'));
    if (!M.meter) {
      var centre = pathCentre();
      placePuck(centre[0], centre[1], [0.25, 0.25, 0.25, 0.25]);
    }
  }

  function placePuck(x, y, weights) {
    if (M.localPuck && now() < M.localPuck.until && M.settings.path === HOLD) {
      x = M.localPuck.x;
      y = M.localPuck.y;
    }
    var p = fieldToScreen(num(x, 0), num(y, 0));
    attr(E.puck, 'transform', 'translate(' + p[0].toFixed(2) + ' ' + p[1].toFixed(2) + ')');
    E.lines.forEach(function (line, k) {
      var n = fieldToScreen.apply(null, nodePoint(k));
      attr(line, 'x1', p[0].toFixed(2));
      attr(line, 'y1', p[1].toFixed(2));
      attr(line, 'x2', n[0].toFixed(2));
      attr(line, 'y2', n[1].toFixed(2));
      attr(line, 'stroke-opacity', (0.12 + 0.75 * num(weights && weights[k], 0)).toFixed(3));
    });
    M.trail.push(p);
    if (M.trail.length > 40) M.trail.shift();
    attr(E.trail, 'd', M.settings.path !== HOLD ? lineThrough(M.trail) : '');
  }

  function updateMotion() {
    var on = motionOn();
    setText(E.motionState, on ? 'ON' : 'OFF');
    lit(E.motionLamp, on);
    lit(E.motionState, on, 'on');
    E.pathPill.light(on ? M.settings.path : HOLD);
    var shape = rememberedShape();
    E.pathPill.buttons.forEach(function (b, k) { lit(b, !on && k === shape, 'resume'); });
  }

  function clearTrail() {
    M.trail = [];
    if (E.trail) attr(E.trail, 'd', '');
  }

  function setMotion(on) {
    var s = M.settings;
    if (on) {
      var k = rememberedShape();
      if (k === DRAWN && (!Array.isArray(s.drawn) || s.drawn.length < 3)) {
        s.shape = DRAWN;
        s.path = DRAWN;
        toast('DRAG ON THE SCREEN TO DRAW A LOOP');
      } else {
        s.path = k;
      }
    } else {
      s.path = HOLD;
    }
    setMotionValue(on);
    send('o.motion', [!!on]);
    clearTrail();
    markEdited();
    updateAll();
  }

  function setPath(k) {
    var s = M.settings;
    if (k === DRAWN && s.path === DRAWN) {
      toast('DRAG ON THE SCREEN TO DRAW A NEW LOOP');
      return;
    }
    if (k !== HOLD) s.shape = k;
    setMotionValue(k !== HOLD);
    clearTrail();
    if (k === DRAWN && (!Array.isArray(s.drawn) || s.drawn.length < 3)) {
      s.path = DRAWN;
      send('o.path', [DRAWN]);
      markEdited();
      updateAll();
      toast('DRAG ON THE SCREEN TO DRAW A LOOP');
      return;
    }
    s.path = k;
    send('o.path', [k]);
    markEdited();
    updateAll();
  }

  function lastWeights() { return M.meter && Array.isArray(M.meter.w) ? M.meter.w : [0.25, 0.25, 0.25, 0.25]; }

  function setPuck(x, y) {
    x = clamp(x, -1, 1);
    y = clamp(y, -1, 1);
    var hx = M.byTarget[PUCK_X], hy = M.byTarget[PUCK_Y];
    if (hx !== undefined) setHost(hx, (x + 1) / 2);
    if (hy !== undefined) setHost(hy, (y + 1) / 2);
    M.localPuck = { x: x, y: y, until: now() + 250 };
    markEdited();
    placePuck(x, y, lastWeights());
  }

  function parkPuck(x, y) {
    x = clamp(x, -1, 1);
    y = clamp(y, -1, 1);
    var hx = M.byTarget[PUCK_X], hy = M.byTarget[PUCK_Y];
    if (hx !== undefined) M.hostValues[hx] = (x + 1) / 2;
    if (hy !== undefined) M.hostValues[hy] = (y + 1) / 2;
    M.settings.path = HOLD;
    setMotionValue(false);
    send('o.park', [round4(x), round4(y)]);
    M.localPuck = { x: x, y: y, until: now() + 250 };
    clearTrail();
    markEdited();
    updateMotion();
    toast('PUCK PARKED' + DOT + 'DOUBLE-CLICK THE FIELD TO GYRE AGAIN');
  }

  // A drawn stroke resampled into 8..64 points, one every 0.05 of its length.
  function resampleLoop(points) {
    var totals = [0];
    for (var i = 1; i < points.length; i++) {
      totals.push(totals[i - 1] + Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]));
    }
    var total = totals[totals.length - 1];
    var n = Math.min(64, Math.max(8, Math.round(total / 0.05)));
    var out = [];
    for (var k = 0; k < n; k++) {
      var d = k * total / n;
      var j = 1;
      while (j < points.length - 1 && totals[j] < d) j++;
      var t = (d - totals[j - 1]) / Math.max(0.000001, totals[j] - totals[j - 1]);
      var a = points[j - 1], b = points[j];
      out.push([round3(a[0] + t * (b[0] - a[0])), round3(a[1] + t * (b[1] - a[1]))]);
    }
    return out;
  }

  function commitLoop(points) {
    var pts = resampleLoop(points);
    var s = M.settings;
    s.drawn = pts;
    s.path = DRAWN;
    s.shape = DRAWN;
    setMotionValue(true);
    send('o.drawn', [pts]);
    var hs = M.byTarget[T_SPREAD];
    if (hs !== undefined) setHost(hs, 0.7);
    var mx = 0, my = 0;
    pts.forEach(function (p) { mx += p[0]; my += p[1]; });
    setPuck(mx / pts.length, my / pts.length);
    updateAll();
    toast('GYRE PATH DRAWN');
  }

  function screenPointer(pic) {
    var drag = null;
    function fieldPoint(ev) {
      var r = pic.getBoundingClientRect();
      var px = r.width > 0 ? (ev.clientX - r.left) * SW / r.width : SCX;
      var py = r.height > 0 ? (ev.clientY - r.top) * SH / r.height : SCY;
      return screenToField(px, py);
    }
    function nodeOf(ev) {
      var t = ev.target;
      var g = t && t.closest ? t.closest('.node') : null;
      return g ? parseInt(g.dataset.node, 10) : -1;
    }
    function onPuck(ev) { return !!(ev.target && ev.target.closest && ev.target.closest('.puck')); }
    pic.addEventListener('pointerdown', function (ev) {
      if (!primary(ev)) return;
      var node = nodeOf(ev);
      if (M.assign) {
        tryAssign(node >= 0 ? (node < 3 ? 2 + 2 * node : DRY_X) : PUCK_X, ev);
        return;
      }
      ev.preventDefault();
      capture(pic, ev);
      var p = fieldPoint(ev);
      if (node >= 0) {
        drag = { node: node };
      } else if (onPuck(ev) || M.settings.path !== DRAWN) {
        drag = { puck: true };
        if (M.settings.path !== HOLD) parkPuck(p[0], p[1]); else setPuck(p[0], p[1]);
        updateField();
      } else {
        drag = { ink: [[clamp(p[0], -1, 1), clamp(p[1], -1, 1)]] };
        pic.classList.add('drawing');
      }
    });
    pic.addEventListener('pointermove', function (ev) {
      if (!drag) return;
      var p = fieldPoint(ev);
      if (drag.node !== undefined) {
        var x = round3(clamp(p[0], -1, 1)), y = round3(clamp(p[1], -1, 1));
        var ix = drag.node < 3 ? 2 + 2 * drag.node : DRY_X;
        M.settings.core[ix] = x;
        M.settings.core[ix + 1] = y;
        send('o.set', [ix, x]);
        send('o.set', [ix + 1, y]);
        markEdited();
        updateField();
      } else if (drag.puck) {
        setPuck(p[0], p[1]);
        updateField();
      } else if (drag.ink) {
        var last = drag.ink[drag.ink.length - 1];
        if (Math.hypot(p[0] - last[0], p[1] - last[1]) > 0.025) {
          drag.ink.push([clamp(p[0], -1, 1), clamp(p[1], -1, 1)]);
          attr(E.ink, 'd', lineThrough(drag.ink.map(function (q) { return fieldToScreen(q[0], q[1]); })));
        }
      }
    });
    function end() {
      if (!drag) return;
      var ink = drag.ink;
      drag = null;
      pic.classList.remove('drawing');
      if (!ink) return;
      attr(E.ink, 'd', '');
      if (ink.length >= 4) commitLoop(ink); else toast('DRAW A LONGER LOOP');
    }
    pic.addEventListener('pointerup', end);
    pic.addEventListener('pointercancel', end);
    pic.addEventListener('dblclick', function (ev) {
      if (nodeOf(ev) >= 0 || M.assign) return;
      if (!motionOn()) setMotion(true);
    });
  }

  // ---------------------------------------------------------------- updates

  function markEdited() {
    var p = M.settings.preset;
    if (p.dirty) return;
    p.dirty = true;
    updateHeader();
  }

  function presetList() {
    var st = M.state;
    var f = (Array.isArray(st.factory) ? st.factory : []).map(function (n) { return { kind: 'F', name: String(n) }; });
    var u = (Array.isArray(st.user) ? st.user : []).map(function (e) {
      return { kind: 'U', name: String(e && typeof e === 'object' ? e.name : e) };
    });
    return f.concat(u);
  }
  function currentPreset(list) {
    var p = M.settings.preset;
    var kind = p.kind === 'U' ? 'U' : 'F', name = String(p.name || '').toLowerCase();
    for (var i = 0; i < list.length; i++) if (list[i].kind === kind && list[i].name.toLowerCase() === name) return i;
    return -1;
  }
  function loadPreset(entry) {
    if (entry.kind === 'F') send('o.preset', ['F', (M.state.factory || []).map(String).indexOf(entry.name)]);
    else send('o.preset', ['U', entry.name]);
  }
  function stepPreset(d) {
    var list = presetList();
    if (!list.length) return;
    var i = currentPreset(list);
    loadPreset(list[i < 0 ? 0 : (i + d + list.length) % list.length]);
  }
  function updateHeader() {
    if (!M.built) return;
    var list = presetList(), i = currentPreset(list), p = M.settings.preset;
    setNixie(E.presetNumber, i >= 0 ? two(i + 1) : '__');
    setText(E.presetName, String(p.name || '').toUpperCase());
    setText(E.presetKind, (p.kind === 'U' ? 'USER' : 'FACTORY') + (p.dirty ? DOT + 'EDITED' : ''));
  }

  function updateLayer(i) {
    var c = M.cards[i], src = desc(i, 'src'), imp = desc(i, 'imp');
    var srcLive = srcInput(i), impLive = impInput(i);
    c.srcPill.light(srcLive ? 2 : (src.kind === 'sample' ? 0 : (src.kind === 'synth' ? 1 : -1)));
    c.impPill.light(impLive ? 3 : ['sample', 'synth', 'live'].indexOf(imp.kind));
    var ft = clamp(Math.round(plainOf(L(i, 'FTYPE'))), 0, FILTERS.length - 1);
    setText(c.filter, FILTERS[ft] + ' \u25be');
    lit(c.lamp, srcLive || src.kind !== 'off');
    drawLayerWindows(i);
  }

  function updateFx() {
    var fx = M.settings.fx;
    E.cups.forEach(function (c, k) {
      var on = !!fx.on[k];
      lit(c.lamp, on);
      lit(c.el, !on, 'bypassed');
      var label = EFFECTS[k];
      if (k === 2) label = 'ENSEMBLE ' + (ENSEMBLES[num(fx.ens, 1)] || 'I');
      if (k === 5) label = fx.rev ? 'SPRING' : 'TWIN TANK';
      setText(c.label, label);
      var sub = 'BYPASS';
      if (on) {
        sub = (k === 0 ? 'AMT ' : (k === 1 ? 'DRIVE ' : 'MIX ')) + rnd(100 * c.knob.bind.get()) + ' %';
        var sync = k === 3 ? num(fx.bbdSync, 0) : (k === 4 ? num(fx.oilSync, 0) : 0);
        if (sync > 0 && SYNCS[sync]) sub += DOT + SYNCS[sync];
      }
      setText(c.sub, sub);
    });
  }

  function updateMacros() {
    E.macros.forEach(function (m, k) {
      var macro = M.settings.macros[k] || {};
      setText(m.name, String(macro.name === undefined ? 'MACRO ' + (k + 1) : macro.name));
      lit(m.readout, M.assign === k + 1, 'waiting');
    });
  }

  function updateDriftLamp() {
    var h = M.byTarget[DRIFT];
    lit(E.driftLamp, h !== undefined && hostValue(h) > 0.001);
  }

  function updateControls() { M.controls.forEach(function (c) { c.update(); }); }

  function updateAll() {
    if (!M.built) return;
    updateControls();
    for (var i = 0; i < 3; i++) updateLayer(i);
    E.syncPill.light(M.settings.sync ? 0 : 1);
    E.dirPill.light(plainOf(DIR) > 0.5 ? 1 : 0);
    updateField();
    updateMacros();
    updateFx();
    updateHeader();
    updateDriftLamp();
    renderInspector();
  }

  // ---------------------------------------------------------------- layer windows

  function wavePath(values, w, h, root) {
    var n = Math.floor(values.length / 2);
    if (values.length < 4) return 'M0 ' + (h / 2) + 'L' + w + ' ' + (h / 2);
    function y(v) {
      v = clamp(num(v, 0), -1, 1);
      if (root) v = (v < 0 ? -1 : 1) * Math.sqrt(Math.abs(v));
      return (h / 2 - v * 0.46 * h).toFixed(2);
    }
    var top = [], bottom = [];
    for (var c = 0; c < n; c++) {
      var x = ((c + 0.5) * w / n).toFixed(2);
      top.push(x + ' ' + y(values[2 * c + 1]));
      bottom.push(x + ' ' + y(values[2 * c]));
    }
    return 'M' + top.join('L') + 'L' + bottom.reverse().join('L') + 'Z';
  }
  function tracePath(values, w, h) {
    if (!values.length) return '';
    var step = values.length > 1 ? w / (values.length - 1) : 0;
    return values.map(function (v, k) {
      return (k ? 'L' : 'M') + (k * step).toFixed(2) + ' ' + (h / 2 - clamp(num(v, 0), -1, 1) * 0.42 * h).toFixed(2);
    }).join('');
  }
  function drawWindow(win, peaks, trace, hint, isSource, root) {
    var has = Array.isArray(peaks) && peaks.length > 0;
    attr(win.wave, 'd', has && !trace ? wavePath(peaks, win.w, win.h, root) : '');
    attr(win.trace, 'd', has && trace ? tracePath(peaks, win.w, win.h) : '');
    show(win.centre, isSource && has && !trace && peaks.length >= 4);
    setText(win.hint, has ? '' : hint);
  }
  function inputPairs() {
    var h = M.inHistory.slice(-60), out = [];
    h.forEach(function (v) { out.push(-v, v); });
    return out;
  }
  function viewOf(i) {
    var v = M.state && Array.isArray(M.state.views) ? M.state.views[i] : null;
    return v && typeof v === 'object' ? v : {};
  }
  // The layer's names, sub-lines and waves; the live-input labels win over the views.
  function drawLayerWindows(i) {
    var c = M.cards[i], v = viewOf(i);
    [['src', srcInput(i), 'NO SOURCE', 'DROP A SAMPLE HERE'], ['imp', impInput(i), 'NO IMPULSE', 'DROP AN IMPULSE HERE']]
      .forEach(function (s) {
        var side = s[0], src = side === 'src', name = c[side + 'Name'], sub = c[side + 'Sub'], win = c[side + 'Win'];
        if (s[1]) {
          setText(name, 'LIVE INPUT');
          setText(sub, 'SIDECHAIN' + DOT + (src ? (gateOn(i) ? 'NOTE GATE' : 'THRU') : Math.round(1000 * inputWindow(i)) + ' ms WINDOW'));
          lit(sub, false, 'warn');
          drawWindow(win, M.inCh === 0 ? [] : inputPairs(), false, M.inCh === 0 ? 'NO INPUT BUS' : '', src, false);
        } else {
          setText(name, v[side + 'Name'] ? String(v[side + 'Name']) : '\u2014');
          setText(sub, v[side + 'Sub'] ? String(v[side + 'Sub']) : '');
          lit(sub, !!v[side + 'Error'], 'warn');
          drawWindow(win, v[side + 'Peaks'], !!v[side + 'Trace'], desc(i, side).kind === 'off' ? s[2] : s[3], src, !src);
        }
      });
  }

  // ---------------------------------------------------------------- layer pills

  function setInputSwitch(i, side, on) {
    var entry = inputEntry(i);
    entry[side] = on;
    var id = 'gyre_l' + (i + 1) + (side === 'src' ? '_src_input' : '_imp_input');
    if (hasId(id)) setHost(M.byId[id], on ? 1 : 0);
  }
  // A layer pill: the live input, or a kind for the layer's source or impulse.
  function choose(i, side, kind) {
    var d = desc(i, side), live = side === 'src' ? srcInput(i) : impInput(i);
    if (kind === 'input') {
      if (!live) {
        setInputSwitch(i, side, true);
        markEdited();
        updateLayer(i);
      }
      openInspector(i, side);
      return;
    }
    if (live) setInputSwitch(i, side, false);
    if (kind === d.kind && !live) {
      openInspector(i, side);
      return;
    }
    d.kind = kind;
    if (side === 'src') {
      if (kind === 'sample' && !(d.file && d.file.name) && d.from !== 'print') d.from = 'file';
      send('o.src', [i, { kind: d.kind, from: d.from }]);
    } else {
      if (kind === 'live' && num(d.live, 0) === i) d.live = (i + 1) % 3;
      send('o.imp', [i, { kind: d.kind, from: d.from, live: d.live }]);
    }
    markEdited();
    updateLayer(i);
    openInspector(i, side);
  }
  function chooseSource(i, kind) { choose(i, 'src', kind); }
  function chooseImpulse(i, kind) { choose(i, 'imp', kind); }

  // ---------------------------------------------------------------- meter

  function lv(x) { return clamp((20 * Math.log(Math.max(x, 0.000001)) / Math.LN10 + 60) / 60, 0, 1); }

  function meterStep(m) {
    if (!m || typeof m !== 'object' || !M.built) return;
    M.meter = m;
    var puck = Array.isArray(m.puck) ? m.puck : [0, 0], w = Array.isArray(m.w) ? m.w : [];
    placePuck(num(puck[0], 0), num(puck[1], 0), w);
    if (M.meterCount % 3 === 0) {
      E.blend.forEach(function (e, k) { setNixie(e, two(100 * num(w[k], 0))); });
      setText(E.blendTitle, 'BLEND' + DOT + 'PUCK X ' + num(puck[0], 0).toFixed(2) + ' Y ' + num(puck[1], 0).toFixed(2));
    }
    if (M.meterCount % 10 === 0) {
      var voices = Math.max(0, Math.round(num(m.voices, 0)));
      setText(E.statusVoices, 'VOICES ' + (voices < 10 ? '0' : '') + voices + '/48');
      setText(E.statusCpu, 'CPU ' + Math.round(100 * num(m.cpu, 0)) + ' %');
      var k = num(m.rate, 48000) / 1000;
      setText(E.statusRate, (k === Math.round(k) ? String(k) : k.toFixed(1)) + ' kHz' + DOT + num(m.latencyMs, 0).toFixed(1) + ' ms');
    }
    M.meterCount++;

    var vu = Array.isArray(m.vu) ? m.vu : [0, 0], pk = Array.isArray(m.pk) ? m.pk : [0, 0];
    var rms = Math.max(num(vu[0], 0), num(vu[1], 0));
    var db = 20 * Math.log(Math.max(rms, 0.000001)) / Math.LN10 + 14;
    var target = -50 + 100 * clamp((db + 20) / 23, 0, 1);
    M.needle += 0.45 * (target - M.needle);
    attr(E.needle, 'transform', 'rotate(' + M.needle.toFixed(2) + ' 38 58)');
    lit(E.outPeak, Math.max(num(pk[0], 0), num(pk[1], 0)) > 0.89);

    if ('in' in m || 'inCh' in m) {
      var a = Array.isArray(m.in) ? m.in : [0, 0, 0];
      var a0 = num(a[0], 0), a1 = num(a[1], 0), a2 = num(a[2], 0);
      var ch = m.inCh === undefined || m.inCh === null ? 2 : num(m.inCh, 2);
      [a0, a1].forEach(function (x, c) { E.inBars[c].fill.style.transform = 'scaleY(' + (ch > 0 ? lv(x) : 0).toFixed(4) + ')'; });
      lit(E.inPeak, ch > 0 && a2 > 0.89);
      if (ch !== M.inCh) {
        M.inCh = ch;
        show(E.noInput, ch === 0);
        show(E.inBars[0].el, ch > 0);
        show(E.inBars[1].el, ch > 1);
        for (var i = 0; i < 3; i++) drawLayerWindows(i);
      }
      if ((M.meterCount - 1) % 10 === 0) {
        if (ch === 0) setText(E.inSub, 'NO INPUT BUS');
        else {
          var d = Math.round(20 * Math.log(Math.max(a0, a1, 0.000001)) / Math.LN10);
          setText(E.inSub, (ch === 1 ? 'MONO' : 'STEREO') + DOT + (d === -120 ? '-inf' : String(d)) + ' dB');
        }
      }
      M.inHistory.push(ch > 0 ? lv(Math.max(a0, a1)) : 0);
      if (M.inHistory.length > 120) M.inHistory.shift();
      if (M.meterCount % 2 === 0) {
        for (var j = 0; j < 3; j++) if (srcInput(j) || impInput(j)) drawLayerWindows(j);
      }
    }

    var midi = num(m.midi, 0);
    if (M.lastMidi === -1) M.lastMidi = midi;
    else if (midi !== M.lastMidi) {
      M.lastMidi = midi;
      M.midiFlash = 4;
    }
    lit(E.midiLamp, M.midiFlash > 0 || num(m.voices, 0) > 0);
    if (M.midiFlash > 0) M.midiFlash--;
  }

  // ---------------------------------------------------------------- toast

  function toastElement() {
    if (!E.toast) {
      E.toast = make('div', 'toast', doc.getElementById('stage') || doc.body);
      E.toast.setAttribute('role', 'status');
    }
    return E.toast;
  }
  function toast(text) {
    var t = toastElement();
    setText(t, String(text).toUpperCase());
    t.classList.add('show');
    if (M.toastTimer !== null) clearTimeout(M.toastTimer);
    M.toastTimer = setTimeout(function () {
      M.toastTimer = null;
      t.classList.remove('show');
    }, 2600);
  }

  // ---------------------------------------------------------------- file drops

  function base64Of(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(text);
  }
  function dropFile(layer, side, file) {
    var name = String(file.name || '');
    if (!/\.(wav|wave|aif|aiff|flac)$/i.test(name)) {
      toast('WAV, AIFF OR FLAC PLEASE');
      return;
    }
    if (num(file.size, 0) > DROP_LIMIT) {
      toast('THAT FILE IS TOO LARGE (200 MB MAX)');
      return;
    }
    toast('LOADING ' + name);
    function failed() { toast('COULD NOT READ ' + name); }
    try {
      var reader = new FileReader();
      reader.onload = function () {
        var bytes = new Uint8Array(reader.result);
        send('o.dropBegin', [layer, side, name]);
        for (var at = 0; at < bytes.length; at += DROP_PIECE) send('o.dropChunk', [base64Of(bytes.subarray(at, at + DROP_PIECE))]);
        send('o.dropEnd', []);
      };
      reader.onerror = failed;
      reader.readAsArrayBuffer(file);
    } catch (e) {
      failed();
    }
  }
  function attachDrop(win, layer, side) {
    function over(ev) {
      ev.preventDefault();
      ev.stopPropagation();
      if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'copy';
      win.classList.add('drop-ring');
    }
    win.addEventListener('dragenter', over);
    win.addEventListener('dragover', over);
    win.addEventListener('dragleave', function () { win.classList.remove('drop-ring'); });
    win.addEventListener('drop', function (ev) {
      ev.preventDefault();
      ev.stopPropagation();
      win.classList.remove('drop-ring');
      var files = ev.dataTransfer && ev.dataTransfer.files;
      if (!files || !files.length) return;
      dropFile(layer, side, files[0]);
    });
  }
  // Anywhere else a drop is cancelled, so a dropped file never replaces the page.
  ['dragover', 'drop'].forEach(function (type) {
    doc.addEventListener(type, function (ev) {
      ev.preventDefault();
      if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'none';
    });
  });

  // ---------------------------------------------------------------- overlays

  // One element of the stage per overlay, created on its first opening; its content is rebuilt
  // at every opening.
  function overlay(id, x, y, w, h, heading, closable) {
    var o = overlays[id];
    if (!o) {
      var el = make('div', 'overlay', doc.getElementById('stage'));
      el.id = id;
      var head = make('div', 'overlay-title', el);
      if (closable) {
        var x0 = make('div', 'overlay-close', el, '\u00d7');
        press(x0, function () { closeOverlays(); });
      }
      var content = make('div', 'overlay-content', el);
      el.addEventListener('pointerdown', function (ev) { ev.stopPropagation(); });
      el.addEventListener('wheel', function (ev) { ev.stopPropagation(); }, { passive: true });
      o = overlays[id] = { el: el, head: head, content: content };
    }
    place(o.el, x, y, w, h);
    setText(o.head, heading);
    clear(o.content);
    o.el.classList.add('open');
    return o.content;
  }
  function isOpen(id) { return !!(overlays[id] && overlays[id].el.classList.contains('open')); }
  function closeOverlays() {
    Object.keys(overlays).forEach(function (id) {
      overlays[id].el.classList.remove('open');
      clear(overlays[id].content);
    });
    M.insp = null;
  }

  function note(parent, text, cls) { return make('div', 'note' + (cls ? ' ' + cls : ''), parent, text); }
  function row(parent, cls) { return make('div', 'row' + (cls ? ' ' + cls : ''), parent); }
  function button(parent, text, on, fn, cls) {
    var b = make('div', 'obtn' + (cls ? ' ' + cls : ''), parent, text);
    lit(b, on);
    press(b, function (ev) { fn(ev); });
    return b;
  }
  // A scrolling list of entries {name, key, current, pick, remove}.
  function List(parent, entries, height, empty) {
    var list = make('div', 'list', parent);
    list.style.height = (height || 210) + 'px';
    if (!entries.length && empty) note(list, empty, 'list-empty');
    var current = null;
    entries.forEach(function (e) {
      var r = make('div', 'list-row', list);
      make('span', 'list-name', r, e.name);
      if (e.key) make('span', 'list-key', r, e.key);
      if (e.current) {
        r.classList.add('lit');
        current = r;
      }
      if (e.remove) {
        var x = make('span', 'list-delete', r, '\u00d7');
        x.title = 'delete';
        press(x, function (ev) {
          ev.stopPropagation();
          e.remove();
        });
      }
      press(r, function (ev) {
        if (ev.target && ev.target.classList && ev.target.classList.contains('list-delete')) return;
        e.pick();
      });
    });
    if (current) list.scrollTop = Math.max(0, current.offsetTop - 60);
    return list;
  }
  function smallKnob(parent, label, bind) {
    return Knob(parent, { size: 36, ticks: false, arc: false, cell: true, label: label, bind: bind, list: [] });
  }
  function knobRow(parent) { return row(parent, 'knobs'); }
  // Small knobs on layer core parameters: [label, parameter name, text] each; answers the row.
  function coreKnobs(parent, i, knobs) {
    knobs.forEach(function (k) { smallKnob(parent, k[0], coreBind(L(i, k[1]), k[2])); });
    return parent;
  }
  function coreToggle(parent, text, c) {
    return button(parent, text, plainOf(c) > 0.5, function () {
      var v = plainOf(c) > 0.5 ? 0 : 1;
      M.settings.core[c] = v;
      send('o.set', [c, v]);
      markEdited();
      renderInspector();
    });
  }
  function stepper(parent, label, value, lo, hi, change) {
    var r = row(parent, 'stepper');
    make('span', 'stepper-label', r, label);
    var minus = make('span', 'obtn step', r, '\u2212');
    var read = Nixie(r, 'small');
    var name = noteName(value);
    while (name.length < 3) name += '_';
    setNixie(read, name);
    var plusB = make('span', 'obtn step', r, '+');
    press(minus, function () { change(clamp(Math.round(value) - 1, lo, hi)); });
    press(plusB, function () { change(clamp(Math.round(value) + 1, lo, hi)); });
    return r;
  }
  function cinderaList(parent, current, pick) {
    var presets = Array.isArray(M.state.gorse) ? M.state.gorse : [];
    var name = String(current || '').toLowerCase();
    return List(parent, presets.map(function (p) {
      var n = String(p && p.name !== undefined ? p.name : '');
      return {
        name: n.toUpperCase(),
        key: p && p.kind === 'U' ? 'USER' : '',
        current: n.toLowerCase() === name,
        pick: function () { pick({ name: n, qzp: p && p.qzp ? String(p.qzp) : '' }); }
      };
    }));
  }
  function fileNote(parent, file, impulse) {
    if (!file || !file.name) return;
    var state = file.missing ? 'MISSING: NOT EMBEDDED, NOT FOUND'
      : (file.embedded ? 'EMBEDDED IN THE PROJECT' : (impulse ? 'KEPT BY PATH' : 'TOO LARGE TO EMBED: KEPT BY PATH'));
    var text = String(file.name) + DOT + String(file.path || '') + DOT + state;
    if (!impulse && num(file.seconds, 0) > 0) text += DOT + secondsText(file.seconds);
    note(parent, text, 'file-note' + (file.missing ? ' warn' : ''));
  }
  function detected(file) { return file && typeof file.detected === 'number' && file.detected >= 0 ? file.detected : -1; }

  // Pieces both sides of the inspector share; `side` is "src" or "imp".
  function sendSide(i, side, patch) {
    send(side === 'src' ? 'o.src' : 'o.imp', [i, patch]);
    markEdited();
  }
  function presetPicker(box, i, side) {
    var d = desc(i, side);
    cinderaList(box, d.patch && d.patch.name, function (patch) {
      d.patch = patch;
      sendSide(i, side, { patch: patch });
      renderInspector();
    });
  }
  // The note a CINDERA preset is printed at (the root follows it), its length and hold.
  function printControls(box, i, side, shortest, longest) {
    var d = desc(i, side);
    stepper(box, 'NOTE', num(d.printNote, 60), 12, 108, function (n) {
      d.printNote = n;
      d.root = n;
      sendSide(i, side, { printNote: n, root: n });
      renderInspector();
    });
    var k = knobRow(box);
    smallKnob(k, 'LENGTH', specBind(i, side, 'printSeconds', shortest, longest, secondsText, true));
    smallKnob(k, 'HOLD', specBind(i, side, 'printHold', 0, longest, secondsText, true));
  }
  function loadFile(box, i, side) {
    var load = row(box, 'load');
    button(load, 'LOAD FILE\u2026', false, function () { send('o.pick', [i, side]); }, 'main');
    note(load, 'OR DROP A WAV / AIFF / FLAC ON THE ' + (side === 'src' ? 'SOURCE' : 'IMPULSE') + ' WINDOW');
  }
  function rootStepper(parent, i, side) {
    var d = desc(i, side);
    stepper(parent, 'ROOT', num(d.root, 60), 0, 127, function (n) {
      d.root = n;
      sendSide(i, side, { root: n });
      renderInspector();
    });
  }
  function useDetected(parent, i, side, text) {
    var d = desc(i, side), det = detected(d.file);
    button(parent, text, false, function () {
      d.root = Math.round(det);
      sendSide(i, side, { root: d.root });
      renderInspector();
    });
  }

  function openInspector(layer, side) {
    M.insp = { layer: layer, side: side };
    renderInspector();
  }

  function renderInspector() {
    if (!M.insp || !M.built) return;
    var i = M.insp.layer, side = M.insp.side;
    var box = overlay('insp', side === 'src' ? 100 : 330, Math.min(118 + 210 * i, 470), 600, 400,
      'LAYER ' + (i + 1) + DOT + (side === 'src' ? 'SOURCE' : 'IMPULSE'), true);
    if (side === 'src') sourceInspector(box, i); else impulseInspector(box, i);
  }

  function sourceInspector(box, i) {
    var d = desc(i, 'src'), live = srcInput(i);
    function setKind(kind, from) {
      if (live) setInputSwitch(i, 'src', false);
      d.kind = kind;
      var patch = { kind: kind };
      if (from) {
        d.from = from;
        patch.from = from;
      }
      send('o.src', [i, patch]);
      markEdited();
      updateLayer(i);
      renderInspector();
    }
    var kinds = row(box, 'kinds');
    button(kinds, 'OFF', !live && d.kind === 'off', function () { setKind('off'); });
    button(kinds, 'CINDERA SYNTH', !live && d.kind === 'synth', function () { chooseSource(i, 'synth'); });
    button(kinds, 'SAMPLE FILE', !live && d.kind === 'sample' && d.from !== 'print', function () { setKind('sample', 'file'); });
    button(kinds, 'CINDERA PRINT', !live && d.kind === 'sample' && d.from === 'print', function () { setKind('sample', 'print'); });
    button(kinds, 'LIVE INPUT', live, function () { chooseSource(i, 'input'); });

    if (live) {
      note(box, 'LIVE INPUT: THE PLUGIN\u2019S SIDECHAIN AUDIO IS THIS LAYER\u2019S SOURCE (ABLETON: SIDECHAIN \u201cAUDIO FROM\u201d' +
        DOT + 'STANDALONE: THE AUDIO DEVICE INPUT, UNMUTED IN ITS SETTINGS).');
      var gate = gateOn(i);
      var g = row(box, 'gate');
      make('span', 'row-label', g, 'GATE');
      [['THRU', 0], ['NOTE', 1]].forEach(function (b) {
        button(g, b[0], (gate ? 1 : 0) === b[1], function () {
          inputEntry(i).gate = b[1];
          var id = 'gyre_l' + (i + 1) + '_input_gate';
          if (hasId(id)) setHost(M.byId[id], b[1]);
          markEdited();
          updateLayer(i);
          renderInspector();
        });
      });
      note(box, gate ? 'NOTE: THE INPUT SOUNDS WHILE NOTES ARE HELD, SHAPED BY THE LAYER\u2019S AMP ENVELOPE.'
        : 'THRU: THE INPUT ALWAYS PLAYS; NOTES STILL STEER PITCH.');
      var k = knobRow(box);
      smallKnob(k, 'TRIM', idBind('gyre_input_trim', trimText, 0.5));
      smallKnob(k, 'PAN', coreBind(L(i, 'PAN'), panText));
      if (gate) smallKnob(k, 'VEL', coreBind(L(i, 'VEL'), pct));
      return;
    }
    var print = d.kind === 'sample' && d.from === 'print';
    if (d.kind === 'synth' || print) {
      note(box, 'CINDERA PRESET' + (print ? ' (PRINTED TO A SAMPLE)' : ''), 'heading');
      presetPicker(box, i, 'src');
      if (print) printControls(box, i, 'src', 0.2, 8);
    } else if (d.kind === 'sample') {
      loadFile(box, i, 'src');
      fileNote(box, d.file, false);
      rootStepper(box, i, 'src');
      var det = detected(d.file);
      if (det >= 0) {
        var r = row(box, 'detected');
        var cents = rnd((det - Math.round(det)) * 100);
        note(r, 'DETECTED ' + noteName(det) + ' ' + (cents >= 0 ? '+' : '') + cents + ' c');
        useDetected(r, i, 'src', 'USE');
      }
    }
    if (d.kind === 'off') return;
    var core = coreKnobs(knobRow(box), i, [['TUNE', 'TUNE', semisText], ['FINE', 'FINE', centsText], ['PAN', 'PAN', panText],
      ['VEL', 'VEL', pct]]);
    if (d.kind === 'sample') {
      coreKnobs(core, i, [['START', 'START', pct], ['VEL>START', 'VEL_START', pct], ['STRETCH', 'STRETCH', stretchText]]);
      var t = row(box, 'toggles');
      coreToggle(t, 'LOOP', L(i, 'LOOP'));
      coreToggle(t, 'REVERSE', L(i, 'REVERSE'));
      coreToggle(t, 'KEYTRACK BODY', L(i, 'KEYTRACK'));
      if (plainOf(L(i, 'LOOP')) > 0.5) {
        coreKnobs(knobRow(box), i, [['LOOP IN', 'LOOP_START', pct], ['LOOP OUT', 'LOOP_END', pct], ['X-FADE', 'XFADE', pct]]);
      }
    }
    coreToggle(row(box, 'toggles'), 'TAPE', L(i, 'TAPE'));
    if (plainOf(L(i, 'TAPE')) > 0.5) {
      coreKnobs(knobRow(box), i, [['WOW', 'WOW', pct], ['FLUTTER', 'FLUTTER', pct], ['BUMP', 'BUMP', pct], ['HISS', 'HISS', pct]]);
    }
  }

  function impulseInspector(box, i) {
    var d = desc(i, 'imp'), live = impInput(i);
    function setKind(kind, from) {
      if (live) setInputSwitch(i, 'imp', false);
      if (kind === 'live' && num(d.live, 0) === i) d.live = (i + 1) % 3;
      d.kind = kind;
      if (from) d.from = from;
      send('o.imp', [i, { kind: d.kind, from: d.from, live: d.live }]);
      markEdited();
      updateLayer(i);
      renderInspector();
    }
    function sendImp(patch) { sendSide(i, 'imp', patch); }
    var kinds = row(box, 'kinds');
    button(kinds, 'OFF', !live && d.kind === 'off', function () { setKind('off'); });
    button(kinds, 'FACTORY', !live && d.kind === 'sample' && d.from === 'generated', function () { setKind('sample', 'generated'); });
    button(kinds, 'SAMPLE FILE', !live && d.kind === 'sample' && d.from !== 'generated', function () { setKind('sample', 'file'); });
    button(kinds, 'CINDERA PRINT', !live && d.kind === 'synth', function () { setKind('synth'); });
    button(kinds, 'LIVE LAYER', !live && d.kind === 'live', function () { setKind('live'); });
    button(kinds, 'LIVE INPUT', live, function () { chooseImpulse(i, 'input'); });

    if (live) {
      note(box, 'LIVE INPUT: THE SIDECHAIN AUDIO IS THIS LAYER\u2019S IMPULSE. BODY CONVOLVES WITH THE LAST WINDOW OF INPUT ' +
        '(REFRESHED CONTINUOUSLY, CROSS-FADED); TONE' + DOT + 'GRAIN' + DOT + 'MOTION' + DOT + 'PITCH FOLLOW THE INPUT AS IT PLAYS.');
      var w = row(box, 'window');
      make('span', 'row-label', w, 'WINDOW');
      var current = inputWindow(i);
      WINDOWS.forEach(function (s) {
        button(w, Math.round(s * 1000) + ' MS', Math.abs(current - s) < 0.001, function () {
          inputEntry(i).window = s;
          send('o.window', [i, s]);
          markEdited();
          updateLayer(i);
          renderInspector();
        });
      });
      smallKnob(knobRow(box), 'TRIM', idBind('gyre_input_trim', trimText, 0.5));
      return;
    }
    if (d.kind === 'sample' && d.from === 'generated') {
      note(box, 'FACTORY IMPULSES (GENERATED, LICENCE-CLEAN)', 'heading');
      var gens = Array.isArray(M.state.gens) ? M.state.gens : [];
      List(box, gens.map(function (name, k) {
        return {
          name: String(name), key: k > 0 ? String(k) : '', current: num(d.gen, 0) === k,
          pick: function () { d.gen = k; sendImp({ gen: k }); renderInspector(); }
        };
      }));
      var v = knobRow(box);
      button(v, 'VARY', false, function () {
        d.seed = (num(d.seed, 0) * 7 + 13) % 100000;
        sendImp({ seed: d.seed });
      });
      smallKnob(v, 'SIZE', specBind(i, 'imp', 'genSeconds', 0.1, 6, secondsText, true));
    } else if (d.kind === 'sample') {
      loadFile(box, i, 'imp');
      fileNote(box, d.file, true);
      var sr = row(box, 'root-row');
      rootStepper(sr, i, 'imp');
      var det = detected(d.file);
      if (det >= 0) useDetected(sr, i, 'imp', 'DETECTED ' + noteName(det));
    } else if (d.kind === 'synth') {
      note(box, 'CINDERA PRESET (PRINTED AS THE IMPULSE)', 'heading');
      presetPicker(box, i, 'imp');
      printControls(box, i, 'imp', 0.1, 6);
    } else if (d.kind === 'live') {
      note(box, 'LIVE: THIS LAYER WEARS ANOTHER LAYER\'S RUNNING SOURCE (TONE' + DOT + 'GRAIN' + DOT + 'MOTION' + DOT +
        'PITCH). BODY NEEDS A FIXED IMPULSE.');
      var ls = row(box, 'layers');
      [0, 1, 2].forEach(function (m) {
        if (m === i) return;
        button(ls, 'LAYER ' + (m + 1), num(d.live, 0) === m, function () {
          d.live = m;
          sendImp({ live: m });
          renderInspector();
        });
      });
    }
    if (d.kind === 'sample' || d.kind === 'synth') {
      note(box, 'SHAPE', 'heading');
      var sk = knobRow(box);
      smallKnob(sk, 'START', specBind(i, 'imp', 'start', 0, 4, secondsText, true));
      smallKnob(sk, 'LENGTH', specBind(i, 'imp', 'length', 0, 6, lengthText, true));
      smallKnob(sk, 'PITCH', specBind(i, 'imp', 'pitch', -24, 24, pitchText, false));
      smallKnob(sk, 'DAMP', specBind(i, 'imp', 'damp', 0, 1, pct, false));
      smallKnob(sk, 'DECAY', specBind(i, 'imp', 'tilt', -1, 1, decayText, false));
      smallKnob(sk, 'AGE', specBind(i, 'imp', 'age', 0, 1, pct, false));
      smallKnob(sk, 'BODY GAIN', specBind(i, 'imp', 'gain', 0, 3, gainText, false));
      var t = row(box, 'toggles');
      button(t, 'REVERSE', !!d.reverse, function () {
        d.reverse = !d.reverse;
        sendImp({ reverse: d.reverse });
        renderInspector();
      });
      coreToggle(t, 'KEYTRACK', L(i, 'KEYTRACK'));
      coreToggle(t, 'SCAN LOOP', L(i, 'SCAN_LOOP'));
    }
    if (d.kind !== 'off') {
      note(box, 'STREAM (TONE' + DOT + 'GRAIN' + DOT + 'MOTION' + DOT + 'PITCH)', 'heading');
      coreKnobs(knobRow(box), i, [['SCAN RATE', 'SCAN_RATE', scanRateText], ['SCAN POS', 'SCAN_POS', pct],
        ['IR PITCH', 'IR_PITCH', pitchText]]);
    }
  }

  function filterMenu(i) {
    var box = overlay('fmenu', 860, 128 + 210 * i, 200, 250, 'FILTER', false);
    var ft = clamp(Math.round(plainOf(L(i, 'FTYPE'))), 0, FILTERS.length - 1);
    List(box, FILTERS.map(function (name, k) {
      return {
        name: name, current: k === ft,
        pick: function () {
          M.settings.core[L(i, 'FTYPE')] = k;
          send('o.set', [L(i, 'FTYPE'), k]);
          markEdited();
          updateLayer(i);
          closeOverlays();
        }
      };
    }), 140);
    var k = knobRow(box);
    smallKnob(k, 'DRIVE', coreBind(L(i, 'FDRIVE'), pct));
    smallKnob(k, 'ENV AMT', coreBind(L(i, 'FAMT'), envAmountText));
  }

  function openBrowser() {
    var box = overlay('browse', 556, 70, 470, 330, 'GYRE PRESETS', true);
    var p = M.settings.preset;
    var cols = row(box, 'columns');
    var f = make('div', 'column', cols), u = make('div', 'column', cols);
    note(f, 'FACTORY', 'heading');
    note(u, 'USER', 'heading');
    var factory = Array.isArray(M.state.factory) ? M.state.factory : [];
    List(f, factory.map(function (name, k) {
      name = String(name);
      return {
        name: name, key: two(k + 1).replace('_', '0'), current: p.kind !== 'U' && name === String(p.name),
        pick: function () { loadPreset({ kind: 'F', name: name }); closeOverlays(); }
      };
    }), 250);
    var user = Array.isArray(M.state.user) ? M.state.user : [];
    List(u, user.map(function (e) {
      var name = String(e && typeof e === 'object' ? e.name : e);
      return {
        name: name, current: p.kind === 'U' && name === String(p.name),
        pick: function () { loadPreset({ kind: 'U', name: name }); closeOverlays(); },
        remove: function () { send('o.delete', [name]); }
      };
    }), 250, 'NO USER PRESETS YET: SAVE ONE.');
  }

  function textBox(parent, value, max, width, done) {
    var input = make('input', 'text-box', parent);
    input.type = 'text';
    input.maxLength = max;
    input.spellcheck = false;
    input.setAttribute('autocomplete', 'off');
    if (width) input.style.width = width + 'px';
    input.value = value;
    input.addEventListener('keydown', function (ev) {
      ev.stopPropagation();
      if (ev.key === 'Enter') {
        ev.preventDefault();
        done();
      } else if (ev.key === 'Escape') {
        ev.preventDefault();
        closeOverlays();
      }
    });
    ['keyup', 'keypress'].forEach(function (t) { input.addEventListener(t, function (ev) { ev.stopPropagation(); }); });
    try { input.focus(); input.select(); } catch (e) { /* not shown */ }
    return input;
  }

  // Where the plug-in keeps the user's GYRE presets on this system.
  var PRESET_FOLDER = '~/.local/share/Fernhollow/gyre';

  function openSave() {
    var box = overlay('save', 556, 70, 470, 150, 'SAVE GYRE PRESET', true);
    var r = row(box, 'save-row');
    var input = textBox(r, String(M.settings.preset.name || ''), 40, 300, save);
    input.classList.add('caps');
    button(r, 'SAVE', false, save, 'main');
    note(box, PRESET_FOLDER + DOT + 'SAMPLES EMBEDDED UP TO 24 MB EACH', 'folder-note');
    function save() {
      var name = input.value.trim();
      if (!name) return;
      send('o.save', [name]);
      closeOverlays();
      toast('SAVED ' + name);
    }
  }

  function renameMacro(k) {
    var box = overlay('rename', 1000, 640, 360, 110, 'MACRO ' + (k + 1) + ' NAME', false);
    var r = row(box, 'save-row');
    var macro = M.settings.macros[k] || (M.settings.macros[k] = {});
    var input = textBox(r, String(macro.name === undefined ? 'MACRO ' + (k + 1) : macro.name), 14, 200, done);
    input.classList.add('caps');
    button(r, 'OK', false, done, 'main');
    function done() {
      var name = input.value.trim().toUpperCase() || 'MACRO ' + (k + 1);
      macro.name = name;
      send('o.macroName', [k, name]);
      markEdited();
      closeOverlays();
      updateAll();
    }
  }

  function openAssignList() {
    var box = overlay('assign', 900, 330, 540, 400, 'MODULATION', true);
    note(box, 'PICK A SOURCE, THEN CLICK A CONTROL ON THE PANEL. DRAG AN AMOUNT; \u00d7 REMOVES.');
    var sources = row(box, 'sources');
    LIST_SOURCES.forEach(function (s) {
      button(sources, SOURCES[s].replace(/^EXT/, 'X'), M.assign === s, function () {
        closeOverlays();
        setAssign(s);
      });
    });
    var list = make('div', 'list routes', box);
    list.style.height = '170px';
    var mods = M.settings.mods;
    if (!mods.length) note(list, 'NO MODULATION YET', 'list-empty');
    mods.forEach(function (route) {
      var r = make('div', 'list-row route', list);
      make('span', 'list-name', r, (SOURCES[route[1]] || '?') + ' \u2192 ' + coreName(route[2]));
      var bar = make('span', 'amount-bar', r);
      make('span', 'amount-centre', bar);
      var fill = make('span', 'amount-fill', bar);
      var text = make('span', 'amount-text', r);
      var x = make('span', 'list-delete', r, '\u00d7');
      x.title = 'delete';
      function draw() {
        var a = num(route[3], 0);
        fill.style.left = (50 + 50 * Math.min(0, a)) + '%';
        fill.style.width = (50 * Math.abs(a)) + '%';
        setText(text, plus(a) + rnd(100 * a) + '%');
      }
      function set(ev) {
        var b = bar.getBoundingClientRect();
        var a = b.width > 0 ? round2(clamp(2 * (ev.clientX - b.left) / b.width - 1, -1, 1)) : 0;
        route[3] = a;
        draw();
        send('o.mod', [route[0], route[1], route[2], a]);
        markEdited();
      }
      var dragging = false;
      bar.addEventListener('pointerdown', function (ev) {
        if (!primary(ev)) return;
        ev.preventDefault();
        capture(bar, ev);
        dragging = true;
        set(ev);
      });
      bar.addEventListener('pointermove', function (ev) { if (dragging) set(ev); });
      bar.addEventListener('pointerup', function () { dragging = false; });
      bar.addEventListener('pointercancel', function () { dragging = false; });
      press(x, function () { send('o.unassign', [route[0]]); });
      draw();
    });
  }

  // ---------------------------------------------------------------- assign mode

  function setAssign(source) {
    M.assign = source;
    var bar = E.assignBar;
    if (bar) {
      setText(bar, source ? 'ASSIGN ' + SOURCES[source] + ': CLICK A KNOB, SLIDER OR NODE' + DOT + 'ESC TO CANCEL' : '');
      lit(bar, !!source, 'show');
    }
    doc.body.classList.toggle('assigning', !!source);
    if (M.built) updateMacros();
  }

  // Gives the waiting source to a control; answers whether the press was taken.
  function tryAssign(target, ev) {
    if (!M.assign) return false;
    if (ev) {
      ev.preventDefault();
      ev.stopPropagation();
    }
    if (target === null || target === undefined) {
      toast('THIS CONTROL CANNOT BE MODULATED');
      return true;
    }
    var source = M.assign;
    send('o.assign', [source, target, 0.5]);
    toast(SOURCES[source] + ' \u2192 ' + coreName(target));
    setAssign(0);
    return true;
  }

  // A press beside the page's windows, labels, pills and buttons closes every overlay.
  doc.addEventListener('pointerdown', function (ev) {
    var t = ev.target;
    if (t && t.closest && t.closest('.overlay, .win, .clickable, .pill, .hbtn, .arrow, .assign-bar')) return;
    if (Object.keys(overlays).some(isOpen)) closeOverlays();
  });
  doc.addEventListener('keydown', function (ev) {
    if (ev.key !== 'Escape') return;
    closeOverlays();
    setAssign(0);
  });

  // ---------------------------------------------------------------- building and entry points

  function build() {
    var body = doc.getElementById('body');
    gradients(body);
    buildHeader(body);
    M.cards = [0, 1, 2].map(function (i) { return buildLayerCard(body, i); });
    buildPuckCard(body);
    buildBottom(body);
    toastElement();
    E.assignBar = make('div', 'assign-bar', doc.getElementById('stage'));
    press(E.assignBar, function () { setAssign(0); });
    body.classList.add('built');
    M.built = true;
    drawAllWood();
  }

  // Fills in what an older or partial state lacks, so the page can rely on its shape.
  function normalise(st) {
    var s = st.settings;
    if (!Array.isArray(s.core)) s.core = [];
    for (var c = 0; c < 150; c++) if (typeof s.core[c] !== 'number') s.core[c] = info(c) ? num(info(c).def, 0) : 0;
    s.path = clamp(Math.round(num(s.path, 0)), 0, 3);
    if (s.shape === undefined || s.shape === null) s.shape = s.path || 1;
    if (!Array.isArray(s.layers)) s.layers = [];
    for (var i = 0; i < 3; i++) {
      var layer = s.layers[i] && typeof s.layers[i] === 'object' ? s.layers[i] : (s.layers[i] = {});
      if (!layer.src || typeof layer.src !== 'object') layer.src = { kind: 'off' };
      if (!layer.imp || typeof layer.imp !== 'object') layer.imp = { kind: 'off' };
    }
    if (!Array.isArray(s.drawn)) s.drawn = [];
    if (!s.fx || typeof s.fx !== 'object') s.fx = {};
    if (!Array.isArray(s.fx.on)) s.fx.on = [];
    if (!Array.isArray(s.macros)) s.macros = [];
    for (var k = 0; k < 4; k++) if (!s.macros[k] || typeof s.macros[k] !== 'object') s.macros[k] = { name: 'MACRO ' + (k + 1) };
    if (!s.preset || typeof s.preset !== 'object') s.preset = { name: '', kind: 'F', dirty: false };
    if (!s.input || typeof s.input !== 'object') s.input = { trim: 0, layers: [] };
    if (!Array.isArray(s.input.layers)) s.input.layers = [];
    for (var n = 0; n < 3; n++) {
      if (!s.input.layers[n] || typeof s.input.layers[n] !== 'object') s.input.layers[n] = { src: false, imp: false, gate: 0, window: 0.25 };
    }
  }

  function receiveState(st) {
    if (!st || typeof st !== 'object' || !st.settings || typeof st.settings !== 'object') return;
    var insp = M.insp;
    M.state = st;
    M.settings = st.settings;
    M.hostValues = Array.isArray(st.hostValues) ? st.hostValues.slice() : [];
    M.core = Array.isArray(st.core) ? st.core : [];
    M.byTarget = {};
    M.byId = {};
    (Array.isArray(st.host) ? st.host : []).forEach(function (row, h) {
      if (!row || typeof row !== 'object') return;
      if (typeof row.target === 'number' && M.byTarget[row.target] === undefined) M.byTarget[row.target] = h;
      if (row.id !== undefined) M.byId[String(row.id)] = h;
    });
    normalise(st);
    if (!M.built) build();
    if (!Array.isArray(M.settings.mods)) M.settings.mods = [];
    M.insp = null;
    updateAll();
    for (var i = 0; i < 3; i++) drawLayerWindows(i);
    if (st.meter) meterStep(st.meter);
    if (Array.isArray(st.problems) && st.problems.length) toast(st.problems.map(String).join(DOT));
    if (insp) openInspector(insp.layer, insp.side);
    doc.documentElement.setAttribute('data-ready', '1');
  }

  function receiveValues(map) {
    if (!M.built || !map || typeof map !== 'object') return;
    var layers = false;
    Object.keys(map).forEach(function (key) {
      var h = parseInt(key, 10);
      if (!(h >= 0)) return;
      M.hostValues[h] = num(map[key], 0);
      var row = hostRow(h);
      if (!row) return;
      var id = String(row.id);
      if (id === 'gyre_motion') {
        M.settings.path = M.hostValues[h] > 0.5 ? rememberedShape() : HOLD;
        clearTrail();
      } else if (/^gyre_l[123]_(src_input|imp_input|input_gate)$/.test(id)) {
        layers = true;
      }
    });
    if (layers) {
      for (var i = 0; i < 3; i++) updateLayer(i);
      renderInspector();
    }
    updateControls();
    updateFx();
    updateField();
    updateDriftLamp();
  }

  function receiveViews(v) {
    if (!M.built) return;
    M.state.views = v;
    for (var i = 0; i < 3; i++) drawLayerWindows(i);
  }

  window.GYR = {
    state: receiveState,
    values: receiveValues,
    views: receiveViews,
    meter: meterStep,
    toast: function (text) { toast(text); },
    _debug: function () {
      return { settings: M.settings, hostValues: M.hostValues, state: M.state, assign: M.assign, scale: M.scale };
    }
  };

  // ---------------------------------------------------------------- sizing and start-up

  function fit() {
    var stage = doc.getElementById('stage');
    if (!stage) return;
    var w = window.innerWidth, h = window.innerHeight;
    var s = Math.min(w / STAGE_W, h / STAGE_H);
    if (!(s > 0)) s = 1;
    M.scale = s;
    stage.style.transform = 'translate(' + ((w - STAGE_W * s) / 2).toFixed(2) + 'px, ' + ((h - STAGE_H * s) / 2).toFixed(2) +
      'px) scale(' + s.toFixed(5) + ')';
  }
  window.addEventListener('resize', fit);
  function ready() {
    fit();
    send('o.hello', []);
  }
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', ready);
  else ready();
})();
