#!/usr/bin/env python3
"""Finds which rules of the style sheet make the session grid's style recalculation slow (run by
hand, not in CI).

Builds session_page.py's song of 64 tracks and 32 sections in the real program, shows the session
grid and times a full recalculation of it in the page: the grid hidden (display: none), shown
again, then its style forced (getComputedStyle) and its layout (offsetHeight) apart. It then
removes rules from the page's style sheet and puts them back:

  chunks SIZE         every run of SIZE rules removed in turn
  rules '[i, j, …]'   each of the given rules removed in turn
  variants '[[name, regexp], …]'
  ab '[[name, regexp or "UK" or null, rule to insert or null], …]'
                      the rules matching regexp removed ("UK": the rules keyed on no class, tag
                      or id), or the given rule added, alternated with the whole sheet, with style
                      and layout timed apart
  dump                the rules' text

and writes the figures (milliseconds) as JSON to OUT.

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/style_cost_page.py . OUT.json ab '[["all", ".", null]]'
"""
import json, os, sys, tempfile, time
from pathlib import Path
WT = Path(sys.argv[1]).resolve()  # the worktree, with build/debug built
OUT = Path(sys.argv[2])
MODE = sys.argv[3] if len(sys.argv) > 3 else "chunks"
sys.path.insert(0, str(WT / "ui" / "bench"))
sys.path.insert(0, str(WT / "ui" / "e2e"))
import session_page as sp
import conftest
from tunvale_e2e import private_home
from selenium.webdriver.webkitgtk.options import Options

JS = r"""
const mode = arguments[0];
const grid = document.querySelector('.session-grid');
const measure = (n) => { const ts = []; for (let i = 0; i < n; i++) { grid.style.display = 'none'; void grid.offsetHeight; const t = performance.now(); grid.style.display = ''; void grid.offsetHeight; ts.push(performance.now() - t); } ts.sort((a, b) => a - b); return ts[Math.floor(n / 2)]; };
const restyleOnly = (n) => { const ts = []; for (let i = 0; i < n; i++) { const t = performance.now(); grid.classList.toggle('bench-x'); void getComputedStyle(grid.lastElementChild || grid).color; void grid.offsetHeight; ts.push(performance.now() - t);} ts.sort((a,b)=>a-b); return ts[Math.floor(n/2)]; };
const sheets = [...document.styleSheets];
const info = sheets.map((s) => { try { return { href: s.href, n: s.cssRules.length }; } catch (e) { return { href: s.href, n: -1 }; } });
const out = { info, elements: grid.querySelectorAll('*').length, all: measure(7) };
// Find the big sheet.
let big = 0; info.forEach((x, i) => { if (x.n > info[big].n) big = i; });
const sheet = sheets[big];
const texts = [...sheet.cssRules].map((r) => r.cssText);
out.rules = texts.length;
const removeRange = (a, b) => { for (let i = b - 1; i >= a; i--) sheet.deleteRule(i); };
const restoreRange = (a, b) => { for (let i = a; i < b; i++) sheet.insertRule(texts[i], i); };
// Baseline: no rules at all.
removeRange(0, texts.length); out.none = measure(7); restoreRange(0, texts.length);
if (mode === 'chunks') {
  const size = arguments[1];
  out.chunks = [];
  for (let a = 0; a < texts.length; a += size) {
    const b = Math.min(texts.length, a + size);
    removeRange(a, b); const t = measure(5); restoreRange(a, b);
    out.chunks.push({ a, b, t, first: texts[a].slice(0, 80) });
  }
} else if (mode === 'rules') {
  out.each = [];
  for (const i of arguments[1]) {
    sheet.deleteRule(i); const t = measure(5); sheet.insertRule(texts[i], i);
    out.each.push({ i, t, text: texts[i].slice(0, 300) });
  }
} else if (mode === 'variants') {
  out.variants = [];
  for (const [name, pattern] of arguments[1]) {
    const re = new RegExp(pattern);
    const drop = texts.map((t, i) => re.test(t) ? i : -1).filter((i) => i >= 0);
    const base = [], test = [];
    for (let k = 0; k < 4; k++) {
      base.push(measure(3));
      for (let j = drop.length - 1; j >= 0; j--) sheet.deleteRule(drop[j]);
      test.push(measure(3));
      for (const j of drop) sheet.insertRule(texts[j], j);
    }
    base.sort((a,b)=>a-b); test.sort((a,b)=>a-b);
    out.variants.push({ name, dropped: drop.length, base: base[1], test: test[1], sample: drop.slice(0, 3).map((j) => texts[j].slice(0, 100)) });
  }
} else if (mode === 'ab') {
  const split = (n) => { const st = [], la = []; for (let i = 0; i < n; i++) { grid.style.display = 'none'; void grid.offsetHeight; const t = performance.now(); grid.style.display = ''; void getComputedStyle(grid).color; const t1 = performance.now(); void grid.offsetHeight; st.push(t1 - t); la.push(performance.now() - t1); } return [st, la]; };
  const med = (xs) => { const o = [...xs].sort((a, b) => a - b); return Math.round(o[Math.floor(o.length / 2)] * 10) / 10; };
  out.ab = [];
  for (const [name, pattern, insert] of arguments[1]) {
    const uk = (t) => { const sel = t.slice(0, t.indexOf('{')); if (sel.startsWith('@')) return false; return sel.split(/,(?![^(]*\))/).some((s) => { const parts = s.trim().split(/\s+|>|\+|~/).filter(Boolean); const last = parts[parts.length - 1] || ''; return /^[:\[*]/.test(last); }); };
    const re = pattern && pattern !== 'UK' ? new RegExp(pattern) : null;
    const drop = pattern === 'UK' ? texts.map((t, i) => uk(t) ? i : -1).filter((i) => i >= 0) : re ? texts.map((t, i) => re.test(t) ? i : -1).filter((i) => i >= 0) : [];
    if (pattern === 'UK') out.ukSample = drop.map((j) => texts[j].slice(0, 120));
    const A = [[], []], B = [[], []];
    for (let k = 0; k < 8; k++) {
      let [s, l] = split(2); A[0].push(...s); A[1].push(...l);
      for (let j = drop.length - 1; j >= 0; j--) sheet.deleteRule(drop[j]);
      if (insert) sheet.insertRule(insert, 0);
      [s, l] = split(2); B[0].push(...s); B[1].push(...l);
      if (insert) sheet.deleteRule(0);
      for (const j of drop) sheet.insertRule(texts[j], j);
    }
    out.ab.push({ name, dropped: drop.length, styleA: med(A[0]), styleB: med(B[0]), layoutA: med(A[1]), layoutB: med(B[1]) });
  }
} else if (mode === 'dump') {
  out.texts = texts;
}
out.allAgain = measure(7);
return out;
"""

def main():
    desktop = WT / "build/debug/apps/desktop/ortle-desktop"
    with tempfile.TemporaryDirectory() as scratch:
        sp_ = Path(scratch)
        home = private_home(sp_)
        env = dict(os.environ, **conftest.HEADLESS_ENV, **home, TUNVALE_AUTOMATION_DIALOGS=str(sp_ / "dialogs"))
        (sp_ / "dialogs").touch()
        proc, log, url, webdriver = conftest.start_driver(env, sp_ / "driver.log")
        options = Options(); options.set_capability("browserName", "Tunvale"); options.binary_location = str(desktop); options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=url, options=options)
        try:
            driver.set_script_timeout(3000)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, sp_ / "dialogs")
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)
            app.wait_for("return document.querySelector('.bar-view') !== null;", 30)
            sp.build_song(app)
            app.wait_for("return document.querySelectorAll('.track-header, .tab-scroll').length > 0;", 60)
            time.sleep(1.0)
            conftest.require_uncovered(app, "the first click on the session view")
            app.js("document.querySelector(arguments[0]).click();", sp.SESSION_BUTTON)
            app.wait_for("return document.querySelectorAll('.session-grid .session-slot .slot-launch').length > 0;", 60)
            time.sleep(1.0)
            arg = json.loads(sys.argv[4]) if len(sys.argv) > 4 else 40
            res = driver.execute_script(JS, MODE, arg)
            OUT.write_text(json.dumps(res, indent=1))
        finally:
            driver.quit(); proc.terminate(); log.close()

main()
