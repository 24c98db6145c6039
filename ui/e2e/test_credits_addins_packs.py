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
dialog is kept as a screenshot.

Plugin packs and sound pack: one start of the program serves every check. The pack list comes
from a loopback `http.server` the test runs (TUNVALE_PACKS_INDEX, TUNVALE_PACKS_DOWNLOADS): an
index signed at test time with minisign under a key of the test's own, which builds other than
release take from TUNVALE_PACKS_TEST_KEY, listing a "mixing" pack the test zips from Debian's
zam-plugins ZamComp LV2 bundle. The plug-ins folder starts with that list stored and with an
earlier version's plug-ins waiting to be reinstalled, so the studio opens "Plugin packs" by
itself once the start-up dialogs are gone (plugin-packs-offer.png). "Reinstall it" downloads the
pack slowly with its progress bar and Cancel (plugin-packs-progress.png), the cancel ends it
with the back end's sentence, and Install then installs it, after which the rescan is reported;
the removal is asked on the card ("Keep", then "Yes, remove"); "Install from a file…" refuses a
ZIP that is not the one the signed list names, as the back end says, and installs the listed one
(plugin-packs.png). The sound browser's "Get plugin packs…" opens the dialog too. Help > Install
sound pack… with a ZIP of 1,234 listed files shows "Installed Test Sounds: 1,234 files.", writes
them into the plug-ins data folder and reports the rescan, retrying it while the scan the
program started with still runs (sound-pack.png). Without minisign or zam-plugins the packs check
skips, naming what is missing, and so does it against a program that takes no test key (a release
build configured without TUNVALE_PACKS_TEST_KEY_SETTING). Tests whose commands the program lacks
skip, naming them.

Each section starts its own program once; starting one ends the other's first (a second start on
the same session bus would hand itself over to the first)."""

from __future__ import annotations

import base64
import functools
import hashlib
import http.server
import json
import math
import os
import shutil
import subprocess
import threading
import time
import zipfile
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, App, CommandNeeds, end_own_program, needs_own_program, click_button, settle, shot, wait_until
from tunvale_e2e import DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, end_session, new_session, private_home, returning_user, start_driver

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


# One program at a time: starting a section's program ends the one running before it.
_RUNNING: list = []


def one_at_a_time(program) -> None:
    for other in list(_RUNNING):
        if other is not program:
            other.stop()
    _RUNNING[:] = [program]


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
        one_at_a_time(self)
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
            driver = new_session(webdriver, url, options)
            driver.set_script_timeout(20 * TIMEOUT_SCALE)
            app = App(driver, False, self.dialog_answers, None, self.folder / "dialog-log.jsonl")
            self.app, self._run = app, (driver, proc, log, name)
            # A returning user: neither the set-up wizard nor the guitar set-up over the window.
            returning_user(app, 30)
            app.wait_for("return document.querySelector('.tab-scroll') !== null;", 30)
            settle(app)
        except Exception:
            end_session(driver, proc, log, ARTIFACTS / f"{name}.png")
            self.app, self._run = None, None
            raise
        return app

    def stop(self) -> None:
        if self._run is None:
            return
        run, self.app, self._run = self._run, None, None
        end_own_program(run, self.home, ARTIFACTS / f"{run[3]}-end.png")


@pytest.fixture(scope="module")
def credits_program(tmp_path_factory):
    needs_own_program()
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


# ---------------------------------------------------------------------------------------------
# Plugin packs and sound pack

PACKS = ("plugin_packs", "plugin_pack_install_file", "install_sound_pack", "rescan_plugins")
PACKS_NEEDS = {
    "test_plugin_packs_offered_at_start_install_with_progress_cancel_and_install_again": PACKS,
    "test_the_sound_pack_installs_its_files_and_rescans": PACKS,
}
_packs_needs = CommandNeeds(PACKS_NEEDS)
SOUND_FILES = 1234


ZAM = Path("/usr/lib/lv2/ZamComp.lv2")
# The packs dialog's message line (a card's progress and the list's check are statuses too).
PACKS_MESSAGE = ".dialog.plugin-packs p[role=status]:not(.packs-checking):not(.pack-progress)"


class _PackSite(http.server.SimpleHTTPRequestHandler):
    """Serves the site folder, keeps the paths asked for, and sends a pack's zip slowly while
    `slow` is set (8 KiB every 0.1 s, and its last 8 KiB only once `slow` is cleared), so that the
    download can be cancelled on the way."""

    asked: list[str] = []
    slow = True

    def do_GET(self):
        type(self).asked.append(self.path)
        if not (self.path.startswith("/download/") and type(self).slow):
            super().do_GET()
            return
        path = Path(self.translate_path(self.path))
        if not path.is_file():
            self.send_error(404)
            return
        data = path.read_bytes()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            at = 0
            while at < len(data):
                if not type(self).slow:
                    n, pause = len(data) - at, 0.0
                elif len(data) - at > 8192:
                    n, pause = 8192, 0.1
                else:
                    # The last piece waits for the check to let the download go (or cancel it),
                    # however long a loaded machine takes to get to Cancel: a byte every half
                    # second, so that the program never sees a stalled download.
                    n, pause = 1, 0.5
                self.wfile.write(data[at:at + n])
                self.wfile.flush()
                at += n
                time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def _base64_of(path: Path) -> str:
    return base64.b64encode(path.read_bytes()).decode("ascii")


def _pack_site(folder: Path, plugins: Path) -> str | None:
    """Publishes the "mixing" pack in `folder` (its zip in download/, the index signed by a fresh
    minisign key) and stores that list in the plug-ins folder with the reinstall offer; the
    key's Base64, or none (nothing published) without minisign or zam-plugins."""
    minisign = shutil.which("minisign")
    if not minisign or not (ZAM / "manifest.ttl").exists():
        return None
    (folder / "download").mkdir(parents=True)
    files = {f"lv2/ZamComp.lv2/{p.name}": p.read_bytes() for p in sorted(ZAM.iterdir()) if p.is_file()}
    manifest = {
        "format": 1, "pack": "mixing", "name": "Pack mixing", "version": "1", "platform": "linux",
        "sets": [{"id": "zam-plugins", "name": "zam-plugins", "kind": "lv2", "authors": ["Someone"], "licence": "GPL-2.0-or-later",
                  "licenceFile": "", "version": "1", "website": "", "source": "",
                  "files": [{"path": name, "sha256": hashlib.sha256(data).hexdigest()} for name, data in files.items()]}],
    }
    zipped = pack_zip(folder / "download" / "mixing-1.zip", manifest, files)
    data = zipped.read_bytes()
    index = {
        "format": 1, "published": "2026-12",
        "packs": [{"id": "mixing", "name": "mixing", "platforms": {"linux": {"version": "1", "file": "mixing-1.zip", "size": len(data),
                                                                            "sha256": hashlib.sha256(data).hexdigest(), "sets": ["zam-plugins"]}}}],
    }
    text = json.dumps(index)
    (folder / "packs.json").write_text(text, encoding="utf-8")
    keys = folder.parent / "keys"
    keys.mkdir()
    subprocess.run([minisign, "-G", "-W", "-p", str(keys / "test.pub"), "-s", str(keys / "test.sec")], check=True, capture_output=True)
    subprocess.run([minisign, "-S", "-s", str(keys / "test.sec"), "-m", str(folder / "packs.json"), "-x", str(keys / "packs.minisig"), "-t", "list"],
                   check=True, capture_output=True)
    (folder / "packs.json.sig").write_text(_base64_of(keys / "packs.minisig"), encoding="ascii")
    # What an earlier start left: the list it verified, and the plug-ins the earlier version had.
    plugins.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(folder / "packs.json", plugins / "packs-index.json")
    shutil.copyfile(folder / "packs.json.sig", plugins / "packs-index.json.sig")
    (plugins / "packs-state.json").write_text(json.dumps({"migrated": True, "reinstall": ["mixing"], "reinstallDismissed": False, "moved": []}), encoding="utf-8")
    return _base64_of(keys / "test.pub")


class PacksProgram:
    """The real program on the module's HOME, its pack list from the loopback site."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.home = private_home(folder)
        self.plugins = Path(self.home["XDG_STATE_HOME"]) / "com.nadrel.tunvale" / "Plugins"
        self.dialog_answers = folder / "dialog-answers.jsonl"
        self.dialog_answers.touch()
        (folder / "site").mkdir()
        self.key = _pack_site(folder / "site", self.plugins)
        _PackSite.asked = []
        _PackSite.slow = True
        handler = functools.partial(_PackSite, directory=str(folder / "site"))
        self.site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.site.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{self.site.server_address[1]}"
        self.settings = {"TUNVALE_PACKS_INDEX": f"{base}/packs.json", "TUNVALE_PACKS_DOWNLOADS": f"{base}/download"}
        if self.key:
            self.settings["TUNVALE_PACKS_TEST_KEY"] = self.key
        self.app: App | None = None
        self._run = None

    def start(self, name: str) -> App:
        from selenium.webdriver.webkitgtk.options import Options

        one_at_a_time(self)
        env = dict(os.environ, **self.home, **HEADLESS_ENV, **self.settings, TUNVALE_AUTOMATION_DIALOGS=str(self.dialog_answers),
                   TUNVALE_AUTOMATION_DIALOG_LOG=str(self.folder / "dialog-log.jsonl"))
        proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        driver = None
        try:
            driver = new_session(webdriver, url, options)
            driver.set_script_timeout(20 * TIMEOUT_SCALE)
            self.app = App(driver, False, self.dialog_answers, None, self.folder / "dialog-log.jsonl")
            self._run = (driver, proc, log, name)
            # A returning user: neither the set-up wizard nor the guitar set-up opens by itself
            # over the window.
            returning_user(self.app, 20)
        except Exception:
            end_session(driver, proc, log, ARTIFACTS / f"{name}.png")
            self.app, self._run = None, None
            raise
        return self.app

    def stop(self) -> None:
        self.site.shutdown()
        self.site.server_close()
        if self._run is None:
            return
        run, self.app, self._run = self._run, None, None
        end_own_program(run, self.home, ARTIFACTS / f"{run[3]}.png")


def takes_test_key() -> bool:
    """Whether the program under test takes the pack list's key from TUNVALE_PACKS_TEST_KEY: the
    build says so ("1" or "0"); run by hand, without the build's word, it is taken to."""
    return os.environ.get("TUNVALE_PACKS_TEST_KEY_SETTING", "1") != "0"


@pytest.fixture(scope="module")
def packs_program(tmp_path_factory):
    needs_own_program()
    run = PacksProgram(tmp_path_factory.mktemp("packs"))
    try:
        run.start("credits_addins_packs-packs")
        yield run
    finally:
        run.stop()


@pytest.fixture
def packs_app(packs_program) -> App:
    app = packs_program.app
    assert app is not None, "the program did not start"
    _packs_needs.need(app)
    app.wait_for("return document.querySelector('.menu-bar') !== null;", 30)
    # Whatever an earlier check left open is closed first.
    app.js("document.querySelectorAll('.scrim .dialog').forEach((d) => d.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})));")
    app.wait_for("return document.querySelector('.scrim') === null;", 10)
    return app


def help_item(app: App, label: str) -> None:
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'Help').click();")
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled Help menu item {label}"


def texts(app: App, selector: str) -> list[str]:
    return app.js("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector)


def pack_zip(path: Path, manifest: dict, files: dict[str, bytes]) -> Path:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("pack.json", json.dumps(manifest))
        for name, data in files.items():
            z.writestr(name, data)
    return path


def card_of(app: App, pack_name: str, selector: str = "") -> str:
    """A selector of the pack card with this name (its heading's first text), and below it."""
    index = app.js(
        "return [...document.querySelectorAll('.pack-card')].findIndex((c) => c.querySelector('h3').firstChild.textContent === arguments[0]) + 1;",
        pack_name,
    )
    assert index > 0, f"no card {pack_name}: {texts(app, '.pack-card h3')}"
    return f".packs-list > .pack-card:nth-child({index}) {selector}".strip()


def click_named(app: App, name: str) -> None:
    """Clicks the enabled button whose accessible name (label or text) is `name`."""
    clicked = app.js(
        "const b = [...document.querySelectorAll('.dialog button')].find((e) => (e.getAttribute('aria-label') || e.textContent) === arguments[0] && !e.disabled);"
        "if (!b) return false; b.click(); return true;",
        name,
    )
    assert clicked, f"no enabled button {name!r}"


@pytest.mark.backend
def test_plugin_packs_offered_at_start_install_with_progress_cancel_and_install_again(packs_program):
    app = packs_program.app
    assert app is not None, "the program did not start"
    _packs_needs.need(app)
    if not packs_program.key:
        pytest.skip("needs minisign and zam-plugins' ZamComp LV2 bundle (Debian packages minisign, zam-plugins)")
    if not takes_test_key():
        pytest.skip("this build trusts only the pack list key it was built with (configured without TUNVALE_PACKS_TEST_KEY_SETTING)")
    plugins = packs_program.plugins

    # The offer at start: the stored list names the pack, the earlier plug-ins wait for it.
    app.wait_for("return document.querySelector('.dialog.plugin-packs .packs-banner') !== null;", 30)
    listed = app.call("plugin_packs", {"refresh": False})
    assert listed["ok"], listed
    mixing = next(p for p in listed["value"]["packs"] if p["id"] == "mixing")
    name = mixing["name"]
    size = mixing["size"]
    label = f"Reinstall it ({max(1, round(size / 1e6))} MB)"
    app.wait_for("return document.querySelector('.packs-checking') === null;", 60)
    assert "/packs.json" in _PackSite.asked and "/packs.json.sig" in _PackSite.asked
    assert texts(app, ".packs-banner p") == [f"Your earlier Tunvale came with these plugins. They now come in packs: {name}."]
    assert texts(app, ".packs-banner button") == [label, "Not now"]
    assert texts(app, ".packs-offline") == []
    settle(app)
    time.sleep(1)
    shot(app, "plugin-packs-offer.png")

    # Reinstalling downloads slowly: the card shows the bar and Cancel, and the cancel ends it.
    click_named(app, label)
    app.wait_for(f"return document.querySelector({json.dumps(card_of(app, name, 'progress'))}) !== null;", 30)
    bar = card_of(app, name, ".pack-progress")
    app.wait_for(f"return document.querySelector({json.dumps(bar + ' span')}).textContent.startsWith('Downloading ');", 30)
    assert app.js(f"return document.querySelector({json.dumps(card_of(app, name, 'progress'))}).getAttribute('aria-label');") == f"{name} progress"
    assert app.js(f"return document.querySelector({json.dumps(card_of(app, name, 'progress'))}).max;") == size
    assert app.js("return document.querySelector('.packs-header button').disabled;")
    app.js(f"document.querySelector({json.dumps(card_of(app, name))}).scrollIntoView({{block: 'center'}});")
    settle(app)
    shot(app, "plugin-packs-progress.png")
    click_button(app, "Cancel", bar)
    app.wait_for("return document.querySelector('.dialog.plugin-packs [role=alert]') !== null;", 30)
    assert texts(app, ".dialog.plugin-packs [role=alert]") == ["Cancelled."]
    assert app.js(f"return document.querySelector({json.dumps(card_of(app, name, 'progress'))}) === null;")
    assert not (plugins / "lv2" / "ZamComp.lv2").exists()

    # Installed again at full speed, then rescanned.
    _PackSite.slow = False
    click_named(app, f"Install {name}")
    app.wait_for(f"return document.querySelector({json.dumps(card_of(app, name, '.pack-badge'))}) !== null;", 120)
    assert (plugins / "lv2" / "ZamComp.lv2" / "manifest.ttl").read_bytes() == (ZAM / "manifest.ttl").read_bytes()
    # The dialog's own message (not a card's progress nor the list's check, which are statuses
    # too) once the rescan has answered.
    rescanned = wait_until(lambda: [t for t in texts(app, PACKS_MESSAGE) if t != "Rescanning plugins…"], 120)
    assert rescanned[0] in (
        "Plugin scan started: the new plugins appear in the plugin browser when it finishes.",
        "Done. The plugins are in the plugin browser under Included with Tunvale.",
    ) or rescanned[0].startswith("The plugins are installed; the plugin browser's Rescan picks them up ("), rescanned
    assert texts(app, ".packs-banner") == []

    # Removing asks on the card; Keep leaves it, Yes removes it.
    click_named(app, f"Remove {name}")
    assert texts(app, card_of(app, name, ".pack-actions span"))[0].startswith("Remove its ")
    click_named(app, "Keep")
    click_named(app, f"Remove {name}")
    click_named(app, "Yes, remove")
    app.wait_for(f"return document.querySelector({json.dumps(card_of(app, name, '.pack-badge'))}) === null;", 60)
    assert not (plugins / "lv2" / "ZamComp.lv2").exists()

    # From a file: only the zip the signed list names installs; another is refused as the back end says.
    wait_until(lambda: app.js("return !document.querySelector('.packs-footer button').disabled;"), 120)
    listed_zip = packs_program.folder / "site" / "download" / "mixing-1.zip"
    other = packs_program.folder / "other.zip"
    with zipfile.ZipFile(listed_zip) as source, zipfile.ZipFile(other, "w") as copy:
        for item in source.infolist():
            copy.writestr(item, source.read(item))
        copy.writestr("extra.txt", "not in the list")
    app.answer_dialog(str(other), str(listed_zip))
    click_button(app, "Install from a file…", ".packs-footer")
    app.wait_for("return [...document.querySelectorAll('.dialog.plugin-packs [role=alert]')].some((e) => e.textContent !== 'Cancelled.');", 60)
    assert texts(app, ".dialog.plugin-packs [role=alert]") == ["The pack doesn't match the list of plugin packs (checksum): download it again."]
    assert [d["title"] for d in app.dialogs() if d["kind"] == "open"][-1] == "Install a Tunvale plugin pack"
    click_button(app, "Install from a file…", ".packs-footer")
    app.wait_for(f"return document.querySelector({json.dumps(card_of(app, name, '.pack-badge'))}) !== null;", 120)
    assert (plugins / "lv2" / "ZamComp.lv2" / "manifest.ttl").exists()
    wait_until(lambda: app.js("return !document.querySelector('.packs-header button').disabled;"), 120)
    app.js(f"document.querySelector({json.dumps(card_of(app, name, 'details'))}).open = true;")
    app.js(f"document.querySelector({json.dumps(card_of(app, name))}).scrollIntoView({{block: 'center'}});")
    settle(app)
    time.sleep(1)
    shot(app, "plugin-packs.png")
    click_button(app, "Close", ".packs-header")
    app.wait_for("return document.querySelector('.dialog.plugin-packs') === null;", 10)

    # Help > Get plugin packs… and the sound browser's footer open the same dialog.
    help_item(app, "Get plugin packs…")
    app.wait_for("return document.querySelector('.dialog.plugin-packs') !== null;", 10)
    click_button(app, "Close", ".packs-header")
    if not app.js("return document.querySelector('.browser-footer') !== null;"):
        app.js("[...document.querySelectorAll('.control-bar button, button')].find((e) => e.textContent === 'Browser').click();")
    app.wait_for("return document.querySelector('.browser-footer button:not([disabled])') !== null;", 10)
    app.js("document.querySelector('.browser-footer button').click();")
    app.wait_for("return document.querySelector('.dialog.plugin-packs') !== null;", 10)
    click_button(app, "Close", ".packs-header")


@pytest.mark.backend
def test_the_sound_pack_installs_its_files_and_rescans(packs_program, packs_app):
    app = packs_app
    files = {f"presets/test/preset-{i:04d}.fxp": f"preset {i}".encode() for i in range(SOUND_FILES)}
    manifest = {"pack": "Test Sounds", "files": [{"plugin": "Fernhollow", "path": name, "sha256": hashlib.sha256(data).hexdigest()} for name, data in files.items()]}
    zipped = pack_zip(packs_program.folder / "sounds.zip", manifest, files)
    help_item(app, "Install sound pack…")
    app.wait_for("return document.querySelector('.dialog.sound-pack') !== null;", 10)
    app.answer_dialog(str(zipped))
    click_button(app, "Choose sound-pack ZIP…", ".dialog.sound-pack")
    app.wait_for("return document.querySelector('.sound-pack-result') !== null || document.querySelector('.dialog.sound-pack [role=alert]') !== null;", 120)
    assert texts(app, ".sound-pack-result") == ["Installed Test Sounds: 1,234 files."], texts(app, ".dialog.sound-pack [role=alert]")
    # The rescan's answer; while the scan the program started with still runs, it is refused and
    # "Retry plugin scan" asks again.
    retried = 0

    def rescanned():
        nonlocal retried
        if app.js("return [...document.querySelectorAll('.dialog.sound-pack [role=status]')].some((e) => e.textContent.startsWith('Plugin scan'));"):
            return True
        alert = texts(app, ".sound-pack-rescan-error p")
        if alert and app.js("const b = document.querySelector('.sound-pack-rescan-error button'); return b !== null && !b.disabled;"):
            assert alert == ["The pack is installed, but the plugin rescan failed: A plugin scan is already running."], alert
            if retried == 0:
                settle(app)
                shot(app, "sound-pack-retry.png")
            retried += 1
            app.js("document.querySelector('.sound-pack-rescan-error button').click();")
            time.sleep(1)
        return False

    wait_until(rescanned, 240)
    status = texts(app, ".dialog.sound-pack [role=status]")
    assert status in (
        ["Plugin scan started. Open the plugin browser and refresh its list to check progress."],
        ["Plugin scan complete. Refresh the plugin browser to see the updated list."],
    ), status
    assert [d["title"] for d in app.dialogs() if d["kind"] == "open"][-1] == "Install Tunvale sound pack"
    plugins = packs_program.plugins
    written = sorted(p.relative_to(plugins).as_posix() for p in plugins.rglob("*.fxp"))
    assert written == sorted(files)
    assert (plugins / "presets/test/preset-0042.fxp").read_bytes() == b"preset 42"
    settle(app)
    time.sleep(1)
    shot(app, "sound-pack.png")
    wait_until(lambda: app.js("return !document.querySelector('.dialog.sound-pack .packs-header button').disabled;"), 60)
    click_button(app, "Close", ".dialog.sound-pack")
    app.wait_for("return document.querySelector('.dialog.sound-pack') === null;", 10)
