#!/usr/bin/env python3
"""Times an import in the real program, to its first drawn frame (run by hand, not in CI).

Writes a 4-minute song of 11 guitar tracks (120 bars of 4/4 at 120 bpm, the notes of
visible_page.py: a note in every sixteenth but a rest every eighth) as MusicXML, or takes the file
given with --file (any kind File > Import reads: Guitar Pro, MusicXML, MIDI, text tab), starts
ortle-desktop in its automation mode through WebKitWebDriver as a returning user and imports it
through File > Import, --runs times, each over a new empty song. Timed on the page's clock:

    import          the import command posted to its reply (the back end's read and the view)
    reply → frame   the reply to the end of the first animation frame that drew the new song
                    (the first frame whose canvas texts are not all in the empty song's last one)
    posted → frame  the two together: what the user waits for, less the dialog
    painted         posted to the end of that frame's rendering (a task queued in it runs)

and counts the calls the page made from the import's post until two seconds after the frame
(the goal: at most one view fetch, `current_document`). Prints the median and the 95th percentile
of each and whether the goal holds (posted → frame ≤ 400 ms at the 95th percentile).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/import_page.py --build build/release [--runs 10] [--file SONG.gp5]
"""

from __future__ import annotations

import argparse
import collections
import json
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from real_program import program, summary, verdict  # noqa: E402
from visible_page import musicxml  # noqa: E402  (the same notes)

BARS = 120  # four minutes of 4/4 at 120 bpm
TRACKS = 11
GOAL_MS = 400

# Installed once: every message posted to the shell with its reply time, and every animation
# frame's callbacks with the canvas texts they drew (text@x,y) and when the frame's rendering ended.
INSTRUMENT = """
if (!window.__importBench) {
  const B = (window.__importBench = { posts: [], frames: [] });
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  let texts = null;
  CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
    if (texts) texts.push(`${text}@${Math.round(x)},${Math.round(y)}`);
    return fillText.call(this, text, x, y, ...rest);
  };
  const request = window.requestAnimationFrame.bind(window);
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
        const frame = { start, end: performance.now(), painted: null, texts: mine };
        B.frames.push(frame);
        if (mine.length) setTimeout(() => { frame.painted = performance.now(); }, 0);
        if (B.frames.length > 600) B.frames.splice(0, 300);
      }
    });
  const handler = window.webkit.messageHandlers.tunvale;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    let name = '';
    try { name = JSON.parse(text).name; } catch {}
    const record = { name, start: performance.now(), end: null };
    B.posts.push(record);
    const reply = post(text);
    const ended = () => { record.end = performance.now(); };
    reply.then(ended, ended);
    return reply;
  };
}
return true;
"""

# Waits until a frame after the import's reply drew a text the baseline frame did not, then two
# seconds more, and answers the import's post, its reply, that frame and the calls made since.
WAIT_DRAWN = """
const [command, since, baseline, timeout] = arguments;
const done = arguments[arguments.length - 1];
const B = window.__importBench;
const base = new Set(baseline);
const limit = performance.now() + timeout;
const check = () => {
  const post = B.posts.find((p) => p.name === command && p.start >= since);
  if (post && post.end !== null) {
    const frame = B.frames.find((f) => f.start >= post.end && f.painted !== null && f.texts.some((t) => !base.has(t)));
    if (frame) {
      setTimeout(() => done({ posted: post.start, replied: post.end, drawn: frame.end, painted: frame.painted,
                              calls: B.posts.filter((p) => p.start >= post.start).map((p) => p.name) }), 2000);
      return;
    }
  }
  if (performance.now() > limit) {
    const texts = B.frames.filter((f) => f.start >= since && f.texts.length);
    done({ timedOut: true, calls: B.posts.filter((p) => p.start >= since).map((p) => `${p.name}${p.end === null ? ' (no reply)' : ''}`),
           framesWithTexts: texts.length, newTexts: texts.flatMap((f) => f.texts.filter((t) => !base.has(t))).slice(0, 5) });
    return;
  }
  setTimeout(check, 2);
};
check();
"""

SETTLE = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 300)));
"""

COMMANDS = {".gp5": "import_guitar_pro", ".gpx": "import_guitar_pro", ".gp": "import_guitar_pro", ".musicxml": "import_musicxml", ".xml": "import_musicxml", ".mxl": "import_musicxml", ".mid": "import_midi", ".midi": "import_midi", ".txt": "import_text_file"}
LABELS = {"import_guitar_pro": "Import Guitar Pro…", "import_musicxml": "Import MusicXML…", "import_midi": "Import MIDI…", "import_text_file": "Import text tab…"}


def last_texts(app) -> list[str]:
    return app.js("const f = window.__importBench.frames.filter((g) => g.texts.length); return f.length ? f[f.length - 1].texts : [];")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--file", help="import this file in place of the generated song")
    args = parser.parse_args()
    from conftest import menu_item, require_uncovered

    with program(Path(args.build).resolve()) as (app, scratch):
        if args.file:
            song = Path(args.file).resolve()
        else:
            song = scratch / f"import-{TRACKS}-tracks-{BARS}-bars.musicxml"
            song.write_text(musicxml(BARS, TRACKS), encoding="utf-8")
        command = COMMANDS.get(song.suffix.lower())
        if command is None:
            raise SystemExit(f"{song.name} is not a kind File > Import reads")
        app.js(INSTRUMENT)
        app.wait_for("return document.querySelector('.menu-bar') !== null;", 30)
        rows = []
        for run in range(args.runs):
            # An empty song first, so that what the import draws is new.
            reply = app.call("new_document", {"bars": 1, "spaces": 16})
            if not reply.get("ok"):
                raise SystemExit(f"new_document refused: {reply.get('reason')}")
            app.wait_for("return document.querySelector('.tab-scroll') !== null;", 60)
            app.driver.execute_async_script(SETTLE)
            time.sleep(0.5)
            require_uncovered(app, "the import")
            baseline = last_texts(app)
            since = app.js("return performance.now();")
            # The import asks before it replaces a changed song: the empty one is discarded.
            dirty = app.js("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value ? r.value.status.dirty : false);")
            app.answer_dialog(str(song), *(["Discard"] if dirty else []))
            menu_item(app, "File", LABELS[command], 30)
            got = app.driver.execute_async_script(WAIT_DRAWN, command, since, baseline, 60000)
            if got.get("timedOut"):
                raise SystemExit(f"{song.name} was not drawn within 60 s of its import (run {run + 1}): {json.dumps(got, ensure_ascii=False)}")
            rows.append(got)
        tracks = app.js("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok ? r.value.song.tracks.length : null);")
    calls = [collections.Counter(r["calls"]) for r in rows]
    results = {
        "file": song.name,
        "tracks": tracks,
        "runs": len(rows),
        "import round trip (ms)": summary([r["replied"] - r["posted"] for r in rows]),
        "reply to first frame drawn (ms)": summary([r["drawn"] - r["replied"] for r in rows]),
        "posted to first frame drawn (ms)": summary([r["drawn"] - r["posted"] for r in rows]),
        "posted to first frame painted (ms)": summary([r["painted"] - r["posted"] for r in rows]),
        "view fetches (current_document) per import, most": max(c["current_document"] for c in calls),
        "calls per import, most of each": dict(sorted(collections.Counter({k: max(c[k] for c in calls) for c in calls for k in c}).items())),
    }
    print(json.dumps(results, indent=2, ensure_ascii=False))
    ok = verdict("import posted → first frame drawn, p95", results["posted to first frame drawn (ms)"]["p95"], GOAL_MS)
    fetches = results["view fetches (current_document) per import, most"]
    print(f"view fetches per import: at most {fetches} (goal ≤ 1) {'met' if fetches <= 1 else 'NOT met'}")
    return 0 if ok and fetches <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
