"""The end-to-end fixture: the real ortle-desktop in its automation mode, driven through
WebKitWebDriver (webkit2gtk-driver) with python3-selenium, under xvfb-run and dbus-run-session
(CTest starts pytest under both).

    TUNVALE_DESKTOP          the program (build/<preset>/apps/desktop/ortle-desktop)
    TUNVALE_E2E_ARTIFACTS    where each test leaves its screenshot and the driver's log
    TUNVALE_E2E_PAGE_ONLY    a WebKitGTK browser (such as MiniBrowser) to run the tests that need
                             no back end against TUNVALE_UI_DIST served on 127.0.0.1, for working
                             on the style sheet before or without the program

Every test gets its own HOME and XDG folders. Whatever WebKitGTK needs to run headless here is set
for the program by this fixture only.

Native dialogs cannot be clicked through WebDriver. In its automation mode the program answers
each open, save or message dialog with the next line of the file TUNVALE_AUTOMATION_DIALOGS
(JSON: a path, a list of paths or null for open; a path or null for save; true for OK or false
for a message); App.answer_dialog appends such lines. Each dialog answered is logged, one JSON
object {kind, title, text} a line, to TUNVALE_AUTOMATION_DIALOG_LOG; App.dialogs reads them.

A test marked `jack` runs the program on a JACK server of its own: jackd on the dummy backend
under a unique name (one at a time on a machine's /dev/shm, any number side by side where each
file has a /dev/shm of its own), started before the program with an audio-settings.json naming
"jack" in the test's data folder, and stopped after the program has ended; `app.jack` records
the program's output ports. Without jackd, or when its server cannot start (JACK's registry of servers in
/dev/shm may be full), the test skips with the reason. Every other test starts as before.

What these tests share with the desktop shell's (the driver, the private home, the window
helpers, the session's end) is in apps/desktop/e2e/tunvale_e2e.py."""

from __future__ import annotations

import fcntl
import functools
import http.server
import itertools
import json
import linecache
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave
from dataclasses import dataclass
from pathlib import Path

import pytest

# What these tests share with the desktop shell's own end-to-end tests.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "apps" / "desktop" / "e2e"))
from tunvale_e2e import ARTIFACTS, DESKTOP, HEADLESS_ENV, TIMEOUT_SCALE  # noqa: E402
from tunvale_e2e import Driven, command_driver, end_programs_of, lost_answer, end_session, new_session, private_home, start_driver, waiting_for, wait_for_clean_exit  # noqa: E402
from tunvale_e2e import page_started, require_uncovered, returning_user  # noqa: E402, F401 (the benches take them from here too)
from tunvale_e2e import pytest_sessionfinish  # noqa: E402, F401 (the hook that reports a run of skips to CTest)
from tunvale_e2e import pytest_runtest_makereport, went_wrong  # noqa: E402, F401 (the hook keeps each outcome)
from tunvale_e2e import pytest_runtest_call, pytest_runtest_setup, pytest_runtest_teardown  # noqa: E402, F401 (each phase of a test has a time limit)

PAGE_ONLY = os.environ.get("TUNVALE_E2E_PAGE_ONLY", "")
# How long (unscaled, in seconds) the page may take to draw after a start or a reload: as long as
# the program may take to open its window. On a crowded machine a reload has taken over a minute;
# the bound is for a page that never comes.
PAGE_START = 60.0
DIST = Path(os.environ.get("TUNVALE_UI_DIST", "dist"))


def pytest_configure(config):
    config.addinivalue_line("markers", "backend: the test needs the real program, not the page alone")
    config.addinivalue_line("markers", "program_args(*args): arguments given to the program after --automation")
    config.addinivalue_line("markers", "jack(playback=2): the program plays through a JACK server of the test's own (app.jack) with that many playback ports")
    config.addinivalue_line("markers", "first_run: the test is about a first start: the fixture leaves the first-run markers unstored")


@functools.cache
def declared_commands() -> frozenset[str] | None:
    """The names of every command the program under test declares, as the command driver of its
    build lists them (`command-driver --schema`, the same command set as the program's; the
    driver is TUNVALE_COMMAND_DRIVER, else <build>/tools/command-driver beside the program). Read
    once, in a private home, without calling any command; None when there is no driver to ask."""
    driver = command_driver()
    if not driver.is_file():
        return None
    with tempfile.TemporaryDirectory(prefix="e2e-commands-") as folder:
        env = {**os.environ, **private_home(Path(folder), plugins_scanned=False)}
        printed = subprocess.run([str(driver), "--schema"], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120 * TIMEOUT_SCALE)
    assert printed.returncode == 0, f"{driver} --schema failed ({printed.returncode}): {printed.stderr}"
    return frozenset(c["name"] for c in json.loads(printed.stdout)["commands"])


class CommandNeeds:
    """The commands each test of a file waits for. The first test that asks looks them all up in
    the commands the program declares (declared_commands: no command is called for it), so that
    a later test waiting for a missing one skips before a program is started for it; a skip names
    the commands the program does not have yet. Without a command driver to ask, none counts as
    missing: a test then fails on its first call of a missing command, which names it."""

    def __init__(self, needs: dict[str, tuple[str, ...]]):
        self.needs = needs
        self.missing: set[str] | None = None

    def skip_for(self, commands) -> None:
        absent = [name for name in commands if self.missing is not None and name in self.missing]
        if absent:
            pytest.skip(f"waits for {', '.join(absent)} (not among the program's commands yet)")

    def need(self, app) -> None:
        """Skips the running test, naming the commands it waits for that the program lacks."""
        if self.missing is None:
            declared = declared_commands()
            commands = dict.fromkeys(name for names in self.needs.values() for name in names)
            self.missing = set() if declared is None else {n for n in commands if n not in declared}
        self.skip_for(self.needs[os.environ["PYTEST_CURRENT_TEST"].split("::")[-1].split(" ")[0]])


@pytest.fixture(autouse=True)
def _known_missing(request):
    """Skips, before its program starts, a test whose commands are known to be missing. A test
    file names what its tests wait for as a module-level `_needs = CommandNeeds(NEEDS)`."""
    needs = getattr(request.module, "_needs", None)
    if isinstance(needs, CommandNeeds):
        needs.skip_for(needs.needs.get(request.node.name, ()))


def settle(app):
    """Waits for two frames, or half a second where frames are held back (a busy or hidden window)."""
    app.wait_for(
        "return new Promise((r) => { setTimeout(() => r(true), 500);"
        " requestAnimationFrame(() => requestAnimationFrame(() => r(true))); });"
    )
    time.sleep(0.3)


def wait_until(check, timeout: float = 20.0):
    """Polls `check` every 0.1 s until it gives a true value, which it returns; fails after
    `timeout` seconds (scaled for slow machines), naming the check."""
    end = time.monotonic() + timeout * TIMEOUT_SCALE
    what = _check_text(check)
    with waiting_for(what):
        while True:
            try:
                value = check()
            except Exception as error:  # a reading check's answer the driver lost counts as a miss
                if not lost_answer(error):
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f"timed out after {timeout * TIMEOUT_SCALE:g} s waiting for {what}")
            time.sleep(0.1)


def _check_text(check) -> str:
    """The check a wait polls, as its source line (file:line and the text)."""
    code = getattr(check, "__code__", None)
    if code is None:
        return repr(check)
    line = linecache.getline(code.co_filename, code.co_firstlineno).strip()
    return f"{Path(code.co_filename).name}:{code.co_firstlineno}: {line}"


def click_button(app, text: str, scope: str) -> None:
    """Clicks the enabled button inside `scope` whose text is `text`."""
    clicked = app.js(
        "const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent === arguments[1] && !e.disabled);"
        "if (!b) return false; b.click(); return true;",
        scope,
        text,
    )
    assert clicked, f"no enabled button {text!r} in {scope}"


def needs_own_program() -> None:
    """Skips a module that starts the program itself where there is no program to start."""
    if PAGE_ONLY:
        pytest.skip("needs the real program's back end")
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet: the end-to-end tests run once the desktop program exists")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)


def end_own_program(run, home: Path, last_shot: Path) -> None:
    """Ends a program a module started itself (the driver, process, log and name it was started
    with), keeping `last_shot`, and fails unless the program reached its clean exit."""
    driver, proc, log, _name = run
    end_session(driver, proc, log, last_shot, first_window=True)
    if not wait_for_clean_exit(home):
        ended = end_programs_of(home)
        pytest.fail(f"the program did not reach its clean exit; {len(ended)} of its processes were ended")


def shot(app, name: str) -> Path:
    """Saves a screenshot of the window among the artifacts."""
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    path = ARTIFACTS / name
    app.driver.save_screenshot(str(path))
    return path


def fresh_shot(app, name: str, tries: int = 20) -> Path:
    """Saves a screenshot of a frame drawn after this call, for tests that read its pixels. A
    loaded machine holds the window's frames back, and a screenshot then shows an older frame
    (the theme before the one just chosen, say) under the page's present layout. So a small
    marker of a colour new to each try is put in the window's bottom-right corner, running
    transitions are brought to their end, and the shot counts once the marker shows in it."""
    from PIL import Image

    for attempt in range(tries):
        colour = (1, 251 - 8 * (attempt % 24), 17 + 9 * (attempt % 24))
        ratio = app.js(
            "let m = document.getElementById('e2e-frame-marker');"
            "if (!m) { m = document.createElement('div'); m.id = 'e2e-frame-marker'; document.body.appendChild(m); }"
            "m.style.cssText = 'position:fixed;right:0;bottom:0;width:6px;height:6px;z-index:2147483647;pointer-events:none;background:' + arguments[0] + ';';"
            "document.getAnimations().forEach((a) => { try { a.finish(); } catch (e) { /* an endless animation */ } });"
            "return window.devicePixelRatio || 1;",
            "rgb(%d, %d, %d)" % colour,
        )
        settle(app)
        path = shot(app, name)
        with Image.open(path) as picture:
            seen = picture.convert("RGB").getpixel((picture.width - 1 - int(3 * ratio), picture.height - 1 - int(3 * ratio)))
        if all(abs(seen[i] - colour[i]) <= 8 for i in range(3)):
            app.js("const m = document.getElementById('e2e-frame-marker'); if (m) m.remove();")
            return path
        time.sleep(0.5)
    raise AssertionError(f"{name}: no screenshot showed a frame drawn after the page's last change in {tries} tries")


def menu_item(app, title: str, label: str, timeout: float | None = None) -> None:
    """Chooses the enabled item `label` of the menu bar's menu `title`, waiting up to `timeout`
    seconds (the driver's default when none) for the menu to open."""
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", timeout)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} > {label}"


def choose_theme(app, theme: str) -> None:
    """Chooses the theme as the user does: in the header's theme picker when it lists it, else as
    the current theme (the Options' colour schemes choose it so), which the window puts on as it
    starts again; the demo song is opened again on the new page. Waits until the root carries
    the theme."""
    app.wait_for("const s = document.querySelector('select[aria-label=Theme]'); return !!s && !s.disabled;", 20)
    picked = app.js(
        "const s = document.querySelector('select[aria-label=Theme]');"
        "if (![...s.options].some((o) => o.value === arguments[0])) return false;"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]);"
        "s.dispatchEvent(new Event('change', {bubbles: true})); return true;",
        theme,
    )
    if not picked:
        chosen = app.call("theme_set_current", {"id": theme})
        assert chosen["ok"], chosen
        app.js("window.__beforeThemeReload = true; location.reload();")
        app.wait_for("return !window.__beforeThemeReload && document.querySelector('.transport') !== null;", 30)
        # The new page opens the song again, as a start with it would.
        song = app.call("demo_song")
        assert song["ok"] and app.call("open_document", {"path": song["value"]})["ok"]
        app.wait_for("return document.querySelector('.tab-viewport') !== null;", 30)
    app.wait_for("return document.documentElement.getAttribute('data-theme') === " + json.dumps(theme) + ";", 20)


def view_option(app, label: str) -> None:
    """Flips a View menu option through the menu bar."""
    app.js("[...document.querySelectorAll('.menu-bar [role=menuitem]')].find((b) => b.textContent.trim().startsWith('View')).click();")
    app.wait_for(f"return [...document.querySelectorAll('[role=menuitem], [role=menuitemcheckbox]')].some((b) => b.textContent.includes({label!r}));", 10)
    app.js("[...document.querySelectorAll('[role=menuitem], [role=menuitemcheckbox]')].find((b) => b.textContent.includes(arguments[0])).click();", label)


def open_demo(app, needs: CommandNeeds, *ready: str) -> dict:
    """Opens the demo song once the test's commands are there (skipping, naming them, when they
    are not), waits for an element matching each of the `ready` selectors and lets the page
    settle; the opened document."""
    needs.need(app)
    song = app.call("demo_song")
    assert song["ok"], song
    opened = app.call("open_document", {"path": song["value"]})
    assert opened["ok"], opened
    for selector in ready:
        app.wait_for(f"return document.querySelector({json.dumps(selector)}) !== null;", 20)
    settle(app)
    return opened["value"]


@pytest.fixture
def home(request, tmp_path):
    """A private HOME with XDG folders, as the program sees them: a returning user's, with the
    plug-ins of the machine scanned, or for a test about a first start an empty one."""
    return private_home(tmp_path, plugins_scanned=not request.node.get_closest_marker("first_run"))


# ---- JACK

JACKD = shutil.which("jackd") or ("/usr/bin/jackd" if Path("/usr/bin/jackd").exists() else None)
JACK_REC = shutil.which("jack_rec")
JACK_LSP = shutil.which("jack_lsp")
# The program's output client and ports (two channels on the dummy backend's two playback ports).
OUTPUT_PORTS = ("Tunvale output:out_1", "Tunvale output:out_2")
# Held while a server lives, as the audio tests' servers do: dummy servers started side by side
# refuse each other's clients. They see each other through /dev/shm, so a run in a /dev/shm of its
# own (own-shm.sh) keeps its lock there and waits for no other file's servers.
JACK_LOCK = (Path("/dev/shm") if os.environ.get("TUNVALE_E2E_OWN_SHM") else Path(tempfile.gettempdir())) / "tunvale-jack-tests.lock"
_jack_names = itertools.count()


@dataclass
class Recording:
    frames: int
    rate: int
    peak: float  # the largest sample of any channel, 0 to 1
    path: Path | None = None  # the take (16-bit WAV), for tests that measure more than its peak


class JackServer:
    """jackd on the dummy backend (no sound card, no real-time scheduling, synchronous: a cycle
    waits for every client, so a loaded machine slows cycles down rather than dropping clients)
    under a name of its own, which its clients find through JACK_DEFAULT_SERVER."""

    def __init__(self, folder: Path, playback: int = 2):
        self.folder = folder
        self.playback = playback  # the dummy card's playback ports
        self.name = f"tunvale-e2e-{os.getpid()}-{next(_jack_names)}"
        self.env = {"JACK_DEFAULT_SERVER": self.name, "JACK_NO_START_SERVER": "1"}
        self.log_path = folder / "jackd.log"
        self.proc: subprocess.Popen | None = None
        self._lock = None
        self._takes = itertools.count()

    def start(self) -> str | None:
        """Starts the server and waits until it answers; the reason when it does not."""
        if JACKD is None or JACK_LSP is None or JACK_REC is None:
            return "jackd, jack_lsp or jack_rec is not installed (Debian package jackd2)"
        self._lock = open(JACK_LOCK, "a")
        end = time.monotonic() + 60 * TIMEOUT_SCALE
        while True:
            try:
                fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > end:
                    return f"another test's JACK server held {JACK_LOCK} for too long"
                time.sleep(0.1)
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                [JACKD, "--name", self.name, "--no-realtime", "--sync", "-d", "dummy", "-r", "48000", "-p", "256", "-P", str(self.playback)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            )
        end = time.monotonic() + 15 * TIMEOUT_SCALE
        while True:
            if self.proc.poll() is not None:
                self.proc = None
                return f"jackd ended at start-up: {self.log().strip()}"
            if "system:playback_1" in self._run([JACK_LSP], 10).stdout:
                return None
            if time.monotonic() > end:
                return f"jackd did not answer within {15 * TIMEOUT_SCALE:g} s: {self.log().strip()}"
            time.sleep(0.1)

    def stop(self) -> None:
        """Stops the server (SIGTERM, SIGKILL when it lingers) and lets the next one start."""
        if self.proc is not None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10 * TIMEOUT_SCALE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None
        if self._lock is not None:
            self._lock.close()
            self._lock = None

    def log(self) -> str:
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def _run(self, argv: list[str], timeout: float) -> subprocess.CompletedProcess:
        try:
            return subprocess.run(argv, env=dict(os.environ, **self.env), capture_output=True, text=True,
                                  timeout=timeout * TIMEOUT_SCALE)
        except subprocess.TimeoutExpired as expired:
            return subprocess.CompletedProcess(argv, -1, expired.stdout or "", expired.stderr or "")

    def record(self, seconds: int, ports=OUTPUT_PORTS) -> Recording:
        """Records `seconds` of the ports with jack_rec and measures what it got."""
        path = self.folder / f"take-{next(self._takes)}.wav"
        done = self._run([JACK_REC, "-f", str(path), "-d", str(seconds), "-b", "16", *ports], seconds + 30)
        assert done.returncode == 0 and path.exists(), f"jack_rec failed ({done.returncode}): {done.stderr}"
        with wave.open(str(path)) as take:
            frames, rate, width = take.getnframes(), take.getframerate(), take.getsampwidth()
            data = take.readframes(frames)
        assert width == 2, f"jack_rec wrote {8 * width}-bit samples"
        samples = struct.unpack(f"<{len(data) // 2}h", data)
        return Recording(frames, rate, max((abs(x) for x in samples), default=0) / 32768.0, path)


def _jack_for(request, home) -> JackServer | None:
    """The running server of a test marked `jack`, with the settings that name it written; none
    for other tests."""
    if not request.node.get_closest_marker("jack"):
        return None
    server = request.getfixturevalue("jack_server")
    data = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale"
    data.mkdir(parents=True, exist_ok=True)
    (data / "audio-settings.json").write_text(json.dumps({"setup": {"driver": "jack"}}), encoding="utf-8")
    return server


@pytest.fixture
def jack_server(request, tmp_path):
    """A JACK server for the test; it skips, with the reason, when none can run. The marker
    `jack(playback=n)` gives the dummy card n playback ports (2 without)."""
    folder = tmp_path / "jack"
    folder.mkdir()
    marker = request.node.get_closest_marker("jack")
    server = JackServer(folder, int(marker.kwargs.get("playback", 2)) if marker else 2)
    try:
        problem = server.start()
        if problem:
            pytest.skip(f"no JACK server for this test: {problem}")
        yield server
    finally:
        server.stop()


class _Server:
    """Serves the built page on 127.0.0.1 for the page-only runs."""

    def __init__(self, folder: Path):
        handler = functools.partial(_QuietHandler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/index.html"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class App(Driven):
    """A driven window of the program and helpers to run scripts in its page."""

    def __init__(self, driver, page_only: bool, dialog_answers: Path, jack: JackServer | None = None, dialog_log: Path | None = None):
        super().__init__(driver, dialog_answers)
        self.page_only = page_only
        self.jack = jack  # the test's JACK server, for tests marked `jack`
        self.dialog_log = dialog_log

    def dialogs(self) -> list[dict]:
        """The dialogs the program answered so far: {kind, title, text}, in order."""
        if self.dialog_log is None or not self.dialog_log.exists():
            return []
        return [json.loads(line) for line in self.dialog_log.read_text().splitlines() if line.strip()]

    def build(self, tree: dict, parent: str = "body") -> None:
        """Adds markup to the page from a tree of {tag, class, attrs, style, text, children},
        element by element."""
        self.js(BUILD_SCRIPT, json.dumps(tree), parent)

    def style(self, selector: str, prop: str, pseudo: str | None = None) -> str:
        return self.js(
            "const el = document.querySelector(arguments[0]);"
            "return el ? getComputedStyle(el, arguments[2]).getPropertyValue(arguments[1]).trim() : null;",
            selector,
            prop,
            pseudo,
        )

    def set_root_theme(self, theme_id: str | None, scheme: str | None, tokens: dict | None = None) -> None:
        """Puts theme state on the root the way applying a theme does."""
        self.js(
            "const root = document.documentElement;"
            "if (arguments[0] === null) root.removeAttribute('data-theme'); else root.setAttribute('data-theme', arguments[0]);"
            "if (arguments[1] === null) root.style.removeProperty('color-scheme'); else root.style.setProperty('color-scheme', arguments[1]);"
            "for (const [k, v] of Object.entries(arguments[2])) root.style.setProperty('--' + k, v);",
            theme_id,
            scheme,
            tokens or {},
        )

    def inner_width(self) -> int:
        return self.js("return window.innerWidth;")

    def set_inner_width(self, width: int) -> None:
        """Resizes the window until the page is exactly width CSS pixels wide."""
        for _ in range(6):
            rect = self.driver.get_window_rect()
            delta = width - self.inner_width()
            if delta == 0:
                return
            self.driver.set_window_rect(width=rect["width"] + delta, height=rect["height"])
            time.sleep(0.2)
        assert self.inner_width() == width


BUILD_SCRIPT = """
const tree = JSON.parse(arguments[0]);
const parent = document.querySelector(arguments[1]);
function make(node) {
  const el = document.createElement(node.tag || 'div');
  if (node.class) el.className = node.class;
  for (const [k, v] of Object.entries(node.attrs || {})) el.setAttribute(k, v);
  for (const [k, v] of Object.entries(node.style || {})) el.style.setProperty(k, v);
  if (node.text) el.textContent = node.text;
  for (const child of node.children || []) el.append(make(child));
  return el;
}
parent.append(make(tree));
"""


@pytest.fixture
def app(request, home, tmp_path):
    """The main window of the real program (or, page-only, the built page in a browser)."""
    from selenium.webdriver.webkitgtk.options import Options

    page_only = bool(PAGE_ONLY)
    if not page_only and not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet: the end-to-end tests run once the desktop program exists")
    if page_only and request.node.get_closest_marker("backend"):
        pytest.skip("needs the real program's back end")
    if page_only and not (DIST / "index.html").exists():
        pytest.skip(f"no built front end in {DIST}")

    # Set up before the program starts and, being asked for here, torn down after it has ended.
    jack = None if page_only else _jack_for(request, home)

    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    name = request.node.name.replace("/", "_")
    dialog_answers = tmp_path / "dialog-answers.jsonl"
    dialog_answers.touch()
    dialog_log = tmp_path / "dialog-log.jsonl"
    env = dict(os.environ, **home, **HEADLESS_ENV, TUNVALE_AUTOMATION_DIALOGS=str(dialog_answers), TUNVALE_AUTOMATION_DIALOG_LOG=str(dialog_log))
    if jack is not None:
        env.update(jack.env)
    proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
    options = Options()
    # WebKitWebDriver matches the browser name against the name the program gives its
    # automation sessions (Selenium's default is "MiniBrowser").
    if not page_only:
        options.set_capability("browserName", "Tunvale")
    options.binary_location = PAGE_ONLY if page_only else str(DESKTOP)
    options.add_argument("--automation")
    extra = request.node.get_closest_marker("program_args")
    for arg in (extra.args if extra else ()):
        options.add_argument(str(arg(tmp_path) if callable(arg) else arg))
    server = _Server(DIST) if page_only else None
    driver = None
    try:
        driver = new_session(webdriver, url, options, ARTIFACTS / f"{name}.driver.log")
        driver.set_script_timeout(20 * TIMEOUT_SCALE)
        if server:
            driver.get(server.url)
        a = App(driver, page_only, dialog_answers, jack, dialog_log)
        # The main window puts the chosen theme on as it starts; a test that sets theme state on
        # the root itself comes after it, never racing it.
        if request.node.get_closest_marker("first_run"):
            page_started(a, PAGE_START, theme=not page_only)
        else:
            # The set-up wizard and the guitar set-up open by themselves over everything on a first
            # start: every test that is not about that starts as a returning user, with the
            # markers stored.
            returning_user(a, PAGE_START, theme=not page_only)
        yield a
    finally:
        end_session(driver, proc, log, ARTIFACTS / f"{name}.png" if went_wrong(request) else None)
        if server:
            server.close()
        if not page_only:
            # The program ends by itself once the driver lets it go (its clean exit removes the
            # crash marker); the next test's program must not find it still holding the
            # single-instance name on the session bus.
            if not wait_for_clean_exit(home):
                ended = end_programs_of(home)
                pytest.fail(f"the program did not reach its clean exit; {len(ended)} of its processes were ended")


def midi_clip_point(app, clip: str):
    """A point on the MIDI clip `clip` in the arrangement, the clip scrolled into view, or None;
    the point is taken and checked to be on the clip in one go, as rows move while the page
    settles on a loaded machine."""
    return app.js(
        "const el = document.querySelector(`.lane-rows-overlay .arrange-row.midi [data-clip-id=\"${arguments[0]}\"]`);"
        "if (!el) return null;"
        "el.scrollIntoView({block: 'center', inline: 'nearest'});"
        "const r = el.getBoundingClientRect();"
        "const x = Math.round(r.left + Math.min(20, r.width / 2)), y = Math.round(r.top + r.height / 2);"
        "const hit = document.elementFromPoint(x, y);"
        "return hit && hit.closest('[data-clip-id]') === el ? [x, y] : null;",
        clip,
    )


def show_plugin_list(app) -> None:
    """Shows the browser, if it is hidden, on its Plug-ins list, and waits for the list's folders."""
    if not app.js("return document.querySelector('.sound-browser') !== null;"):
        view_option(app, "Browser")
    app.wait_for("return document.querySelector('.sound-browser') !== null;", 10)
    app.js("[...document.querySelectorAll('.browser-categories button')].find((e) => e.textContent === 'Plug-ins').click();")
    app.wait_for("return document.querySelector('.sound-browser .plugin-tree .tree-toggle') !== null;", 60)
