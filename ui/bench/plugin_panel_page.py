#!/usr/bin/env python3
"""Times a plug-in's built-in panel in the real program (run by hand, not in CI).

Starts ortle-desktop in its automation mode through WebKitWebDriver on a JACK server of its own
(without one when none can start, or with --no-jack: the slot then never runs, which the figures
do not need), puts Debian's ZamComp (LV2) on a group bus and shows the bus's chain view, where the plug-in's
built-in panel opens by itself. The page's bridge is then wrapped so that `plugin_panel` answers
with a panel of 500 controls (ten sections of 50 knobs and faders, as ui/bench/plugins.bench.ts
builds them) and `plugin_meters` with readings for the panel's 32 meters; every other command goes
to the program. Measured on the page's own clock:

  creation   "Refresh panel" pressed until the new controls are in the document (the reply taken,
             the old controls gone and the new ones made: the rows in view, the others stood in
             for until they come near), then with the style and layout of the page forced after
             it, and the next frame's rendering after that; and the floor: the panel's elements as
             drawn copied without React and put in place of the panel's, timed alike;
  meters     one meter reply for 32 meters (in a panel of 500 controls, scrolled to its meters,
             and in a panel of the 32 meters alone) from the reply's hand-over until the meters
             show it, then with style and layout forced.

Prints the mean, the median, the 95th percentile and the smallest of each (the page's clock
counts whole milliseconds, so the sub-millisecond figures are the means), and whether the goals
hold (a panel re-created within one 60 Hz frame, 16.7 ms with style and layout; a meter reply
applied in under 1 ms).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/plugin_panel_page.py --build build/debug [--runs 30]
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

DEVICE = ".arrange-device-list article[data-slot='0']"
PANEL = DEVICE + " .plugin-panel"
FRAME_MS = 1000 / 60


def control(i: int, kind: str) -> dict:
    return {"id": i, "label": f"Parameter {i}", "kind": kind, "size": "medium", "units": "", "steps": None, "default": 0.5, "value": (i % 100) / 100, "display": f"{i} %"}


def big_panel(meters: int = 0) -> dict:
    """Ten sections of 50 controls, a fader every fifth; the last `meters` of them meters."""
    kinds = ["meter" if i >= 500 - meters else ("fader" if i % 5 == 0 else "knob") for i in range(500)]
    return {
        "plugin": "Big",
        "designed": True,
        "credit": None,
        "sections": [{"title": f"Section {s + 1}", "controls": [control(s * 50 + i, kinds[s * 50 + i]) for i in range(50)]} for s in range(10)],
        "more": [],
    }


def meters_only(count: int = 32) -> dict:
    return {"plugin": "Meters", "designed": True, "credit": None, "sections": [{"title": "Meters", "controls": [control(i, "meter") for i in range(count)]}], "more": []}


# The bridge answers `plugin_panel` with the panel set here and `plugin_meters` with readings for
# the meter ids set here, a new reading each time; the meter reply's hand-over time is kept.
WRAP_BRIDGE = """
const handler = window.webkit.messageHandlers.tunvale;
if (!window.__panelBench) {
  const post = handler.postMessage.bind(handler);
  const bench = (window.__panelBench = { panel: null, meterIds: null, tick: 0, handed: 0, samples: [] });
  handler.postMessage = (text) => {
    const name = JSON.parse(text).name;
    if (name === 'plugin_panel' && bench.panel !== null) return Promise.resolve(JSON.stringify({ ok: bench.panel }));
    if (name === 'plugin_meters' && bench.meterIds !== null) {
      const tick = ++bench.tick;
      const reading = bench.meterIds.map((id) => ({ id, value: ((id + tick) % 100) / 100, display: `${tick} dB` }));
      const reply = JSON.stringify({ ok: reading });
      bench.handed = performance.now();
      bench.pendingTick = tick;
      return Promise.resolve(reply);
    }
    return post(text);
  };
}
"""

# Presses "Refresh panel" and times the read: until the new controls are in (a mutation observer
# sees the old ones gone and new ones there), with the style and layout forced after, and the next
# frame's rendering.
CREATE_SCRIPT = """
const done = arguments[arguments.length - 1];
const section = document.querySelector(arguments[0]);
const old = section.querySelector('.plugin-panel-control');
const refresh = [...section.querySelectorAll('button')].find((b) => b.textContent === 'Refresh panel' && !b.disabled);
if (!refresh) { done({ error: 'no enabled Refresh panel' }); return; }
let t0 = 0;
const mo = new MutationObserver(() => {
  const controls = section.querySelectorAll('.plugin-panel-control');
  if (controls.length === 0 || old.isConnected) return;
  const commit = performance.now() - t0;
  mo.disconnect();
  void document.body.offsetHeight;
  void controls[controls.length - 1].getBoundingClientRect().width;
  const laid = performance.now() - t0;
  requestAnimationFrame(() => {
    const start = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done({ commit, laid, paint: performance.now() - start, drawn: controls.length });
    channel.port2.postMessage(null);
  });
});
mo.observe(section, { childList: true, subtree: true });
t0 = performance.now();
refresh.click();
"""

# The floor: the panel's own elements copied (no React) and put in place of its body, timed as a
# read is; then the page's own body is put back.
FLOOR_SCRIPT = """
const done = arguments[arguments.length - 1];
const section = document.querySelector(arguments[0]);
const body = section.querySelector('.plugin-panel-body');
const t0 = performance.now();
const copy = body.cloneNode(true);
body.replaceWith(copy);
const commit = performance.now() - t0;
void document.body.offsetHeight;
void copy.lastElementChild.getBoundingClientRect().width;
const laid = performance.now() - t0;
requestAnimationFrame(() => {
  const start = performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const paint = performance.now() - start;
    copy.replaceWith(body);
    done({ commit, laid, paint });
  };
  channel.port2.postMessage(null);
});
"""

# Collects meter samples: for each reply handed over, the time until the last meter's read-out
# shows it, then with the style and layout forced.
METER_SCRIPT = """
const done = arguments[arguments.length - 1];
const section = document.querySelector(arguments[0]);
const wanted = arguments[1];
const bench = window.__panelBench;
const samples = [];
const outputs = [...section.querySelectorAll('.plugin-panel-control[data-kind=meter] output')];
const last = outputs[outputs.length - 1];
let seen = 0;
const mo = new MutationObserver(() => {
  if (!bench.pendingTick || last.textContent !== `${bench.pendingTick} dB` || seen === bench.pendingTick) return;
  seen = bench.pendingTick;
  const applied = performance.now() - bench.handed;
  void document.body.offsetHeight;
  void last.getBoundingClientRect().width;
  samples.push({ applied, laid: performance.now() - bench.handed });
  if (samples.length >= wanted) { mo.disconnect(); done(samples); }
});
// Only the last meter's read-out is watched: it is written last, and watching more would add
// the observer's own work to the figures.
mo.observe(last, { childList: true, subtree: true, characterData: true });
setTimeout(() => { mo.disconnect(); done(samples); }, 60000);
"""


def stats(values: list[float]) -> dict:
    ordered = sorted(values)
    # The page's clock counts whole milliseconds in WebKit: the mean of many samples resolves
    # what the median cannot.
    return {
        "mean": round(statistics.fmean(ordered), 2),
        "median": round(statistics.median(ordered), 2),
        "p95": round(ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))], 2),
        "min": round(ordered[0], 2),
        "n": len(ordered),
    }


def run_async(app, script: str, *args):
    """Runs an asynchronous script; WebKitWebDriver now and then fails to take a script's result
    ("Could not parse script result"), and the script then runs once more."""
    from selenium.common.exceptions import WebDriverException

    for attempt in range(3):
        try:
            return app.driver.execute_async_script(script, *args)
        except WebDriverException as e:
            if "Could not parse script result" not in str(e) or attempt == 2:
                raise
            print(f"retrying a script: {e.msg}", file=sys.stderr)
            time.sleep(0.5)


def show_panel(app, reply: dict, meter_ids: list[int] | None) -> None:
    """Reads the given panel into the page and waits until it shows its controls."""
    app.js("window.__panelBench.panel = arguments[0]; window.__panelBench.meterIds = arguments[1];", reply, meter_ids)
    app.wait_for(f"return [...document.querySelectorAll({json.dumps(PANEL + ' button')})].some((b) => b.textContent === 'Refresh panel' && !b.disabled);", 30)
    app.js(f"window.__panelBench.old = document.querySelector({json.dumps(PANEL + ' .plugin-panel-control')}); [...document.querySelectorAll({json.dumps(PANEL + ' button')})].find((b) => b.textContent === 'Refresh panel').click();")
    app.wait_for(f"const old = window.__panelBench.old; return !(old && old.isConnected) && document.querySelectorAll({json.dumps(PANEL + ' .plugin-panel-control')}).length > 0;", 30)


def measure_creation(app, runs: int) -> dict:
    show_panel(app, big_panel(), None)
    rows = []
    for _ in range(runs + 2):
        app.wait_for(f"return [...document.querySelectorAll({json.dumps(PANEL + ' button')})].some((b) => b.textContent === 'Refresh panel' && !b.disabled);", 30)
        time.sleep(0.2)
        row = run_async(app, CREATE_SCRIPT, PANEL)
        if "error" in row:
            raise SystemExit(row["error"])
        rows.append(row)
    rows = rows[2:]  # the first reads warm the page's code up
    floor = []
    for _ in range(runs + 2):
        time.sleep(0.2)
        floor.append(run_async(app, FLOOR_SCRIPT, PANEL))
    floor = floor[2:]
    return {
        "panel": {k: stats([r[k] for r in rows]) for k in ("commit", "laid", "paint", "drawn")},
        "floor": {k: stats([r[k] for r in floor]) for k in ("commit", "laid", "paint")},
    }


def measure_meters(app, reply: dict, ids: list[int], samples: int) -> dict:
    show_panel(app, reply, ids)
    # The meters are the panel's last controls: its end is brought into view, where they are drawn.
    app.js(f"const s = document.querySelectorAll({json.dumps(PANEL + ' .plugin-panel-section')}); s[s.length - 1].scrollIntoView({{block: 'end'}});")
    app.wait_for(f"return document.querySelectorAll({json.dumps(PANEL + ' .plugin-panel-control[data-kind=meter]')}).length === {len(ids)};", 30)
    rows = run_async(app, METER_SCRIPT, PANEL, samples + 5)
    if len(rows) < samples:
        raise SystemExit(f"only {len(rows)} meter replies were seen in a minute (are the meters polling?)")
    rows = rows[5:]
    return {k: stats([r[k] for r in rows]) for k in ("applied", "laid")}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--runs", type=int, default=30, help="panel reads timed")
    parser.add_argument("--meters", type=int, default=60, help="meter replies timed in each case")
    parser.add_argument("--screenshot", metavar="PNG", help="keep a screenshot of the 500-control panel (and of the meters beside it, as PNG-meters.png)")
    parser.add_argument("--no-jack", action="store_true", help="run without a JACK server (the plug-in's slot then never runs)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    desktop = build / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        return 77
    os.environ["TUNVALE_DESKTOP"] = str(desktop)

    import conftest  # the end-to-end harness: driver start, headless switches, JACK, the App helpers
    import test_plugin_panels as panels  # its bus, plug-in list and chain view helpers
    from selenium.webdriver.webkitgtk.options import Options

    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        home = conftest.private_home(scratch_path)
        # The plug-in runs on a JACK server of the bench's own when one can start; the panel's
        # replies are the bench's own either way, so without one the slot simply never runs.
        jack = None
        if not args.no_jack:
            jack = conftest.JackServer(scratch_path)
            problem = jack.start()
            if problem:
                print(f"no JACK server ({problem}); going on without one", file=sys.stderr)
                jack.stop()
                jack = None
        if jack is not None:
            data = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale"
            data.mkdir(parents=True, exist_ok=True)
            (data / "audio-settings.json").write_text(json.dumps({"setup": {"driver": "jack"}}), encoding="utf-8")
        dialogs = scratch_path / "dialogs"
        dialogs.touch()
        env = dict(os.environ, **home, **conftest.HEADLESS_ENV, **(jack.env if jack else {}), TUNVALE_AUTOMATION_DIALOGS=str(dialogs))
        proc, log, url, webdriver = conftest.start_driver(env, scratch_path / "driver.log")
        options = Options()
        # The driver matches the program by the browser name it gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = None
        try:
            # Bounded as the end-to-end tests' sessions are: a program that opens no window fails
            # with its output instead of holding the bench.
            driver = conftest.new_session(webdriver, url, options, scratch_path / "driver.log")
            driver.set_script_timeout(120)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, dialogs)
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)

            app.js(WRAP_BRIDGE)
            app.js("window.__panelBench.panel = arguments[0];", big_panel())
            assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
            app.wait_for("return [...document.querySelectorAll('.detail-tabs button')].some((b) => b.textContent === 'DEVICES');", 30)
            zamcomp = next((p for p in panels.scanned(app) if p["name"] == "ZamComp" and p["format"] == "lv2"), None)
            if zamcomp is None:
                print("ZamComp (LV2) is not installed (Debian package zam-plugins)", file=sys.stderr)
                return 77
            conftest.require_uncovered(app, "the plug-in's drop on the bus")
            assert app.call("add_bus", {"name": "FX Bus", "kind": "group"})["ok"]
            bus = next(b for b in panels.arrangement(app)["buses"] if b["name"] == "FX Bus")
            panels.drop_plugin_on_bus(app, bus["id"], zamcomp)
            bus = conftest.wait_until(lambda: next((b for b in panels.arrangement(app)["buses"] if b["id"] == bus["id"] and b["effects"]), None), 20)
            if jack is not None:
                conftest.wait_until(lambda: panels.running(app, bus["effects"][0]["plugin"]["state"]), 60)
            panels.devices_in_chain_mode(app)
            panels.tall_pane(app)
            app.wait_for(f"return document.querySelectorAll({json.dumps(PANEL + ' .plugin-panel-control')}).length > 0;", 30)

            results = {"creation": measure_creation(app, args.runs)}
            if args.screenshot:
                app.js(f"document.querySelector({json.dumps(PANEL)}).scrollIntoView({{block: 'start'}});")
                conftest.settle(app)
                driver.save_screenshot(args.screenshot)
            ids = list(range(468, 500))
            results["meters in 500 controls"] = measure_meters(app, big_panel(meters=32), ids, args.meters)
            results["meters alone"] = measure_meters(app, meters_only(32), list(range(32)), args.meters)
            if args.screenshot:
                conftest.settle(app)
                driver.save_screenshot(str(Path(args.screenshot).with_suffix("")) + "-meters.png")
        finally:
            conftest.end_session(driver, proc, log, None)
            if not conftest.wait_for_clean_exit(home):
                conftest.end_programs_of(home)
            if jack is not None:
                jack.stop()
    print(json.dumps(results, indent=2))
    laid = results["creation"]["panel"]["laid"]["median"]
    applied = max(results["meters in 500 controls"]["applied"]["mean"], results["meters alone"]["applied"]["mean"])
    ok = laid <= FRAME_MS and applied < 1
    print(f"goals {'met' if ok else 'NOT met'}: panel re-created in {laid:.2f} ms with style and layout (frame {FRAME_MS:.1f} ms), a meter reply applied in {applied:.2f} ms (goal < 1 ms)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
