#!/usr/bin/env python3
"""Times the session view in the real program (run by hand, not in CI).

Starts ortle-desktop in its automation mode through WebKitWebDriver, builds a song of 64 guitar
tracks and 32 sections through the commands (so `get_session` answers 64 columns of 32 section
slots), and times in the page:

- the first draw: the session view shown from the Arrangement, from the click on "Session"
  until the grid is in the document with its slots, its style and layout worked out (and,
  beside it, until the frame after it has been painted); the view is shown afresh --draws
  times. The first time nothing is held and the view waits for its `get_session` reply; later
  times the window's store still holds the session it read, and the view draws from it before
  its fresh reply comes, so the first open and the later ones are given apart, with when the
  reply came (from the click) and how many opens were drawn before it. The grid draws only the
  slots in view (and a margin), whose number is printed;
- a snapshot moving every track's playing row: a `transport` event handed to the page the way the
  shell hands it over (`__tunvaleDispatch`), each of the 64 tracks playing another row than in the
  one before, one per frame just after a paint, timed from the hand-over until the page has
  rendered it with its style and layout worked out, and the next frame's rendering (style,
  layout, paint) apart, --frames times; and for comparison a snapshot that moves only the
  playing slots' progress. The snapshots move the playhead as playing does, so the rest of the
  window (the control bar's time, the studio's playhead) takes them too; a third case holds the
  playhead still, which leaves the session view's own share;
- a scroll: the grid scrolled half a view across and down (back to the start at the end), timed
  from the scroll event until what came into view is drawn with its style and layout worked out,
  and the next frame's rendering apart, --frames times.

- a click that edits the session: "+ Scene" in the main column (the grid scrolled to its far end),
  timed from the click until the new scene row is in the document with style and layout worked
  out, and until the frame after it has been painted, --edits times; with, from the click, when
  the edit's reply came, when the page sent its `get_session` read and when that reply came, and
  how long the page spent in JSON.parse on the way. Each adds a row of slots to every column: a
  view that draws again only what changed makes one slot a column (and a scene), not the grid.

--shots keeps screenshots of the grid at the start, scrolled into the middle and at the far end
(the same state drawn by any version of the view, to compare), and while rows play.

Prints the mean, median and 95th percentile of each against the goal of one 60 Hz frame
(16.7 ms), as JSON and a line of verdicts.

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        python3 ui/bench/session_page.py --build build/debug [--frames 120] [--draws 10]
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

from real_program import transport_report  # noqa: E402

TRACKS = 64
SCENES = 32
SPACES = 16  # spaces per bar
BARS_PER_SECTION = 2
FRAME_MS = 1000 / 60

# Watches the page: the moment each `get_session` reply arrives (the reply promise of the
# script message handler, seen before the page's own continuation), and a helper that resolves
# after every task and microtask queued so far (a message through a fresh channel).
INSTALL_SCRIPT = """
if (!window.__sessionBench) {
  const handler = window.webkit.messageHandlers.tunvale;
  const post = handler.postMessage.bind(handler);
  const bench = { replies: [] };
  handler.postMessage = (text) => {
    const reply = post(text);
    if (typeof text === 'string' && text.includes('"name":"get_session"')) reply.then(() => bench.replies.push(performance.now()));
    return reply;
  };
  bench.afterTasks = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
  bench.nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  // The rendering of the next frame on its own: from its animation frame callback until a task
  // queued there runs, which is after that frame's style, layout and paint.
  bench.paintOfNextFrame = () => new Promise((resolve) => requestAnimationFrame(() => {
    const start = performance.now();
    setTimeout(() => resolve(performance.now() - start), 0);
  }));
  window.__sessionBench = bench;
}
return true;
"""

# Shows the session view (from the Arrangement) and times its first draw from the click: to the
# commit that puts the grid with its slots in the document, with style and layout forced there,
# and to the paint of the frame after it; and when the view's `get_session` reply came (null
# when it had not come by that paint).
FIRST_DRAW_SCRIPT = """
const done = arguments[arguments.length - 1];
const bench = window.__sessionBench;
const before = bench.replies.length;
const host = document.querySelector('#root');
let drawn = null;
let start = 0;
const observer = new MutationObserver(() => {
  if (drawn !== null || !document.querySelector('.session-grid .session-slot')) return;
  const committed = performance.now();
  void document.querySelector('.session-grid').offsetHeight;
  drawn = performance.now();
  observer.disconnect();
  requestAnimationFrame(() => setTimeout(() => {
    const painted = performance.now();
    const reply = bench.replies.length > before ? bench.replies[before] - start : null;
    done({ commit: committed - start, layout: drawn - start, painted: painted - start, reply, cells: document.querySelectorAll('.session-slot').length });
  }, 0));
});
observer.observe(host, { childList: true, subtree: true });
const button = document.querySelector(arguments[0]);
start = performance.now();
button.click();
"""

# Hands the page one `transport` snapshot per frame, each just after a frame was painted (so that
# no frame's own rendering is counted in), and times each from the hand-over until the page has
# taken it (every microtask it queued) with style and layout worked out; then the rendering of
# the next frame (its style, layout and paint) on its own.
SNAPSHOT_SCRIPT = """
const done = arguments[arguments.length - 1];
const [template, ids, frames, scenes, moveRows, movePlayhead] = [arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]];
const bench = window.__sessionBench;
const grid = document.querySelector('.session-grid');
const times = [];
(async () => {
  for (let tick = 1; tick <= frames; tick++) {
    await bench.nextFrame();
    await bench.afterTasks();
    const payload = Object.assign({}, template, {
      playing: true,
      seconds: movePlayhead ? tick * 0.033 : 1,
      space: movePlayhead ? tick * 0.26 : 1,
      session: {
        active: true,
        tracks: ids.map((id, i) => ({
          track: id,
          playing: moveRows ? (i + tick) % scenes : i % scenes,
          queued: null,
          recording: null,
          recordQueued: false,
          pass: moveRows ? 1 + (tick % 4) : 1,
          progress: ((tick % 29) + 1) / 30,
          offArrangement: true,
        })),
      },
    });
    const text = JSON.stringify(payload);
    const start = performance.now();
    window.__tunvaleDispatch('transport', text, null);
    await null; await null; await null;
    void grid.offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame()]);
  }
  done(times);
})();
"""


# Scrolls the grid half a view across and down per step, each just after a frame was painted,
# and times each from the scroll event (seen first, on the document's capture) until the view's
# own listener has drawn what came into view, with style and layout worked out; then the next
# frame's rendering on its own.
SCROLL_SCRIPT = """
const done = arguments[arguments.length - 1];
const steps = arguments[0];
const bench = window.__sessionBench;
const grid = document.querySelector('.session-grid');
const times = [];
(async () => {
  let left = 0, top = 0;
  for (let step = 0; step < steps; step++) {
    await bench.nextFrame();
    await bench.afterTasks();
    const maxLeft = grid.scrollWidth - grid.clientWidth, maxTop = grid.scrollHeight - grid.clientHeight;
    left += grid.clientWidth / 2;
    top += grid.clientHeight / 2;
    if (left > maxLeft) left = 0;
    if (top > maxTop) top = 0;
    let start = 0;
    const seen = new Promise((resolve) => {
      const first = () => { start = performance.now(); };
      document.addEventListener('scroll', first, { capture: true, once: true });
      grid.addEventListener('scroll', () => { void grid.offsetHeight; resolve(performance.now() - start); }, { once: true });
    });
    grid.scrollTo(left, top);
    const taken = await seen;
    times.push([taken, await bench.paintOfNextFrame()]);
  }
  grid.scrollTo(0, 0);
  done(times);
})();
"""

# Clicks "+ Scene" --edits times, each after the frame before was painted, and times each from the
# click until the new scene is in the document with style and layout worked out and until the
# frame after it was painted; with when the edit's reply, the page's `get_session` read and its
# reply came, and the time spent in JSON.parse meanwhile (texts of 1 KB or more).
EDIT_SCRIPT = """
const done = arguments[arguments.length - 1];
const edits = arguments[0];
const bench = window.__sessionBench;
const handler = window.webkit.messageHandlers.tunvale;
const post = handler.postMessage;
const parse = JSON.parse;
let marks = null;
handler.postMessage = (text) => {
  const reply = post(text);
  const name = typeof text === 'string' ? (/"name":"([a-z_]+)"/.exec(text) || [])[1] : undefined;
  if (marks && name) {
    if (name === 'get_session') marks.sent = marks.sent ?? performance.now();
    reply.then(() => {
      if (!marks) return;
      if (name === 'set_scene') marks.edit = marks.edit ?? performance.now();
      if (name === 'get_session') marks.read = marks.read ?? performance.now();
    });
  }
  return reply;
};
JSON.parse = function (text, ...rest) {
  if (!marks || typeof text !== 'string' || text.length < 1024) return parse.call(JSON, text, ...rest);
  const start = performance.now();
  try { return parse.call(JSON, text, ...rest); } finally { marks.parse += performance.now() - start; }
};
const scenes = () => document.querySelectorAll('.session-main .session-scene:not(.empty)').length;
const times = [];
(async () => {
  try {
    for (let i = 0; i < edits; i++) {
      await bench.nextFrame();
      await bench.afterTasks();
      const grid = document.querySelector('.session-grid');
      grid.scrollTo(grid.scrollWidth, grid.scrollHeight);
      await bench.nextFrame();
      await bench.afterTasks();
      const button = document.querySelector('.session-main .scene-add');
      if (!button) throw new Error('no "+ Scene" button drawn');
      const before = scenes();
      marks = { parse: 0 };
      const start = performance.now();
      const drawn = await new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (scenes() <= before) return;
          observer.disconnect();
          void grid.offsetHeight;
          resolve(performance.now() - start);
        });
        observer.observe(grid, { childList: true, subtree: true });
        button.click();
      });
      const painted = await new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0)));
      const m = marks;
      marks = null;
      const at = (t) => (t === undefined ? null : t - start);
      times.push({ drawn, painted, edit: at(m.edit), sent: at(m.sent), read: at(m.read), parse: m.parse });
    }
  } finally {
    handler.postMessage = post;
    JSON.parse = parse;
  }
  done(times);
})();
"""

# Scrolls the grid to a place given in columns and rows (a negative number: the far end) and
# waits two frames, for a screenshot.
SCROLL_TO_SCRIPT = """
const done = arguments[arguments.length - 1];
const grid = document.querySelector('.session-grid');
const [columns, rows] = [arguments[0], arguments[1]];
grid.scrollTo(columns < 0 ? grid.scrollWidth : columns * 157, rows < 0 ? grid.scrollHeight : rows * 25);
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done([grid.scrollLeft, grid.scrollTop, grid.scrollWidth, grid.scrollHeight]), 0)));
"""


def summary(values: list[float]) -> dict:
    ordered = sorted(values)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]
    return {"n": len(values), "mean": round(statistics.fmean(values), 2), "median": round(statistics.median(values), 2), "p95": round(p95, 2), "max": round(ordered[-1], 2)}


def value(app, name: str, args: dict | None = None):
    reply = app.call(name, args or {})
    if not reply.get("ok"):
        raise SystemExit(f"{name} refused: {reply.get('reason')}")
    return reply["value"]


def build_song(app) -> list[str]:
    """A new song of 64 guitar tracks and 32 two-bar sections; the session's track ids."""
    value(app, "new_document", {"bars": SCENES * BARS_PER_SECTION, "spaces": SPACES})
    value(app, "edit", {"edits": [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None} for _ in range(TRACKS - 1)], "merge": False})
    # A note at the start of every section of every track, so that the columns are not all alike.
    notes = [{"op": "setNote", "track": t, "space": s * BARS_PER_SECTION * SPACES, "string": t % 6, "value": {"fret": (t + s) % 12}} for t in range(TRACKS) for s in range(SCENES)]
    value(app, "edit", {"edits": notes, "merge": False})
    value(app, "set_sections", {"sections": [{"name": f"Part {s + 1}", "space": s * BARS_PER_SECTION * SPACES} for s in range(SCENES)]})
    session = value(app, "get_session")
    tracks = session.get("tracks", [])
    rows = {len(t.get("slots", [])) for t in tracks}
    if len(tracks) != TRACKS or rows != {SCENES}:
        raise SystemExit(f"get_session answered {len(tracks)} tracks with {sorted(rows)} slots each, not {TRACKS} × {SCENES}")
    return [str(t["id"]) for t in tracks]


ARRANGEMENT_BUTTON = ".bar-view button:nth-of-type(1)"
SESSION_BUTTON = ".bar-view button:nth-of-type(2)"


def show_arrangement(app) -> None:
    app.js("document.querySelector(arguments[0]).click();", ARRANGEMENT_BUTTON)
    app.wait_for("return document.querySelector('.session-grid') === null;", 30)
    time.sleep(0.3)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/debug", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--frames", type=int, default=120, help="snapshots timed in each case")
    parser.add_argument("--draws", type=int, default=10, help="first draws timed")
    parser.add_argument("--edits", type=int, default=20, help='clicks on "+ Scene" timed')
    parser.add_argument("--shots", metavar="DIR", help="keep a screenshot of the grid as drawn and while rows play in DIR")
    args = parser.parse_args()

    import conftest  # the end-to-end harness: driver start, headless switches, the App helpers
    from tunvale_e2e import private_home

    desktop = Path(args.build).resolve() / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        return 77
    from selenium.webdriver.webkitgtk.options import Options

    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        home = private_home(scratch_path)
        env = dict(os.environ, **conftest.HEADLESS_ENV, **home, TUNVALE_AUTOMATION_DIALOGS=str(scratch_path / "dialogs"))
        (scratch_path / "dialogs").touch()
        proc, log, url, webdriver = conftest.start_driver(env, scratch_path / "driver.log")
        options = Options()
        # The driver matches the program by the browser name it gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=url, options=options)
        try:
            driver.set_script_timeout(300)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, scratch_path / "dialogs")
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)
            app.wait_for("return document.querySelector('.bar-view') !== null;", 30)
            ids = build_song(app)
            app.wait_for("return document.querySelectorAll('.track-header, .tab-scroll').length > 0;", 60)
            time.sleep(1.0)
            conftest.require_uncovered(app, "the first click on the session view")
            app.js(INSTALL_SCRIPT)

            draws = []
            for _ in range(args.draws):
                draws.append(driver.execute_async_script(FIRST_DRAW_SCRIPT, SESSION_BUTTON))
                app.wait_for("return document.querySelectorAll('.session-grid .session-slot .slot-launch').length > 0;", 30)
                time.sleep(0.5)
                if len(draws) < args.draws:
                    show_arrangement(app)
            cells = draws[-1]["cells"]
            extents = {}
            if args.shots:
                Path(args.shots).mkdir(parents=True, exist_ok=True)
                for name, (columns, rows) in {"session-64x32.png": (0, 0), "session-64x32-scrolled.png": (20, 10), "session-64x32-end.png": (-1, -1)}.items():
                    extents[name] = driver.execute_async_script(SCROLL_TO_SCRIPT, columns, rows)
                    driver.save_screenshot(str(Path(args.shots) / name))
                driver.execute_async_script(SCROLL_TO_SCRIPT, 0, 0)
            scrolls = driver.execute_async_script(SCROLL_SCRIPT, args.frames)

            # The newest real snapshot the page was handed is the template: every field the
            # engine sends, with the session part replaced.
            template = app.js("const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop(); return t ? t.payload : null;")
            if not isinstance(template, dict):
                # No engine has reported yet: a whole report, which the page's check takes.
                template = transport_report(playing=True, levels={"tracks": [[0, 0]] * TRACKS, "audio": [], "buses": [], "master": [0, 0], "inputs": []})
            rows = driver.execute_async_script(SNAPSHOT_SCRIPT, template, ids, args.frames, SCENES, True, True)
            if args.shots:
                driver.save_screenshot(str(Path(args.shots) / "session-64x32-playing.png"))
            progress = driver.execute_async_script(SNAPSHOT_SCRIPT, template, ids, args.frames, SCENES, False, True)
            # The same with the playhead held still: what the session view's own share is.
            still = driver.execute_async_script(SNAPSHOT_SCRIPT, template, ids, args.frames, SCENES, True, False)
            playing = app.js("return document.querySelectorAll('.session-slot.playing').length;")
            # Last, as each adds a scene: the clicks that edit the session.
            edits = driver.execute_async_script(EDIT_SCRIPT, args.edits)
        finally:
            driver.quit()
            proc.terminate()
            log.close()

    results = {
        "cells": cells,
        "scroll left, top, width, height at the screenshots": extents,
        "playing cells after the snapshots": playing,
        "first open, nothing held: click to the grid committed, to layout, to painted, to the reply (ms)": [draws[0][k] for k in ("commit", "layout", "painted", "reply")],
        "later opens, click to the grid committed (ms)": summary([d["commit"] for d in draws[1:]]),
        "later opens, click to layout (ms)": summary([d["layout"] for d in draws[1:]]),
        "later opens, click to painted (ms)": summary([d["painted"] for d in draws[1:]]),
        "later opens, click to the reply, those it came by the paint (ms)": summary([d["reply"] for d in draws[1:] if d["reply"] is not None]),
        "later opens drawn before their reply came": sum(1 for d in draws[1:] if d["reply"] is None or d["reply"] > d["layout"]),
        "snapshot moving every playing row, taken with style and layout (ms)": summary([r[0] for r in rows]),
        "snapshot moving every playing row, the next frame's rendering (ms)": summary([r[1] for r in rows]),
        "snapshot moving only the progress, taken with style and layout (ms)": summary([r[0] for r in progress]),
        "snapshot moving only the progress, the next frame's rendering (ms)": summary([r[1] for r in progress]),
        "snapshot moving every playing row, playhead still, taken with style and layout (ms)": summary([r[0] for r in still]),
        "snapshot moving every playing row, playhead still, the next frame's rendering (ms)": summary([r[1] for r in still]),
        "scroll of half a view across and down, drawn with style and layout (ms)": summary([r[0] for r in scrolls]),
        "scroll of half a view across and down, the next frame's rendering (ms)": summary([r[1] for r in scrolls]),
        '"+ Scene" click to the new scene drawn with style and layout (ms)': summary([e["drawn"] for e in edits]),
        '"+ Scene" click to painted (ms)': summary([e["painted"] for e in edits]),
        '"+ Scene" click to the edit\'s reply (ms)': summary([e["edit"] for e in edits if e["edit"] is not None]),
        '"+ Scene" click to the page\'s get_session read sent, and to its reply (ms)': [summary([e["sent"] for e in edits if e["sent"] is not None]), summary([e["read"] for e in edits if e["read"] is not None])],
        '"+ Scene" click, time in JSON.parse (ms)': summary([e["parse"] for e in edits]),
        '"+ Scene" click, from the get_session reply to the scene drawn (ms)': summary([e["drawn"] - e["read"] for e in edits if e["read"] is not None]),
    }
    print(json.dumps(results, indent=2))
    later = results["later opens, click to layout (ms)"]["median"]
    first = later if later is not None else draws[0]["layout"]
    moving = results["snapshot moving every playing row, taken with style and layout (ms)"]
    verdict = lambda ok: "met" if ok else "NOT met"
    print(
        f"first draw from the click, median of the later opens ({cells} slots drawn) {first:.1f} ms (goal {FRAME_MS:.1f}): {verdict(first <= FRAME_MS)}; "
        f"snapshot moving every row median {moving['median']:.1f} ms, p95 {moving['p95']:.1f} ms (goal {FRAME_MS:.1f}): {verdict(moving['p95'] <= FRAME_MS)}"
    )
    return 0 if first <= FRAME_MS and moving["p95"] <= FRAME_MS else 1


if __name__ == "__main__":
    sys.exit(main())
