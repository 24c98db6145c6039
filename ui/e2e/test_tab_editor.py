"""The tab editor in the real program: started with a song, typed into, undone, and drawn at
two zooms and in a light theme. Each test skips until the program has the commands it needs."""

import shutil
import sys
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS, DESKTOP

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"
BENCH = Path(__file__).resolve().parents[1] / "bench"


def song_copy(tmp_path: Path) -> str:
    target = tmp_path / "song.kve"
    shutil.copyfile(SONG, target)
    return str(target)


def need(app, *commands: str) -> None:
    """Skips the test naming the commands the program does not have yet."""
    missing = [name for name in commands if app.call(name, {"probe": True}) == {"ok": False, "reason": f"Command {name} not found"}]
    if missing:
        pytest.skip(f"waits for {', '.join(missing)} (not among the program's commands yet)")


def editor(app):
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    return app.driver.find_element("css selector", ".tab-scroll")


def first_cell(app) -> dict | None:
    doc = app.call("current_document")["value"]
    notes = doc["song"]["tracks"][0]["notes"]
    return next((n for n in notes if n["s"] == 0 and n["g"] == 0), None)


def canvas_pixel(app, x: int, y: int) -> list[int]:
    return app.js(
        "const c = document.querySelector('.tab-viewport > canvas');"
        "const r = devicePixelRatio || 1;"
        "return Array.from(c.getContext('2d').getImageData(Math.round(arguments[0] * r), Math.round(arguments[1] * r), 1, 1).data);",
        x,
        y,
    )


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_two_digits_make_fret_12_and_one_undo_takes_both_back(app):
    need(app, "startup_path", "open_document", "current_document", "edit", "undo")
    scroll = editor(app)
    before = first_cell(app)
    scroll.click()
    app.js("arguments[0].focus();", scroll)
    from selenium.webdriver.common.action_chains import ActionChains

    ActionChains(app.driver).send_keys("1").pause(0.05).send_keys("2").perform()
    app.wait_for("return true;")
    cell = None
    for _ in range(50):
        cell = first_cell(app)
        if cell and cell.get("fret") == 12:
            break
        time.sleep(0.1)
    assert cell is not None and cell["fret"] == 12
    assert app.call("undo")["ok"] is True
    assert first_cell(app) == before


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_editor_draws_at_two_zooms_and_in_a_light_theme(app):
    need(app, "startup_path", "open_document", "current_document")
    editor(app)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shots = {}
    for zoom in ("1", "2"):
        app.js("localStorage.setItem('ortle.zoom', arguments[0]);", zoom)
        app.driver.refresh()
        editor(app)
        app.wait_for("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));")
        path = ARTIFACTS / f"tab-editor-zoom-{zoom}.png"
        app.driver.save_screenshot(str(path))
        shots[zoom] = path.read_bytes()
    assert shots["1"] != shots["2"]
    app.set_root_theme("studio-light", "light", {"editor": "#fafafa", "ink": "#111111", "panel": "#eeeeee"})
    app.js("window.dispatchEvent(new Event('ortle-theme'));")
    app.wait_for("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));")
    app.driver.save_screenshot(str(ARTIFACTS / "tab-editor-light.png"))
    # Below the one track's row, right of the header, the editor background shows.
    r, g, b, _ = canvas_pixel(app, 600, 400)
    assert (r, g, b) == (250, 250, 250)


def long_song(tmp_path: Path) -> str:
    """The benchmarks' song of six guitar tracks at 300 bars, converted with the build's songfile."""
    sys.path.insert(0, str(BENCH))
    from visible_page import write_songs

    return str(write_songs(tmp_path, DESKTOP.resolve().parents[2] / "tools" / "songfile", (300,))[300])


# Counts the page's own calls of a command and keeps the texts the editor drew, from here on.
WATCH_PAGE = """
const handler = window.webkit.messageHandlers.tunvale;
const post = handler.postMessage.bind(handler);
window.__calls = [];
handler.postMessage = (text) => {
  window.__calls.push(JSON.parse(text).name);
  return post(text);
};
window.__drawn = new Set();
const fillText = CanvasRenderingContext2D.prototype.fillText;
CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
  window.__drawn.add(String(text));
  return fillText.call(this, text, ...rest);
};
"""


@pytest.mark.backend
@pytest.mark.program_args.with_args(long_song)
def test_typing_into_a_300_bar_song_draws_the_fret_from_the_edit_reply_alone(app):
    need(app, "startup_path", "open_document", "current_document", "edit")
    scroll = editor(app)
    app.wait_for("return document.querySelector('.tab-viewport > canvas').width > 0;", 20)
    app.js("arguments[0].focus({preventScroll: true});", scroll)
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    # Space 7 is a rest on every track: the cell starts empty.
    keys = ActionChains(app.driver).send_keys(Keys.HOME)
    for _ in range(7):
        keys = keys.send_keys(Keys.ARROW_RIGHT)
    keys.perform()
    app.js(WATCH_PAGE)
    ActionChains(app.driver).send_keys("1").pause(0.05).send_keys("9").perform()
    # 19 is no fret of the song (its frets go to 14): the editor drew the typed one.
    app.wait_for("return window.__drawn.has('19');", 30)
    calls = app.js("return window.__calls.slice();")
    assert "edit" in calls
    # Each edit's reply carries the view; the page fetched nothing after its document-changed.
    assert "current_document" not in calls
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    app.driver.save_screenshot(str(ARTIFACTS / "tab-editor-300-bars-typed.png"))
    cell = next(n for n in app.call("current_document")["value"]["song"]["tracks"][0]["notes"] if n["s"] == 7)
    assert cell["fret"] == 19


# Keeps, from here on, the main editor canvas's filled boxes and texts in the order drawn, each
# text with its width in the font it was drawn in.
WATCH_CANVAS = """
window.__ops = [];
const proto = CanvasRenderingContext2D.prototype;
const fillText = proto.fillText;
const fillRect = proto.fillRect;
const ours = (ctx) => ctx.canvas === document.querySelector('.tab-viewport > canvas');
proto.fillText = function (text, x, y, ...rest) {
  if (ours(this)) {
    const t = String(text);
    window.__ops.push({op: 'text', text: t, x, y, w: this.measureText(t).width, font: this.font, align: this.textAlign, base: this.textBaseline});
  }
  return fillText.call(this, text, x, y, ...rest);
};
proto.fillRect = function (x, y, w, h) {
  if (ours(this)) window.__ops.push({op: 'rect', x, y, w, h});
  return fillRect.call(this, x, y, w, h);
};
"""


def drawn_boxes(ops: list[dict]) -> tuple[list[dict], list[dict]]:
    """The number boxes (the box filled just before each centred fret number on the rows) and
    the boxes of the technique letters drawn there."""
    numbers, letters = [], []
    for i, op in enumerate(ops):
        if op["op"] != "text" or op["y"] <= 40 or op["base"] != "middle":
            continue
        size = float(op["font"].split("px")[0].split()[-1])
        if op["text"].isdigit() and op["align"] == "center":
            box = ops[i - 1] if i > 0 else None
            if box and box["op"] == "rect":
                numbers.append({"what": op["text"], "x": box["x"], "y": box["y"], "w": box["w"], "h": box["h"]})
        elif op["text"] in "hp/\\^":
            left = {"center": op["x"] - op["w"] / 2, "right": op["x"] - op["w"]}.get(op["align"], op["x"])
            letters.append({"what": op["text"], "x": left, "y": op["y"] - size / 2, "w": op["w"], "h": size})
    return numbers, letters


def covers(a: dict, b: dict) -> bool:
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_technique_letters_of_a_dense_run_cover_no_fret_number_at_100_percent(app):
    need(app, "startup_path", "open_document", "current_document", "edit")
    app.driver.set_window_rect(width=1280, height=800)
    app.js("localStorage.setItem('ortle.zoom', '1');")
    app.driver.refresh()
    editor(app)
    note = lambda s, g, f: {"op": "setNote", "track": 0, "space": s, "string": g, "value": {"fret": f}}  # noqa: E731
    fx = lambda s, g, t: {"op": "setTechnique", "track": 0, "space": s, "string": g, "technique": t}  # noqa: E731
    edits = [{"op": "clearPlain", "tracks": [0], "from": 0, "to": 32, "effects": False}]
    # 5h12p14 and a two-digit trill on adjacent sixteenths, slides and a bend, a double stop
    # of hammer-ons and pull-offs, and a run on the top string.
    for s, g, f, t in [(2, 3, 5, None), (3, 3, 12, "h"), (4, 3, 14, "p"),
                       (6, 3, 12, None), (7, 3, 14, "h"), (8, 3, 12, "p"), (9, 3, 14, "h"), (10, 3, 12, "p"),
                       (12, 2, 7, None), (13, 2, 9, "/"), (14, 2, 7, "\\"), (15, 2, 9, "^"),
                       (18, 1, 5, None), (19, 1, 7, "h"), (20, 1, 5, "p"), (18, 2, 5, None), (19, 2, 7, "h"), (20, 2, 5, "p"),
                       (22, 5, 15, None), (23, 5, 12, "p"), (24, 5, 15, "h"), (25, 5, 17, "/")]:
        edits.append(note(s, g, f))
        if t:
            edits.append(fx(s, g, t))
    edited = app.call("edit", {"edits": edits, "merge": False})
    assert edited["ok"], edited
    app.js(WATCH_CANVAS)
    app.js("window.dispatchEvent(new Event('ortle-theme'));")
    app.wait_for("return window.__ops.some((o) => o.op === 'text' && o.text === '17');", 30)
    app.wait_for("return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));")
    ops = app.js("return window.__ops.slice();")
    numbers, letters = drawn_boxes(ops)
    assert len([n for n in numbers if n["what"] in ("12", "14")]) >= 7
    assert {"h", "p", "/", "\\", "^"} <= {m["what"] for m in letters}
    faults = [f"{m['what']} at {m['x']:.1f},{m['y']:.1f} over {n['what']} at {n['x']:.1f}" for m in letters for n in numbers if covers(m, n)]
    assert faults == []
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    app.driver.save_screenshot(str(ARTIFACTS / "tab-editor-technique-run-100.png"))
