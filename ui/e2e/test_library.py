"""The Library destination in the real program: Your Library lists a folder of songs (a .kve, a .mid
made with tools/songfile and a Guitar Pro 5 file from the shared fixtures), keeps its folder in
library.json and its sort over a restart, and opens the .gp5 in the Studio as an import; the
TabArea panel browses, filters, searches and opens a tab of a small collection, which Your Library
then lists; the account strip signs in to the loopback Hub, is still signed in after a restart
(its session kept in an unlocked GNOME Keyring on the test's own bus) and signs out; Help › Send
feedback… opens the help forum on the Community section's page stack. A stand-in xdg-open on
PATH records what link.open hands to the browser. Screenshots of each view."""

from __future__ import annotations

import contextlib
import json
import os
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

from conftest import ARTIFACTS, DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE, App, CommandNeeds, new_session, settle, shot, start_driver, wait_until
from conftest import end_programs_of, end_session, wait_for_clean_exit
from hub_double import Hub

NEEDS = {
    "test_your_library_lists_a_folder_keeps_its_sort_and_opens_a_guitar_pro_file": (
        "library_folders", "library_scan", "library_add_folder", "import_guitar_pro", "current_document",
    ),
    "test_the_tabarea_panel_browses_searches_and_opens_a_tab": (
        "tabarea_status", "tabarea_browse", "tabarea_search", "tabarea_open", "library_scan", "open_document", "current_document",
    ),
    "test_the_account_strip_signs_in_stays_signed_in_and_signs_out": ("hub_status", "hub_session", "hub_login", "hub_logout"),
    "test_send_feedback_opens_the_help_forum_in_the_community_section": ("demo_song", "open_document"),
}
_needs = CommandNeeds(NEEDS)

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"
SONGFILE = Path(os.environ.get("TUNVALE_SONGFILE") or DESKTOP.resolve().parents[2] / "tools" / "songfile")


def fixtures() -> Path | None:
    """The shared reference files: TUNVALE_FIXTURES, else shared/fixtures beside a parent folder."""
    named = os.environ.get("TUNVALE_FIXTURES")
    if named:
        return Path(named) if Path(named).is_dir() else None
    for parent in Path(__file__).resolve().parents:
        candidate = parent / "shared" / "fixtures"
        if candidate.is_dir():
            return candidate
    return None


def opener(folder: Path) -> tuple[dict, Path]:
    """A stand-in xdg-open that appends its arguments to a file; the PATH that finds it first."""
    folder.mkdir(parents=True, exist_ok=True)
    record = folder / "opened.txt"
    script = folder / "xdg-open"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{record}"\n', encoding="utf-8")
    script.chmod(0o755)
    return {"PATH": f"{folder}:{os.environ.get('PATH', '/usr/bin:/bin')}"}, record


@contextlib.contextmanager
def program(home: dict, tmp_path: Path, name: str, extra_env: dict | None = None):
    """One run of the real program on the test's HOME, as the app fixture starts it; a test
    that restarts the program runs it twice in a row."""
    from selenium.webdriver.webkitgtk.options import Options

    answers = tmp_path / f"{name}-dialogs.jsonl"
    answers.touch()
    log = tmp_path / f"{name}-dialog-log.jsonl"
    env = dict(os.environ, **home, **HEADLESS_ENV, **(extra_env or {}), TUNVALE_AUTOMATION_DIALOGS=str(answers), TUNVALE_AUTOMATION_DIALOG_LOG=str(log))
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    proc, driver_log, url, webdriver = start_driver(env, ARTIFACTS / f"library-{name}.driver.log")
    options = Options()
    options.set_capability("browserName", "Tunvale")
    options.binary_location = str(DESKTOP)
    options.add_argument("--automation")
    driver = None
    try:
        driver = new_session(webdriver, url, options)
        driver.set_script_timeout(20 * TIMEOUT_SCALE)
        app = App(driver, False, answers, None, log)
        app.wait_for("return document.querySelector('#root > *') !== null;", 20)
        yield app
    finally:
        end_session(driver, proc, driver_log, ARTIFACTS / f"library-{name}-end.png")
        if not wait_for_clean_exit(home):
            ended = end_programs_of(home)
            pytest.fail(f"the program did not reach its clean exit; {len(ended)} of its processes were ended")


def go(app, destination: str) -> None:
    app.js(
        "[...document.querySelectorAll('.destination-bar .destination')].find((b) => b.textContent === arguments[0]).click();",
        destination,
    )
    app.wait_for(f"return document.querySelector('.destination[aria-current=page]')?.textContent === {json.dumps(destination)};", 10)


def rows(app, scope: str) -> list[str]:
    return app.js(f"return [...document.querySelectorAll({json.dumps(scope + ' tbody tr strong')})].map((e) => e.textContent);")


def click(app, selector: str, text: str) -> None:
    done = app.js(
        "const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === arguments[1] || e.getAttribute('aria-label') === arguments[1]);"
        "if (!b || b.disabled) return false; b.click(); return true;",
        selector,
        text,
    )
    assert done, f"no enabled {selector} {text!r}"


def hub_checked(app) -> str:
    """Waits until the account strip's Hub check has answered, and gives the strip's words. The
    check has a time limit of its own, which a loaded machine can run over before the Hub double
    answers: the strip then shows the failure, and its Check connection is pressed, as a user
    would, until a check answers. The account panel is left closed."""

    def answered():
        phase = app.js("return document.querySelector('.hub-account')?.dataset.phase ?? null;")
        if phase == "ready":
            return True
        if phase == "failed":
            app.js(
                "const strip = document.querySelector('.hub-account');"
                "if (!strip.querySelector('#hub-account-panel')) strip.querySelector('.hub-status button').click();"
            )
            app.js("[...document.querySelectorAll('#hub-account-panel button')].find((b) => b.textContent === 'Check connection' && !b.disabled)?.click();")
        return False

    wait_until(answered, 120)
    app.js("[...document.querySelectorAll('#hub-account-panel button')].find((b) => b.textContent === 'Close')?.click();")
    app.wait_for("return document.querySelector('#hub-account-panel') === null;", 10)
    return app.js("return document.querySelector('.hub-status span').textContent;")


def type_into(app, selector: str, text: str, enter: bool = False) -> None:
    field = app.driver.find_element("css selector", selector)
    field.clear()
    field.send_keys(text)
    if enter:
        from selenium.webdriver.common.keys import Keys

        field.send_keys(Keys.ENTER)


def document(app) -> dict:
    reply = app.call("current_document")
    assert reply["ok"], reply
    return reply["value"] or {}


def wait_for_song(app, check: str, timeout: float = 30) -> None:
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value && (" + check + ")(r.value));",
        timeout,
    )


@pytest.mark.backend
def test_your_library_lists_a_folder_keeps_its_sort_and_opens_a_guitar_pro_file(keyless_bus, home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    shared = fixtures()
    gp5 = shared / "guitarpro5" / "Measure Header.gp5" if shared else None
    if gp5 is None or not gp5.exists():
        pytest.skip("the shared Guitar Pro 5 fixture is not beside this checkout (TUNVALE_FIXTURES)")
    if not SONGFILE.exists():
        pytest.skip(f"{SONGFILE} is not built yet")
    songs = tmp_path / "My Songs"
    songs.mkdir()
    shutil.copyfile(SONG, songs / "First Song.kve")
    made = subprocess.run([str(SONGFILE), "convert", str(SONG), str(songs / "Second Song.mid")], capture_output=True, text=True, timeout=60)
    assert made.returncode == 0, made.stderr
    shutil.copyfile(gp5, songs / "Measure Header.gp5")

    with program(home, tmp_path, "first") as app:
        _needs.need(app)
        go(app, "Library")
        app.wait_for("return document.querySelector('.your-library-empty h3')?.textContent === 'No folders yet';", 20)
        shot(app, "library-empty.png")
        app.answer_dialog(str(songs))
        click(app, ".your-library-actions button", "Add folder…")
        app.wait_for("return document.querySelectorAll('.your-library-table tbody tr').length === 3;", 20)
        assert app.js("return document.querySelector('.your-library-count').textContent;") == "3 files"
        folders = app.js("return [...document.querySelectorAll('.your-library-folder')].map((e) => e.textContent);")
        assert folders == [str(songs)]
        assert [d["title"] for d in app.dialogs()] == ["Add a folder to Your Library"]
        kept = json.loads((Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "library.json").read_text())
        assert str(songs) in json.dumps(kept)
        click(app, ".your-library-table th button", "Sort by name")
        app.wait_for("return document.querySelector('.your-library-table th[aria-sort=ascending] button')?.textContent === 'Name ▴';", 10)
        by_name = rows(app, ".your-library-table:not(.tabarea-table)")
        assert by_name == sorted(by_name, key=str.casefold), by_name
        settle(app)
        shot(app, "library-your-library.png")
        # Narrow windows stack the head and leave out the Instruments column.
        wide = app.inner_width()
        app.set_inner_width(880)
        settle(app)
        assert app.style(".your-library-head", "flex-direction") == "column"
        assert app.style(".your-library-table th:nth-child(5)", "display") == "none"
        shot(app, "library-your-library-narrow.png")
        app.set_inner_width(wide)
        settle(app)
        assert app.style(".your-library-table th:nth-child(5)", "display") != "none"

    with program(home, tmp_path, "second") as app:
        go(app, "Library")
        app.wait_for("return document.querySelectorAll('.your-library-table tbody tr').length === 3;", 20)
        assert app.js("return document.querySelector('.your-library-table th[aria-sort=ascending] button')?.textContent;") == "Name ▴"
        assert rows(app, ".your-library-table:not(.tabarea-table)") == by_name
        assert json.loads(app.js("return localStorage.getItem('tunvale.yourLibrary.sort');")) == {"key": "name", "descending": False}
        # A double-click on the Guitar Pro file imports it into the Studio.
        app.js(
            "const row = [...document.querySelectorAll('.your-library-table tbody tr')].find((r) => r.title.endsWith('.gp5'));"
            "row.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"
        )
        app.wait_for("return document.querySelector('.destination[aria-current=page]')?.textContent === 'Studio';", 10)
        wait_for_song(app, "(d) => (d.song.tracks || []).length > 0 && !(d.song.path || '').endsWith('.kve')")
        app.wait_for("return document.querySelector('.studio-shell:not([hidden]) .tab-scroll') !== null;", 20)
        app.wait_for("return (document.querySelector('.studio-shell .studio-header')?.textContent || '').includes('Measure Header');", 20)
        settle(app)
        shot(app, "library-gp5-in-studio.png")


def make_collection(root: Path) -> None:
    """A small TabArea collection: letter folders, two tabs under A and one under B."""
    folder = root / "tunvale" / "tabarea"
    folder.mkdir(parents=True)
    tabs = [
        {"f": 0, "n": "Angie", "t": "Angie", "a": "The Testers", "b": "ann", "i": "Guitar", "e": "tabs/0.kve"},
        {"f": 0, "n": "Amber Waves", "a": "Other Band", "b": "bo", "i": "Bass", "e": "tabs/1.kve"},
        {"f": 1, "n": "Blue Harbour", "a": "The Testers", "b": "cy", "i": "Guitar", "e": "tabs/2.kve"},
    ]
    index = {"format": 1, "credit": "Tabs made for this test.", "archive": "tabarea.zip", "folders": [["A"], ["B"]], "tabs": tabs}
    (folder / "index.json").write_text(json.dumps(index))
    with zipfile.ZipFile(folder / "tabarea.zip", "w", zipfile.ZIP_DEFLATED) as archive:
        for tab in tabs:
            archive.write(SONG, tab["e"])


@pytest.mark.backend
def test_the_tabarea_panel_browses_searches_and_opens_a_tab(keyless_bus, home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    shared = tmp_path / "shared"
    make_collection(shared)
    (Path(home["HOME"]) / "Documents").mkdir(exist_ok=True)
    path_env, opened = opener(tmp_path / "bin")
    env = {**path_env, "XDG_DATA_DIRS": f"{shared}:/usr/local/share:/usr/share"}
    with program(home, tmp_path, "tabarea", env) as app:
        _needs.need(app)
        go(app, "Library")
        app.wait_for("return document.querySelector('.tabarea h2')?.textContent === 'The TabArea library.';", 20)
        click(app, ".tabarea button", "Browse TabArea")
        app.wait_for("return document.querySelector('.tabarea-letters') !== null;", 20)
        assert app.js("return document.querySelector('.tabarea h2').textContent;") == "The TabArea library, 3 tabs."
        assert "Tabs made for this test." in app.js("return document.querySelector('.tabarea-credit').textContent;")
        click(app, ".tabarea-letters button", "A, 2 tabs")
        app.wait_for("return document.querySelectorAll('.tabarea-table tbody tr').length === 2;", 20)
        type_into(app, ".tabarea input[type=search]", "amber")
        app.wait_for("return document.querySelectorAll('.tabarea-table tbody tr').length === 1;", 10)
        assert rows(app, ".tabarea-table") == ["Amber Waves"]
        settle(app)
        shot(app, "library-tabarea-folder.png")
        type_into(app, ".tabarea input[type=search]", "testers", enter=True)
        app.wait_for("return (document.querySelector('.tabarea-search-line')?.textContent || '').startsWith('2 tabs match \"testers\".');", 20)
        assert app.js("return [...document.querySelectorAll('.tabarea-table tbody tr td:nth-child(2)')].map((e) => e.textContent);") == ["A", "B"]
        settle(app)
        shot(app, "library-tabarea-search.png")
        click(app, ".tabarea-table button", "Open Blue Harbour")
        app.wait_for("return document.querySelector('.destination[aria-current=page]')?.textContent === 'Studio';", 20)
        wait_for_song(app, "(d) => (d.song.path || '').includes('TabArea')")
        copy = Path(document(app)["song"]["path"])
        assert copy.is_file() and str(copy).startswith(home["HOME"]), copy
        app.wait_for("return document.querySelector('.studio-shell:not([hidden]) .tab-scroll') !== null;", 20)
        settle(app)
        shot(app, "library-tabarea-opened.png")
        # Your Library rescanned and lists the copy in its TabArea folder.
        go(app, "Library")
        app.wait_for(
            "return [...document.querySelectorAll('.your-library:not(.tabarea) tbody tr')].some((r) => r.title === arguments[0]);".replace("arguments[0]", json.dumps(str(copy))),
            20,
        )
        # The shell opens outside pages only through link.open, with xdg-open by argv.
        refused = app.call("link.open", {"url": "javascript:alert(1)"}, kind="shell")
        assert refused == {"ok": False, "reason": "Only web addresses beginning with http:// or https:// can be opened."}
        link = app.js("return document.querySelector('.tabarea-credit a')?.getAttribute('href') ?? null;")
        if link is None:
            # This build names no TabArea site (TUNVALE_TABAREA_SITE): the panel shows no link.
            target = "https://tabs.example/a page?q=1&b=$(x)"
            assert app.call("link.open", {"url": target}, kind="shell") == {"ok": True, "value": None}
        else:
            target = link
            app.js("document.querySelector('.tabarea-credit a').click();")
        end = time.monotonic() + 10 * TIMEOUT_SCALE
        while not (opened.exists() and opened.read_text().strip()) and time.monotonic() < end:
            time.sleep(0.1)
        assert opened.read_text().splitlines() == [target]
        # The main window is still the program's own page.
        assert app.js("return location.protocol;") == "tunvale:"
        settle(app)
        shot(app, "library-home.png")


def start_keyring(bus_env: dict, home: dict, tmp_path: Path) -> subprocess.Popen:
    """GNOME Keyring's secret service on the test's bus, its login keyring made and unlocked."""
    daemon = shutil.which("gnome-keyring-daemon")
    if daemon is None:
        pytest.skip("gnome-keyring-daemon is not installed (Debian package gnome-keyring)")
    env = dict(os.environ, **home, **bus_env)
    keyring = subprocess.Popen([daemon, "--unlock", "--components=secrets", "--foreground"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=open(tmp_path / "keyring.log", "wb"), env=env)
    assert keyring.stdin is not None
    keyring.stdin.write(b"e2e-keyring")
    keyring.stdin.close()
    end = time.monotonic() + 20 * TIMEOUT_SCALE
    while True:
        found = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
                               capture_output=True, text=True, env=env, timeout=10)
        if "boolean true" in found.stdout:
            return keyring
        if keyring.poll() is not None or time.monotonic() > end:
            pytest.skip(f"GNOME Keyring did not start: {(tmp_path / 'keyring.log').read_text(errors='replace')}")
        time.sleep(0.1)


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={folder}</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
"""


@contextlib.contextmanager
def own_bus(tmp_path: Path, monkeypatch):
    """A session bus of the test's own, which starts no services by itself; its address."""
    config = tmp_path / "bus.xml"
    config.write_text(BUS_CONFIG.format(folder=tmp_path), encoding="utf-8")
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--print-address", "--nofork"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        address = bus.stdout.readline().strip()
        monkeypatch.setenv("DBUS_SESSION_BUS_ADDRESS", address)
        yield address
    finally:
        bus.terminate()
        bus.wait(10)


@pytest.fixture
def keyless_bus(tmp_path, monkeypatch):
    """No credential store: the account strip's checks find no keyring at once, and no keyring
    of the machine's is started for the test."""
    with own_bus(tmp_path, monkeypatch):
        yield


@pytest.fixture
def keyring_bus(tmp_path, home, monkeypatch):
    """A session bus of the test's own with an unlocked GNOME Keyring on it."""
    with own_bus(tmp_path, monkeypatch) as address:
        keyring = start_keyring({"DBUS_SESSION_BUS_ADDRESS": address}, home, tmp_path)
        try:
            yield
        finally:
            keyring.terminate()
            keyring.wait(10)


@pytest.mark.backend
def test_the_account_strip_signs_in_stays_signed_in_and_signs_out(keyring_bus, home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    hub = Hub()
    hub.start()
    try:
        hub.account("ann@example.com", "Ann Tester")
        folder = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "hub.json").write_text(json.dumps({"url": hub.url}), encoding="utf-8")
        with program(home, tmp_path, "hub-first") as app:
            _needs.need(app)
            go(app, "Artists")
            assert hub_checked(app) == "HUB CONNECTED"
            click(app, ".hub-status button", "Account")
            app.wait_for("return document.querySelector('#hub-account-panel form') !== null;", 10)
            type_into(app, "#hub-account-panel input[type=email]", "  ann@example.com ")
            type_into(app, "#hub-account-panel input[type=password]", "a password")
            settle(app)
            shot(app, "library-account-sign-in.png")
            click(app, "#hub-account-panel button", "Sign in")
            app.wait_for("return document.querySelector('.hub-status button')?.textContent === 'Ann Tester';", 30)
            assert app.js("return document.querySelector('#hub-account-panel h2').textContent;") == "Signed in as Ann Tester"
            assert ("POST", "/v1/auth/login") in hub.requests
            # Nothing the page keeps holds the password.
            assert "a password" not in app.js("return JSON.stringify({...localStorage}) + JSON.stringify({...sessionStorage}) + document.body.innerHTML;")
            settle(app)
            shot(app, "library-account-signed-in.png")

        with program(home, tmp_path, "hub-second") as app:
            go(app, "Library")
            assert hub_checked(app) == "HUB CONNECTED"
            app.wait_for("return document.querySelector('.hub-status button')?.textContent === 'Ann Tester';", 30)
            click(app, ".hub-status button", "Ann Tester")
            app.wait_for("return document.querySelector('#hub-account-panel') !== null;", 10)
            click(app, "#hub-account-panel button", "Sign out")
            app.wait_for("return document.querySelector('.hub-status button')?.textContent === 'Account';", 30)
            app.wait_for("return document.querySelector('#hub-account-panel form') !== null;", 10)
            settle(app)
            shot(app, "library-account-signed-out.png")
            assert app.call("hub_session") == {"ok": True, "value": None}
    finally:
        hub.stop()


@pytest.mark.backend
def test_send_feedback_opens_the_help_forum_in_the_community_section(keyless_bus, home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    from test_studio import choose, open_menu

    with program(home, tmp_path, "community") as app:
        _needs.need(app)
        song = app.call("demo_song")
        assert song["ok"] and app.call("open_document", {"path": song["value"]})["ok"], song
        app.wait_for("return document.querySelector('main.app .studio-header .menu-bar') !== null;", 20)
        settle(app)
        open_menu(app, "Help")
        choose(app, "Send feedback…")
        app.wait_for("return document.querySelector('.destination[aria-current=page]')?.textContent === 'Community';", 10)
        forum_on_top = "return document.querySelector('.hub-shell[data-destination=community] .hub-breadcrumb')?.textContent === '← BackCommunity/ forum';"
        app.wait_for(forum_on_top, 10)
        section = "document.querySelector('.hub-shell[data-destination=community] main.hub')"
        assert app.js(f"return {section}.getAttribute('aria-label');") == "Community Hub"
        assert app.js(f"return [...{section}.querySelectorAll(':scope > .hub-page')].map((p) => p.hidden);") == [True, False]
        assert app.js("return document.querySelector('[data-page=forum] .hub-detail')?.getAttribute('aria-label');") == "Help and bug reports"
        settle(app)
        shot(app, "library-community-forum.png")
        # The section's name leads home; the deep link again opens the forum once.
        click(app, ".hub-breadcrumb button", "Community")
        app.wait_for(f"return {section}.querySelector('.hub-breadcrumb') === null;", 10)
        assert app.js(f"return document.activeElement === {section};")
        go(app, "Studio")
        open_menu(app, "Help")
        choose(app, "Send feedback…")
        app.wait_for(forum_on_top, 10)
        open_menu_again = app.js(f"return {section}.querySelectorAll(':scope > .hub-page').length;")
        assert open_menu_again == 2
