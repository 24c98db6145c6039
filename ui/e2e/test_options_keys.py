"""The command palette and the Options dialog in the real program, started with a song: the
palette's "metro" runs the metronome switch; the Play tab's Hi Wood Block reaches the transport
settings; the Fonts tab at size 16 is kept as a screenshot; a chord given to a command on the Keys
tab runs it once OK stored it; a copy of a colour scheme with a new accent is saved as a theme
file of the test HOME (kept as scheme.json) and put on the window; and Check for updates says that
updates are not set up in this build. The palette and each tab are kept as screenshots. Tests
whose commands the program lacks skip, naming them."""

import json
import shutil
import time
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, CommandNeeds, click_button, settle, shot, wait_until

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"

BASE = ("startup_path", "open_document", "current_document", "transport_settings")
THEMES = ("themes_list", "theme_tokens", "theme_current", "theme_get", "theme_save", "theme_duplicate", "theme_set_current")
NEEDS = {
    "test_the_palette_runs_metro": BASE,
    "test_the_play_tab_chooses_the_wood_block": BASE + THEMES,
    "test_the_fonts_tab_at_size_16": BASE + THEMES,
    "test_a_chord_given_on_the_keys_tab_runs_its_command": BASE + THEMES,
    "test_a_copied_scheme_with_a_new_accent_is_saved_and_applied": BASE + THEMES,
    "test_check_for_updates_says_they_are_not_set_up": BASE + ("update_check",),
}
_needs = CommandNeeds(NEEDS)

SET = (
    "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);"
    " el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); };"
)


def song_copy(tmp_path: Path) -> str:
    target = tmp_path / "song.kve"
    shutil.copyfile(SONG, target)
    return str(target)


def start(app) -> None:
    _needs.need(app)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 30)
    # The transport settings come with the audio status; the main window needs them to send options.
    wait_until(lambda: app.call("transport_settings", {"settings": {}})["ok"], 30)
    settle(app)


def settings(app) -> dict:
    return app.call("transport_settings", {"settings": {}})["value"]


def keys(app, *combo) -> None:
    chain = ActionChains(app.driver)
    for k in combo[:-1]:
        chain.key_down(k)
    chain.send_keys(combo[-1])
    for k in reversed(combo[:-1]):
        chain.key_up(k)
    chain.perform()


def menu(app, title: str, label: str) -> None:
    """Chooses an enabled item of a menu of the menu bar."""
    app.js("document.querySelector('.tab-scroll').focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} menu item {label}"


def open_options(app) -> None:
    menu(app, "Tools", "Options…")
    app.wait_for("return document.querySelector('form.options') !== null;", 10)


def tab(app, name: str) -> None:
    app.js("[...document.querySelectorAll('form.options [role=tab]')].find((t) => t.textContent === arguments[0]).click();", name)
    app.wait_for(f"return document.querySelector('form.options [role=tab][aria-selected=true]').textContent === {name!r};", 10)
    settle(app)


def choose(app, selector: str, text: str) -> None:
    done = app.js(
        SET + "const s = document.querySelector(arguments[0]); if (!s) return false;"
        "const o = [...s.options].find((x) => x.textContent === arguments[1]); if (!o) return false; set(s, o.value); return true;",
        selector,
        text,
    )
    assert done, f"no option {text} in {selector}"


def fill(app, selector: str, value: str) -> None:
    assert app.js(SET + "const f = document.querySelector(arguments[0]); if (!f) return false; set(f, arguments[1]); return true;", selector, value), selector


def ok(app) -> None:
    click_button(app, "OK", "form.options")
    app.wait_for("return document.querySelector('form.options') === null;", 20)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_palette_runs_metro(app):
    start(app)
    before = settings(app)["metronome"]
    app.js("document.querySelector('.tab-scroll').focus();")
    keys(app, Keys.CONTROL, Keys.SHIFT, "k")
    app.wait_for("return document.querySelector('.command-palette input[role=combobox]') === document.activeElement;", 10)
    ActionChains(app.driver).send_keys("metro").perform()
    app.wait_for("const o = document.querySelector('.command-palette [role=option][aria-selected=true]'); return o !== null && o.textContent.startsWith('Metronome');", 10)
    settle(app)
    shot(app, "options_keys_palette.png")
    ActionChains(app.driver).send_keys(Keys.ENTER).perform()
    app.wait_for("return document.querySelector('.command-palette') === null;", 10)
    assert wait_until(lambda: settings(app)["metronome"] != before), "the click did not flip"


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_play_tab_chooses_the_wood_block(app):
    start(app)
    open_options(app)
    settle(app)
    shot(app, "options_keys_misc.png")
    tab(app, "Play")
    choose(app, "select[aria-label='Metronome drum']", "76 - Hi Wood Block")
    settle(app)
    shot(app, "options_keys_play.png")
    ok(app)
    assert wait_until(lambda: settings(app)["metronomeSound"] == "woodblock"), settings(app)
    stored = json.loads(app.js("return localStorage.getItem('tunvale.options');"))
    assert stored["metronomeSound"] == "woodblock"


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_fonts_tab_at_size_16(app):
    start(app)
    open_options(app)
    tab(app, "Fonts")
    fill(app, "input[aria-label='Normal size']", "16")
    app.wait_for("return document.querySelector('canvas.font-preview').getAttribute('aria-label') === 'Preview: numbers in Consolas 16, effects in Consolas 10';", 10)
    settle(app)
    shot(app, "options_keys_fonts.png")
    # The preview drew on its canvas at the device pixel ratio: its pixels are not all one colour.
    drawn = app.js(
        "const c = document.querySelector('canvas.font-preview'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "const first = d.slice(0, 4).join(); for (let i = 4; i < d.length; i += 4) if (d.slice(i, i + 4).join() !== first) return [c.width, c.height, c.getBoundingClientRect().width]; return null;"
    )
    assert drawn, "the preview is blank"
    ratio = app.js("return window.devicePixelRatio || 1;")
    assert abs(drawn[0] - round(drawn[2] * ratio)) <= 1 and drawn[1] == round(96 * ratio), drawn
    ok(app)
    stored = json.loads(app.js("return localStorage.getItem('tunvale.options');"))
    assert stored["normalFont"] == {"family": "Consolas", "size": 16}


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_a_chord_given_on_the_keys_tab_runs_its_command(app):
    start(app)
    open_options(app)
    tab(app, "Keys")
    app.js("document.querySelector('button[aria-label=\"Add a key for Metronome on or off\"]').scrollIntoView({block: 'center'});")
    app.js("const b = document.querySelector('button[aria-label=\"Add a key for Metronome on or off\"]'); b.focus(); b.click();")
    app.wait_for("return document.querySelector('button[aria-label=\"Add a key for Metronome on or off\"]').textContent === 'Press a key…';", 10)
    keys(app, Keys.CONTROL, Keys.SHIFT, Keys.F7)
    app.wait_for("return document.querySelector('tr[data-command=\"play.metronome\"]').className.includes('changed');", 10)
    assert "Ctrl+Shift+F7" in app.js("return document.querySelector('tr[data-command=\"play.metronome\"]').textContent;")
    settle(app)
    shot(app, "options_keys_keys.png")
    ok(app)
    before = settings(app)["metronome"]
    app.js("document.querySelector('.tab-scroll').focus();")
    keys(app, Keys.CONTROL, Keys.SHIFT, Keys.F7)
    assert wait_until(lambda: settings(app)["metronome"] != before), "the new chord did not run the command"


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_a_copied_scheme_with_a_new_accent_is_saved_and_applied(app, home):
    start(app)
    open_options(app)
    tab(app, "Colours")
    app.wait_for("return document.querySelector('select[aria-label=\"Colour scheme\"]') !== null;", 20)
    click_button(app, "Save As…", ".colour-scheme-editor")
    fill(app, "input[aria-label='New scheme name']", "Stage copy")
    click_button(app, "Save copy", ".colour-scheme-editor")
    app.wait_for("return document.querySelector('.colour-scheme-editor .scheme-message')?.textContent.startsWith('Saved') || false;", 20)
    accent = app.js("return [...document.querySelectorAll('.colour-scheme-editor input[type=color]')].find((i) => i.getAttribute('aria-label').startsWith('Colour: ') && i.closest('label').textContent.toLowerCase().includes('highlight'))?.getAttribute('aria-label') || null;")
    assert accent, "no accent colour field"
    fill(app, f"input[aria-label='{accent}']", "#12ab34")
    app.wait_for("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() === '#12ab34';", 10)
    settle(app)
    shot(app, "options_keys_colours.png")
    ok(app)
    themes = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "themes"
    path = wait_until(lambda: next((p for p in themes.glob("*.json") if json.loads(p.read_text()).get("name") == "Stage copy"), None))
    scheme = json.loads(path.read_text())
    assert scheme["colors"]["accent"] == "#12ab34", scheme["colors"]
    assert wait_until(lambda: (themes / "current.txt").read_text().strip() == scheme["id"])
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(path, ARTIFACTS / "scheme.json")
    assert app.js("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();") == "#12ab34"
    assert app.js("return document.documentElement.getAttribute('data-theme');") == scheme["id"]


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_check_for_updates_says_they_are_not_set_up(app):
    start(app)
    menu(app, "Help", "Check for updates…")
    app.wait_for("const r = document.querySelector('[aria-label=\"Update details\"]'); return r !== null && r.textContent.includes(\"Updates aren't set up yet.\");", 20)
    settle(app)
    shot(app, "options_keys_updates.png")
    click_button(app, "Close updates", ".update-panel")
    app.wait_for("return document.querySelector('.update-panel') === null;", 10)
