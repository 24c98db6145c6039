"""What the real-program page benches share: the program started in its automation mode through
WebKitWebDriver on a private home as a returning user, and the summary of a list of times."""

from __future__ import annotations

import contextlib
import os
import statistics
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))


# The frame timing the benches measure with, for a page script with a `bench` object in scope:
# after the tasks queued so far, the next animation frame, and the rendering of the next frame on
# its own (from its animation frame callback until a task queued there runs, which is after that
# frame's style, layout and paint).
FRAME_TIMING = """  bench.afterTasks = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
  bench.nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  bench.paintOfNextFrame = () => new Promise((resolve) => requestAnimationFrame(() => {
    const start = performance.now();
    setTimeout(() => resolve(performance.now() - start), 0);
  }));
"""


def transport_report(**over) -> dict:
    """A whole `transport` report of its declared type, stopped at the start and silent, with the
    fields given: what a bench hands the page when no engine has reported yet (the page's check
    refuses a report that lacks a field)."""
    report = {"playing": False, "countingIn": False, "space": 0, "bar": 0, "seconds": 0, "bpm": 120, "pass": 1,
              "levels": {"tracks": [], "inputs": [], "master": [0, 0], "audio": [], "buses": []},
              "readouts": [], "recording": False, "loudness": {}, "masterReadouts": [], "audioReadouts": [], "cpu": 0}
    report.update(over)
    return report


def p95(values: list[float]) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def summary(values: list[float]) -> dict:
    """The count, median, 95th percentile and largest of the times (None for no times)."""
    if not values:
        return {"n": 0, "median": None, "p95": None, "max": None}
    return {"n": len(values), "median": round(statistics.median(values), 2), "p95": round(p95(values), 2), "max": round(max(values), 2)}


def verdict(name: str, value: float | None, goal: float) -> bool:
    """Prints whether the figure holds its goal; whether it does."""
    met = value is not None and value <= goal
    print(f"{name}: {value} ms (goal ≤ {goal:g} ms) {'met' if met else 'NOT met'}")
    return met


@contextlib.contextmanager
def program(build: Path, script_timeout: float = 120):
    """The main window of build/apps/desktop/ortle-desktop as a returning user's, with a scratch
    folder beside it: (app, scratch). Exits with status 77 when the program is not built."""
    import conftest  # the end-to-end harness: driver start, headless switches, the App helpers
    from selenium.webdriver.webkitgtk.options import Options
    from tunvale_e2e import private_home

    desktop = build / "apps" / "desktop" / "ortle-desktop"
    if not desktop.exists():
        print(f"{desktop} is not built yet", file=sys.stderr)
        raise SystemExit(77)
    with tempfile.TemporaryDirectory() as scratch:
        scratch_path = Path(scratch)
        dialogs = scratch_path / "dialogs"
        dialogs.touch()
        env = dict(os.environ, **conftest.HEADLESS_ENV, **private_home(scratch_path), TUNVALE_AUTOMATION_DIALOGS=str(dialogs))
        proc, log, url, webdriver = conftest.start_driver(env, scratch_path / "driver.log")
        options = Options()
        # The driver matches the program by the browser name it gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(desktop)
        options.add_argument("--automation")
        driver = conftest.new_session(webdriver, url, options, scratch_path / "driver.log")
        try:
            driver.set_script_timeout(script_timeout)
            driver.set_window_rect(width=1600, height=1000)
            app = conftest.App(driver, False, dialogs)
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            conftest.returning_user(app, conftest.PAGE_START)
            try:
                yield app, scratch_path
            except BaseException:
                # What the window showed when the bench failed, for the sentence after.
                print("the window's text at the failure: " + str(app.js("return document.body.innerText.slice(0, 1500);")), file=sys.stderr)
                raise
        finally:
            conftest.end_session(driver, proc, log, None)
