#!/usr/bin/env python3
"""Times Your Library with thousands of songs in the real program (run by hand, not in CI).

Fills a folder with copies of a small Kelvane song, starts ortle-desktop in its automation mode
through WebKitWebDriver as a returning user, adds the folder to Your Library and, once every song
is listed, times from the page: a click on a column header until the frame after the re-sorted
table was drawn, a keystroke in the search that changes the songs listed until the frame after
the table was drawn, and the time between frames while the Library scrolls one screen per frame.
Prints the median and the 95th percentile of each, and whether a keystroke and a scroll frame
are each drawn within two 60 Hz frames. Each stage is named on standard error as it starts.

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/library_page.py --build build/release [--songs 5000]
"""

from __future__ import annotations

import argparse
import json
import shutil
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from real_program import program, summary, verdict  # noqa: E402

SONG = HERE.parents[1] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"

# From a click on "Sort by name" to the second animation frame after it: the first runs before
# the re-sorted table is laid out and painted, the second after.
SORT_SCRIPT = """
const done = arguments[arguments.length - 1];
const button = document.querySelector('.your-library-table th button[aria-label="Sort by name"]');
const start = performance.now();
button.click();
requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
"""

# A keystroke in the search that changes which songs are listed ("1" lets about a third of them
# through, clearing it all of them), to the second animation frame after it.
SEARCH_SCRIPT = """
const done = arguments[arguments.length - 1];
const input = document.querySelector('.your-library-toolbar input[type=search]');
const start = performance.now();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
input.dispatchEvent(new Event('input', { bubbles: true }));
requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
"""

# One screen per frame down the box that scrolls the Library; the time between frames.
SCROLL_SCRIPT = """
const done = arguments[arguments.length - 1];
const frames = arguments[0];
let el = document.querySelector('.your-library-table');
while (el && !(el.scrollHeight > el.clientHeight && /(auto|scroll)/.test(getComputedStyle(el).overflowY))) el = el.parentElement;
el = el || document.scrollingElement;
const times = [];
let last = null;
let n = 0;
const step = (ts) => {
  if (last !== null) times.push(ts - last);
  last = ts;
  if (n++ >= frames) { done({ times, height: el.scrollHeight }); return; }
  el.scrollTop += el.clientHeight;
  if (el.scrollTop + el.clientHeight >= el.scrollHeight) el.scrollTop = 0;
  requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""


FRAME_MS = 1000 / 60


def stage(text: str) -> None:
    """Says on standard error how far the bench has come, so that a run that stops shows where."""
    print(f"{time.strftime('%H:%M:%S')} {text}", file=sys.stderr, flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--songs", type=int, default=5000)
    parser.add_argument("--sorts", type=int, default=12)
    parser.add_argument("--frames", type=int, default=120)
    args = parser.parse_args()

    with program(Path(args.build).resolve()) as (app, scratch):
        folder = scratch / "Songs"
        folder.mkdir()
        for i in range(args.songs):
            shutil.copyfile(SONG, folder / f"Song {i:05d}.kve")
        stage("the Library shown")
        app.js("[...document.querySelectorAll('.destination-bar .destination')].find((b) => b.textContent === 'Library').click();")
        # The Library reads its folders and scans them as it opens, and Add folder… is disabled
        # while that scan runs: a click then does nothing, and the dialog's answer waits for a
        # dialog that never opens.
        app.wait_for("return document.querySelector('.your-library-empty h3')?.textContent === 'No folders yet';", 60)
        stage("the first scan answered")
        app.answer_dialog(str(folder))
        clicked = app.js(
            "const b = [...document.querySelectorAll('.your-library-actions button')].find((e) => e.textContent === 'Add folder…');"
            "if (!b || b.disabled) return false; b.click(); return true;"
        )
        if not clicked:
            raise SystemExit("Add folder… was missing or disabled after the first scan")
        app.wait_for(f"return document.querySelector('.your-library-count')?.textContent === '{args.songs} files';", 300)
        stage(f"{args.songs} songs listed; sorting")
        app.wait_for("return document.querySelector('.your-library-table th button[aria-label=\"Sort by name\"]') !== null;", 30)
        sorts = [app.driver.execute_async_script(SORT_SCRIPT) for _ in range(args.sorts)]
        stage("searching")
        searches = [app.driver.execute_async_script(SEARCH_SCRIPT, "1" if i % 2 == 0 else "") for i in range(2 * args.sorts)]
        stage("scrolling")
        scrolled = app.driver.execute_async_script(SCROLL_SCRIPT, args.frames)
        drawn = app.js("return document.querySelectorAll('.your-library-table tbody tr').length;")
    results = {"songs": args.songs, "rows_in_the_page": drawn, "sort_to_drawn": summary(sorts), "search_to_drawn": summary(searches), "scroll_frame": summary(scrolled["times"]), "scroll_height": scrolled["height"]}
    print(json.dumps(results, indent=2))
    ok = verdict("search keystroke to drawn, p95", results["search_to_drawn"]["p95"], round(FRAME_MS * 2, 1))
    ok &= verdict("scroll frame, p95", results["scroll_frame"]["p95"], round(FRAME_MS * 2, 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
