#!/usr/bin/env python3
"""Times the arrangement over a song of many MIDI tracks with clips in the real program (run by
hand, not in CI).

Starts ortle-desktop in its automation mode through WebKitWebDriver as a returning user, builds
a 64-bar song with a guitar track and --tracks MIDI tracks of --clips clips each through the
commands, and times on the page's clock, each step just after a paint:

    pointer move   a pointer moved over a clip in view (now its middle, now near an edge, where
                   the cursor changes), from the pointermove event until the page has taken it
                   (every task it queued, React's work with them) with style and layout worked
                   out, and the next frame's rendering apart (--frames moves);
    scroll         the editor (which places the clip lanes) scrolled half a view down and across
                   (back to the start at the end), from the scroll until the page has taken it
                   likewise, and the next frame's rendering apart (--frames scrolls); the wait
                   for the rendering update that fires the scroll event apart too; with --axes
                   also half a view only down (rows come into the window) and only across (the
                   lanes move along time).

--shots keeps screenshots of the window at the start and scrolled into the middle of the song (the
same state drawn by any version of the page, to compare).

Prints the median and the 95th percentile of each, the clips in the document and the clips drawn,
and whether the goals hold (a pointer move taken and rendered within a quarter of a 60 Hz frame,
4 ms, and a scroll within one frame, 16.7 ms, at the 95th percentile).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/arrangement_page.py --build build/release [--tracks 32] [--clips 16]
"""

from __future__ import annotations

import argparse
import json
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from real_program import FRAME_TIMING, program, summary, verdict  # noqa: E402

FRAME_MS = 1000 / 60
BARS = 64
SPACES = 16

HELPERS = """
if (!window.__arrangeBench) {
  const bench = {};
""" + FRAME_TIMING + """  window.__arrangeBench = bench;
}
return true;
"""

POINTER_SCRIPT = """
const done = arguments[arguments.length - 1];
const frames = arguments[0];
const bench = window.__arrangeBench;
const inView = () => {
  const box = document.querySelector('.tab-scroll').getBoundingClientRect();
  return [...document.querySelectorAll('[data-clip]')].filter((c) => {
    const r = c.getBoundingClientRect();
    return r.width > 8 && r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom;
  });
};
const clips = inView();
const times = [];
(async () => {
  for (let i = 0; i < frames && clips.length; i++) {
    await bench.nextFrame();
    await bench.afterTasks();
    const clip = clips[i % clips.length];
    const r = clip.getBoundingClientRect();
    const x = i % 3 === 2 ? r.right - 2 : r.left + r.width * (0.3 + 0.4 * ((i * 7) % 10) / 10);
    const start = performance.now();
    clip.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x, clientY: r.top + r.height / 2, pointerId: 1, pointerType: 'mouse' }));
    await bench.afterTasks();
    void document.body.offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame()]);
  }
  done({ times, clipsInView: clips.length });
})();
"""

SCROLL_SCRIPT = """
const done = arguments[arguments.length - 1];
const steps = arguments[0];
const axis = arguments[1];
const bench = window.__arrangeBench;
const el = document.querySelector('.tab-scroll');
const times = [];
(async () => {
  let left = 0, top = 0;
  for (let step = 0; step < steps; step++) {
    await bench.nextFrame();
    await bench.afterTasks();
    if (axis !== 'down') left += el.clientWidth / 2;
    if (axis !== 'across') top += el.clientHeight / 2;
    if (left > el.scrollWidth - el.clientWidth) left = 0;
    if (top > el.scrollHeight - el.clientHeight) top = 0;
    // The scroll event comes with the next rendering update: its time stamp splits the wait for
    // that update from the frame that shows the scroll.
    const seen = new Promise((resolve) => el.addEventListener('scroll', (e) => resolve(e.timeStamp), { once: true }));
    const start = performance.now();
    el.scrollTo(left, top);
    const event = await seen;
    await bench.afterTasks();
    void document.body.offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame(), document.querySelectorAll('[data-clip]').length, Math.max(0, event - start)]);
  }
  el.scrollTo(0, 0);
  done(times);
})();
"""


def value(app, name: str, args: dict | None = None):
    reply = app.call(name, args or {})
    if not reply.get("ok"):
        raise SystemExit(f"{name} refused: {reply.get('reason')}")
    return reply["value"]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--tracks", type=int, default=32, help="MIDI tracks")
    parser.add_argument("--clips", type=int, default=16, help="clips on each MIDI track")
    parser.add_argument("--frames", type=int, default=120)
    parser.add_argument("--axes", action="store_true", help="also time scrolls only down and only across (--frames each)")
    parser.add_argument("--shots", metavar="DIR", help="keep screenshots of the window at the start and scrolled into the middle in DIR")
    args = parser.parse_args()
    from conftest import require_uncovered

    with program(Path(args.build).resolve(), 300) as (app, _):
        app.wait_for("return document.querySelector('.menu-bar') !== null;", 30)
        value(app, "new_document", {"bars": BARS, "spaces": SPACES})
        span = BARS * SPACES // args.clips
        for t in range(args.tracks):
            value(app, "add_midi_track", {"name": f"Keys {t + 1}", "program": t % 8, "drums": False})
        tracks = [m["id"] for m in value(app, "get_arrangement")["midiTracks"]]
        for track in tracks:
            for c in range(args.clips):
                value(app, "add_midi_clip", {"track": track, "start": c * span, "length": span * 3 // 4})
        clips = sum(len(m.get("clips", [])) for m in value(app, "get_arrangement")["midiTracks"])
        app.wait_for("return document.querySelectorAll('[data-clip]').length > 0 && document.querySelector('.tab-scroll') !== null;", 60)
        time.sleep(1.0)
        require_uncovered(app, "the pointer moves")
        if args.shots:
            shots = Path(args.shots)
            shots.mkdir(parents=True, exist_ok=True)
            for name, place in (("start", "0, 0"), ("middle", "el.scrollWidth / 2 - el.clientWidth / 2, el.clientHeight")):
                app.js(f"const el = document.querySelector('.tab-scroll'); el.scrollTo({place});")
                time.sleep(1.0)
                app.driver.save_screenshot(str(shots / f"arrangement-{name}.png"))
            app.js("document.querySelector('.tab-scroll').scrollTo(0, 0);")
            time.sleep(0.5)
        app.js(HELPERS)
        pointer = app.driver.execute_async_script(POINTER_SCRIPT, args.frames)
        scrolls = app.driver.execute_async_script(SCROLL_SCRIPT, args.frames, "both")
        apart = {axis: app.driver.execute_async_script(SCROLL_SCRIPT, args.frames, axis) for axis in (("down", "across") if args.axes else ())}
    moves = pointer["times"]
    results = {
        "MIDI tracks": len(tracks),
        "clips in the document": clips,
        "clips in view for the pointer": pointer["clipsInView"],
        "clips drawn while scrolling, most": max((s[2] for s in scrolls), default=0),
        "pointer move, taken with style and layout (ms)": summary([m[0] for m in moves]),
        "pointer move, the next frame's rendering (ms)": summary([m[1] for m in moves]),
        "pointer move, both (ms)": summary([m[0] + m[1] for m in moves]),
        "scroll, taken with style and layout (ms)": summary([s[0] for s in scrolls]),
        "scroll, the next frame's rendering (ms)": summary([s[1] for s in scrolls]),
        "scroll, both (ms)": summary([s[0] + s[1] for s in scrolls]),
        "scroll, waiting for the rendering update that fires the scroll event (ms)": summary([s[3] for s in scrolls]),
        "scroll, from the scroll event until both frames are rendered (ms)": summary([s[0] - s[3] + s[1] for s in scrolls]),
    }
    for axis, times in apart.items():
        results[f"scroll {axis} only, taken and rendered (ms)"] = summary([s[0] + s[1] for s in times])
        results[f"scroll {axis} only, from the scroll event until both frames are rendered (ms)"] = summary([s[0] - s[3] + s[1] for s in times])
    print(json.dumps(results, indent=2, ensure_ascii=False))
    ok = verdict("pointer move taken and rendered, p95", results["pointer move, both (ms)"]["p95"], 4)
    ok &= verdict("scroll taken and rendered, p95", results["scroll, both (ms)"]["p95"], round(FRAME_MS, 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
