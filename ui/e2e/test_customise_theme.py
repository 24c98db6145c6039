"""Customising the workspace and the theme picker in the real program, started with a song. One
HOME serves the whole file and the program starts twice: once to customise (View > Workspaces >
Customise…, the browser's handle dragged onto "Browser on the right" with pointer actions, Enter
on the control bar's handle, Save As "Recording at my desk"), and once more to see the layout kept
in `tunvale.layout` and the workspace still listed, then to use the theme picker in the
destination bar: Synthwave put on (the score window follows), a theme file the test writes
imported as a seventh entry, and the current theme exported (kept as exported-theme.json). The
handles while dragging, the panel and each theme are kept as screenshots. Tests whose commands
the program lacks skip, naming them."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, App, CommandNeeds, end_own_program, needs_own_program, settle, shot, wait_until
from tunvale_e2e import DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, end_session, new_session, private_home, start_driver

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"

BASE = ("startup_path", "open_document", "current_document")
THEMES = ("themes_list", "theme_current", "theme_save", "theme_set_current", "theme_import", "theme_export")
NEEDS = {
    "test_customising_the_workspace_by_handles_and_the_panel": BASE,
    "test_the_theme_picker_switches_imports_and_exports": BASE + THEMES,
}
_needs = CommandNeeds(NEEDS)

SET = (
    "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);"
    " el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); };"
)

# A theme someone shared: complete, with its own id and colours.
SHARED_THEME = {
    "format": "ortle-theme/1",
    "id": "harbour-lights",
    "name": "Harbour Lights",
    "author": "A friend",
    "dark": True,
    "density": "comfortable",
    "texture": "none",
    "fonts": {"ui": "\"Segoe UI\", sans-serif", "tab": "Consolas, monospace"},
    "colors": {
        "editor": "#0b1d2a", "panel": "#13293a", "ink": "#e8f1f5", "muted": "#9fb4c0", "accent": "#ffb347",
        "playhead": "#ff6f59", "string": "#3d5a6c", "bar": "#7d99a8", "border": "#2c4a5d", "selected-track": "#17324a",
        "selection": "#28506b", "cursor": "#ffb347", "danger": "#ff6f59", "warning": "#ffd166", "ok": "#7bd389",
        "meter-low": "#7bd389", "meter-mid": "#ffd166", "meter-high": "#ff6f59", "ai": "#c3a6ff", "frame": "#102433",
        "grille": "#13293a", "knob": "#2c4a5d", "knob-pointer": "#e8f1f5", "hardware": "#9fb4c0", "pilot": "#ff6f59",
    },
    "gradients": {},
}


class Program:
    """The real program on the module's HOME: started, stopped and started again."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.home = private_home(folder)
        self.song = folder / "song.kve"
        shutil.copyfile(SONG, self.song)
        self.dialog_answers = folder / "dialog-answers.jsonl"
        self.dialog_answers.touch()
        self.app: App | None = None
        self._run = None
        self.starts = 0

    def start(self, name: str) -> App:
        from selenium.webdriver.webkitgtk.options import Options

        self.starts += 1
        env = dict(os.environ, **self.home, **HEADLESS_ENV, TUNVALE_AUTOMATION_DIALOGS=str(self.dialog_answers),
                   TUNVALE_AUTOMATION_DIALOG_LOG=str(self.folder / "dialog-log.jsonl"))
        proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        options.add_argument(str(self.song))
        driver = None
        try:
            driver = new_session(webdriver, url, options)
            driver.set_script_timeout(20 * TIMEOUT_SCALE)
            self.app = App(driver, False, self.dialog_answers, None, self.folder / "dialog-log.jsonl")
            self._run = (driver, proc, log, name)
            self.app.wait_for("return document.querySelector('#root > *') !== null;", 20)
            self.app.wait_for("return document.documentElement.hasAttribute('data-theme');", 20)
        except Exception:
            end_session(driver, proc, log, ARTIFACTS / f"{name}.png")
            self.app, self._run = None, None
            raise
        return self.app

    def stop(self) -> None:
        if self._run is None:
            return
        run, self.app, self._run = self._run, None, None
        end_own_program(run, self.home, ARTIFACTS / f"{run[3]}.png")


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    needs_own_program()
    run = Program(tmp_path_factory.mktemp("customise"))
    try:
        yield run
    finally:
        run.stop()


def ready(app: App) -> None:
    _needs.need(app)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 30)
    settle(app)
    # A first start offers the set-up wizard, then the guitar set-up and the welcome over the
    # window: these checks skip them, one after the other.
    for _ in range(3):
        if not app.js(
            "const b = [...document.querySelectorAll('.scrim button')].find((e) => ['Skip the questions', 'Skip setup', 'Close'].includes(e.textContent));"
            "if (!b) return false; b.click(); return true;"
        ):
            break
        settle(app)
    app.wait_for("return document.querySelector('.scrim') === null;", 10)
    settle(app)


def menu_path(app: App, *labels: str) -> None:
    """Chooses an enabled item through the menu bar: a menu, its submenus, then the item."""
    app.js("document.querySelector('.tab-scroll')?.focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", labels[0])
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    for label in labels[1:]:
        found = app.js(
            "const menus = [...document.querySelectorAll('.menu-bar .menu')]; const last = menus[menus.length - 1];"
            "const it = [...last.querySelectorAll(':scope > .menu-item, :scope > .menu-submenu > .menu-item')]"
            "  .find((e) => e.firstElementChild && e.firstElementChild.textContent.replace(/^✓ /, '') === arguments[0]);"
            "if (!it || it.disabled) return false; it.click(); return true;",
            label,
        )
        assert found, f"no enabled menu item {label} on the way to {labels}"
        settle(app)


def workspace_names(app: App) -> list[str]:
    menu_path(app, "View", "Workspaces")
    names = app.js(
        "const menus = [...document.querySelectorAll('.menu-bar .menu')]; const last = menus[menus.length - 1];"
        "const sep = [...last.children].findIndex((e) => e.classList.contains('menu-separator'));"
        "return [...last.children].slice(0, sep).map((e) => e.firstElementChild.textContent.replace(/^✓ /, ''));"
    )
    ActionChains(app.driver).send_keys(Keys.ESCAPE).perform()
    app.wait_for("return document.querySelector('.menu-bar .menu') === null;", 10)
    return names


def rect(app: App, selector: str) -> dict:
    box = app.js("const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width, h: r.height};", selector)
    assert box, f"nothing matches {selector}"
    return box


def stored_layout(app: App) -> dict:
    return json.loads(app.js("return localStorage.getItem('tunvale.layout');") or "{}")


@pytest.mark.backend
def test_customising_the_workspace_by_handles_and_the_panel(program):
    app = program.start("customise_theme_first")
    ready(app)
    menu_path(app, "View", "Workspaces", "Customise…")
    app.wait_for("return document.querySelector('.customise-panel[aria-label=\"Customise workspace\"]') !== null;", 10)
    # The browser shows (from the panel) so that its handle is there.
    app.js("document.querySelector('input[aria-label=\"Show the browser\"]').click();")
    app.wait_for("return document.querySelector('[aria-label=\"Move the browser\"]') !== null;", 10)
    settle(app)
    assert rect(app, ".sound-browser")["x"] < rect(app, ".score-column")["x"]
    shot(app, "customise_panel.png")

    # Drag the browser's handle with the driver's pointer onto "Browser on the right".
    handle = rect(app, "[aria-label='Move the browser']")
    start = (round(handle["x"] + handle["w"] / 2), round(handle["y"] + handle["h"] / 2))
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    p.move_to_location(*start)
    p.click_and_hold()
    p.move_to_location(start[0] + 40, start[1] + 20)
    chain.perform()
    app.wait_for("return document.querySelector('.customise-zone[data-zone=\"browser-right\"]') !== null;", 10)
    zone = rect(app, ".customise-zone[data-zone='browser-right']")
    target = (round(zone["x"] + zone["w"] / 2), round(zone["y"] + zone["h"] / 2))
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    for i in range(1, 5):
        p.move_to_location(round(start[0] + (target[0] - start[0]) * i / 4), round(start[1] + (target[1] - start[1]) * i / 4))
    chain.perform()
    app.wait_for("return document.querySelector('.customise-zone.over[data-zone=\"browser-right\"]') !== null;", 10)
    assert app.js("return document.querySelector('.customise-zone.current').textContent;") == "Browser on the left (it is here)"
    settle(app)
    shot(app, "customise_dragging.png")
    chain = ActionChains(app.driver)
    chain.w3c_actions.pointer_action.release()
    chain.perform()
    app.wait_for("return document.querySelector('.customise-zone') === null;", 10)
    wait_until(lambda: stored_layout(app).get("browserSide") == "right")
    settle(app)
    assert rect(app, ".sound-browser")["x"] > rect(app, ".score-column")["x"]

    # Enter on the control bar's handle moves the bar to the bottom.
    bar_top = rect(app, "main.app .transport")["y"]
    app.js("document.querySelector('[aria-label=\"Move the control bar\"]').focus();")
    ActionChains(app.driver).send_keys(Keys.ENTER).perform()
    app.wait_for("return document.querySelector('main.app').classList.contains('bar-bottom');", 10)
    settle(app)
    assert rect(app, "main.app .transport")["y"] > bar_top
    assert rect(app, "main.app .transport")["y"] > rect(app, ".score-column")["y"]
    assert stored_layout(app)["controlBar"] == "bottom"
    shot(app, "customise_moved.png")

    # Save As from the panel's footer.
    app.js("[...document.querySelectorAll('.customise-foot button')].find((b) => b.textContent === 'Save as…').click();")
    app.wait_for("return document.querySelector('.workspace-name-dialog input') === document.activeElement;", 10)
    assert app.js("return document.querySelector('.workspace-name-dialog button[type=submit]').disabled;")
    ActionChains(app.driver).send_keys("Recording at my desk").perform()
    settle(app)
    shot(app, "customise_save_as.png")
    app.js("document.querySelector('.workspace-name-dialog button[type=submit]').click();")
    app.wait_for("return document.querySelector('.workspace-name-dialog') === null;", 10)
    app.wait_for("return document.querySelector('.customise-head h2').textContent === 'Recording at my desk';", 10)
    app.js("document.querySelector('.customise-panel').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
    app.wait_for("return document.querySelector('.customise-panel') === null && document.querySelector('.customise-layer') === null;", 10)
    assert "Recording at my desk" in workspace_names(app)
    program.stop()

    # Started again: the layout and the workspace are kept.
    app = program.start("customise_theme_second")
    ready(app)
    layout = stored_layout(app)
    assert (layout["browserSide"], layout["browser"], layout["controlBar"]) == ("right", True, "bottom"), layout
    app.wait_for("return document.querySelector('.sound-browser') !== null;", 10)
    assert rect(app, ".sound-browser")["x"] > rect(app, ".score-column")["x"]
    assert app.js("return document.querySelector('main.app').classList.contains('bar-bottom');")
    names = workspace_names(app)
    assert "Recording at my desk" in names, names
    current = json.loads(app.js("return localStorage.getItem('tunvale.workspaces');"))
    assert next(w["name"] for w in current["list"] if w["id"] == current["current"]) == "Recording at my desk"


def choose_theme(app: App, theme_id: str) -> None:
    app.wait_for("return !document.querySelector('.theme-picker select').disabled;", 20)
    done = app.js(SET + "const s = document.querySelector('.theme-picker select[aria-label=\"Theme\"]'); if (![...s.options].some((o) => o.value === arguments[0])) return false; set(s, arguments[0]); return true;", theme_id)
    assert done, f"no theme {theme_id} in the picker"


@pytest.mark.backend
def test_the_theme_picker_switches_imports_and_exports(program):
    app = program.app or program.start("customise_theme_second")
    ready(app)
    assert program.starts <= 2
    app.wait_for("return !document.querySelector('.theme-picker select').disabled;", 20)
    entries = app.js("return [...document.querySelectorAll('.theme-picker select option')].map((o) => o.textContent);")
    assert entries[:6] == ["Studio Dark", "Blackface ’65", "Sherbet Fade", "Synthwave", "Brownface Tweed", "Walnut & Brass"], entries

    # The score window in its own window follows the main window's theme.
    main_handle = app.driver.current_window_handle
    menu_path(app, "View", "Pop Out Score & Arrangement")
    wait_until(lambda: len(app.driver.window_handles) > 1, 30)
    score = next(h for h in app.driver.window_handles if h != main_handle)

    choose_theme(app, "synthwave")
    app.wait_for("return document.documentElement.getAttribute('data-theme') === 'synthwave';", 20)
    app.wait_for("return !document.querySelector('.theme-picker select').disabled;", 20)
    assert app.js("return document.querySelector('.theme-picker select').value;") == "synthwave"
    assert app.js("return getComputedStyle(document.documentElement).getPropertyValue('--editor').trim();") == "#100d20"
    settle(app)
    shot(app, "theme_synthwave.png")
    app.driver.switch_to.window(score)
    try:
        app.wait_for("return document.documentElement.getAttribute('data-theme') === 'synthwave';", 20)
        assert app.js("return getComputedStyle(document.documentElement).getPropertyValue('--editor').trim();") == "#100d20"
        settle(app)
        shot(app, "theme_synthwave_score_window.png")
    finally:
        app.driver.switch_to.window(main_handle)
    themes_folder = Path(program.home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "themes"
    assert (themes_folder / "synthwave.json").exists() or any(json.loads(p.read_text()).get("id") == "synthwave" for p in themes_folder.glob("*.json"))

    # Import a theme file the test writes: a seventh entry, selected and put on.
    shared = program.folder / "harbour-lights.json"
    shared.write_text(json.dumps(SHARED_THEME, indent=2), encoding="utf-8")
    app.answer_dialog(str(shared))
    app.js("[...document.querySelectorAll('.theme-picker button.theme-file')].find((b) => b.textContent === 'Import…').click();")
    app.wait_for("return document.documentElement.getAttribute('data-theme') === 'harbour-lights';", 20)
    app.wait_for("return (document.querySelector('.theme-message')?.textContent || '').startsWith('Imported Harbour Lights.');", 20)
    options = app.js("return [...document.querySelectorAll('.theme-picker select option')].map((o) => [o.value, o.textContent]);")
    assert len(options) == 7 and options[6] == ["harbour-lights", "Harbour Lights"], options
    assert app.js("return document.querySelector('.theme-picker select').value;") == "harbour-lights"
    assert app.js("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();") == "#ffb347"
    settle(app)
    shot(app, "theme_imported.png")

    # Export the current theme: a JSON file whose colours are the theme's.
    exported = program.folder / "exported.json"
    app.answer_dialog(str(exported))
    app.js("[...document.querySelectorAll('.theme-picker button.theme-file')].find((b) => b.textContent === 'Export…').click();")
    app.wait_for(f"return (document.querySelector('.theme-message')?.textContent || '') === {json.dumps(f'Exported Harbour Lights to {exported}.')};", 20)
    save = [d for d in app.dialogs() if d.get("kind") == "save"]
    assert save and save[-1]["title"] == "Export theme" and save[-1]["text"].endswith("Harbour Lights.json"), app.dialogs()
    assert exported.exists()
    checked = subprocess.run([sys.executable, "-m", "json.tool", str(exported)], capture_output=True, text=True)
    assert checked.returncode == 0, checked.stderr
    shutil.copyfile(exported, ARTIFACTS / "exported-theme.json")
    written = json.loads(exported.read_text())
    assert written["id"] == "harbour-lights"
    assert {k: v.lower() for k, v in written["colors"].items()} == SHARED_THEME["colors"]

    # Back to a built-in theme: the front end's own themes are stored once, then only switched to.
    choose_theme(app, "studio-dark")
    app.wait_for("return document.documentElement.getAttribute('data-theme') === 'studio-dark';", 20)
    settle(app)
    shot(app, "theme_studio_dark.png")
