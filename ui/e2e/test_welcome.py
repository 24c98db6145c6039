"""The first-run dialogs in the real program, on one fresh HOME for the whole file, started twice.
The first start opens the set-up wizard by itself: practise then write, FL Studio (which has its
own key set), keep both; step 3 lists the built workspace's notes; "Looks good". Read back in the
web view: `tunvale.setup` is "done" with those answers, `tunvale.layout` holds the built layout
and `tunvale.keys` names FL Studio's set. The guitar set-up follows (the goals need a guitar);
skipping it leads to the tour, at most six steps ending "Help as you go". After a restart
nothing opens; Help > Set up Tunvale for me… adds "My setup", and Help > Welcome and tour… shows
the welcome. Each dialog and the resulting window are kept as screenshots. Tests whose commands
the program lacks skip, naming them."""

from __future__ import annotations

import json
import os
import shutil
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS, App, CommandNeeds, end_own_program, needs_own_program, click_button, settle, shot
from tunvale_e2e import DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, end_session, new_session, private_home, start_driver

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"

BASE = ("startup_path", "open_document", "current_document")
NEEDS = {
    "test_a_first_start_builds_the_workspace_from_the_answers": BASE,
    "test_after_a_restart_nothing_opens_and_help_asks_again": BASE,
}
_needs = CommandNeeds(NEEDS)

PRACTISE_THEN_WRITE_NOTES = [
    "Learn and practise songs: the tab and the control bar, nothing else.",
    "Write tab adds: the tab with the browser for sounds beside it.",
    "Like FL Studio: the Session (patterns to launch) opens first, the browser on the left, the mixer in its own window, the note editor at the bottom.",
    "Keys: the FL Studio habits, with Kelvane's typing keys untouched in the tab editor. Tools > Options > Keys shows and changes every key.",
]
SUMMARY = "Opens with the Session; browser on the left; mixer in its own window; control bar at the top; slim track headers; comfortable rows; keys like FL Studio."
# What the answers change from the standard layout.
BUILT_LAYOUT = {"browser": True, "browserSide": "left", "detail": True, "detailTab": "clip", "view": "session", "mixerPlace": "window", "tabEditor": False, "density": "comfortable"}


class Program:
    """The real program on the module's HOME, opening the song: started, stopped, started again."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.home = private_home(folder)
        self.song = folder / "song.kve"
        shutil.copyfile(SONG, self.song)
        self.dialog_answers = folder / "dialog-answers.jsonl"
        self.dialog_answers.touch()
        self.app: App | None = None
        self._run = None
        self.first_done = False

    def start(self, name: str) -> App:
        from selenium.webdriver.webkitgtk.options import Options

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
    run = Program(tmp_path_factory.mktemp("welcome"))
    try:
        yield run
    finally:
        run.stop()


def texts(app: App, selector: str) -> list[str]:
    return app.js("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector)


def pick(app: App, selector: str, label: str) -> None:
    """Clicks the input of the card or choice under `selector` whose label is `label`."""
    clicked = app.js(
        "const c = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim().startsWith(arguments[1]));"
        "if (!c) return false; c.querySelector('input').click(); return true;",
        selector,
        label,
    )
    assert clicked, f"no {label!r} in {selector}"
    settle(app)


def stored(app: App, key: str):
    text = app.js("return localStorage.getItem(arguments[0]);", key)
    return None if text is None else json.loads(text)


def menu_item(app: App, menu: str, item: str) -> None:
    app.js("document.querySelector('.tab-scroll')?.focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", menu)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        item,
    )
    assert found, f"no enabled {menu} > {item}"
    settle(app)


@pytest.mark.backend
def test_a_first_start_builds_the_workspace_from_the_answers(program):
    app = program.start("welcome_first")
    _needs.need(app)

    # The wizard opens by itself, with the record stored as due.
    app.wait_for("return document.querySelector('.dialog.personal-setup') !== null;", 30)
    assert stored(app, "tunvale.setup")["state"] == "due"
    settle(app)
    pick(app, ".goal-card", "Learn and practise songs")
    pick(app, ".goal-card", "Write tab")
    assert texts(app, ".goal-card .goal-order") == ["First", "+1"]
    settle(app)
    shot(app, "welcome-1-what-for.png")
    click_button(app, "Next", ".personal-setup .dialog-buttons")

    pick(app, ".daw-choice", "FL Studio")
    pick(app, ".setup-options label", "Yes, the layout and the shortcuts")
    assert app.js("return document.querySelector('.personal-setup [aria-label=\"Track headers\"]') === null;")
    settle(app)
    shot(app, "welcome-2-your-daw.png")
    click_button(app, "Build my workspace", ".personal-setup .dialog-buttons")

    assert texts(app, ".personal-setup h2") == ["Your workspace"]
    assert texts(app, ".setup-notes li") == PRACTISE_THEN_WRITE_NOTES + [SUMMARY]
    assert app.js("return document.querySelector('.setup-picture').getAttribute('aria-label');") == "A drawing of the window: " + SUMMARY
    assert texts(app, ".setup-picture .setup-box > span:first-child") == ["Control bar", "Browser", "Session", "Clip editor", "Mixer"]
    settle(app)
    shot(app, "welcome-3-your-workspace.png")
    click_button(app, "Looks good", ".personal-setup .dialog-buttons")

    # Read back in the real web view.
    assert stored(app, "tunvale.setup") == {"state": "done", "answers": {"goals": ["practise", "write"], "daw": "fl", "keep": "both"}}
    layout = stored(app, "tunvale.layout")
    assert {k: layout.get(k) for k in BUILT_LAYOUT} == BUILT_LAYOUT, layout
    assert stored(app, "tunvale.keys")["set"] == "fl"
    workspaces = stored(app, "tunvale.workspaces")
    mine = next(w for w in workspaces["list"] if w["id"] == "mine")
    assert workspaces["current"] == "mine" and mine["keySet"] == "fl"

    # The goals need a guitar: the guitar set-up follows; skipped, the tour comes.
    app.wait_for("return document.querySelector('.dialog.first-run') !== null;", 20)
    settle(app)
    shot(app, "welcome-4-guitar-set-up.png")
    click_button(app, "Skip setup", ".first-run .dialog-buttons")
    app.wait_for("return document.querySelector('.dialog.tour') !== null;", 20)
    eyebrow = texts(app, ".tour .eyebrow")[0]
    total = int(eyebrow.rsplit(" ", 1)[1])
    assert eyebrow == f"TOUR · 1 OF {total}" and total <= 6
    settle(app)
    shot(app, "welcome-5-tour.png")
    assert app.js("return document.activeElement && document.activeElement.textContent;") == "Next"
    for _ in range(total - 1):
        click_button(app, "Next", ".tour .dialog-buttons")
    assert texts(app, ".tour h2") == ["Help as you go"]
    assert texts(app, ".tour .dialog-buttons button") == ["Back", "Make it yours…", "Done"]
    settle(app)
    shot(app, "welcome-6-tour-last.png")
    click_button(app, "Done", ".tour .dialog-buttons")
    app.wait_for("return document.querySelector('.scrim') === null;", 10)
    assert app.js("return localStorage.getItem('tunvale.welcomeSeen');") == "1"

    # The window in the built workspace: the Session, the browser on the left, the clip editor below.
    app.wait_for("return document.querySelector('.session-view') !== null && document.querySelector('.sound-browser') !== null;", 20)
    settle(app)
    shot(app, "welcome-7-the-window.png")
    program.first_done = True
    program.stop()


@pytest.mark.backend
def test_after_a_restart_nothing_opens_and_help_asks_again(program):
    if not program.first_done:
        pytest.skip("follows the first start")
    app = program.start("welcome_again")
    _needs.need(app)
    app.wait_for("return document.querySelector('.tab-scroll, .session-view') !== null;", 30)
    time.sleep(2 * TIMEOUT_SCALE)
    settle(app)
    assert app.js("return document.querySelector('.scrim') === null;")
    assert stored(app, "tunvale.layout")["view"] == "session"

    menu_item(app, "Help", "Set up Tunvale for me…")
    app.wait_for("return document.querySelector('.dialog.personal-setup') !== null;", 10)
    # It opens with the stored answers.
    assert texts(app, ".goal-card .goal-order") == ["First", "+1"]
    pick(app, ".goal-card", "Learn and practise songs")
    pick(app, ".goal-card", "Write tab")
    pick(app, ".goal-card", "Produce full songs")
    click_button(app, "Next", ".personal-setup .dialog-buttons")
    pick(app, ".daw-choice", "None, or I'm new to this")
    click_button(app, "Build my workspace", ".personal-setup .dialog-buttons")
    assert app.js("return document.querySelector('.personal-setup .lead strong').textContent;") == "My setup"
    settle(app)
    shot(app, "welcome-8-asked-again.png")
    click_button(app, "Looks good", ".personal-setup .dialog-buttons")
    workspaces = stored(app, "tunvale.workspaces")
    added = next(w for w in workspaces["list"] if w["name"] == "My setup")
    assert workspaces["current"] == added["id"] and added["keySet"] == "tunvale"
    assert any(w["id"] == "mine" and w["keySet"] == "fl" for w in workspaces["list"])
    # Produce needs no guitar and the set-up ran before: the tour, skipped.
    app.wait_for("return document.querySelector('.dialog.tour') !== null;", 10)
    click_button(app, "Skip the tour", ".tour .dialog-buttons")
    app.wait_for("return document.querySelector('.scrim') === null;", 10)
    settle(app)
    shot(app, "welcome-9-my-setup.png")

    menu_item(app, "Help", "Welcome and tour…")
    app.wait_for("return document.querySelector('.dialog.welcome:not(.tour)') !== null;", 10)
    assert texts(app, ".dialog.welcome .dialog-buttons button") == ["Take the tour", "Open a Kelvane song…", "Start a new song", "Send feedback…", "Close"]
    assert app.js("return document.activeElement && document.activeElement.textContent;") == "Open a Kelvane song…"
    settle(app)
    shot(app, "welcome-10-welcome.png")
    click_button(app, "Take the tour", ".dialog.welcome .dialog-buttons")
    app.wait_for("return document.querySelector('.dialog.tour') !== null;", 10)
    click_button(app, "Skip the tour", ".tour .dialog-buttons")
    app.wait_for("return document.querySelector('.scrim') === null;", 10)
