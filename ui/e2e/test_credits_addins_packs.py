"""Credits, About, Add-ins, Plugin packs and the sound pack in the real program.

Credits, About and Add-ins share one start of the program with a song, on a HOME whose shipped
plug-in manifest (bundled.json) names one set with a web site and an ftp source, and with a
stand-in xdg-open first on PATH: About shows the version `app.version` reports and its
"Credits…" opens the credits; the set's Website link reaches the stand-in, the ftp address shows
no link; the licence viewer on this installation's notices text finds "mit" from page 1, wraps
backward to the last occurrence and forward to the first again, and turns pages
(credits-search.png). Tools > Add-ins… runs the built-in "Transpose frets" on a selected bar:
the count it reports is the notes that changed in `current_document`, and "Undo it" puts them
back; a copy of the sample add-in installed from its folder is listed and removed again. Each
dialog is kept as a screenshot."""

from __future__ import annotations

import json
import math
import os
import shutil
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, PAGE_ONLY, App, CommandNeeds, settle, shot, wait_until
from tunvale_e2e import DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, end_programs_of, end_session, private_home, start_driver, wait_for_clean_exit

ROOT = Path(__file__).resolve().parents[2]

SET_VALUE = (
    "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);"
    " el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); };"
)


def menu_item(app: App, title: str, label: str) -> None:
    """Chooses an enabled item of one of the menu bar's menus."""
    app.js("document.querySelector('.tab-scroll')?.focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} menu item {label}"


def press(app: App, scope: str, text: str) -> None:
    clicked = app.js(
        "const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent === arguments[1] && !e.disabled);"
        "if (!b) return false; b.click(); return true;",
        scope,
        text,
    )
    assert clicked, f"no enabled button {text!r} in {scope}"


def content(app: App, selector: str):
    return app.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", selector)


# ---------------------------------------------------------------------------------------------
# Credits, About and Add-ins

CREDITS_NEEDS = ("startup_path", "open_document", "current_document", "edit", "undo", "builtin_plugins", "bundled_credits",
                 "third_party_notices", "addins_list", "addin_install", "addin_run")
_credits_needs = CommandNeeds({name: CREDITS_NEEDS for name in (
    "test_about_shows_the_version_and_opens_the_credits",
    "test_the_licence_viewer_searches_pages_and_wraps",
    "test_an_addin_runs_on_a_selection_as_one_undo_step",
    "test_an_addin_installs_from_its_folder_and_is_removed",
)})

SONG = ROOT / "fuzz" / "corpus" / "kve" / "one_track_105.kve"
NOTICES = DESKTOP.parent / "resources" / "THIRD-PARTY-NOTICES.txt"
SAMPLE_MODULE = DESKTOP.parent / "addins" / "addin.wasm"
SHIPPED_SET = {
    "id": "glass-verb", "name": "Glass Verb", "kind": "effect", "authors": ["Ann Example", "Bo Example"],
    "licence": "MIT", "licenceFile": "", "version": "1.2", "website": "https://example.org/glass-verb",
    "source": "ftp://example.org/glass-verb-src", "files": [],
}
PAGE = 12000


class CreditsProgram:
    """The real program on one HOME for the credits and add-in checks, started once."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.home = private_home(folder)
        self.song = folder / "song.kve"
        shutil.copyfile(SONG, self.song)
        plugins = Path(self.home["XDG_STATE_HOME"]) / "com.nadrel.tunvale" / "Plugins"
        plugins.mkdir(parents=True)
        (plugins / "bundled.json").write_text(json.dumps({"plugins": [SHIPPED_SET]}), encoding="utf-8")
        bin_folder = folder / "bin"
        bin_folder.mkdir()
        self.opened = folder / "opened.txt"
        opener = bin_folder / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n', encoding="utf-8")
        opener.chmod(0o755)
        self.path = f"{bin_folder}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}"
        self.dialog_answers = folder / "dialog-answers.jsonl"
        self.dialog_answers.touch()
        self.app: App | None = None
        self._run = None

    def start(self) -> App:
        from selenium.webdriver.webkitgtk.options import Options

        name = "credits-addins"
        env = dict(os.environ, **self.home, **HEADLESS_ENV, PATH=self.path, TUNVALE_AUTOMATION_DIALOGS=str(self.dialog_answers),
                   TUNVALE_AUTOMATION_DIALOG_LOG=str(self.folder / "dialog-log.jsonl"))
        proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        options.add_argument(str(self.song))
        driver = None
        try:
            driver = webdriver.Remote(command_executor=url, options=options)
            driver.set_script_timeout(20 * TIMEOUT_SCALE)
            app = App(driver, False, self.dialog_answers, None, self.folder / "dialog-log.jsonl")
            self.app, self._run = app, (driver, proc, log, name)
            app.wait_for("return document.querySelector('#root > *') !== null && document.documentElement.hasAttribute('data-theme');", 20)
            # A returning user: no guitar set-up over the window.
            app.js(
                "window.__tunvaleBeforeReload = true;"
                "localStorage.setItem('tunvale.welcomeSeen', '1'); localStorage.setItem('tunvale.firstRun', 'skipped');"
                "location.reload();"
            )
            app.wait_for("return !window.__tunvaleBeforeReload && document.querySelector('.tab-scroll') !== null;", 30)
            settle(app)
        except Exception:
            end_session(driver, proc, log, ARTIFACTS / f"{name}.png")
            self.app, self._run = None, None
            raise
        return app

    def stop(self) -> None:
        if self._run is None:
            return
        driver, proc, log, name = self._run
        self.app, self._run = None, None
        end_session(driver, proc, log, ARTIFACTS / f"{name}-end.png", first_window=True)
        if not wait_for_clean_exit(self.home):
            ended = end_programs_of(self.home)
            pytest.fail(f"the program did not reach its clean exit; {len(ended)} of its processes were ended")


@pytest.fixture(scope="module")
def credits_program(tmp_path_factory):
    if PAGE_ONLY:
        pytest.skip("needs the real program's back end")
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet: the end-to-end tests run once the desktop program exists")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    run = CreditsProgram(tmp_path_factory.mktemp("credits"))
    try:
        run.start()
        yield run
    finally:
        run.stop()


@pytest.fixture
def credits_app(credits_program):
    """The module's program with no dialog left open by an earlier check."""
    app = credits_program.app
    assert app is not None
    _credits_needs.need(app)
    for _ in range(3):
        if not app.js("return document.querySelector('.scrim') !== null;"):
            break
        app.js("const d = document.querySelector('.scrim .dialog'); d && d.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
        settle(app)
    return app


def folded(text: str) -> str:
    """Each code point's lower case when that is one code point, else itself (the viewer's folding)."""
    return "".join(low if len(low := c.lower()) == 1 else c for c in text)


def occurrences(text: str, query: str) -> list[int]:
    hay, q = folded(text), folded(query)
    found, i = [], hay.find(q)
    while i >= 0:
        found.append(i)
        i = hay.find(q, i + 1)
    return found


@pytest.mark.backend
def test_about_shows_the_version_and_opens_the_credits(credits_program, credits_app):
    app = credits_app
    version = app.call("app.version", {}, kind="shell")
    assert version["ok"], version
    menu_item(app, "Help", "About Tunvale…")
    app.wait_for("return document.querySelector('.about-dialog [aria-label=Version]')?.textContent.startsWith('Tunvale ') === true;", 10)
    expected = f"Tunvale version {version['value']}" if version["value"] else "Tunvale (version unknown)"
    assert content(app, ".about-dialog [aria-label=Version]") == expected
    settle(app)
    shot(app, "about.png")

    # Credits… closes About and opens the credits: the shipped set with its links.
    press(app, ".about-dialog", "Credits…")
    app.wait_for("return document.querySelector('.about-dialog') === null && document.querySelector('.plugin-credits .credits-list') !== null;", 20)
    article = app.js(
        "const a = [...document.querySelectorAll('.credits-kind .credit')].find((e) => e.querySelector('h4').textContent.startsWith('Glass Verb'));"
        "return a ? {text: a.textContent, links: [...a.querySelectorAll('nav a')].map((l) => [l.textContent, l.getAttribute('href')])} : null;"
    )
    assert article, content(app, ".credits-list")
    assert "By Ann Example and Bo Example" in article["text"]
    # The ftp source has no link; the web site has one, and it reaches the system's browser.
    assert article["links"] == [["Website", SHIPPED_SET["website"]]]
    headings = app.js("return [...document.querySelectorAll('.credits-list h3')].map((h) => h.textContent);")
    assert headings[-1] == "Effects" and "Tape keyboard samples" in headings, headings
    settle(app)
    shot(app, "credits.png")
    app.js("[...document.querySelectorAll('.credits-kind nav a')].find((l) => l.textContent === 'Website').click();")
    wait_until(lambda: credits_program.opened.exists() and credits_program.opened.read_text().splitlines(), 20)
    assert credits_program.opened.read_text().splitlines() == [SHIPPED_SET["website"]]
    press(app, ".plugin-credits", "Close credits")
    app.wait_for("return document.querySelector('.plugin-credits') === null;", 10)


@pytest.mark.backend
def test_the_licence_viewer_searches_pages_and_wraps(credits_app):
    app = credits_app
    if not NOTICES.exists():
        pytest.skip(f"this build has no notices text ({NOTICES})")
    text = NOTICES.read_text(encoding="utf-8")
    found = occurrences(text, "mit")
    assert len(found) > 2, "the notices hold too few occurrences of mit to step through"
    pages = max(1, math.ceil(len(text) / PAGE))

    menu_item(app, "Help", "Credits…")
    app.wait_for("return document.querySelector('.plugin-credits') !== null;", 10)
    press(app, ".plugin-credits [aria-label='Credits views']", "Open-source licences")
    app.wait_for("return document.querySelector('.third-party-notices input[type=search]') !== null;", 30)
    page_line = lambda: content(app, "[aria-label='Licence pages'] span")  # noqa: E731
    mark = lambda: content(app, "[aria-label='Licence text'] mark")  # noqa: E731
    assert page_line() == f"Page 1 of {pages}"
    assert len(content(app, "[aria-label='Licence text']")) <= PAGE

    # Typing selects the first occurrence and shows its page.
    field = app.driver.find_element("css selector", ".third-party-notices input[type=search]")
    field.send_keys("mit")
    first = found[0]
    app.wait_for(f"return document.querySelector(\"[aria-label='Licence text'] mark\")?.textContent === {json.dumps(text[first:first + 3])};", 10)
    assert page_line() == f"Page {first // PAGE + 1} of {pages}"
    assert content(app, ".licence-status") == f"Selected match starts on page {first // PAGE + 1}. Enter finds next; Shift+Enter finds previous."
    settle(app)
    shot(app, "credits-search.png")

    # Backward from the first wraps to the last; forward from the last wraps to the first; Enter steps on.
    press(app, ".licence-search", "Previous match")
    last = found[-1]
    app.wait_for(f"return document.querySelector(\"[aria-label='Licence pages'] span\").textContent === {json.dumps(f'Page {last // PAGE + 1} of {pages}')};", 10)
    assert mark() == text[last:last + 3]
    press(app, ".licence-search", "Next match")
    app.wait_for(f"return document.querySelector(\"[aria-label='Licence pages'] span\").textContent === {json.dumps(f'Page {first // PAGE + 1} of {pages}')};", 10)
    field.send_keys(Keys.ENTER)
    second = found[1]
    app.wait_for(f"return document.querySelector('.licence-status').textContent.startsWith({json.dumps(f'Selected match starts on page {second // PAGE + 1}.')});", 10)
    assert mark() == text[second:second + 3]
    # The mark is scrolled into the block's view.
    assert app.js(
        "const pre = document.querySelector(\"[aria-label='Licence text']\").getBoundingClientRect();"
        "const m = document.querySelector(\"[aria-label='Licence text'] mark\").getBoundingClientRect();"
        "return m.top >= pre.top && m.bottom <= pre.bottom;"
    )

    # Turning pages by hand: the next page starts at its top.
    if pages > 1:
        at = int(app.js("return Number(document.querySelector(\"[aria-label='Licence pages'] span\").textContent.split(' ')[1]);"))
        target = "Next page" if at < pages else "Previous page"
        press(app, "[aria-label='Licence pages']", target)
        want = at + 1 if target == "Next page" else at - 1
        app.wait_for(f"return document.querySelector(\"[aria-label='Licence pages'] span\").textContent === {json.dumps(f'Page {want} of {pages}')};", 10)
        start = (want - 1) * PAGE
        assert content(app, "[aria-label='Licence text']") == text[start:start + PAGE]
    press(app, ".plugin-credits", "Close credits")


def notes_of(app: App) -> list[tuple[int, int, int | None]]:
    doc = app.call("current_document")
    assert doc["ok"], doc
    return [(n["s"], n["g"], n.get("fret")) for n in doc["value"]["song"]["tracks"][0]["notes"]]


@pytest.mark.backend
def test_an_addin_runs_on_a_selection_as_one_undo_step(credits_app):
    app = credits_app
    # Notes in bar 2 (one of them too high to move up an octave) and one in bar 3.
    note = lambda s, g, f: {"op": "setNote", "track": 0, "space": s, "string": g, "value": {"fret": f}}  # noqa: E731
    edited = app.call("edit", {"edits": [note(17, 0, 3), note(20, 1, 7), note(24, 2, 20), note(40, 0, 5)], "merge": False})
    assert edited["ok"], edited
    settle(app)
    before = notes_of(app)

    # Bar 2 selected from the keyboard: sixteen spaces from the start, then fifteen more with Shift.
    app.js("document.querySelector('.tab-scroll').focus();")
    ActionChains(app.driver).send_keys(Keys.HOME).send_keys(Keys.ARROW_RIGHT * 16).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT * 15).key_up(Keys.SHIFT).perform()
    settle(app)
    menu_item(app, "Tools", "Add-ins…")
    app.wait_for("return document.querySelector('.addins-dialog .addin-detail') !== null;", 20)
    assert content(app, ".addins-list [aria-pressed=true] strong") == "Transpose frets"
    chosen = app.js("const r = [...document.querySelectorAll('.addin-range label')].find((l) => l.textContent.startsWith('The selection')); return [r.textContent, r.querySelector('input').checked];")
    assert chosen == ["The selection (bar 2 to bar 2)", True]
    press(app, ".addin-actions", "Run Transpose frets")
    app.wait_for("return document.querySelector('.addin-result').textContent !== '';", 30)
    result = content(app, ".addin-result")
    after = notes_of(app)
    changed = sum(1 for a, b in zip(before, after) if a != b) + abs(len(after) - len(before))
    assert changed == 2, (before, after)
    assert result.startswith("Transpose frets changed 2 notes in ") and ", bar 2 to bar 2. One undo step: Undo takes it all back." in result, result
    assert sorted(after) == sorted([(0, 0, 3), (17, 0, 15), (20, 1, 19), (24, 2, 20), (40, 0, 5)]), after
    settle(app)
    shot(app, "addins.png")

    press(app, ".addin-actions", "Undo it")
    app.wait_for("return document.querySelector('.addin-result').textContent === 'Undone.';", 20)
    assert notes_of(app) == before
    assert app.js("return [...document.querySelectorAll('.addin-actions button')].every((b) => b.textContent !== 'Undo it');")
    press(app, ".addins-head", "Close")
    app.wait_for("return document.querySelector('.addins-dialog') === null;", 10)


@pytest.mark.backend
def test_an_addin_installs_from_its_folder_and_is_removed(credits_program, credits_app):
    app = credits_app
    if not SAMPLE_MODULE.exists():
        pytest.skip(f"the sample add-in's module was not built ({SAMPLE_MODULE})")
    folder = credits_program.folder / "fret-shifter"
    folder.mkdir(exist_ok=True)
    shutil.copyfile(SAMPLE_MODULE, folder / "addin.wasm")
    manifest = {
        "format": "ortle-addin/1", "id": "fret-shifter", "name": "Fret shifter", "version": "1.0", "author": "A friend",
        "description": "The sample add-in under a name of its own.", "kind": "transform", "entry": "addin.wasm",
        "permissions": ["editNotes"],
        "params": [{"id": "frets", "label": "Frets", "type": "number", "min": -24, "max": 24, "step": 1, "default": 2}],
    }
    (folder / "manifest.json").write_text(json.dumps(manifest), encoding="utf-8")

    menu_item(app, "Tools", "Add-ins…")
    app.wait_for("return document.querySelector('.addins-dialog .addin-detail') !== null;", 20)
    listed = lambda: app.js("return [...document.querySelectorAll('.addins-list button strong')].map((e) => e.textContent);")  # noqa: E731
    assert listed() == ["Transpose frets"]
    app.answer_dialog(str(folder))
    press(app, ".addins-install", "Install add-in…")
    app.wait_for("return document.querySelector('.addin-result').textContent === 'Installed Fret shifter 1.0.';", 20)
    assert listed() == ["Transpose frets", "Fret shifter"]
    assert content(app, ".addins-list [aria-pressed=true] strong") == "Fret shifter"
    assert app.js("return document.querySelector('.addin-options input[type=number]').value;") == "2"
    settle(app)
    shot(app, "addins-installed.png")

    app.answer_dialog(True)
    press(app, ".addin-actions", "Remove…")
    app.wait_for("return document.querySelector('.addin-result').textContent === 'Removed Fret shifter.';", 20)
    assert listed() == ["Transpose frets"]
    asked = [d for d in app.dialogs() if d["kind"] == "message"]
    assert asked[-1]["title"] == "Remove add-in" and asked[-1]["text"].startswith('Remove the add-in "Fret shifter"?'), asked
    listed_by_back_end = app.call("addins_list")
    assert [a["id"] for a in listed_by_back_end["value"]] == ["transpose-frets"]
    press(app, ".addins-head", "Close")
