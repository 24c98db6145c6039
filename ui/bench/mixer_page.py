#!/usr/bin/env python3
"""Times the mixer of 64 track strips in the real program (run by hand, not in CI).

Starts ortle-desktop in its automation mode through WebKitWebDriver as a returning user, builds a
song of 64 guitar tracks through the commands and times on the page's clock:

    open        View > Mixer chosen until the mixer's strips are in the document with their style
                and layout worked out, and until the frame after it was painted (--draws times,
                the mixer closed again between);
    fader       one frame of a drag of track 1's volume fader: the slider's value moved and its
                input event handed over, just after a paint, until the page has taken it with
                style and layout worked out, and the next frame's rendering apart (--frames
                moves, then the release that commits the one write);
    meters      one `transport` report with new levels for all 64 strips handed to the page the
                way the shell hands it over (`__tunvaleDispatch`), just after a paint, until the
                page has taken it with style and layout worked out, and the next frame's
                rendering apart (--frames reports); the reports move the playhead as playing
                does, so the rest of the window takes them too, and a second case holds the
                playhead still, which leaves the mixer's own share.

Prints the median and the 95th percentile of each and whether the goals hold (a mixer opened in
100 ms, a fader frame and a meter report each taken and rendered within one 60 Hz frame).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/mixer_page.py --build build/release [--frames 120] [--draws 10]
"""

from __future__ import annotations

import argparse
import json
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from real_program import FRAME_TIMING, program, summary, transport_report, verdict  # noqa: E402

TRACKS = 64
FRAME_MS = 1000 / 60
OPEN_GOAL_MS = 100

HELPERS = """
if (!window.__mixerBench) {
  const bench = {};
""" + FRAME_TIMING + """  window.__mixerBench = bench;
}
return true;
"""

# Opens the View menu and chooses Mixer, timing from the choice until the strips are in the
# document (layout forced there) and until the frame after it was painted.
OPEN_SCRIPT = """
const done = arguments[arguments.length - 1];
const host = document.querySelector('#root');
let start = 0;
let seen = false;
const observer = new MutationObserver(() => {
  if (seen || document.querySelectorAll('.mixer-view .mixer-strip').length < 2) return;
  seen = true;
  observer.disconnect();
  void document.querySelector('.mixer-view').offsetHeight;
  const laid = performance.now() - start;
  requestAnimationFrame(() => setTimeout(() => done({ layout: laid, painted: performance.now() - start, strips: document.querySelectorAll('.mixer-view .mixer-strip').length }), 0));
});
observer.observe(host, { childList: true, subtree: true });
[...document.querySelectorAll('.menu-bar [role=menuitem]')].find((b) => b.textContent.trim().startsWith('View')).click();
requestAnimationFrame(() => setTimeout(() => {
  const item = [...document.querySelectorAll('[role=menuitem], [role=menuitemcheckbox]')].find((b) => b.textContent.includes('Mixer'));
  start = performance.now();
  item.click();
}, 0));
"""

FADER_SCRIPT = """
const done = arguments[arguments.length - 1];
const frames = arguments[0];
const bench = window.__mixerBench;
const fader = document.querySelector('.mixer-view input[type=range][aria-label="Track 1 volume"]');
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const times = [];
(async () => {
  fader.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerId: 1 }));
  for (let i = 1; i <= frames; i++) {
    await bench.nextFrame();
    await bench.afterTasks();
    const start = performance.now();
    setValue.call(fader, String(20 + (i * 7) % 100));
    fader.dispatchEvent(new Event('input', { bubbles: true }));
    await null; await null; await null;
    void fader.offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame()]);
  }
  fader.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1 }));
  done(times);
})();
"""

METER_SCRIPT = """
const done = arguments[arguments.length - 1];
const [template, frames, tracks, movePlayhead] = [arguments[0], arguments[1], arguments[2], arguments[3]];
const bench = window.__mixerBench;
const view = document.querySelector('.mixer-view');
const times = [];
(async () => {
  for (let tick = 1; tick <= frames; tick++) {
    await bench.nextFrame();
    await bench.afterTasks();
    const level = (i) => ((tick * 13 + i * 7) % 100) / 100;
    const levels = Object.assign({}, template.levels || {}, {
      tracks: Array.from({ length: tracks }, (_, i) => [level(i), level(i + 1)]),
      master: [level(0), level(3)],
    });
    const text = JSON.stringify(Object.assign({}, template, { playing: true, seconds: movePlayhead ? tick * 0.033 : 1, space: movePlayhead ? tick * 0.26 : 1, levels }));
    const start = performance.now();
    window.__tunvaleDispatch('transport', text, null);
    await null; await null; await null;
    void view.offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame()]);
  }
  done(times);
})();
"""


def value(app, name: str, args: dict | None = None):
    reply = app.call(name, args or {})
    if not reply.get("ok"):
        raise SystemExit(f"{name} refused: {reply.get('reason')}")
    return reply["value"]


def close_mixer(app) -> None:
    from conftest import view_option

    view_option(app, "Mixer")
    app.wait_for("return document.querySelector('.mixer-view') === null;", 30)
    time.sleep(0.3)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--frames", type=int, default=120, help="fader moves and meter reports timed")
    parser.add_argument("--draws", type=int, default=10, help="openings timed")
    args = parser.parse_args()
    from conftest import require_uncovered

    with program(Path(args.build).resolve(), 300) as (app, _):
        app.wait_for("return document.querySelector('.menu-bar') !== null;", 30)
        value(app, "new_document", {"bars": 8, "spaces": 16})
        value(app, "edit", {"edits": [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None} for _ in range(TRACKS - 1)], "merge": False})
        app.wait_for(f"return window.__tunvaleAutomation.call('command', 'current_document', {{}}).then((r) => r.ok && r.value.song.tracks.length === {TRACKS});", 30)
        time.sleep(1.0)
        require_uncovered(app, "View > Mixer")
        app.js(HELPERS)
        opens = []
        for i in range(args.draws):
            opens.append(app.driver.execute_async_script(OPEN_SCRIPT))
            time.sleep(0.5)
            if i + 1 < args.draws:
                close_mixer(app)
        app.wait_for("return document.querySelector('.mixer-view input[type=range][aria-label=\"Track 1 volume\"]') !== null;", 30)
        faders = app.driver.execute_async_script(FADER_SCRIPT, args.frames)
        template = app.js("const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop(); return t ? t.payload : null;")
        if not isinstance(template, dict):
            # No engine has reported yet (no audio device): a whole report of the declared type,
            # as the shell sends one; a report missing a field is refused by the page's check.
            template = transport_report(playing=True)
        meters = app.driver.execute_async_script(METER_SCRIPT, template, args.frames, TRACKS, True)
        # The same with the playhead held still: the reports then move only the meters, which
        # leaves the mixer's own share (a report that moves the playhead moves the whole window).
        still = app.driver.execute_async_script(METER_SCRIPT, template, args.frames, TRACKS, False)
        shown = app.js("return [...document.querySelectorAll('.mixer-view .strip-meter')].filter((m) => m.getAttribute('aria-valuetext') !== '−∞ dB').length;")
    if shown == 0:
        raise SystemExit("no meter showed a level after the reports: the page did not take them, and the figures time nothing")
    results = {
        "strips drawn (of 64 tracks, master and buses)": opens[-1]["strips"],
        "meters showing a level after the reports": shown,
        "open, choice to style and layout (ms)": summary([o["layout"] for o in opens]),
        "open, choice to painted (ms)": summary([o["painted"] for o in opens]),
        "fader frame, taken with style and layout (ms)": summary([f[0] for f in faders]),
        "fader frame, the next frame's rendering (ms)": summary([f[1] for f in faders]),
        "fader frame, both (ms)": summary([f[0] + f[1] for f in faders]),
        "meter report, taken with style and layout (ms)": summary([m[0] for m in meters]),
        "meter report, the next frame's rendering (ms)": summary([m[1] for m in meters]),
        "meter report, both (ms)": summary([m[0] + m[1] for m in meters]),
        "meter report, playhead still, taken with style and layout (ms)": summary([m[0] for m in still]),
        "meter report, playhead still, the next frame's rendering (ms)": summary([m[1] for m in still]),
        "meter report, playhead still, both (ms)": summary([m[0] + m[1] for m in still]),
    }
    print(json.dumps(results, indent=2, ensure_ascii=False))
    ok = verdict("open to painted, p95", results["open, choice to painted (ms)"]["p95"], OPEN_GOAL_MS)
    ok &= verdict("fader frame taken and rendered, p95", results["fader frame, both (ms)"]["p95"], round(FRAME_MS, 1))
    ok &= verdict("meter report taken and rendered, p95", results["meter report, both (ms)"]["p95"], round(FRAME_MS, 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
