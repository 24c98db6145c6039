/*
 * ui.js: the CINDERA panel page. A fixed 1920 x 1200 front panel (wooden cheeks, the panel with
 * its sections and overlays, the aluminium trim and the key bed with the preset strip, the wheels
 * and 37 keys) scaled to the window. Every control edits the page's patch object through the
 * parameter model (QZPanel); after each edit the whole patch goes to the plug-in as a base64 QZP1
 * preset, at most once per 17 ms. The page talks to the plug-in only through window.QZBridge and
 * offers its hooks as window.QZUI.
 *
 * Every name and text from outside (presets, files, the plug-in's messages) is set as text, never
 * as markup.
 */
(function () {
  'use strict';

  const Core = window.QZCore;
  const M = window.QZPanel;
  const Bridge = window.QZBridge;
  const doc = document;
  const SVGNS = 'http://www.w3.org/2000/svg';

  // ---- Page state -------------------------------------------------------------------------------

  let patch = Core.defaultPatch();
  let factory = [];
  let entries = [];
  let current = -1;
  let dirty = false;
  const controls = [];
  const views = [];
  let modTab = 0;
  let overlay = null;
  let BASE = 1, BX = 0, BY = 0, ZOOM = 1, PANX = 0, PANY = 0, SCALE = 1, OX = 0, OY = 0;

  const now = () => Date.now();
  const clamp = (x, lo, hi) => Math.max(lo, Math.min(hi, x));
  const available = (d) => (typeof d.available === 'function' ? Boolean(d.available()) : true);

  // ---- Elements ---------------------------------------------------------------------------------

  function el(tag, cls, parent, text) {
    const e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (parent) parent.appendChild(e);
    return e;
  }
  function svgEl(tag, attrs, parent) {
    const e = doc.createElementNS(SVGNS, tag);
    for (const k of Object.keys(attrs || {})) e.setAttribute(k, String(attrs[k]));
    if (parent) parent.appendChild(e);
    return e;
  }
  function svgText(parent, x, y, text, attrs) {
    const t = svgEl('text', Object.assign({ x: x.toFixed(2), y: y.toFixed(2) }, attrs || {}), parent);
    t.textContent = String(text);
    return t;
  }
  // Places an element in its parent's stage pixels and remembers where, so that stage positions
  // can be found without asking the layout engine.
  function place(e, x, y, w, h) {
    e.style.position = 'absolute';
    e.style.left = x + 'px';
    e.style.top = y + 'px';
    if (w !== undefined && w !== null) e.style.width = w + 'px';
    if (h !== undefined && h !== null) e.style.height = h + 'px';
    e._box = { x, y, w: w || 0, h: h || 0 };
    return e;
  }
  function stageRect(e) {
    const box = e._box || { x: 0, y: 0, w: 0, h: 0 };
    let x = 0;
    let y = 0;
    for (let n = e; n && n.id !== 'stage'; n = n.parentNode) {
      if (n._box) { x += n._box.x; y += n._box.y; }
    }
    return { x, y, w: box.w, h: box.h };
  }
  function shown(e) {
    for (let n = e; n && n.nodeType === 1; n = n.parentNode) {
      if (n.hidden || n.style.display === 'none') return false;
    }
    return true;
  }
  const $ = (id) => doc.getElementById(id);
  const polar = (c, a, r) => [c + r * Math.sin(a * Math.PI / 180), c - r * Math.cos(a * Math.PI / 180)];
  const pointerOf = (e) => (e.pointerId === undefined ? 1 : e.pointerId);

  // Pointer tracking after a press: moves, release and cancel of that pointer reach `handlers`
  // wherever the pointer goes, until it lets go.
  function follow(e, handlers) {
    const id = pointerOf(e);
    try { if (e.target && e.target.setPointerCapture) e.target.setPointerCapture(id); } catch (err) { /* not capturable */ }
    const mine = (ev) => pointerOf(ev) === id;
    const move = (ev) => { if (mine(ev) && handlers.move) handlers.move(ev); };
    const end = (ev) => {
      if (!mine(ev)) return;
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', end, true);
      window.removeEventListener('pointercancel', end, true);
      if (ev.type === 'pointercancel') { if (handlers.cancel) handlers.cancel(ev); } else if (handlers.up) handlers.up(ev);
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', end, true);
    window.addEventListener('pointercancel', end, true);
  }
  const toStage = (e) => ({ x: ((e.clientX || 0) - OX) / SCALE, y: ((e.clientY || 0) - OY) / SCALE });

  // ---- Tooltip and toast ------------------------------------------------------------------------

  let tipTimer = 0;
  function showTip(rect, label, value) {
    const tip = $('tip');
    tip.querySelector('.tl').textContent = label;
    tip.querySelector('.tv').textContent = value;
    const x = clamp(rect.x + rect.w / 2, 110, 1810);
    const y = Math.max(76, rect.y - 8);
    tip.style.left = x + 'px';
    tip.style.top = y + 'px';
    tip.classList.add('show');
    clearTimeout(tipTimer);
    tipTimer = 0;
  }
  function hideTip(after) {
    clearTimeout(tipTimer);
    tipTimer = setTimeout(() => { $('tip').classList.remove('show'); tipTimer = 0; }, after || 0);
  }
  let toastTimer = 0;
  function toast(text) {
    const t = $('toast');
    t.textContent = String(text);
    t.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => t.classList.remove('show'), 2200);
  }

  // ---- Edit and send ----------------------------------------------------------------------------

  const SEND_GAP_MS = 17;
  let lastSend = -Infinity;
  let sendTimer = 0;
  let lastEngineToast = -Infinity;

  function engineToast(text) {
    const t = now();
    if (t - lastEngineToast < 3000) return;
    lastEngineToast = t;
    toast('Engine: ' + text);
  }
  function patchBase64(p) { return Core.b64encode(Core.qzpWrite(p)); }
  function sendNow() {
    if (sendTimer) { clearTimeout(sendTimer); sendTimer = 0; }
    lastSend = now();
    let answer;
    try {
      answer = Bridge.loadPreset(patchBase64(patch));
    } catch (e) {
      engineToast(e && e.message ? e.message : String(e));
      return;
    }
    if (answer !== undefined && answer !== 'ok') engineToast(answer);
  }
  function scheduleSend() {
    if (sendTimer) return;
    const since = now() - lastSend;
    if (since >= SEND_GAP_MS) { sendNow(); return; }
    sendTimer = setTimeout(() => { sendTimer = 0; sendNow(); }, SEND_GAP_MS - since);
  }
  function touched() {
    dirty = true;
    scheduleSend();
    refresh(false);
  }
  function edit(id, v) {
    M.set(patch, id, v);
    touched();
  }
  function refresh(force) {
    for (const c of controls) c.update(force);
    for (const v of views) v(force);
  }

  // ---- Shared SVG gradients ---------------------------------------------------------------------

  function buildGradients() {
    const holder = svgEl('svg', { width: 0, height: 0, class: 'defs', 'aria-hidden': 'true' }, doc.body);
    const defs = svgEl('defs', {}, holder);
    const radial = (id, attrs, stops) => {
      const g = svgEl('radialGradient', Object.assign({ id }, attrs), defs);
      for (const [o, c, a] of stops) svgEl('stop', { offset: o, 'stop-color': c, 'stop-opacity': a === undefined ? 1 : a }, g);
    };
    radial('qz-cap', { cx: '42%', cy: '36%', r: '70%' }, [[0, '#3a3836'], [0.55, '#191817'], [1, '#050505']]);
    radial('qz-lamp', { cx: '45%', cy: '40%', r: '60%' }, [[0, '#fff3c4'], [0.35, '#ffb02e'], [1, '#7a3a00']]);
  }

  // ---- Knob -------------------------------------------------------------------------------------

  const END_LEGENDS = { route: ['F1', 'F2'], serpar: ['SER', 'PAR'], freq: ['-7', '+7'], pm: ['-', '+'],
    semis: ['-48', '+48'], color: ['W', 'D'] };
  const SLOT_COLOURS = ['#ffb02e', '#58a6ff', '#9ccc4a'];
  const knobsWithSlots = [];

  // The scale legends of a continuous knob, as [angle, text].
  function legends(d, size, slots) {
    const tiny = size <= 46;
    const ends = END_LEGENDS[d.scale];
    const centred = d.scale === 'freq' || d.scale === 'pm';
    if (tiny && !ends) return [];
    if (slots) return tiny ? [] : [[0, centred ? '0' : '5']];
    if (ends) {
      const out = [[-150, ends[0]], [150, ends[1]]];
      if (centred && !tiny) out.push([0, '0']);
      return out;
    }
    const step = size >= 58 ? 2 : 5;
    const out = [];
    for (let n = 0; n <= 10; n += step) out.push([-150 + 30 * n, String(n)]);
    return out;
  }

  // The eight waveforms of the classic table, as paths in a 13 x 9 box (small enough that the
  // lowest two clear the modulation slots under the knob).
  function wavePath(k) {
    const f = (x) => (x * 13 / 20).toFixed(2);
    const pulse = (w) => 'M0,9 L0,0.5 L' + f(10 * w) + ',0.5 L' + f(10 * w) + ',9 L' + f(10) + ',9 L' + f(10) + ',0.5 L' +
      f(10 + 10 * w) + ',0.5 L' + f(10 + 10 * w) + ',9 L13,9';
    switch (k) {
      case 0: return 'M0,4.75 L3.25,0.5 L9.75,9 L13,4.75';
      case 1: return 'M0,9 C2.6,9 5.2,3 6.5,0.5 L6.5,9 C9.1,9 11.7,3 13,0.5';
      case 2: return 'M0,0.5 L6.5,9 L6.5,0.5 L13,9';
      case 3: return 'M0,9 L6.5,0.5 L6.5,9 L13,0.5';
      case 4: return pulse(0.5);
      case 5: return pulse(0.32);
      case 6: return pulse(0.18);
      default: return pulse(0.08);
    }
  }

  function knob(parent, id, cx, cy, o) {
    o = o || {};
    const d = M.P[id];
    if (!d) throw new Error('unknown parameter ' + id);
    const size = o.size || 60;
    const R = size / 2;
    const isWave = /^osc\d\.wave$/.test(id);
    const pad = isWave ? 40 : 30;
    const W = size + 2 * pad;
    const c = W / 2;
    const dst = M.KNOB_DST[id];
    const slots = dst !== undefined && !o.noSlots;
    const detent = d.kind === 'detent';
    const n = detent ? d.max - d.min + 1 : 0;
    const stepDeg = detent ? (n <= 6 ? 50 : 270 / (n - 1)) : 0;
    const angleOf = (v) => (detent ? (v - d.min - (n - 1) / 2) * stepDeg : -150 + 300 * (v - d.min) / (d.max - d.min));
    const label = o.label !== undefined ? o.label : d.label;

    const box = place(el('div', 'knob' + (slots ? ' has-slots' : ''), parent), cx - c, cy - c, W, W);
    box.dataset.id = id;

    // The fixed scale: ticks, legends, and for detents the position labels or wave icons.
    const scale = svgEl('svg', { class: 'scale', width: W, height: W, viewBox: '0 0 ' + W + ' ' + W }, box);
    const tick = (a, r0, r1, cls) => {
      const [x0, y0] = polar(c, a, r0);
      const [x1, y1] = polar(c, a, r1);
      svgEl('line', { x1: x0.toFixed(2), y1: y0.toFixed(2), x2: x1.toFixed(2), y2: y1.toFixed(2), class: cls || 'tick' }, scale);
    };
    const targets = [];
    if (detent) {
      for (let k = 0; k < n; k++) {
        const a = angleOf(d.min + k);
        tick(a, R + 3, R + 8);
        const g = svgEl('g', { class: 'pos' }, scale);
        g.dataset.v = String(d.min + k);
        if (isWave) {
          const [x, y] = polar(c, a, R + 25);
          svgEl('circle', { cx: x.toFixed(2), cy: y.toFixed(2), r: 13, class: 'pos-hit' }, g);
          svgEl('path', { d: wavePath(k), class: 'wave-icon', transform: 'translate(' + (x - 6.5).toFixed(2) + ' ' + (y - 4.75).toFixed(2) + ')' }, g);
        } else {
          const [x, y] = polar(c, a, R + 18);
          svgEl('circle', { cx: x.toFixed(2), cy: y.toFixed(2), r: 11, class: 'pos-hit' }, g);
          svgText(g, x, y + 4.3, d.labels[k], { class: 'pos-label' });
        }
        targets.push(g);
      }
    } else {
      const ticks = d.scale === 'freq' ? 15 : 11;
      for (let k = 0; k < ticks; k++) {
        const long = k === 0 || k === ticks - 1 || k === (ticks - 1) / 2;
        tick(-150 + 300 * k / (ticks - 1), R + 3, long ? R + 9 : R + 7, long ? 'tick long' : 'tick');
      }
      for (const [a, text] of legends(d, size, slots)) {
        const [x, y] = polar(c, a, R + 15);
        svgText(scale, x, y + 3.8, text, { class: 'legend' });
      }
    }

    // The body: shadow, skirt, rings, the turning cap, the arcs of the routes, the highlight.
    const layer = (cls, diameter, dy) => place(el('div', cls, box), c - diameter / 2, c - diameter / 2 + (dy || 0), diameter, diameter);
    layer('k-shadow', size * 1.34, R * 0.16);
    layer('k-skirt', size);
    layer('k-ring', size - 2);
    const cap = layer('k-cap', size);
    const capSvg = svgEl('svg', { width: size, height: size, viewBox: (-R) + ' ' + (-R) + ' ' + size + ' ' + size }, cap);
    const rc = R * 0.8;
    svgEl('circle', { r: rc.toFixed(2), fill: 'url(#qz-cap)' }, capSvg);
    const knurl = rc - 1.6;
    const dash = (2 * Math.PI * knurl / 72).toFixed(3);
    svgEl('circle', { r: knurl.toFixed(2), class: 'knurl', 'stroke-dasharray': dash + ' ' + dash }, capSvg);
    svgEl('circle', { r: (rc - 3.6).toFixed(2), class: 'cap-edge' }, capSvg);
    svgEl('line', { x1: 0, y1: (-R * 0.22).toFixed(2), x2: 0, y2: (-rc + 2.5).toFixed(2), class: 'pointer',
      'stroke-width': Math.max(2, R * 0.085).toFixed(2) }, capSvg);
    const arcs = svgEl('svg', { class: 'arcs', width: W, height: W, viewBox: '0 0 ' + W + ' ' + W }, box);
    layer('k-light', size * 0.86, -R * 0.08);
    const hit = layer('hit', size + 16);

    // Modulation slots under the rim.
    const slotEls = [];
    if (slots) {
      const x0 = c - (3 * 17 + 2 * 4) / 2;
      for (let k = 0; k < 3; k++) {
        const s = place(el('div', 'slot', box), x0 + k * 21, c + R + 5, 17, 15);
        s.dataset.k = String(k);
        slotEls.push(s);
      }
    }
    let labelEl = null;
    if (label) {
      labelEl = el('div', 'k-label' + (o.labelRight ? ' right' : '') + (label.length > 11 ? ' long' : ''), box);
      el('span', null, labelEl, label);
      if (o.sub) el('span', 'sub', labelEl, o.sub);
      if (o.labelRight) place(labelEl, c + R + 12, c - 9, null, null);
      else place(labelEl, 0, c + R + (o.labelGap !== undefined ? o.labelGap : (slots ? 26 : 22)) - 5, W, null);
    }

    let shownKey = null;
    let routes = [];
    const ctl = {
      id, el: box, dst: slots ? dst : undefined, R,
      centre() { const r = stageRect(box); return { x: r.x + c, y: r.y + c }; },
      update(force) {
        const v = M.get(patch, id);
        const dim = !available(d) || Boolean(o.dim && o.dim());
        routes = slots ? M.routesTo(patch, dst).slice(0, 3).map((i) => ({ slot: i, src: patch.mod[i].src, amount: patch.mod[i].amount })) : [];
        const key = v + '|' + dim + '|' + routes.map((r) => r.slot + ':' + r.src + ':' + r.amount).join(',');
        if (!force && key === shownKey) return;
        shownKey = key;
        const a = angleOf(v);
        cap.style.transform = 'rotate(' + a.toFixed(2) + 'deg)';
        box.classList.toggle('dim', dim);
        for (const g of targets) g.classList.toggle('on', Number(g.dataset.v) === Math.round(v));
        while (arcs.firstChild) arcs.removeChild(arcs.firstChild);
        slotEls.forEach((s, k) => {
          const r = routes[k];
          s.textContent = r ? M.SRC_SHORT[r.src] : '';
          s.classList.toggle('filled', Boolean(r));
          s.style.background = r ? SLOT_COLOURS[k] : '';
          if (!r) return;
          const a1 = clamp(a + (r.amount / 32767) * 300, -150, 150);
          if (Math.abs(a1 - a) < 0.5) return;
          const rr = R - 3 - k * 3.6;
          const [x0, y0] = polar(c, a, rr);
          const [x1, y1] = polar(c, a1, rr);
          svgEl('path', { d: 'M' + x0.toFixed(2) + ',' + y0.toFixed(2) + ' A' + rr.toFixed(2) + ',' + rr.toFixed(2) + ' 0 ' +
            (Math.abs(a1 - a) > 180 ? 1 : 0) + ' ' + (a1 > a ? 1 : 0) + ' ' + x1.toFixed(2) + ',' + y1.toFixed(2),
            stroke: SLOT_COLOURS[k], class: 'arc' }, arcs);
        });
      },
    };
    controls.push(ctl);
    if (slots) knobsWithSlots.push(ctl);

    const bodyRect = () => { const r = stageRect(box); return { x: r.x + c - R, y: r.y + c - R - 16, w: size, h: size }; };
    const tipText = () => M.format(id, M.get(patch, id), patch);
    let coolTimer = 0;
    const moving = (on) => {
      clearTimeout(coolTimer);
      if (on) cap.style.willChange = 'transform';
      else coolTimer = setTimeout(() => { cap.style.willChange = ''; }, 250);
    };

    // A press on a position label or wave icon sets that value.
    targets.forEach((g) => g.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (!available(d)) { toast('Not in this engine version yet'); return; }
      edit(id, Number(g.dataset.v));
      showTip(bodyRect(), label || d.label, tipText());
      hideTip(700);
    }));

    let lastTap = -Infinity;
    hit.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      if (!available(d)) { toast('Not in this engine version yet'); return; }
      const t = now();
      const name = label || d.label;
      if (t - lastTap < 320) {
        lastTap = -Infinity;
        edit(id, d.def);
        showTip(bodyRect(), name + ' · DEFAULT', tipText());
        hideTip(700);
        return;
      }
      lastTap = t;
      const start = toStage(e);
      let dragging = false;
      let fine = e.shiftKey || e.ctrlKey;
      let lastY = start.y;
      let acc = M.get(patch, id);
      const showing = () => showTip(bodyRect(), name + (fine ? ' · FINE' : ''), tipText());
      const long = setTimeout(() => { if (!dragging) { fine = true; showing(); } }, 450);
      moving(true);
      showing();
      follow(e, {
        move(ev) {
          const p = toStage(ev);
          if (ev.shiftKey || ev.ctrlKey) fine = true;
          if (!dragging) {
            if (Math.abs(p.x - start.x) + Math.abs(p.y - start.y) <= 6) return;
            dragging = true;
            lastTap = -Infinity;
            clearTimeout(long);
            lastY = p.y;
            return;
          }
          const dy = lastY - p.y;
          lastY = p.y;
          const px = detent ? 30 * n : 260;
          acc = clamp(acc + dy * (d.max - d.min) / px * (fine ? 0.12 : 1), d.min, d.max);
          const v = detent ? Math.round(acc) : acc;
          if (v !== M.get(patch, id)) edit(id, v);
          showing();
        },
        up() {
          clearTimeout(long);
          moving(false);
          hideTip(dragging ? 350 : 600);
        },
        cancel() {
          clearTimeout(long);
          moving(false);
          lastTap = -Infinity;
          hideTip(0);
        },
      });
    });

    hit.addEventListener('wheel', (e) => {
      e.preventDefault();
      if (!available(d)) return;
      const delta = e.deltaY || e.deltaX;
      if (!delta) return;
      const dir = delta < 0 ? 1 : -1;
      let v = M.get(patch, id);
      if (detent) v += dir;
      else if (d.step) v += dir * d.step;
      else v += dir * (d.max - d.min) * (e.shiftKey || e.ctrlKey ? 0.004 : 0.025);
      v = clamp(v, d.min, d.max);
      if (v !== M.get(patch, id)) edit(id, v);
      moving(true);
      moving(false);
      showTip(bodyRect(), label || d.label, tipText());
      hideTip(700);
    }, { passive: false });

    // Slots: a double press removes a route, a vertical drag sets its depth.
    const slotTaps = [-Infinity, -Infinity, -Infinity];
    slotEls.forEach((s, k) => s.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      const r = routes[k];
      if (!r) { toast('Drag a modulation source (✛) onto the knob'); return; }
      const t = now();
      if (t - slotTaps[k] < 320) {
        slotTaps[k] = -Infinity;
        M.removeRoute(patch, r.slot);
        touched();
        toast('Modulation removed');
        return;
      }
      slotTaps[k] = t;
      const start = toStage(e);
      const amount0 = r.amount / 32767;
      const line = M.SRC_LABELS[r.src] + ' → ' + M.DST_LABELS[dst];
      const pct = (a) => (a >= 0 ? '+' : '') + Math.round(100 * a) + '%';
      showTip(bodyRect(), line, pct(amount0));
      follow(e, {
        move(ev) {
          const p = toStage(ev);
          if (p.y === start.y) return;
          slotTaps[k] = -Infinity;
          const a = clamp(amount0 + (start.y - p.y) / 200, -1, 1);
          M.setRouteAmountAt(patch, r.slot, a);
          touched();
          showTip(bodyRect(), line, pct(patch.mod[r.slot].amount / 32767));
        },
        up() { hideTip(500); },
        cancel() { hideTip(0); },
      });
    }));
    return ctl;
  }

  // ---- Source handle and drag-to-assign ---------------------------------------------------------

  function knobUnder(p) {
    let best = null;
    let bestDist = Infinity;
    for (const k of knobsWithSlots) {
      if (!shown(k.el)) continue;
      const c = k.centre();
      const dist = Math.hypot(p.x - c.x, p.y - c.y);
      if (dist <= k.R + 14 && dist < bestDist) { best = k; bestDist = dist; }
    }
    return best;
  }

  function sourceHandle(parent, src, x, y, w, h, text, tap) {
    const hnd = place(el('div', 'handle', parent, text), x, y, w, h);
    hnd.dataset.src = String(src);
    hnd.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      e.stopPropagation();
      const start = toStage(e);
      let assigning = false;
      let ghost = null;
      let target = null;
      const stage = $('stage');
      const stop = () => {
        if (ghost) ghost.remove();
        stage.classList.remove('assigning');
        if (target) target.el.classList.remove('target');
      };
      follow(e, {
        move(ev) {
          const p = toStage(ev);
          if (!assigning) {
            if (Math.hypot(p.x - start.x, p.y - start.y) <= 8) return;
            assigning = true;
            stage.classList.add('assigning');
            ghost = el('div', 'ghost', stage, M.SRC_SHORT[src]);
          }
          place(ghost, p.x - 26, p.y - 36 - 14, 52, 36);
          const under = knobUnder(p);
          if (under !== target) {
            if (target) target.el.classList.remove('target');
            target = under;
            if (target) target.el.classList.add('target');
          }
        },
        up(ev) {
          stop();
          if (!assigning) {
            if (tap) tap();
            else toast('Drag ' + M.SRC_LABELS[src] + ' onto a knob to modulate it');
            return;
          }
          const k = knobUnder(toStage(ev));
          if (k) assign(src, k.dst);
        },
        cancel() { stop(); },
      });
    });
    return hnd;
  }

  function assign(src, dst) {
    const said = M.SRC_LABELS[src] + ' → ' + M.DST_LABELS[dst] + ': drag its slot under the knob for depth';
    if (M.findSlot(patch, src, dst) >= 0) { toast(said); return; }
    const slot = M.addRoute(patch, src, dst, 0.3);
    if (slot === -2) { toast('This knob already has three modulation slots'); return; }
    if (slot === -1) { toast('All 16 modulation slots are in use (MATRIX)'); return; }
    touched();
    toast(said);
  }

  // ---- Rocker, bank, chip, picker ---------------------------------------------------------------

  // A two-position switch on a parameter, or on its own get/set pair.
  function rocker(parent, what, x, y, o) {
    o = o || {};
    const d = typeof what === 'string' ? M.P[what] : null;
    const r = place(el('div', 'rocker ' + (o.white ? 'white' : 'blue'), parent), x, y, 38, 62);
    if (d) r.dataset.id = what;
    else if (o.name) r.dataset.id = o.name;
    el('div', 'paddle', r);
    if (o.label) place(el('div', 'r-label', parent, o.label), x - 30, y - 18, 98, 14);
    const get = d ? () => M.get(patch, what) : what.get;
    let shownKey = null;
    controls.push({
      id: r.dataset.id, el: r,
      update(force) {
        const on = get() ? 1 : 0;
        const dim = (d && !available(d)) || Boolean(o.dim && o.dim());
        const key = on + '|' + dim;
        if (!force && key === shownKey) return;
        shownKey = key;
        r.classList.toggle('on', Boolean(on));
        r.classList.toggle('dim', dim);
      },
    });
    r.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      if (d && !available(d)) { toast('Not in this engine version yet'); return; }
      if (d) edit(what, get() ? 0 : 1);
      else { what.set(!get()); refresh(false); }
    });
    return r;
  }

  function bank(parent, id, x, y, o) {
    const d = M.P[id];
    const rows = d.max - d.min + 1;
    const b = place(el('div', 'bank', parent), x, y, o.width, rows * o.row + (o.title ? 20 : 0));
    b.dataset.id = id;
    if (o.font) b.style.fontSize = o.font + 'px';
    if (o.title) el('div', 'b-title', b, o.title);
    const items = [];
    for (let k = 0; k < rows; k++) {
      const item = el('div', 'b-row', b);
      item.style.height = o.row + 'px';
      el('span', 'led', item);
      el('span', 'b-text', item, d.labels[k]);
      item.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (!available(d)) { toast('Not in this engine version yet'); return; }
        edit(id, d.min + k);
      });
      items.push(item);
    }
    let shownKey = null;
    controls.push({
      id, el: b,
      update(force) {
        const v = M.get(patch, id);
        if (!force && v === shownKey) return;
        shownKey = v;
        items.forEach((item, k) => item.classList.toggle('on', d.min + k === v));
      },
    });
    return b;
  }

  function chip(parent, id, x, y, o) {
    const d = M.P[id];
    const w = o.width || 92;
    const h = o.height || 30;
    const holder = place(el('div', 'chip-holder', parent), x, y - (o.title ? 16 : 0), w, h + (o.title ? 16 : 0));
    if (o.title) el('div', 'c-title', holder, o.title);
    const c = el('div', 'chip', holder);
    c.style.height = h + 'px';
    c.style.lineHeight = (h - 2) + 'px';
    c.dataset.id = id;
    if (h < 26) c.classList.add('small');
    let shownKey = null;
    controls.push({
      id, el: c,
      update(force) {
        const v = M.get(patch, id);
        const dim = !available(d) || Boolean(o.dim && o.dim());
        const key = v + '|' + dim;
        if (!force && key === shownKey) return;
        shownKey = key;
        c.textContent = M.format(id, v, patch);
        holder.classList.toggle('dim', dim);
      },
    });
    c.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      e.stopPropagation();
      if (!available(d)) { toast('Not in this engine version yet'); return; }
      const v = M.get(patch, id);
      if (o.cycle) { edit(id, v >= d.max ? d.min : v + 1); return; }
      showPicker(o.title || d.label, d.labels.slice(), v - d.min, (k) => edit(id, d.min + k), c, o.columns);
    });
    return c;
  }

  function showPicker(title, options, currentIndex, pick, anchor, columns) {
    const host = $('picker');
    while (host.firstChild) host.removeChild(host.firstChild);
    const count = options.length;
    const cols = columns || (count > 16 ? 5 : count > 8 ? 4 : Math.min(count, 3));
    const colW = count > 16 ? 176 : 190;
    const rows = Math.ceil(count / cols);
    const width = cols * colW + (cols - 1) * 6 + 28;
    const height = 48 + rows * 52 + (rows - 1) * 6 + 14;
    const back = el('div', 'backdrop', host);
    back.addEventListener('pointerdown', (e) => { e.preventDefault(); closePicker(); });
    const box = el('div', 'pick-box', host);
    let left;
    let top;
    if (anchor) {
      const r = stageRect(anchor.parentNode && anchor.parentNode.classList.contains('chip-holder') ? anchor.parentNode : anchor);
      top = r.y + r.h + 10;
      if (top + height > 1180) top = r.y - 10 - height;
      left = r.x + r.w / 2 - width / 2;
    } else {
      left = 960 - width / 2;
      top = 300;
    }
    left = clamp(left, 20, 1900 - width);
    top = clamp(top, 20, 1180 - height);
    place(box, Math.round(left), Math.round(top), width, height);
    el('div', 'pick-title', box, title);
    const grid = el('div', 'pick-grid', box);
    grid.style.gridTemplateColumns = 'repeat(' + cols + ', ' + colW + 'px)';
    options.forEach((option, k) => {
      const text = typeof option === 'string' ? option : option.text;
      const b = el('div', 'pick-option' + (k === currentIndex ? ' on' : ''), grid);
      if (option && option.icon) b.appendChild(option.icon);
      el('span', null, b, text);
      b.addEventListener('pointerup', (e) => {
        e.preventDefault();
        closePicker();
        pick(k);
      });
    });
    host.hidden = false;
  }
  function closePicker() {
    const host = $('picker');
    host.hidden = true;
    while (host.firstChild) host.removeChild(host.firstChild);
  }

  // ---- Sections ---------------------------------------------------------------------------------

  function section(zone, title, x, w, headH, small) {
    const s = place(el('div', 'section', zone), x, 0, w, zone._box.h);
    const head = place(el('div', 'head' + (small ? ' small' : ''), s), 0, 0, w, headH);
    el('span', null, head, title);
    const body = place(el('div', 'body', s), 0, headH, w, zone._box.h - headH);
    return body;
  }
  function rowTitle(body, t, text) { place(el('div', 'row-title', body, text), 10, t + 6, null, null); }
  function rule(body, y) { place(el('div', 'rule', body), 8, y, body._box.w - 16, 1); }

  function buildOscillators(zone) {
    const body = section(zone, 'OSCILLATORS', 0, 730, 40);
    for (let n = 1; n <= 3; n++) {
      const t = (n - 1) * 130;
      const o = 'osc' + n + '.';
      place(el('div', 'osc-title', body, 'OSC ' + n), 14, t + 10, null, null);
      rocker(body, o + 'on', 22, t + 44);
      knob(body, o + 'range', 136, t + 56, { size: 50, noSlots: true });
      knob(body, o + 'freq', 248, t + 56, { size: 54, label: 'PITCH' });
      knob(body, o + 'wave', 368, t + 56, { size: 50 });
      knob(body, o + 'warp', 486, t + 56, { size: 54 });
      knob(body, o + 'vol', 590, t + 56, { size: 54, label: 'AMP' });
      knob(body, o + 'route', 680, t + 56, { size: 44, label: 'F1 · F2' });
      if (n < 3) rule(body, t + 129);
    }
  }

  function buildModOsc(zone) {
    const body = section(zone, 'MOD OSC · NOISE · FEEDBACK', 730, 330, 40, true);
    rowTitle(body, 0, 'MOD OSC');
    knob(body, 'mo.semis', 50, 62, { size: 46, label: 'PITCH' });
    [['rm', 'RING', 138], ['pm', 'PHASE', 212], ['pos', 'WAVE', 286]].forEach(([key, label, x]) => {
      knob(body, 'mo.' + key, x, 54, { size: 42, label, labelGap: 32 });
      chip(body, 'mo.' + key + '_osc', x - 31, 80, { width: 62, height: 22, cycle: true });
    });
    rule(body, 129);
    rowTitle(body, 130, 'NOISE');
    knob(body, 'noise.color', 70, 192, { size: 50, label: 'COLOUR' });
    knob(body, 'noise.vol', 180, 192, { size: 54, label: 'AMP' });
    knob(body, 'noise.route', 280, 192, { size: 44 });
    rule(body, 259);
    rowTitle(body, 260, 'FEEDBACK');
    knob(body, 'feedback.amt', 70, 322, { size: 50 });
    knob(body, 'feedback.route', 170, 322, { size: 44 });
    knob(body, 'drift', 272, 322, { size: 44, label: 'DRIFT', sub: 'ANALOG' });
  }

  function buildFilters(zone) {
    const body = section(zone, 'FILTERS', 1060, 500, 40);
    for (let n = 1; n <= 2; n++) {
      const t = (n - 1) * 130;
      const f = 'f' + n + '.';
      rowTitle(body, t, 'FILTER ' + n);
      bank(body, f + 'type', 4, t + 22, { row: n === 1 ? 14.5 : 13, width: 98, font: 10.5 });
      knob(body, f + 'cutoff', 170, t + 58, { size: 62 });
      knob(body, f + 'res', 270, t + 58, { size: 52 });
      knob(body, f + 'drive', 360, t + 58, { size: 46 });
      knob(body, f + 'kbd', 446, t + 58, { size: 46 });
      rule(body, t + 129);
    }
    rowTitle(body, 260, 'ROUTING · MIX');
    knob(body, 'serpar', 150, 318, { size: 56 });
    knob(body, 'f1.mix', 280, 318, { size: 50 });
    knob(body, 'f2.mix', 400, 318, { size: 50 });
  }

  const pilot = { lamp: null };
  // The A-440 switch plays note 69 while it is on.
  let a440 = false;
  function buildMaster(zone) {
    const body = section(zone, 'MASTER', 1560, 232, 40);
    knob(body, 'master', 78, 58, { size: 64, label: 'VOLUME' });
    const lamp = place(el('div', 'pilot', body), 166, 30, 34, 34);
    pilot.lamp = lamp;
    place(el('div', 'dim-text', body, 'PILOT'), 167, 74, null, null);
    rule(body, 129);
    knob(body, 'tune', 62, 188, { size: 54 });
    knob(body, 'glide', 160, 178, { size: 42, labelGap: 30 });
    rocker(body, 'glide.on', 192, 164, { white: true });
    rule(body, 259);
    bank(body, 'voice', 4, 268, { row: 24, width: 96, title: 'VOICE' });
    rocker(body, {
      get: () => a440,
      set: (on) => {
        a440 = on;
        if (on) Bridge.noteOn(69, 100);
        else Bridge.noteOff(69);
      },
    }, 118, 294, { white: true, label: 'A-440', name: 'a440' });
    chip(body, 'bend', 166, 304, { width: 58, title: 'BEND', columns: 6 });
  }

  // ---- Modulation -------------------------------------------------------------------------------

  const KIND_SHORT = ['LFO', 'PERF', 'STEP'];
  const kindOf = (n) => M.get(patch, 'lfo' + n + '.kind');

  function selectTab(k) {
    modTab = clamp(Math.round(Number(k)) || 0, 0, 7);
    refresh(true);
  }

  function envelopeGraph(pane, n) {
    const W = 360;
    const H = 200;
    const g = place(el('div', 'graph env-graph', pane), 730, 10, W, H);
    const s = svgEl('svg', { width: W, height: H, viewBox: '0 0 ' + W + ' ' + H }, g);
    for (let x = 60; x < W; x += 60) svgEl('line', { x1: x, y1: 8, x2: x, y2: H - 8, class: 'grid' }, s);
    svgText(s, W - 10, 20, n === 4 ? 'ENVELOPE 4 · LOUDNESS' : 'ENVELOPE ' + n, { class: 'graph-label', 'text-anchor': 'end' });
    const fill = svgEl('path', { class: 'env-fill' }, s);
    const line = svgEl('path', { class: 'env-line' }, s);
    const dots = svgEl('g', { class: 'env-dots' }, s);
    let shownKey = null;
    views.push((force) => {
      const e = patch.env[n - 1];
      const key = [e.delay, e.attack, e.decay, e.sustain, e.release, e.att_level, e.dec_level, e.sust_time].join(',');
      if (!force && key === shownKey) return;
      shownKey = key;
      const pts = envelopePoints(e);
      const total = pts[pts.length - 1][0] || 1;
      const xy = pts.map(([t, l]) => [12 + (t / total) * (W - 24), H - 14 - clamp(l, 0, 1) * (H - 34)]);
      const d = xy.map(([x, y], i) => (i ? 'L' : 'M') + x.toFixed(2) + ',' + y.toFixed(2)).join(' ');
      line.setAttribute('d', d);
      fill.setAttribute('d', d + ' L' + xy[xy.length - 1][0].toFixed(2) + ',186 L12,186 Z');
      while (dots.firstChild) dots.removeChild(dots.firstChild);
      for (let i = 1; i < xy.length - 1; i++) svgEl('circle', { cx: xy[i][0].toFixed(2), cy: xy[i][1].toFixed(2), r: 3.2 }, dots);
    });
  }

  // The envelope's corners as [time, level]; stage times are 0.12 + q^1.6.
  function envelopePoints(e) {
    const q = (v) => clamp(v / 32767, 0, 1);
    const len = (v) => 0.12 + Math.pow(q(v), 1.6);
    const sustain = q(e.sustain);
    const pts = [[0, 0]];
    let t = 0;
    if (e.delay > 0) { t += len(e.delay); pts.push([t, 0]); }
    t += len(e.attack);
    pts.push([t, q(e.att_level)]);
    t += len(e.decay);
    pts.push([t, e.dec_level < 0 ? sustain : q(e.dec_level)]);
    if (e.sust_time > 0) { t += len(e.sust_time); pts.push([t, sustain]); }
    t += 0.7;
    pts.push([t, sustain]);
    t += len(e.release);
    pts.push([t, 0]);
    return pts;
  }

  function lfoWave(wave, p, x) {
    switch (wave) {
      case 0: return Math.sin(2 * Math.PI * p);
      case 1: return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
      case 2: return 2 * p - 1;
      case 3: return 1 - 2 * p;
      case 4: return p < 0.5 ? 1 : -1;
      default: return [0.6, -0.2, 0.9, -0.7, 0.1, -0.95, 0.4, -0.4][clamp(Math.floor(x * 8), 0, 7)];
    }
  }

  function modulatorView(pane, n) {
    const W = 560;
    const H = 200;
    const g = place(el('div', 'graph mod-view', pane), 530, 10, W, H);
    g.dataset.lfo = String(n);
    const s = svgEl('svg', { width: W, height: H, viewBox: '0 0 ' + W + ' ' + H }, g);
    const layer = svgEl('g', {}, s);
    const hint = svgText(s, W - 10, 18, '', { class: 'graph-label', 'text-anchor': 'end' });
    const mid = H / 2 - 6;
    const A = mid - 8;
    const sw = W / 16;
    let shownKey = null;
    views.push((force) => {
      const l = patch.lfo[n - 1];
      const kind = kindOf(n);
      const key = [kind, l.wave, l.loop_start, l.loop_end, l.step_shape.join(','), l.step_level.join(',')].join('|');
      if (!force && key === shownKey) return;
      shownKey = key;
      while (layer.firstChild) layer.removeChild(layer.firstChild);
      g.classList.toggle('steps', kind !== 0);
      if (kind === 0) {
        hint.textContent = '';
        for (let x = 70; x < W; x += 70) svgEl('line', { x1: x, y1: 8, x2: x, y2: H - 8, class: 'grid' }, layer);
        svgEl('line', { x1: 10, y1: H / 2, x2: W - 10, y2: H / 2, class: 'grid centre' }, layer);
        const pts = [];
        for (let i = 0; i <= 160; i++) {
          const x = i / 160;
          const p = (2 * x) % 1;
          const v = lfoWave(M.get(patch, 'lfo' + n + '.wave'), i === 160 ? 1 - 1e-9 : p, x);
          pts.push((10 + x * (W - 20)).toFixed(2) + ',' + (H / 2 - v * (H / 2 - 12)).toFixed(2));
        }
        svgEl('polyline', { points: pts.join(' '), class: 'wave-line' }, layer);
        return;
      }
      hint.textContent = kind === 1 ? 'TAP A STEP: SHAPE · DRAG: LEVEL' : 'DRAG ACROSS THE STEPS: LEVEL';
      const lo = Math.min(l.loop_start, l.loop_end);
      const hi = Math.max(l.loop_start, l.loop_end);
      for (let k = 0; k < 16; k++) {
        if (k < lo || k > hi) svgEl('rect', { x: (k * sw).toFixed(2), y: 0, width: sw.toFixed(2), height: H, class: 'shade' }, layer);
      }
      for (let k = 0; k <= 16; k++) {
        svgEl('line', { x1: (k * sw).toFixed(2), y1: 4, x2: (k * sw).toFixed(2), y2: H - 18, class: k % 4 === 0 ? 'grid strong' : 'grid' }, layer);
      }
      svgEl('line', { x1: 0, y1: mid, x2: W, y2: mid, class: 'grid centre' }, layer);
      for (let k = 0; k < 16; k++) svgText(layer, k * sw + sw / 2, H - 5, k + 1, { class: 'step-no', 'text-anchor': 'middle' });
      if (kind === 1) {
        const pts = [];
        for (let k = 0; k < 16; k++) {
          for (let j = 0; j < 15; j++) {
            const x = Math.min(j / 14, 0.9999);
            const v = M.perfShape(l.step_shape[k], x) * l.step_level[k] / 127;
            pts.push((k * sw + x * sw).toFixed(2) + ',' + (mid - v * A).toFixed(2));
          }
        }
        svgEl('polyline', { points: pts.join(' '), class: 'wave-line' }, layer);
      } else {
        for (let k = 0; k < 16; k++) {
          const v = l.step_level[k] / 127;
          const h = Math.max(1.5, Math.abs(v) * A);
          svgEl('rect', { x: (k * sw + 3).toFixed(2), y: (v >= 0 ? mid - h : mid).toFixed(2), width: (sw - 6).toFixed(2),
            height: h.toFixed(2), class: k % 4 === 0 ? 'bar light' : 'bar' }, layer);
        }
      }
    });

    // Step editing, on PERFORMER and STEPPER tabs.
    g.addEventListener('pointerdown', (e) => {
      const kind = kindOf(n);
      if (kind === 0 || e.button > 0) return;
      e.preventDefault();
      const l = patch.lfo[n - 1];
      const origin = stageRect(g);
      const at = (ev) => {
        const p = toStage(ev);
        const k = clamp(Math.floor((p.x - origin.x) / sw), 0, 15);
        const v = clamp((mid - (p.y - origin.y)) / A, -1, 1);
        return { k, level: clamp(Math.round(v * 127), -127, 127), y: p.y };
      };
      const setLevel = (s) => {
        if (l.step_level[s.k] === s.level) return;
        l.step_level[s.k] = s.level;
        touched();
      };
      const first = at(e);
      let levels = kind === 2;
      if (levels) setLevel(first);
      follow(e, {
        move(ev) {
          const s = at(ev);
          if (!levels && Math.abs(s.y - first.y) > 5) levels = true;
          if (levels) setLevel(s);
        },
        up() {
          if (levels) return;
          const k = first.k;
          const shapes = M.PERF_NAMES.map((name, id) => ({ text: name, icon: shapeIcon(id) }));
          showPicker('STEP ' + (k + 1) + ' SHAPE', shapes, l.step_shape[k], (id) => {
            l.step_shape[k] = id;
            touched();
          }, g, 4);
        },
      });
    });
  }

  function shapeIcon(id) {
    const s = svgEl('svg', { class: 'shape-icon', width: 40, height: 22, viewBox: '0 0 40 22' });
    const pts = [];
    for (let j = 0; j <= 24; j++) {
      const x = Math.min(j / 24, 0.9999);
      pts.push((2 + x * 36).toFixed(2) + ',' + (19 - 16 * clamp(M.perfShape(id, x), 0, 1)).toFixed(2));
    }
    svgEl('polyline', { points: pts.join(' ') }, s);
    return s;
  }

  function buildModulation(zone) {
    const body = section(zone, 'MODULATION', 0, 1100, 34);
    for (let k = 0; k < 8; k++) {
      const tab = place(el('div', 'tab', body), 8 + k * 112, 6, 106, 44);
      tab.dataset.tab = String(k);
      const src = k < 4 ? M.SRC['ENV' + (k + 1)] : M.SRC['LFO' + (k - 3)];
      sourceHandle(tab, src, 4, 7, 30, 30, '✛', () => selectTab(k));
      const text = el('span', 'tab-text', tab);
      tab.addEventListener('pointerdown', (e) => { e.preventDefault(); selectTab(k); });
      let shownKey = null;
      controls.push({
        el: tab,
        update(force) {
          const t = k < 4 ? 'ENV ' + (k + 1) : (k + 1) + ' ' + KIND_SHORT[kindOf(k - 3)];
          const key = t + '|' + (modTab === k);
          if (!force && key === shownKey) return;
          shownKey = key;
          text.textContent = t;
          tab.classList.toggle('on', modTab === k);
        },
      });
    }
    place(el('div', 'dim-text', body, 'SOURCES'), 918, 2, null, null);
    [['VEL', 'VEL', 914], ['KEY', 'KEY', 974], ['MW', 'MODWHEEL', 1034]].forEach(([text, name, x]) => {
      sourceHandle(body, M.SRC[name], x, 16, 54, 30, '✛ ' + text);
    });

    const panes = [];
    for (let n = 1; n <= 4; n++) {
      const pane = place(el('div', 'pane env-pane', body), 0, 56, 1100, 224);
      pane.dataset.env = String(n);
      const e = 'env' + n + '.';
      ['delay', 'attack', 'att_level', 'decay', 'dec_level', 'sustain', 'sust_time', 'release'].forEach((key, j) => {
        knob(pane, e + key, 52 + j * 80, 84, { size: 50 });
      });
      rocker(pane, e + 'loop', 676, 52, { white: true, label: 'LOOP' });
      envelopeGraph(pane, n);
      panes.push([pane, n - 1]);
    }
    for (let n = 1; n <= 4; n++) {
      const pane = place(el('div', 'pane mod-pane', body), 0, 56, 1100, 224);
      pane.dataset.lfo = String(n);
      const l = 'lfo' + n + '.';
      const kindButton = place(el('div', 'kind-button', pane), 14, 6, 116, 30);
      kindButton.dataset.id = l + 'kind';
      kindButton.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        edit(l + 'kind', (kindOf(n) + 1) % 3);
      });
      const synced = () => M.get(patch, l + 'sync') === 1;
      knob(pane, l + 'rate', 56, 108, { size: 54, dim: synced });
      rocker(pane, l + 'sync', 118, 76, { label: 'SYNC' });
      chip(pane, l + 'div', 170, 88, { width: 92, title: 'DIVISION', dim: () => !synced() });
      rocker(pane, l + 'key', 282, 76, { white: true, label: 'RETRIG' });
      rocker(pane, l + 'uni', 336, 76, { white: true, label: 'UNIPOLAR' });
      const waveChip = chip(pane, l + 'wave', 392, 88, { width: 116, title: 'WAVE' });
      const glide = knob(pane, l + 'glide', 440, 108, { size: 46 });
      modulatorView(pane, n);
      views.push(() => {
        const kind = kindOf(n);
        kindButton.textContent = ['LFO', 'PERFORMER', 'STEPPER'][kind];
        waveChip.parentNode.hidden = kind !== 0;
        glide.el.hidden = kind !== 2;
      });
      panes.push([pane, n + 3]);
    }
    views.push(() => { for (const [pane, k] of panes) pane.hidden = k !== modTab; });
  }

  function buildMacros(zone) {
    const body = section(zone, 'MACRO CONTROL', 1100, 330, 34);
    for (let n = 1; n <= 8; n++) {
      const x = [44, 124, 204, 284][(n - 1) % 4];
      const y = n <= 4 ? 50 : 168;
      knob(body, 'macro' + n, x, y, { size: 44, label: '', noSlots: true });
      sourceHandle(body, M.SRC['MACRO' + n], x - 28, y + 30, 56, 24, '✛ ' + n);
      const dest = place(el('div', 'macro-dest', body), x - 40, y + 58, 80, 16);
      dest.dataset.macro = String(n);
      views.push(() => {
        const src = M.SRC['MACRO' + n];
        const slot = patch.mod.find((m) => m.src === src && m.dst !== 0);
        const text = slot ? M.DST_LABELS[slot.dst] : '—';
        if (dest.textContent !== text) dest.textContent = text;
      });
    }
  }

  function buildEffectStrip(zone) {
    const body = section(zone, 'EFFECTS', 1430, 362, 34);
    M.FX_UNITS.forEach((unit, i) => {
      const b = place(el('div', 'fx-box', body), 6 + (i % 3) * 118, i < 3 ? 6 : 140, 112, 128);
      b.dataset.unit = unit.id;
      const head = place(el('div', 'fx-head', b, unit.title), 0, 0, 112, 24);
      head.addEventListener('pointerdown', (e) => { e.preventDefault(); toggleOverlay('fx'); });
      const id = unit.id === 'fuzz' ? 'fuzz.amount' : unit.id === 'tape' ? 'tape.drive' : unit.id + '.mix';
      const label = unit.id === 'fuzz' ? 'FUZZ' : unit.id === 'tape' ? 'DRIVE' : 'MIX';
      knob(b, id, 34, 72, { size: 38, label, labelGap: 12, noSlots: true });
      if (unit.level) rocker(b, unit.id + '.on', 68, 38);
      if (unit.id === 'ensemble') chip(b, 'ensemble.mode', 62, 56, { width: 46, height: 26, cycle: true });
    });
  }

  // ---- Overlays ---------------------------------------------------------------------------------

  function buildEffectsOverlay() {
    const ov = place($('overlay-fx'), 0, 0, 1792, 744);
    const spots = [[76, 150], [206, 150], [76, 320], [206, 320], [141, 480]];
    M.FX_UNITS.forEach((unit, i) => {
      const card = place(el('div', 'fx-card', ov), 14 + i * 296, 14, 282, 672);
      card.dataset.unit = unit.id;
      place(el('div', 'card-head', card, unit.title), 0, 0, 282, 40);
      const big = { size: 72, noSlots: true };
      if (unit.id === 'ensemble') {
        bank(card, 'ensemble.mode', 40, 300, { row: 40, width: 200, font: 15, title: 'MODE' });
        knob(card, 'ensemble.mix', 141, 150, Object.assign({ label: 'MIX' }, big));
      } else if (unit.id === 'reverb') {
        bank(card, 'reverb.type', 60, 70, { row: 34, width: 170, font: 14, title: 'TYPE' });
        const at = [[76, 250], [206, 250], [76, 420], [206, 420]];
        unit.knobs.filter(([key]) => key !== 'type').forEach(([key, label], k) => {
          knob(card, 'reverb.' + key, at[k][0], at[k][1], Object.assign({ label }, big));
        });
      } else {
        unit.knobs.forEach(([key, label], k) => {
          knob(card, unit.id + '.' + key, spots[k][0], spots[k][1], Object.assign({ label }, big));
        });
      }
      if (unit.level) {
        const led = place(el('div', 'led red', card), 135, 568, 12, 12);
        views.push(() => led.classList.toggle('lit', M.fxIsOn(patch, unit.id)));
        rocker(card, unit.id + '.on', 122, 592);
      }
      if (unit.id === 'echo' || unit.id === 'oilcan') {
        rocker(card, unit.id + '.sync', 214, 592, { white: true, label: 'SYNC' });
        chip(card, unit.id + '.div', 14, 592, { width: 92, title: 'DIVISION', dim: () => M.get(patch, unit.id + '.sync') === 0 });
        const plays = place(el('div', 'plays', card), 0, 656, 282, 14);
        views.push(() => {
          const text = 'PLAYS ' + M.fmtDelay(patch, unit.id);
          if (plays.textContent !== text) plays.textContent = text;
        });
      }
    });
    place(el('div', 'fx-note', ov,
      'Dimmed controls arrive with the new effects engine; until then ENSEMBLE, BBD ECHO, REVERB and TAPE drive play on the current chorus, delay, reverb and drive.'),
    16, 700, 1760, 20);
  }

  function buildMatrixOverlay() {
    const ov = place($('overlay-matrix'), 0, 0, 1792, 744);
    for (let n = 1; n <= 16; n++) {
      const col = (n - 1) % 4;
      const row = Math.floor((n - 1) / 4);
      const card = place(el('div', 'mx-card', ov), 14 + col * 444, 14 + row * 180, 430, 168);
      card.dataset.slot = String(n);
      place(el('div', 'card-title', card, 'SLOT ' + n), 14, 10, 200, 20);
      const m = 'mod' + n + '.';
      chip(card, m + 'src', 14, 70, { width: 170, title: 'SOURCE', columns: 5 });
      chip(card, m + 'dst', 14, 124, { width: 170, title: 'DESTINATION', columns: 5 });
      knob(card, m + 'amt', 300, 102, { size: 56, noSlots: true,
        dim: () => patch.mod[n - 1].src === 0 || patch.mod[n - 1].dst === 0 });
      const clear = place(el('div', 'clear', card, 'CLEAR'), 352, 50, 62, 24);
      clear.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        M.removeRoute(patch, n - 1);
        touched();
      });
    }
  }

  function toggleOverlay(which) {
    if (which !== 'matrix' && which !== 'fx') return;
    overlay = overlay === which ? null : which;
    $('overlay-matrix').hidden = overlay !== 'matrix';
    $('overlay-fx').hidden = overlay !== 'fx';
    $('panel').classList.toggle('covered', overlay !== null);
    closePicker();
    refresh(true);
  }

  // ---- Preset entries ---------------------------------------------------------------------------

  function buildEntries() {
    entries = factory.map((p) => ({ kind: 'F', name: p.name, patch: p }));
    for (const item of Bridge.listPresets()) {
      if (item && typeof item.name === 'string' && typeof item.b64 === 'string') {
        entries.push({ kind: 'U', name: item.name, b64: item.b64 });
      }
    }
  }
  function indexOf(kind, name) { return entries.findIndex((e) => e.kind === kind && e.name === name); }
  function entryNumber(i) {
    const e = entries[i];
    let k = 0;
    for (let j = 0; j <= i; j++) if (entries[j].kind === e.kind) k++;
    return e.kind + (k < 10 ? '0' : '') + k;
  }

  function loadEntry(i) {
    const n = entries.length;
    if (!n) return;
    i = ((Math.trunc(Number(i) || 0) % n) + n) % n;
    const e = entries[i];
    let p;
    try {
      p = e.kind === 'F' ? M.clone(e.patch) : Core.qzpRead(Core.b64decode(e.b64));
    } catch (err) {
      toast('Cannot open ' + e.name + ': ' + (err && err.message ? err.message : String(err)));
      return;
    }
    patch = p;
    current = i;
    dirty = false;
    sendNow();
    refresh(true);
  }

  function initPatch() {
    patch = Core.defaultPatch();
    current = -1;
    dirty = false;
    sendNow();
    refresh(true);
  }

  // ---- Strip ------------------------------------------------------------------------------------

  const status = { midiLed: null, voiceLeds: [], info: null, lastMidi: undefined, ledTimer: 0 };

  function stripButton(strip, id, text, cls, action) {
    const b = el('div', 'sbtn' + (cls ? ' ' + cls : ''), strip, text);
    b.id = id;
    b.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      action();
    });
    return b;
  }

  function buildStrip() {
    const strip = place($('strip'), 0, 0, 1792, 78);
    const block = el('div', 'status', strip);
    const line1 = el('div', 'status-line', block);
    status.midiLed = el('span', 'led midi', line1);
    el('span', 'status-text', line1, 'MIDI');
    const meter = el('span', 'voices', line1);
    for (let k = 0; k < 8; k++) status.voiceLeds.push(el('span', 'led small', meter));
    status.info = el('div', 'info', block, Bridge.isMock ? 'DESKTOP PREVIEW' : '');
    stripButton(strip, 'prev', '◀', 'arrow', () => loadEntry(current < 0 ? 0 : current - 1));
    const display = el('div', 'display', strip);
    display.id = 'display';
    const num = el('span', 'p-num', display);
    const name = el('span', 'p-name', display);
    const edited = el('span', 'p-edit', display, 'EDITED');
    display.addEventListener('pointerdown', (e) => { e.preventDefault(); openBrowser(); });
    stripButton(strip, 'next', '▶', 'arrow', () => loadEntry(current < 0 ? 0 : current + 1));
    stripButton(strip, 'save', 'SAVE', '', openSave);
    stripButton(strip, 'import', 'IMPORT .NMSV', '', () => {
      toast('Choose a preset file (.nmsv)');
      Bridge.pickNmsv();
    });
    stripButton(strip, 'init', 'INIT', '', initPatch);
    const matrix = stripButton(strip, 'btn-matrix', 'MATRIX', 'blue gap', () => toggleOverlay('matrix'));
    const fx = stripButton(strip, 'btn-fx', 'EFFECTS', 'blue', () => toggleOverlay('fx'));
    views.push(() => {
      const numText = current >= 0 && current < entries.length ? entryNumber(current) : '--';
      if (num.textContent !== numText) num.textContent = numText;
      const nameText = String(patch.name || 'UNTITLED').toUpperCase();
      if (name.textContent !== nameText) name.textContent = nameText;
      edited.hidden = !dirty;
      for (const [b, which, text] of [[matrix, 'matrix', 'MATRIX'], [fx, 'fx', 'EFFECTS']]) {
        const open = overlay === which;
        const t = open ? 'PANEL' : text;
        if (b.textContent !== t) b.textContent = t;
        b.classList.toggle('open', open);
      }
    });
  }

  function pollStatus() {
    const s = Bridge.getStatus();
    if (!s || typeof s !== 'object') return;
    const voices = Math.min(8, Math.max(0, Number(s.voices) || 0));
    status.voiceLeds.forEach((led, k) => led.classList.toggle('lit', k < voices));
    if (typeof s.midi === 'number') {
      if (status.lastMidi !== undefined && s.midi !== status.lastMidi) {
        status.midiLed.classList.add('lit');
        clearTimeout(status.ledTimer);
        status.ledTimer = setTimeout(() => status.midiLed.classList.remove('lit'), 150);
      }
      status.lastMidi = s.midi;
    }
    const parts = [];
    if (Number(s.sampleRate)) parts.push((Number(s.sampleRate) / 1000).toFixed(1) + ' kHz');
    if (Number(s.latencyMs)) parts.push(Math.round(Number(s.latencyMs)) + ' ms');
    const device = Array.isArray(s.midiDevices) ? s.midiDevices.find((x) => typeof x === 'string') : undefined;
    parts.push(device !== undefined ? device.slice(0, 14).toUpperCase() : 'NO MIDI IN');
    const text = parts.join(' · ');
    if (status.info.textContent !== text) status.info.textContent = text;
    if (pilot.lamp) pilot.lamp.style.opacity = (0.72 + 0.28 * Math.min(1, voices / 3)).toFixed(3);
  }

  // ---- Dialogs ----------------------------------------------------------------------------------

  function openDialog(cls) {
    const host = $('dialog');
    while (host.firstChild) host.removeChild(host.firstChild);
    const back = el('div', 'backdrop', host);
    back.addEventListener('pointerdown', (e) => { e.preventDefault(); closeDialog(); });
    const box = place(el('div', 'dialog-box ' + (cls || ''), host), 580, 120, 760, null);
    host.hidden = false;
    return box;
  }
  function closeDialog() {
    const host = $('dialog');
    host.hidden = true;
    while (host.firstChild) host.removeChild(host.firstChild);
  }
  function dialogButtons(box, buttons) {
    const row = el('div', 'buttons', box);
    for (const [text, action, cls] of buttons) {
      const b = el('div', 'dbtn' + (cls ? ' ' + cls : ''), row, text);
      b.addEventListener('pointerdown', (e) => { e.preventDefault(); action(); });
    }
  }

  function openSave() {
    const box = openDialog('save');
    el('div', 'd-title', box, 'SAVE PRESET');
    const input = el('input', 'd-input', box);
    input.type = 'text';
    input.maxLength = 23;
    input.value = String(patch.name || '');
    input.spellcheck = false;
    input.setAttribute('autocomplete', 'off');
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('autocapitalize', 'characters');
    el('div', 'd-note', box, 'Saving with the name of one of your presets replaces it.');
    const save = () => {
      const name = M.setName(patch, input.value.trim() || 'UNTITLED');
      const answer = Bridge.savePreset(name, patchBase64(patch));
      if (answer !== undefined && answer !== 'ok') {
        toast('Not saved: ' + answer);
        refresh(false);
        return;
      }
      buildEntries();
      current = indexOf('U', name);
      dirty = false;
      closeDialog();
      refresh(true);
      toast('Saved ' + name);
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); save(); }
    });
    dialogButtons(box, [['CANCEL', closeDialog], ['SAVE', save, 'primary']]);
    setTimeout(() => {
      if (!input.isConnected) return;
      try { input.focus(); input.select(); } catch (e) { /* not focusable */ }
    }, 50);
  }

  // The page's import entry: the plug-in calls it with the chosen file, or with null and a text.
  function onNmsvPicked(name, b64) {
    if (name === null || name === undefined) {
      if (b64) toast(String(b64));
      return;
    }
    name = String(name);
    let result;
    try {
      result = Core.convertBytes(Core.b64decode(b64), name, window.QZ_PROFILES || []);
    } catch (e) {
      const box = openDialog('failed');
      el('div', 'd-title', box, 'IMPORT FAILED');
      el('div', 'd-line', box, name + ': ' + (e && e.message ? e.message : String(e)));
      dialogButtons(box, [['OK', closeDialog, 'primary']]);
      return;
    }
    const p = result.patch;
    if (!p.name || p.name === 'INIT') M.setName(p, name.replace(/\.[^.]*$/, ''));
    patch = p;
    current = -1;
    dirty = true;
    sendNow();
    refresh(true);
    const c = result.ir.compatibility;
    const counts = [c.supported.length, c.approximated.length, c.unsupported.length];
    const total = counts[0] + counts[1] + counts[2] || 1;
    const box = openDialog('imported');
    el('div', 'd-title', box, 'IMPORTED');
    el('div', 'd-line', box, name + '  →  ' + p.name);
    const bar = el('div', 'compat-bar', box);
    const colours = ['#8fb34a', '#ffb02e', '#c8432b'];
    counts.forEach((k, i) => {
      const part = el('span', null, bar);
      part.style.width = (100 * k / total).toFixed(1) + '%';
      part.style.background = colours[i];
    });
    const keyLine = el('div', 'd-key', box);
    ['supported', 'approximated', 'not supported'].forEach((word, i) => {
      const b = el('b', null, keyLine, counts[i]);
      b.style.color = colours[i];
      el('span', null, keyLine, ' ' + word + (i < 2 ? '   ' : ''));
    });
    if (c.missing_wavetables.length) {
      el('div', 'd-line', box, 'Wavetables replaced by the classic waveforms: ' + c.missing_wavetables.length);
    }
    const list = el('div', 'd-list', box);
    c.unsupported.slice(0, 6).forEach((text) => el('div', null, list, '· ' + text));
    if (c.unsupported.length > 6) el('div', null, list, '· and ' + (c.unsupported.length - 6) + ' more');
    dialogButtons(box, [['PLAY IT', closeDialog, 'primary'], ['SAVE…', () => { closeDialog(); openSave(); }]]);
  }

  // ---- Preset browser ---------------------------------------------------------------------------

  let browserScroll = null;
  function openBrowser() {
    const keep = current >= 0 && current < entries.length ? entries[current] : null;
    buildEntries();
    current = keep ? indexOf(keep.kind, keep.name) : -1;
    refresh(false);
    buildBrowser(0);
  }
  function closeBrowser() {
    const host = $('browser');
    host.hidden = true;
    while (host.firstChild) host.removeChild(host.firstChild);
    browserScroll = null;
  }
  function buildBrowser(scrollTop) {
    const host = $('browser');
    while (host.firstChild) host.removeChild(host.firstChild);
    const back = el('div', 'backdrop', host);
    back.addEventListener('pointerdown', (e) => { e.preventDefault(); closeBrowser(); });
    const box = place(el('div', 'browser-box', host), 80, 60, 1760, 1080);
    const head = el('div', 'b-head', box);
    el('span', 'b-heading', head, 'PRESETS');
    const close = el('div', 'dbtn', head, 'CLOSE');
    close.addEventListener('pointerdown', (e) => { e.preventDefault(); closeBrowser(); });
    const area = el('div', 'scroll', box);
    browserScroll = area;
    const users = entries.filter((e) => e.kind === 'U').length;
    const group = (title, kind) => {
      el('div', 'b-group', area, title);
      const grid = el('div', 'b-grid', area);
      entries.forEach((e, i) => { if (e.kind === kind) browserItem(grid, i); });
    };
    group('FACTORY', 'F');
    group(users ? 'YOUR PRESETS' : 'YOUR PRESETS (NONE YET: SAVE ONE)', 'U');
    host.hidden = false;
    area.scrollTop = scrollTop || 0;
  }
  function browserItem(grid, i) {
    const e = entries[i];
    const item = el('div', 'b-item' + (i === current ? ' on' : ''), grid);
    item.dataset.i = String(i);
    el('span', 'b-num', item, entryNumber(i));
    el('span', 'b-name', item, String(e.name).toUpperCase());
    let press = null;
    item.addEventListener('pointerdown', (ev) => { press = toStage(ev); });
    item.addEventListener('pointerup', (ev) => {
      if (!press) return;
      const p = toStage(ev);
      const moved = Math.hypot(p.x - press.x, p.y - press.y) > 12;
      press = null;
      if (moved || (ev.target && ev.target.closest && ev.target.closest('.del'))) return;
      ev.preventDefault();
      closeBrowser();
      loadEntry(i);
    });
    if (e.kind !== 'U') return;
    const del = el('span', 'del', item, 'DELETE');
    let sure = 0;
    del.addEventListener('pointerdown', (ev) => {
      ev.preventDefault();
      ev.stopPropagation();
      if (!sure) {
        del.textContent = 'SURE?';
        del.classList.add('sure');
        sure = setTimeout(() => { sure = 0; del.textContent = 'DELETE'; del.classList.remove('sure'); }, 2500);
        return;
      }
      clearTimeout(sure);
      sure = 0;
      deleteEntry(e.name);
    });
  }
  function deleteEntry(name) {
    const shownEntry = current >= 0 && current < entries.length ? entries[current] : null;
    Bridge.deletePreset(name);
    buildEntries();
    if (!shownEntry || (shownEntry.kind === 'U' && shownEntry.name === name)) current = -1;
    else current = indexOf(shownEntry.kind, shownEntry.name);
    buildBrowser(browserScroll ? browserScroll.scrollTop : 0);
    refresh(false);
  }

  // ---- Keyboard ---------------------------------------------------------------------------------

  const KEYS = 37;
  const keyboard = { octave: 0, held: new Map(), sounding: new Map(), keys: [], down: new Array(KEYS).fill(0), octEl: null };
  const BLACK_SHIFT = { 1: -0.15, 3: 0.15, 6: -0.18, 8: 0, 10: 0.18 };
  const KEY_H = 294;
  const BLACK_H = 184;
  const WHITE_PITCH = 1532 / 22;

  const keyNote = (i) => clamp(48 + 12 * keyboard.octave + i, 0, 127);

  function buildKeys() {
    const host = place($('keys'), 246, 86, 1532, KEY_H);
    let white = 0;
    const blacks = [];
    for (let i = 0; i < KEYS; i++) {
      const pc = i % 12;
      if (BLACK_SHIFT[pc] === undefined) {
        const x = white * WHITE_PITCH;
        const k = place(el('div', 'key white', host), x + 1, 0, WHITE_PITCH - 2, KEY_H);
        k.dataset.i = String(i);
        if (pc === 0) k._label = el('span', 'c-label', k);
        keyboard.keys[i] = { el: k, x: x + 1, w: WHITE_PITCH - 2, h: KEY_H, black: false };
        white++;
      } else {
        const x = white * WHITE_PITCH - 21 + BLACK_SHIFT[pc] * 42;
        blacks.push([i, x]);
      }
    }
    for (const [i, x] of blacks) {
      const k = place(el('div', 'key black', host), x, 0, 42, BLACK_H);
      k.dataset.i = String(i);
      keyboard.keys[i] = { el: k, x, w: 42, h: BLACK_H, black: true };
    }
    place(el('div', 'felt', host), 0, 0, 1532, 7);
    labelKeys();

    host.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      const pointer = pointerOf(e);
      const hitKey = keyAt(e);
      if (hitKey < 0) return;
      const k = keyboard.keys[hitKey];
      const f = clamp((toStage(e).y - stageRect(host).y) / k.h, 0, 1);
      const velocity = clamp(Math.round(28 + 99 * Math.pow(f, 0.8)), 1, 127);
      pressKey(pointer, hitKey, velocity);
      follow(e, {
        move(ev) {
          const held = keyboard.held.get(pointer);
          if (!held) return;
          const next = keyAt(ev);
          if (next < 0 || next === held.key) return;
          releaseKey(pointer);
          pressKey(pointer, next, held.velocity);
        },
        up() { releaseKey(pointer); },
        cancel() { releaseKey(pointer); },
      });
    });
    host.addEventListener('lostpointercapture', (e) => releaseKey(pointerOf(e)));
  }

  // The key under a pointer: black keys first, then white.
  function keyAt(e) {
    const origin = stageRect($('keys'));
    const p = toStage(e);
    const x = p.x - origin.x;
    const y = p.y - origin.y;
    if (y < 0 || y > KEY_H || x < 0 || x > 1532) return -1;
    for (let i = 0; i < KEYS; i++) {
      const k = keyboard.keys[i];
      if (k.black && y <= k.h && x >= k.x && x <= k.x + k.w) return i;
    }
    const w = clamp(Math.floor(x / WHITE_PITCH), 0, 21);
    let count = -1;
    for (let i = 0; i < KEYS; i++) {
      if (!keyboard.keys[i].black && ++count === w) return i;
    }
    return -1;
  }

  function pressKey(pointer, key, velocity) {
    const note = keyNote(key);
    keyboard.held.set(pointer, { key, note, velocity });
    const n = keyboard.sounding.get(note) || 0;
    keyboard.sounding.set(note, n + 1);
    if (n === 0) Bridge.noteOn(note, velocity);
    keyboard.down[key]++;
    keyboard.keys[key].el.classList.add('down');
  }
  function releaseKey(pointer) {
    const held = keyboard.held.get(pointer);
    if (!held) return;
    keyboard.held.delete(pointer);
    const n = keyboard.sounding.get(held.note) || 0;
    if (n <= 1) {
      keyboard.sounding.delete(held.note);
      Bridge.noteOff(held.note);
    } else keyboard.sounding.set(held.note, n - 1);
    keyboard.down[held.key] = Math.max(0, keyboard.down[held.key] - 1);
    if (!keyboard.down[held.key]) keyboard.keys[held.key].el.classList.remove('down');
  }
  function releaseAll() {
    for (const note of keyboard.sounding.keys()) Bridge.noteOff(note);
    keyboard.sounding.clear();
    keyboard.held.clear();
    keyboard.down.fill(0);
    for (const k of keyboard.keys) k.el.classList.remove('down');
  }
  function labelKeys() {
    keyboard.keys.forEach((k, i) => {
      if (k.el._label) k.el._label.textContent = 'C' + (Math.floor(keyNote(i) / 12) - 1);
    });
    if (keyboard.octEl) keyboard.octEl.textContent = keyboard.octave > 0 ? '+' + keyboard.octave : String(keyboard.octave);
  }
  function setOctave(o) {
    o = clamp(o, -3, 3);
    if (o === keyboard.octave) return;
    releaseAll();
    keyboard.octave = o;
    labelKeys();
  }

  // ---- Wheels -----------------------------------------------------------------------------------

  function buildWheels() {
    const box = place($('wheelbox'), 14, 86, 222, 294);
    const oct = place(el('div', 'octave', box), 14, 12, 194, 44);
    el('div', 'o-title', oct, 'OCTAVE');
    const row = el('div', 'o-row', oct);
    const down = el('div', 'o-btn', row, '−');
    down.id = 'oct-down';
    keyboard.octEl = el('div', 'o-val', row, '0');
    keyboard.octEl.id = 'oct-val';
    const up = el('div', 'o-btn', row, '+');
    up.id = 'oct-up';
    down.addEventListener('pointerdown', (e) => { e.preventDefault(); setOctave(keyboard.octave - 1); });
    up.addEventListener('pointerdown', (e) => { e.preventDefault(); setOctave(keyboard.octave + 1); });

    wheel(box, 'pitch', 26, 'PITCH', -1, 1, 80, true, (v) => {
      Bridge.pitchBend(Math.round(v > 0 ? 8192 + v * 8191 : 8192 + v * 8192));
    });
    wheel(box, 'mod', 128, 'MOD', 0, 1, 160, false, (v) => Bridge.controlChange(1, Math.round(v * 127)));
  }

  function wheel(box, name, x, label, lo, hi, travel, springs, send) {
    const well = place(el('div', 'well', box), x, 74, 68, 188);
    well.id = 'wheel-' + name;
    const drum = el('div', 'drum', well);
    const mark = el('div', 'mark', well);
    place(el('div', 'w-label', box, label), x - 10, 268, 88, 16);
    let v = 0;
    let sent = null;
    let frame = 0;
    const show = () => {
      const shift = Math.round(v * 400) / 10 + 0;
      drum.style.backgroundPositionY = shift + 'px';
      mark.style.transform = 'translateY(' + (-shift + 0) + 'px)';
      const key = Math.round(v * 1000);
      if (key !== sent) { sent = key; send(v); }
    };
    const springBack = () => {
      frame = 0;
      v *= 0.6;
      if (Math.abs(v) < 0.01) v = 0;
      show();
      if (v !== 0) frame = requestAnimationFrame(springBack);
    };
    well.classList.add(springs ? 'springs' : 'stays');
    well.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      if (frame) { cancelAnimationFrame(frame); frame = 0; }
      const startY = toStage(e).y;
      const v0 = v;
      follow(e, {
        move(ev) {
          v = clamp(v0 + (startY - toStage(ev).y) / travel, lo, hi);
          show();
        },
        up() { if (springs) springBack(); },
        cancel() { if (springs) springBack(); },
      });
    });
    show();
  }

  // ---- Title hold -------------------------------------------------------------------------------

  function buildTitleHold() {
    const hold = $('title-hold');
    place($('panel-foot'), 0, 744, 1792, 56);
    let timer = 0;
    const reset = () => {
      clearTimeout(timer);
      timer = 0;
      hold.classList.remove('holding');
    };
    hold.addEventListener('pointerdown', (e) => {
      if (e.button > 0) return;
      e.preventDefault();
      reset();
      hold.classList.add('holding');
      timer = setTimeout(() => { reset(); Bridge.openSettings(); }, 3000);
      follow(e, { up: reset, cancel: reset });
    });
    hold.addEventListener('pointerleave', reset);
  }

  // ---- Textures ---------------------------------------------------------------------------------

  function lcg(seed) {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) % 4294967296;
      return state / 4294967296;
    };
  }
  function context(canvas) {
    try { return canvas.getContext ? canvas.getContext('2d') : null; } catch (e) { return null; }
  }
  function noiseTile(base, amount, seed) {
    const canvas = doc.createElement('canvas');
    canvas.width = 256;
    canvas.height = 256;
    const g = context(canvas);
    if (!g) return null;
    const image = g.createImageData(256, 256);
    const r = lcg(seed);
    for (let i = 0; i < 256 * 256; i++) {
      const n = (r() - 0.5) * amount;
      image.data[4 * i] = base[0] + n;
      image.data[4 * i + 1] = base[1] + n;
      image.data[4 * i + 2] = base[2] + n;
      image.data[4 * i + 3] = 255;
    }
    g.putImageData(image, 0, 0);
    try { return canvas.toDataURL('image/png'); } catch (e) { return null; }
  }
  function drawWood(canvas, seed) {
    const g = context(canvas);
    if (!g) return;
    const W = canvas.width;
    const H = canvas.height;
    const r = lcg(seed);
    const grad = g.createLinearGradient(0, 0, W, 0);
    ['#2a160b', '#4a2a16', '#5b3520', '#43261a', '#25130a'].forEach((c, i) => grad.addColorStop(i / 4, c));
    g.fillStyle = grad;
    g.fillRect(0, 0, W, H);
    for (let k = 0; k < 70; k++) {
      const dark = r() < 0.62;
      const x0 = r() * W;
      const amp = 2 + r() * 7;
      const wave = 180 + r() * 520;
      const phase = r() * Math.PI * 2;
      g.strokeStyle = dark ? 'rgba(20,9,3,' + (0.18 + r() * 0.3).toFixed(2) + ')' : 'rgba(150,96,58,' + (0.08 + r() * 0.16).toFixed(2) + ')';
      g.lineWidth = 0.6 + r() * 2.2;
      g.beginPath();
      for (let y = 0; y <= H; y += 12) {
        const x = x0 + amp * Math.sin(y / wave * Math.PI * 2 + phase) + 3 * Math.sin(y / 37 + k);
        if (y === 0) g.moveTo(x, y); else g.lineTo(x, y);
      }
      g.stroke();
    }
    for (let k = 0; k < 5000; k++) {
      g.fillStyle = 'rgba(15,7,2,' + (0.2 + r() * 0.35).toFixed(2) + ')';
      g.fillRect(r() * W, r() * H, 0.8 + r() * 0.8, 2 + r() * 5);
    }
    for (let k = 0; k < 2; k++) {
      const x = W * (0.3 + r() * 0.4);
      const y = H * (0.15 + k * 0.5 + r() * 0.25);
      for (let ring = 9; ring >= 1; ring--) {
        g.strokeStyle = ring % 2 ? 'rgba(25,11,4,0.55)' : 'rgba(110,62,32,0.35)';
        g.lineWidth = 1.4;
        g.beginPath();
        g.ellipse(x, y, ring * 2.6, ring * 7.5, 0, 0, Math.PI * 2);
        g.stroke();
      }
    }
    const sheen = g.createLinearGradient(0, 0, W, 0);
    sheen.addColorStop(0, 'rgba(255,230,200,0)');
    sheen.addColorStop(0.35, 'rgba(255,230,200,0.10)');
    sheen.addColorStop(0.5, 'rgba(255,230,200,0.03)');
    sheen.addColorStop(1, 'rgba(0,0,0,0.25)');
    g.fillStyle = sheen;
    g.fillRect(0, 0, W, H);
  }
  function buildTextures() {
    const panelTile = noiseTile([20, 19, 18], 9, 7);
    const overlayTile = noiseTile([17, 16, 15], 8, 11);
    if (panelTile) $('panel').style.backgroundImage = 'url("' + panelTile + '")';
    if (overlayTile) for (const id of ['overlay-matrix', 'overlay-fx']) $(id).style.backgroundImage = 'url("' + overlayTile + '")';
    const cheeks = doc.querySelectorAll('.cheek canvas');
    if (cheeks[0]) drawWood(cheeks[0], 1234);
    if (cheeks[1]) drawWood(cheeks[1], 2011);
  }

  // ---- Fit, zoom and gestures -------------------------------------------------------------------

  let coolView = 0;
  function fit() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    BASE = Math.min(w / 1920, h / 1200);
    BX = Math.round((w - 1920 * BASE) / 2);
    BY = Math.round((h - 1200 * BASE) / 2);
    applyView();
  }
  function applyView() {
    ZOOM = clamp(ZOOM, 1, 3.5);
    SCALE = BASE * ZOOM;
    const w = window.innerWidth;
    const h = window.innerHeight;
    if (ZOOM === 1) {
      PANX = 0;
      PANY = 0;
      OX = BX;
      OY = BY;
    } else {
      OX = clamp(BX + PANX, Math.min(BX, w - 1920 * SCALE), Math.max(BX, 0));
      OY = clamp(BY + PANY, Math.min(BY, h - 1200 * SCALE), Math.max(BY, 0));
      PANX = OX - BX;
      PANY = OY - BY;
    }
    const stage = $('stage');
    stage.style.transform = 'translate(' + OX + 'px, ' + OY + 'px) scale(' + SCALE + ')';
    stage.style.willChange = 'transform';
    clearTimeout(coolView);
    coolView = setTimeout(() => { stage.style.willChange = ''; }, 250);
    $('fit-chip').hidden = ZOOM < 1.02;
  }
  // Zoom to z keeping the stage point under the screen point (sx, sy) where it is.
  function zoomAt(z, sx, sy) {
    const px = (sx - OX) / SCALE;
    const py = (sy - OY) / SCALE;
    ZOOM = clamp(z, 1, 3.5);
    const scale = BASE * ZOOM;
    PANX = sx - px * scale - BX;
    PANY = sy - py * scale - BY;
    applyView();
  }
  let zoomFrame = 0;
  function animateZoom(target, sx, sy) {
    if (zoomFrame) cancelAnimationFrame(zoomFrame);
    const from = ZOOM;
    const t0 = now();
    const px = (sx - OX) / SCALE;
    const py = (sy - OY) / SCALE;
    const step = () => {
      const t = Math.min(1, (now() - t0) / 220);
      const e = 1 - Math.pow(1 - t, 3);
      ZOOM = clamp(from + (target - from) * e, 1, 3.5);
      const scale = BASE * ZOOM;
      PANX = sx - px * scale - BX;
      PANY = sy - py * scale - BY;
      applyView();
      zoomFrame = t < 1 ? requestAnimationFrame(step) : 0;
    };
    step();
  }

  const LEFT_ALONE = '#keys, #wheelbox, #fit-chip, #dialog, #browser, #picker';
  const NOT_EMPTY = '.knob, .rocker, .bank, .chip, .slot, .tab, .handle, .sbtn, .kind-button, .clear, .fx-head, .graph, ' +
    'svg, input, #keys, #wheelbox, #strip, #title-hold, #mode-switch, button';
  const closest = (e, sel) => (e.target && e.target.closest ? e.target.closest(sel) : null);

  function installGestures() {
    const touches = new Map();
    let pinch = null;
    let pan = null;
    let lastTap = null;
    let letGo = false;
    const firstControlPointer = { id: null };
    const vp = $('viewport');
    const mid = () => {
      const ps = Array.from(touches.values());
      return { x: (ps[0].x + ps[1].x) / 2, y: (ps[0].y + ps[1].y) / 2, d: Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y) };
    };
    vp.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'touch' || closest(e, LEFT_ALONE)) return;
      if (pinch) { e.stopPropagation(); e.preventDefault(); return; }
      touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (touches.size === 1) {
        firstControlPointer.id = e.pointerId;
        const empty = !closest(e, NOT_EMPTY);
        if (empty) {
          const t = now();
          if (lastTap && t - lastTap.t < 330 && Math.hypot(e.clientX - lastTap.x, e.clientY - lastTap.y) < 40) {
            lastTap = null;
            animateZoom(ZOOM > 1.2 ? 1 : 2.2, e.clientX, e.clientY);
          } else lastTap = { t, x: e.clientX, y: e.clientY };
          if (ZOOM > 1.02) pan = { x: e.clientX, y: e.clientY, px: PANX, py: PANY };
        }
        return;
      }
      if (touches.size === 2) {
        e.stopPropagation();
        e.preventDefault();
        pan = null;
        // The control under the first finger lets go.
        let cancel;
        try { cancel = new window.PointerEvent('pointercancel', { pointerId: firstControlPointer.id, bubbles: true }); } catch (err) {
          cancel = new window.Event('pointercancel', { bubbles: true });
          Object.defineProperty(cancel, 'pointerId', { value: firstControlPointer.id });
        }
        letGo = true;
        window.dispatchEvent(cancel);
        letGo = false;
        $('tip').classList.remove('show');
        const m = mid();
        pinch = { d0: Math.max(20, m.d), z0: ZOOM, px: (m.x - OX) / SCALE, py: (m.y - OY) / SCALE };
      }
    }, true);
    window.addEventListener('pointermove', (e) => {
      if (!touches.has(e.pointerId)) return;
      touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (pinch && touches.size >= 2) {
        const m = mid();
        ZOOM = clamp(pinch.z0 * m.d / pinch.d0, 1, 3.5);
        const scale = BASE * ZOOM;
        PANX = m.x - pinch.px * scale - BX;
        PANY = m.y - pinch.py * scale - BY;
        applyView();
      } else if (pan) {
        PANX = pan.px + e.clientX - pan.x;
        PANY = pan.py + e.clientY - pan.y;
        applyView();
      }
    }, true);
    const lift = (e) => {
      // The cancel sent to the control under the first finger does not lift that finger.
      if (letGo || !touches.delete(e.pointerId)) return;
      if (touches.size === 0) {
        pan = null;
        if (pinch) {
          pinch = null;
          if (ZOOM < 1.08) animateZoom(1, window.innerWidth / 2, window.innerHeight / 2);
        }
      }
    };
    window.addEventListener('pointerup', lift, true);
    window.addEventListener('pointercancel', lift, true);

    const chipEl = $('fit-chip');
    chipEl.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      animateZoom(1, window.innerWidth / 2, window.innerHeight / 2);
    });

    // The browser's own gestures, menus, selection and scrolling stay off.
    for (const type of ['gesturestart', 'contextmenu', 'dragstart', 'dblclick']) {
      doc.addEventListener(type, (e) => e.preventDefault());
    }
    doc.addEventListener('selectstart', (e) => { if (!closest(e, 'input')) e.preventDefault(); });
    doc.addEventListener('touchmove', (e) => { if (!closest(e, '.scroll')) e.preventDefault(); }, { passive: false });
    window.addEventListener('resize', fit);
  }

  // ---- Hooks ------------------------------------------------------------------------------------

  function decode(b64) {
    try { return Core.qzpRead(Core.b64decode(String(b64))); } catch (e) { return null; }
  }
  // The patch's hidden memories (chosen RANGE, saved glide and effect levels) stay with the sound
  // when the host moves some of its values.
  function keepMemories(from, to) {
    for (const key of ['_range', '_glide_mem', '_fx_mem']) {
      if (Object.prototype.hasOwnProperty.call(from, key)) {
        const v = from[key];
        Object.defineProperty(to, key, { value: v && typeof v === 'object' ? JSON.parse(JSON.stringify(v)) : v,
          enumerable: false, writable: true, configurable: true });
      }
    }
  }
  function hostPatch(b64) {
    const p = decode(b64);
    if (!p) return false;
    keepMemories(patch, p);
    patch = p;
    refresh(false);
    return true;
  }
  function hostRestore(state) {
    if (!state || typeof state !== 'object' || typeof state.b64 !== 'string') return false;
    const p = decode(state.b64);
    if (!p) return false;
    const ui = state.ui && typeof state.ui === 'object' ? state.ui : {};
    buildEntries();
    patch = p;
    current = indexOf(ui.kind, ui.name);
    dirty = Boolean(ui.dirty);
    refresh(true);
    return true;
  }
  function hostState() {
    const e = current >= 0 && current < entries.length ? entries[current] : null;
    return { kind: e ? e.kind : '', name: e ? e.name : '', dirty };
  }

  function readFragment() {
    const hash = String((window.location && window.location.hash) || '').replace(/^#/, '');
    for (const part of hash.split(',')) {
      const p = part.trim();
      if (p === 'matrix' || p === 'fx') toggleOverlay(p);
      else if (/^p\d+$/.test(p)) loadEntry(Number(p.slice(1)));
      else if (/^t\d$/.test(p)) selectTab(Number(p.slice(1)));
    }
  }

  // ---- Start ------------------------------------------------------------------------------------

  function boot() {
    place($('panel'), 64, 0, 1792, 800);
    place($('bed'), 64, 812, 1792, 388);
    const upper = place($('upper'), 0, 0, 1792, 430);
    const lower = place($('lower'), 0, 430, 1792, 314);
    fit();
    buildTextures();
    buildGradients();
    buildOscillators(upper);
    buildModOsc(upper);
    buildFilters(upper);
    buildMaster(upper);
    buildModulation(lower);
    buildMacros(lower);
    buildEffectStrip(lower);
    buildEffectsOverlay();
    buildMatrixOverlay();
    buildStrip();
    buildWheels();
    buildKeys();
    buildTitleHold();
    installGestures();
    factory = window.QZFactory.build(Core, M);
    buildEntries();
    const host = window.QZHost;
    const state = host && typeof host.initialState === 'function' ? host.initialState() : null;
    if (!hostRestore(state)) loadEntry(0);
    setInterval(pollStatus, 100);

    const ui = {
      hostState, hostPatch, hostRestore, toast, toggleOverlay, loadEntry, selectTab, refresh,
      entries: () => entries.map((e) => ({ kind: e.kind, name: e.name })),
    };
    Object.defineProperty(ui, 'patch', { get: () => patch, enumerable: true });
    window.QZUI = ui;
    readFragment();
  }

  window.onNmsvPicked = onNmsvPicked;
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', boot);
  else boot();
})();
