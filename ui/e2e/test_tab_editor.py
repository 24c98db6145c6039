"""The tab editor in the real program: started with a song, typed into, undone, and drawn at
two zooms and in a light theme. Each test skips until the program has the commands it needs."""

import shutil
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"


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
