#!/usr/bin/env python3
"""Times typing into the tab editor in the real program (run by hand, not in CI).

Writes the songs of visible_page.py (six guitar tracks, a note in every space but a rest every
eighth) at 30, 300 and 2,000 bars, starts ortle-desktop in its automation mode through
WebKitWebDriver, opens each song in turn, puts the cursor on an empty cell and types frets into
it with real key presses (1, 10, 2, 20, 1, 11, 2, 22, …: every key changes what the cell shows;
the first few keys of each song warm the page up and are not timed).
For each key it times, from the page's animation frames, the key press to the end of the frame
that drew the cell's new fret, and through the page's bridge the `edit` call's round trip from
posting the message to its reply. It also reports where the time between went, stage by stage:

    key → edit posted     the key's routing and the edit builder
    edit round trip       posting the message to its reply: the shell, the back end, WebKit
    parse                 the page's JSON.parse of the reply (every call on long texts)
    reply → frame         the document client, the stores and the views, waiting for a frame;
                          split into the time the page's thread was held (scripts, or WebKit's
                          own work: a ping round a message channel finds the gaps) and the
                          time it was free, waiting for the frame
    draw                  the frame's callbacks
    refetches             `current_document` calls the page made after the key

Prints a JSON summary and whether the goals hold: key → drawn within 50 ms at the 95th
percentile at 300 bars and within 100 ms at 2,000 bars, and the edit round trip within 30 ms
(median) at 300 bars.

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        python3 ui/bench/key_to_note.py --build build/release [--keys 40] [--bars 30,300,2000]

--program-log FILE keeps the driver's and the program's output; --raw FILE writes every key's
figures as JSON.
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
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))

from visible_page import p95, write_songs  # noqa: E402  (the same songs)

# Installed once in the page: times every animation-frame callback and keeps the texts it drew,
# the key presses, the long JSON.parse calls and every message posted to the shell.
INSTRUMENT = """
if (!window.__bench) {
  const B = (window.__bench = { frames: [], keys: [], posts: [], parses: [] });
  const parse = JSON.parse;
  const request = window.requestAnimationFrame.bind(window);
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  let texts = null;
  CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
    if (texts) texts.push(`${text}@${Math.round(x)},${Math.round(y)}`);
    return fillText.call(this, text, x, y, ...rest);
  };
  window.requestAnimationFrame = (cb) =>
    request((ts) => {
      const start = performance.now();
      const outer = texts;
      const mine = [];
      texts = mine;
      try {
        cb(ts);
      } finally {
        texts = outer;
        B.frames.push({ start, end: performance.now(), texts: mine });
        if (B.frames.length > 400) B.frames.splice(0, 200);
      }
    });
  window.addEventListener('keydown', (e) => B.keys.push({ key: e.key, t: performance.now() }), true);
  // Spells when the page's thread was held (its scripts, or WebKit's own work): from a key
  // press until the frame that drew it (or 3 s), a ping goes round a message channel whenever
  // the thread is free, and a gap of more than 4 ms between two pings is a spell.
  B.busy = [];
  B.probeUntil = 0;
  const channel = new MessageChannel();
  let lastPing = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - lastPing > 4) B.busy.push({ start: lastPing, end: now });
    if (B.busy.length > 4000) B.busy.splice(0, 2000);
    lastPing = now;
    if (now < B.probeUntil) channel.port2.postMessage(0);
  };
  window.addEventListener('keydown', () => {
    const now = performance.now();
    const going = now < B.probeUntil;
    B.probeUntil = now + 3000;
    if (!going) {
      lastPing = now;
      channel.port2.postMessage(0);
    }
  }, true);
  JSON.parse = function (text, reviver) {
    if (typeof text !== 'string' || text.length < 4096) return parse(text, reviver);
    const start = performance.now();
    try {
      return parse(text, reviver);
    } finally {
      B.parses.push({ start, end: performance.now(), size: text.length });
    }
  };
  const handler = window.webkit.messageHandlers.tunvale;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    let name = '';
    try {
      name = parse(text).name;
    } catch {}
    const record = { name, start: performance.now(), end: null, size: 0 };
    B.posts.push(record);
    const reply = post(text);
    reply.then(
      (r) => {
        record.end = performance.now();
        record.size = typeof r === 'string' ? r.length : 0;
      },
      () => {
        record.end = performance.now();
      },
    );
    return reply;
  };
}
"""

# Waits until a frame after the last key press drew `text` (at `at`, "x,y", when given; else at a
# place the baseline frame did not draw it) and answers what happened since the key.
WAIT_DRAWN = """
const [text, at, baseline, timeout] = arguments;
const done = arguments[arguments.length - 1];
const B = window.__bench;
const limit = performance.now() + timeout;
const base = new Set(baseline || []);
const check = () => {
  const key = B.keys[B.keys.length - 1];
  if (key) {
    for (const f of B.frames) {
      if (f.start < key.t) continue;
      const hit = f.texts.find((t) => {
        const [shown, where] = t.split('@');
        return shown === text && (at ? where === at : !base.has(t));
      });
      if (hit) {
        const since = (list) => list.filter((e) => e.start >= key.t);
        B.probeUntil = 0;
        done({ key: key.t, drawn: f.end, frameStart: f.start, at: hit.split('@')[1],
               posts: since(B.posts), parses: since(B.parses), busy: B.busy.filter((e) => e.end >= key.t) });
        return;
      }
    }
  }
  if (performance.now() > limit) { done(null); return; }
  setTimeout(check, 2);
};
check();
"""

SETTLE = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 50)));
"""

# The digits typed, over and over: 1, 10, 2, 20, 1, 11, 2, 22, 1, 11, 1, 10, … (a digit joins the
# fret before it when that makes a fret the track allows, else starts again), so that every key
# changes what the cell shows.
KEYS = "1020112211"


def typed_value(before: int | None, digit: int, highest: int) -> int:
    if before is not None and before <= 9 and before * 10 + digit <= highest:
        return before * 10 + digit
    return digit


def median(values: list[float]) -> float:
    return statistics.median(values) if values else float("nan")


def summary(values: list[float]) -> dict:
    if not values:
        return {"median": None, "p95": None, "max": None}
    return {"median": round(median(values), 2), "p95": round(p95(values), 2), "max": round(max(values), 2)}


def measure(app, song: Path, keys: int, warm_up: int, shot: Path | None, raw: list) -> dict:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from tunvale_e2e import require_uncovered

    reply = app.call("open_document", {"path": str(song)})
    if not reply.get("ok"):
        raise SystemExit(f"open_document refused {song}: {reply.get('reason')}")
    size = len(json.dumps(reply["value"], separators=(",", ":"), ensure_ascii=False))
    highest = reply["value"]["song"]["tracks"][0].get("highestFret") or 24
    # The studio hears document-changed, fetches the song and draws it.
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 60)
    app.driver.execute_async_script(SETTLE)
    require_uncovered(app, f"the first key in {song.name}")
    scroll = app.driver.find_element("css selector", ".tab-scroll")
    app.js("arguments[0].focus({preventScroll: true}); arguments[0].scrollLeft = 0;", scroll)
    # The cursor goes home, then to space 7: a rest on every track.
    ActionChains(app.driver).send_keys(Keys.HOME).perform()
    for _ in range(7):
        ActionChains(app.driver).send_keys(Keys.ARROW_RIGHT).perform()
    app.driver.execute_async_script(SETTLE)
    baseline = app.js("const f = window.__bench.frames.filter((g) => g.texts.length); return f.length ? f[f.length - 1].texts : [];")

    value = None
    at = None
    rows = []
    for i in range(warm_up + keys):
        digit = int(KEYS[i % len(KEYS)])
        value = typed_value(value, digit, min(99, highest))
        ActionChains(app.driver).send_keys(str(digit)).perform()
        got = app.driver.execute_async_script(WAIT_DRAWN, str(value), at, baseline, 20000)
        if got is None:
            raise SystemExit(f"fret {value} was not drawn within 20 s ({song.name}, key {i + 1})")
        at = got["at"]
        if i < warm_up:
            continue
        edits = [p for p in got["posts"] if p["name"] == "edit" and p["end"] is not None]
        edit = edits[0] if edits else None
        parses = got["parses"]
        parse_ms = sum(p["end"] - p["start"] for p in parses)
        after_reply = max([edit["end"]] + [p["end"] for p in parses if p["start"] >= edit["end"]]) if edit else got["key"]
        # Of the time from the reply to the frame, how much the page's thread was held.
        held = sum(max(0.0, min(b["end"], got["frameStart"]) - max(b["start"], after_reply)) for b in got["busy"])
        rows.append(
            {
                "drawn": got["drawn"] - got["key"],
                "posted": (edit["start"] - got["key"]) if edit else None,
                "round_trip": (edit["end"] - edit["start"]) if edit else None,
                "reply_bytes": edit["size"] if edit else None,
                "parse": parse_ms,
                "reply_to_frame": got["frameStart"] - after_reply,
                "reply_to_frame_held": held,
                "reply_to_frame_free": got["frameStart"] - after_reply - held,
                "draw": got["drawn"] - got["frameStart"],
                "refetches": sum(1 for p in got["posts"] if p["name"] == "current_document"),
                "calls": sorted({p["name"] for p in got["posts"]}),
            }
        )
        # The next key comes after a pause, as a player's would, so that keys do not queue.
        time.sleep(0.05)
    if shot is not None:
        app.driver.execute_async_script(SETTLE)
        app.driver.save_screenshot(str(shot))
    col = lambda key: [r[key] for r in rows if r[key] is not None]  # noqa: E731
    raw.extend(rows)
    return {
        "view_bytes": size,
        "keys": len(rows),
        "key_to_drawn": summary(col("drawn")),
        "edit_round_trip": summary(col("round_trip")),
        "stages_median": {
            "key_to_post": round(median(col("posted")), 2),
            "edit_round_trip": round(median(col("round_trip")), 2),
            "parse": round(median(col("parse")), 2),
            "reply_to_frame": round(median(col("reply_to_frame")), 2),
            "reply_to_frame_held": round(median(col("reply_to_frame_held")), 2),
            "reply_to_frame_free": round(median(col("reply_to_frame_free")), 2),
            "draw": round(median(col("draw")), 2),
        },
        "refetches_per_key": round(statistics.fmean(col("refetches")), 2),
        "calls_seen": sorted({c for r in rows for c in r["calls"]}),
    }


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding tools/songfile and apps/desktop/ortle-desktop")
    parser.add_argument("--keys", type=int, default=40, help="keys timed per song")
    parser.add_argument("--warm-up", type=int, default=3, help="keys typed first in each song, not timed")
    parser.add_argument("--bars", default="30,300,2000", help="the songs' lengths, comma-separated")
    parser.add_argument("--screenshot", metavar="DIR", help="keep a screenshot of each song after typing in DIR")
    parser.add_argument("--program-log", metavar="FILE", help="keep the driver's and the program's output in FILE")
    parser.add_argument("--raw", metavar="FILE", help="write every key's figures to FILE as JSON")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    songfile = build / "tools" / "songfile"
    desktop = build / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        return 77
    bars_list = [int(b) for b in args.bars.split(",")]

    import conftest  # the end-to-end harness: driver start, headless switches, the App helpers
    from selenium.webdriver.webkitgtk.options import Options

    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        songs = write_songs(scratch_path, songfile, tuple(bars_list))
        home = scratch_path / "home"
        env = dict(os.environ, **conftest.HEADLESS_ENV, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"), TUNVALE_AUTOMATION_DIALOGS=str(scratch_path / "dialogs"))
        (scratch_path / "dialogs").touch()
        log_path = Path(args.program_log) if args.program_log else scratch_path / "driver.log"
        proc, log, url, webdriver = conftest.start_driver(env, log_path)
        options = Options()
        # The driver matches the program by the browser name it gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=url, options=options)
        results = {}
        raws: dict = {}
        try:
            driver.set_script_timeout(120)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, scratch_path / "dialogs")
            # A returning user: the set-up wizard and the guitar set-up, which open by themselves
            # over everything on a first start, would take the keys typed into the tab.
            conftest.returning_user(app, conftest.PAGE_START)
            app.js(INSTRUMENT)
            for bars, path in songs.items():
                shot = Path(args.screenshot) / f"typing-{bars}.png" if args.screenshot else None
                if shot:
                    shot.parent.mkdir(parents=True, exist_ok=True)
                raw: list = []
                results[bars] = measure(app, path, args.keys, args.warm_up, shot, raw)
                if args.raw:
                    raws[bars] = raw
        finally:
            driver.quit()
            proc.terminate()
            log.close()
    if args.raw:
        Path(args.raw).write_text(json.dumps(raws, indent=1), encoding="utf-8")
    print(json.dumps(results, indent=2))
    checks = []
    if 300 in results:
        checks.append(("key → drawn p95 at 300 bars", results[300]["key_to_drawn"]["p95"], 50))
        checks.append(("edit round trip median at 300 bars", results[300]["edit_round_trip"]["median"], 30))
    if 2000 in results:
        checks.append(("key → drawn p95 at 2,000 bars", results[2000]["key_to_drawn"]["p95"], 100))
    ok = True
    for name, value, goal in checks:
        met = value is not None and value <= goal
        ok &= met
        print(f"{name}: {value} ms (goal ≤ {goal} ms) {'met' if met else 'NOT met'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
