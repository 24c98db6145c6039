#!/usr/bin/env python3
"""Times Your Library with thousands of songs in the real program (run by hand, not in CI).

Fills a folder with copies of a small Kelvane song, starts ortle-desktop in its automation mode
through WebKitWebDriver as a returning user, adds the folder to Your Library and, once every song
is listed, times from the page: a click on a column header until the frame after the re-sorted
table was drawn, a keystroke in the search that changes the songs listed until the frame after
the table was drawn, and the time between frames while the Library scrolls one screen per frame.
Prints the median and the 95th percentile of each.

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        python3 ui/bench/library_page.py --build build/release [--songs 5000]
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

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


def p95(values: list[float]) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def summary(values: list[float]) -> dict:
    return {"median": round(statistics.median(values), 2), "p95": round(p95(values), 2), "count": len(values)}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--songs", type=int, default=5000)
    parser.add_argument("--sorts", type=int, default=12)
    parser.add_argument("--frames", type=int, default=120)
    args = parser.parse_args()
    build = Path(args.build).resolve()

    import conftest  # the end-to-end harness: driver start, headless switches, the App helpers

    desktop = build / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        return 77
    from selenium.webdriver.webkitgtk.options import Options

    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        folder = scratch_path / "Songs"
        folder.mkdir()
        for i in range(args.songs):
            shutil.copyfile(SONG, folder / f"Song {i:05d}.kve")
        home = scratch_path / "home"
        dialogs = scratch_path / "dialogs"
        dialogs.touch()
        env = dict(os.environ, **conftest.HEADLESS_ENV, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"), TUNVALE_AUTOMATION_DIALOGS=str(dialogs))
        proc, log, url, webdriver = conftest.start_driver(env, scratch_path / "driver.log")
        options = Options()
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = webdriver.Remote(command_executor=url, options=options)
        try:
            driver.set_script_timeout(120)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, dialogs)
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)
            app.js("[...document.querySelectorAll('.destination-bar .destination')].find((b) => b.textContent === 'Library').click();")
            app.wait_for("return document.querySelector('.your-library-actions button') !== null;", 30)
            app.answer_dialog(str(folder))
            app.js("[...document.querySelectorAll('.your-library-actions button')].find((b) => b.textContent === 'Add folder…').click();")
            app.wait_for(f"return document.querySelector('.your-library-count')?.textContent === '{args.songs} files';", 300)
            app.wait_for("return document.querySelector('.your-library-table th button[aria-label=\"Sort by name\"]') !== null;", 30)
            sorts = [driver.execute_async_script(SORT_SCRIPT) for _ in range(args.sorts)]
            searches = [driver.execute_async_script(SEARCH_SCRIPT, "1" if i % 2 == 0 else "") for i in range(2 * args.sorts)]
            scrolled = driver.execute_async_script(SCROLL_SCRIPT, args.frames)
            drawn = app.js("return document.querySelectorAll('.your-library-table tbody tr').length;")
        finally:
            driver.quit()
            proc.terminate()
            log.close()
    results = {"songs": args.songs, "rows_in_the_page": drawn, "sort_to_drawn": summary(sorts), "search_to_drawn": summary(searches), "scroll_frame": summary(scrolled["times"]), "scroll_height": scrolled["height"]}
    print(json.dumps(results, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
