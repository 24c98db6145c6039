"""Credits, About, Add-ins, Plugin packs and the sound pack in the real program.

Plugin packs and sound pack: one start of the program serves every check. Its pack list comes
from a loopback `http.server` the test runs (TUNVALE_PACKS_INDEX names it), which serves a pack
index signed at test time with minisign under a key of the test's own. The program trusts only
the key it was built with, whose secret half nobody holds, so it refuses that list, and the
dialog shows the offline state with the back end's sentence in brackets, every Install disabled
(no list was ever verified and the program is not online). Help > Get plugin packs… and the sound
browser's "Get plugin packs…" open the dialog (plugin-packs.png); "Install from a file…" with a
pack ZIP the test makes shows the back end's refusal as it stands, since a pack file installs
only once the signed list can vouch for it (plugin-packs-file.png); Help > Install sound pack…
with a ZIP of 1,234 listed files shows "Installed Test Sounds: 1,234 files.", writes them into
the plug-ins data folder and reports the rescan (sound-pack.png). An online install with its
progress, its cancel and the install after it needs a list the program verifies: those run
with the fake shell in the front end's own tests. Tests whose commands the program lacks skip,
naming them."""

from __future__ import annotations

import functools
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import threading
import time
import zipfile
from pathlib import Path

import pytest

from conftest import ARTIFACTS, PAGE_ONLY, App, CommandNeeds, click_button, settle, shot, wait_until
from tunvale_e2e import DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, end_programs_of, end_session, private_home, start_driver, wait_for_clean_exit


# Plugin packs and sound pack ---------------------------------------------------------------------

PACKS = ("plugin_packs", "plugin_pack_install_file", "install_sound_pack", "rescan_plugins")
PACKS_NEEDS = {
    "test_the_plugin_packs_dialog_shows_the_refused_list_and_a_refused_file": PACKS,
    "test_the_sound_pack_installs_its_files_and_rescans": PACKS,
}
_packs_needs = CommandNeeds(PACKS_NEEDS)
SOUND_FILES = 1234


class _PackSite(http.server.SimpleHTTPRequestHandler):
    """Serves the site folder and keeps the paths asked for."""

    asked: list[str] = []

    def do_GET(self):
        type(self).asked.append(self.path)
        super().do_GET()

    def log_message(self, *args):
        pass


def _pack_site(folder: Path) -> None:
    """Writes a pack index naming the "guitar" pack, and its signature by a fresh minisign key
    (no signature file where minisign is missing)."""
    folder.mkdir(parents=True)
    index = {
        "format": 1,
        "published": "2026-06",
        "packs": [{"id": "guitar", "name": "Guitar & Bass Tone", "platforms": {"linux": {"version": "1", "file": "guitar-1.zip", "size": 10, "sha256": "a" * 64}}}],
    }
    (folder / "packs.json").write_text(json.dumps(index), encoding="utf-8")
    minisign = shutil.which("minisign")
    if minisign:
        keys = folder.parent / "keys"
        keys.mkdir()
        subprocess.run([minisign, "-G", "-W", "-p", str(keys / "test.pub"), "-s", str(keys / "test.key")], check=True, capture_output=True)
        subprocess.run([minisign, "-S", "-W", "-s", str(keys / "test.key"), "-m", str(folder / "packs.json"), "-x", str(folder / "packs.json.sig"), "-t", "list"],
                       check=True, capture_output=True)


class PacksProgram:
    """The real program on the module's HOME, its pack list from the loopback site."""

    def __init__(self, folder: Path):
        self.folder = folder
        self.home = private_home(folder)
        self.dialog_answers = folder / "dialog-answers.jsonl"
        self.dialog_answers.touch()
        _pack_site(folder / "site")
        _PackSite.asked = []
        handler = functools.partial(_PackSite, directory=str(folder / "site"))
        self.site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.site.serve_forever, daemon=True).start()
        self.index = f"http://127.0.0.1:{self.site.server_address[1]}/packs.json"
        self.app: App | None = None
        self._run = None

    def start(self, name: str) -> App:
        from selenium.webdriver.webkitgtk.options import Options

        env = dict(os.environ, **self.home, **HEADLESS_ENV, TUNVALE_AUTOMATION_DIALOGS=str(self.dialog_answers),
                   TUNVALE_AUTOMATION_DIALOG_LOG=str(self.folder / "dialog-log.jsonl"), TUNVALE_PACKS_INDEX=self.index)
        proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        driver = None
        try:
            driver = webdriver.Remote(command_executor=url, options=options)
            driver.set_script_timeout(20 * TIMEOUT_SCALE)
            self.app = App(driver, False, self.dialog_answers, None, self.folder / "dialog-log.jsonl")
            self._run = (driver, proc, log, name)
            self.app.wait_for("return document.querySelector('#root > *') !== null;", 20)
            self.app.wait_for("return document.documentElement.hasAttribute('data-theme');", 20)
            # A returning user: the guitar set-up does not open by itself over the window.
            self.app.js(
                "window.__tunvaleBeforeReload = true;"
                "localStorage.setItem('tunvale.welcomeSeen', '1'); localStorage.setItem('tunvale.firstRun', 'skipped');"
                "location.reload();"
            )
            self.app.wait_for("return !window.__tunvaleBeforeReload && document.querySelector('#root > *') !== null && document.documentElement.hasAttribute('data-theme');", 20)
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
        driver, proc, log, name = self._run
        self.app, self._run = None, None
        end_session(driver, proc, log, ARTIFACTS / f"{name}.png", first_window=True)
        if not wait_for_clean_exit(self.home):
            ended = end_programs_of(self.home)
            pytest.fail(f"the program did not reach its clean exit; {len(ended)} of its processes were ended")


@pytest.fixture(scope="module")
def packs_program(tmp_path_factory):
    if PAGE_ONLY:
        pytest.skip("needs the real program's back end")
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet: the end-to-end tests run once the desktop program exists")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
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


@pytest.mark.backend
def test_the_plugin_packs_dialog_shows_the_refused_list_and_a_refused_file(packs_program, packs_app):
    app = packs_app
    help_item(app, "Get plugin packs…")
    app.wait_for("return document.querySelector('.dialog.plugin-packs') !== null;", 10)
    line = texts(app, ".dialog.plugin-packs > p")[0]
    assert "Tunvale's own effects and instruments are always there" in line
    # The fresh list was asked of the loopback site, whose signature the program refused.
    app.wait_for("return document.querySelector('.packs-checking') === null;", 60)
    assert "/packs.json" in _PackSite.asked
    fresh = app.call("plugin_packs", {"refresh": False})
    assert fresh["ok"], fresh
    listed = fresh["value"]
    offline = texts(app, ".packs-offline")
    assert len(offline) == 1 and offline[0].startswith("Tunvale couldn't reach tunvale.com, so sizes aren't known yet. Installing needs a connection. ("), offline
    names = [p["name"] for p in listed["packs"]]
    assert names and texts(app, ".pack-card h3") == names
    assert app.js("return [...document.querySelectorAll('.pack-card .pack-actions button')].every((b) => b.disabled);")
    assert texts(app, ".packs-footer small") == [f"Every pack is on tunvale.com/plugins too. Packs go in {listed['folder']}."]
    app.js("document.querySelector('.pack-card details').open = true;")
    settle(app)
    time.sleep(1)
    shot(app, "plugin-packs.png")

    # A pack file: the back end checks it against the signed list, and without one refuses it.
    zipped = pack_zip(packs_program.folder / "guitar-1.zip", {"pack": "guitar", "name": "Guitar & Bass Tone", "format": 1, "platform": "linux", "version": "1", "sets": []}, {})
    app.answer_dialog(str(zipped))
    click_button(app, "Install from a file…", ".packs-footer")
    app.wait_for("return document.querySelector('.dialog.plugin-packs [role=alert]') !== null;", 30)
    alert = texts(app, ".dialog.plugin-packs [role=alert]")
    assert len(alert) == 1 and alert[0].startswith("Tunvale needs the list of plugin packs once to check a pack: connect to the internet and try again."), alert
    assert [d["title"] for d in app.dialogs() if d["kind"] == "open"][-1] == "Install a Tunvale plugin pack"
    assert not any(c.startswith("Rescanning") for c in texts(app, ".dialog.plugin-packs [role=status]"))
    settle(app)
    time.sleep(1)
    shot(app, "plugin-packs-file.png")
    click_button(app, "Close", ".packs-header")
    app.wait_for("return document.querySelector('.dialog.plugin-packs') === null;", 10)

    # The sound browser's footer opens the same dialog.
    if not app.js("return document.querySelector('.browser-footer') !== null;"):
        app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'View').click();")
        app.js("[...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.textContent.includes('Browser')).click();")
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
    plugins = Path(packs_program.home["XDG_STATE_HOME"]) / "com.nadrel.tunvale" / "Plugins"
    written = sorted(p.relative_to(plugins).as_posix() for p in plugins.rglob("*.fxp"))
    assert written == sorted(files)
    assert (plugins / "presets/test/preset-0042.fxp").read_bytes() == b"preset 42"
    settle(app)
    time.sleep(1)
    shot(app, "sound-pack.png")
    wait_until(lambda: app.js("return !document.querySelector('.dialog.sound-pack .packs-header button').disabled;"), 60)
    click_button(app, "Close", ".dialog.sound-pack")
    app.wait_for("return document.querySelector('.dialog.sound-pack') === null;", 10)
