#!/usr/bin/env python3
"""Times a keystroke in the plug-in browser's search over a large list in the real program (run by
hand, not in CI).

Starts ortle-desktop in its automation mode through WebKitWebDriver as a returning user, waits for
its plug-in scan and reads the scanned list, then wraps the page's bridge so that `plugin_list`
answers with --plugins entries built from the scanned ones (the same fields; names, vendors,
formats and categories varied so that they fall into every folder of the tree; every other command
goes to the program). The browser's Plug-ins category is shown and its search typed into, a
keystroke each: "a", "am", "amp", "", "d", "de", "del", "" and so on, as a user narrows and
clears a search. Timed on the page's clock, from the keystroke's input event, just after a paint:

    taken        until the page has taken it (every microtask it queued) with style and layout
                 worked out: the filter, the tree and the rows in view drawn;
    rendering    the next frame's rendering (style, layout, paint) on its own.

Prints the median and the 95th percentile of each, the rows drawn, and whether the goal holds (a
keystroke taken and rendered within one 60 Hz frame at the 95th percentile).

    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \\
        /usr/bin/python3 ui/bench/plugin_browser_page.py --build build/release [--plugins 3000] [--keys 80]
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
SEARCHES = ["amp", "delay", "reverb", "comp", "synth", "eq"]
CATEGORIES = [["Amplifier"], ["Delay"], ["Reverb"], ["Dynamics", "Compressor"], ["EQ"], ["Distortion"], ["Chorus"], ["Pitch Shifter"], ["Synth"], ["Sampler"], ["Drum"], ["Analyser"]]
FORMATS = ["LV2", "VST3", "CLAP"]

# The bridge answers `plugin_list` with the list set here; everything else goes to the program.
WRAP_BRIDGE = """
const list = arguments[0];
const handler = window.webkit.messageHandlers.tunvale;
if (!window.__pluginBench) {
  const post = handler.postMessage.bind(handler);
  const bench = (window.__pluginBench = { list: null, reads: 0 });
  handler.postMessage = (text) => {
    const name = JSON.parse(text).name;
    if (name === 'plugin_list' && bench.list !== null) {
      bench.reads++;
      return Promise.resolve(bench.list);
    }
    return post(text);
  };
""" + FRAME_TIMING + """}
window.__pluginBench.list = JSON.stringify({ ok: list });
return true;
"""

TYPE_SCRIPT = """
const done = arguments[arguments.length - 1];
const texts = arguments[0];
const bench = window.__pluginBench;
const input = document.querySelector('input[aria-label="Search browser"]');
const tree = () => document.querySelector('.plugin-browser');
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const times = [];
(async () => {
  for (const text of texts) {
    await bench.nextFrame();
    await bench.afterTasks();
    const start = performance.now();
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await null; await null; await null;
    void tree().offsetHeight;
    const taken = performance.now() - start;
    times.push([taken, await bench.paintOfNextFrame(), tree().querySelectorAll('.plugin-row').length]);
  }
  done(times);
})();
"""


def stage(text: str) -> None:
    """Says on standard error how far the bench has come, so that a run that stops shows where."""
    print(f"{time.strftime('%H:%M:%S')} {text}", file=sys.stderr, flush=True)


def big_list(scanned: dict, count: int) -> dict:
    """`count` entries with the fields of the scanned ones."""
    template = (scanned.get("plugins") or [{}])[0]
    plugins = []
    for i in range(count):
        categories = CATEGORIES[i % len(CATEGORIES)]
        entry = dict(template)
        entry.update(
            {
                "format": FORMATS[i % len(FORMATS)],
                "path": f"/usr/lib/bench-plugins/plugin-{i:05d}",
                "cid": f"urn:bench:plugin:{i}",
                "name": f"{categories[0]} {i:05d}",
                "vendor": f"Vendor {i % 40:02d}",
                "version": "1.0",
                "kind": "instrument" if categories[0] in ("Synth", "Sampler", "Drum") else "effect",
                "categories": categories,
                "included": None,
                "builtin": None,
            }
        )
        plugins.append(entry)
    return {"plugins": plugins, "skipped": [], "folders": scanned.get("folders", []), "scanning": False}


def keystrokes(keys: int) -> list[str]:
    """A search typed a letter at a time and cleared, over and over, `keys` keystrokes in all."""
    out: list[str] = []
    i = 0
    while len(out) < keys:
        word = SEARCHES[i % len(SEARCHES)]
        out.extend(word[: n + 1] for n in range(len(word)))
        out.append("")
        i += 1
    return out[:keys]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release", help="the build folder holding apps/desktop/ortle-desktop")
    parser.add_argument("--plugins", type=int, default=3000)
    parser.add_argument("--keys", type=int, default=80)
    args = parser.parse_args()
    from conftest import require_uncovered, view_option

    with program(Path(args.build).resolve(), 300) as (app, _):
        # The program scans the plug-in folders once at start; the list says while it does.
        stage("waiting for the plug-in scan")
        end = time.monotonic() + 300
        while True:
            reply = app.call("plugin_list")
            if not reply.get("ok"):
                raise SystemExit(f"plugin_list refused: {reply.get('reason')}")
            if not reply["value"].get("scanning") or time.monotonic() > end:
                break
            time.sleep(1.0)
        scanned = reply["value"]
        stage(f"the scan listed {len(scanned.get('plugins', []))} plug-ins")
        # A song open and the browser shown, as a user adding an effect has them.
        demo = app.call("demo_song")
        if not demo.get("ok") or not app.call("open_document", {"path": demo["value"]}).get("ok"):
            raise SystemExit("the demo song could not be opened")
        app.wait_for("return document.querySelector('.studio-layout') !== null;", 30)
        if not app.js("return document.querySelector('.sound-browser') !== null;"):
            view_option(app, "Browser")
        app.wait_for("return document.querySelector('.browser-categories') !== null;", 30)
        stage("the browser shown")
        app.js(WRAP_BRIDGE, big_list(scanned, args.plugins))
        require_uncovered(app, "the browser's Plug-ins category")
        app.js("[...document.querySelectorAll('.browser-categories button')].find((e) => e.textContent === 'Plug-ins').click();")
        app.wait_for("return document.querySelector('.plugin-browser') !== null;", 60)
        # The window reads the list once; Refresh list reads it again, now from the wrapped bridge.
        app.wait_for("const b = [...document.querySelectorAll('.plugin-browser button')].find((e) => e.textContent === 'Refresh list'); if (!b || b.disabled) return false; b.click(); return true;", 60)
        app.wait_for("return window.__pluginBench.reads > 0;", 60)
        # The tree shows the list's folders closed, each with its count.
        app.wait_for(f"return document.querySelector('.plugin-browser .plugin-tree')?.textContent.includes('{args.plugins}');", 60)
        time.sleep(0.5)
        stage("typing")
        status = app.js("return document.querySelector('.plugin-browser .plugin-tree')?.innerText.replace(/\\s+/g, ' ').slice(0, 200) ?? '';")
        times = app.driver.execute_async_script(TYPE_SCRIPT, keystrokes(args.keys))
    results = {
        "plugins listed": args.plugins,
        "scanned plug-ins the entries were made from": len(scanned.get("plugins", [])),
        "tree before typing": status,
        "rows drawn per keystroke, most": max(t[2] for t in times),
        "keystroke taken with style and layout (ms)": summary([t[0] for t in times]),
        "keystroke, the next frame's rendering (ms)": summary([t[1] for t in times]),
        "keystroke, both (ms)": summary([t[0] + t[1] for t in times]),
    }
    print(json.dumps(results, indent=2, ensure_ascii=False))
    ok = verdict("keystroke taken and rendered, p95", results["keystroke, both (ms)"]["p95"], round(FRAME_MS, 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
