#!/usr/bin/env python3
"""Times the tab editor in the real program (run by hand, not in CI).

Writes a 2,000-bar and a 20-bar song of six guitar tracks as MusicXML, converts both with
tools/songfile, starts ortle-desktop in its automation mode through WebKitWebDriver, opens each
song in turn and times, from the page's animation frames, the first draw of the visible page and
the draws while the editor scrolls one screen per frame. Prints the mean and the 95th percentile
of each, and whether the goals hold (a visible-page draw under 8 ms, and the long song's draws
within 1.5 times the short song's).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        python3 ui/bench/visible_page.py --build build/release [--frames 120]

--write-only DIR writes and converts the songs into DIR and stops (no program needed).
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

TUNING = [40, 45, 50, 55, 59, 64]  # low E to high E
STEPS = ["C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"]
ALTERS = [0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0]


def pitch(midi: int) -> str:
    pc = midi % 12
    alter = f"<alter>{ALTERS[pc]}</alter>" if ALTERS[pc] else ""
    return f"<pitch><step>{STEPS[pc]}</step>{alter}<octave>{midi // 12 - 1}</octave></pitch>"


def musicxml(bars: int, tracks: int = 6) -> str:
    """A partwise score: each track a tab part of sixteenth notes, a rest every eighth space."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<score-partwise version="4.0"><part-list>']
    for t in range(tracks):
        out.append(f'<score-part id="P{t + 1}"><part-name>Guitar {t + 1}</part-name></score-part>')
    out.append("</part-list>")
    tuning = "".join(
        f'<staff-tuning line="{i + 1}"><tuning-step>{STEPS[m % 12]}</tuning-step>'
        + (f"<tuning-alter>{ALTERS[m % 12]}</tuning-alter>" if ALTERS[m % 12] else "")
        + f"<tuning-octave>{m // 12 - 1}</tuning-octave></staff-tuning>"
        for i, m in enumerate(TUNING)
    )
    for t in range(tracks):
        out.append(f'<part id="P{t + 1}">')
        for b in range(bars):
            out.append(f'<measure number="{b + 1}">')
            if b == 0:
                out.append(
                    "<attributes><divisions>4</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                    f"<clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines>{tuning}</staff-details></attributes>"
                    '<direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>120</per-minute></metronome></direction-type><sound tempo="120"/></direction>'
                )
            for s in range(16):
                space = b * 16 + s
                if s % 8 == 7:
                    out.append("<note><rest/><duration>1</duration><type>16th</type></note>")
                    continue
                string = (space + t) % 6  # 0 = lowest
                fret = (space * 7 + t * 3) % 15
                out.append(
                    f"<note>{pitch(TUNING[string] + fret)}<duration>1</duration><type>16th</type>"
                    f"<notations><technical><string>{6 - string}</string><fret>{fret}</fret></technical></notations></note>"
                )
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out)


def write_songs(folder: Path, songfile: Path, lengths: tuple[int, ...] = (20, 2000)) -> dict[int, Path]:
    """Writes the song at each length in bars as MusicXML and converts it to a song file."""
    songs = {}
    for bars in lengths:
        xml = folder / f"bench-{bars}.musicxml"
        xml.write_text(musicxml(bars), encoding="utf-8")
        kve = folder / f"bench-{bars}.kve"
        subprocess.run([str(songfile), "convert", str(xml), str(kve)], check=True)
        songs[bars] = kve
    return songs


# Every animation-frame callback is timed; the editor draws in one.
TIMING_SCRIPT = """
if (!window.__frameTimes) {
  window.__frameTimes = [];
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => request((ts) => {
    const start = performance.now();
    cb(ts);
    window.__frameTimes.push(performance.now() - start);
  });
}
window.__frameTimes.length = 0;
"""

SCROLL_SCRIPT = """
const done = arguments[arguments.length - 1];
const frames = arguments[0];
const el = document.querySelector('.tab-scroll');
window.__frameTimes.length = 0;
let n = 0;
const step = () => {
  if (n++ >= frames) { requestAnimationFrame(() => done(window.__frameTimes.slice())); return; }
  el.scrollLeft += el.clientWidth;
  if (el.scrollLeft + el.clientWidth >= el.scrollWidth) el.scrollLeft = 0;
  requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""


def p95(values: list[float]) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def measure(app, song: Path, frames: int) -> dict:
    from tunvale_e2e import require_uncovered  # on the path once conftest is imported

    app.js(TIMING_SCRIPT)
    reply = app.call("open_document", {"path": str(song)})
    if not reply.get("ok"):
        raise SystemExit(f"open_document refused {song}: {reply.get('reason')}")
    # The studio hears document-changed, fetches the song and draws it.
    app.wait_for("return document.querySelector('.tab-scroll') !== null && window.__frameTimes.length > 0;", 60)
    time.sleep(0.5)
    require_uncovered(app, f"the first scroll in {song.name}")
    first = app.js("return window.__frameTimes.slice();")
    scrolled = app.driver.execute_async_script(SCROLL_SCRIPT, frames)
    # The scroll script's own frames take next to nothing; a draw is a frame that took time.
    draws = [t for t in scrolled if t > 0.05]
    return {"first": max(first) if first else float("nan"), "mean": statistics.fmean(draws), "p95": p95(draws), "frames": len(draws)}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding tools/songfile and apps/desktop/ortle-desktop")
    parser.add_argument("--frames", type=int, default=120)
    parser.add_argument("--write-only", metavar="DIR", help="write and convert the songs into DIR, then stop")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    songfile = build / "tools" / "songfile"
    if args.write_only:
        folder = Path(args.write_only)
        folder.mkdir(parents=True, exist_ok=True)
        for bars, path in write_songs(folder, songfile).items():
            print(f"{bars} bars: {path}")
        return 0

    import conftest  # the end-to-end harness: driver start, headless switches, the App helpers

    desktop = build / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        return 77
    from selenium.webdriver.webkitgtk.options import Options

    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        songs = write_songs(scratch_path, songfile)
        home = scratch_path / "home"
        env = dict(os.environ, **conftest.HEADLESS_ENV, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"), TUNVALE_AUTOMATION_DIALOGS=str(scratch_path / "dialogs"))
        (scratch_path / "dialogs").touch()
        proc, log, url, webdriver = conftest.start_driver(env, scratch_path / "driver.log")
        options = Options()
        # The driver matches the program by the browser name it gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=url, options=options)
        try:
            driver.set_script_timeout(120)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, scratch_path / "dialogs")
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)
            results = {bars: measure(app, path, args.frames) for bars, path in sorted(songs.items())}
        finally:
            driver.quit()
            proc.terminate()
            log.close()
    print(json.dumps(results, indent=2))
    long, short = results[2000], results[20]
    ok = long["first"] < 8 and long["p95"] < 8 and long["mean"] <= 1.5 * short["mean"]
    print(f"goals {'met' if ok else 'NOT met'}: first draw {long['first']:.2f} ms, scrolling mean {long['mean']:.2f} ms (p95 {long['p95']:.2f}) against {short['mean']:.2f} ms for 20 bars")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
