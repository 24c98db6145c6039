"""What the end-to-end tests of the desktop shell (apps/desktop/e2e) and of the front end (ui/e2e)
share: the real ortle-desktop in its automation mode, driven through WebKitWebDriver
(webkit2gtk-driver) with python3-selenium under xvfb-run. Each conftest.py imports this module
(ui/e2e's puts this folder on sys.path first) and builds its own fixtures on it.

    TUNVALE_DESKTOP              the program (build/<preset>/apps/desktop/ortle-desktop)
    TUNVALE_E2E_ARTIFACTS        where each test leaves its screenshot and the driver's log
    TUNVALE_E2E_TIMEOUT_SCALE    how much longer than on a quiet machine every wait may take (3)
    TUNVALE_E2E_TEST_LIMIT       how long (in seconds, unscaled) each phase of a test (set-up,
                                 body, tear-down) may take before it fails, naming what it was
                                 waiting for (300)

Nothing here waits without a bound: each WebDriver request has a time limit, a program starts
only once no earlier program holds the single-instance name on its session bus, and a test that
runs over its limit fails at once with what it was waiting for, rather than hanging until CTest
ends the whole file."""

from __future__ import annotations

import contextlib
import fcntl
import functools
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import warnings
from pathlib import Path

import pytest

DESKTOP = Path(os.environ.get("TUNVALE_DESKTOP", "ortle-desktop"))
ARTIFACTS = Path(os.environ.get("TUNVALE_E2E_ARTIFACTS", "e2e-artifacts"))
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
# Every wait is for a condition; on a loaded machine (a whole test run beside other builds) a
# window or a page can take several times longer than on a quiet one, so bounds are scaled.
TIMEOUT_SCALE = float(os.environ.get("TUNVALE_E2E_TIMEOUT_SCALE", "3"))
# Each phase of a test fails after this long, naming what it was waiting for.
TEST_LIMIT = float(os.environ.get("TUNVALE_E2E_TEST_LIMIT", "300")) * TIMEOUT_SCALE
# A single WebDriver request (a script, a command's answer, a new session, which starts the
# program) that gets no answer within this long fails: the script timeout the fixtures set is
# 20 s (scaled), so only a driver or program that stopped answering comes near it.
REQUEST_LIMIT = 60 * TIMEOUT_SCALE
# The program's single-instance name on the session bus (kAppIdentifier).
APP_BUS_NAME = "com.nadrel.tunvale"
DBUS_SEND = shutil.which("dbus-send") or "/usr/bin/dbus-send"

# For the web view only, never the program's defaults: software rendering (Xvfb has no GPU), no
# accessibility bus, and the web process sandbox off (it needs user namespaces that containers
# often lack).
HEADLESS_ENV = {
    "LIBGL_ALWAYS_SOFTWARE": "1",
    "NO_AT_BRIDGE": "1",
    "GTK_A11Y": "none",
    "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1",
}


def pytest_sessionfinish(session, exitstatus):
    # Nothing ran but skips: tell CTest the tests were skipped (status 77), not passed.
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is None:
        return
    ran = sum(len(reporter.stats.get(k, [])) for k in ("passed", "failed", "error"))
    if ran == 0 and reporter.stats.get("skipped"):
        session.exitstatus = 77


# What the running test waits for, innermost last: the text a test that runs over its limit
# fails with.
_waiting: list[str] = []


@contextlib.contextmanager
def waiting_for(what: str):
    """Names what the code inside waits for, for the message of a test that runs over its limit."""
    _waiting.append(what)
    try:
        yield
    finally:
        _waiting.pop()


def lost_answer(error: Exception) -> bool:
    """Whether the driver lost a script's answer (see Driven.wait_for), not the script failing."""
    return type(error).__name__ == "WebDriverException" and "Could not parse script result" in str(error)


def _short(text: str, limit: int = 300) -> str:
    text = " ".join(str(text).split())
    return text if len(text) <= limit else text[: limit - 1] + "…"


class _OverLimit:
    """Arms SIGALRM for one phase of a test; when it goes off, the phase fails (pytest's Failed,
    which no `except Exception` of a test or helper swallows) naming what it was waiting for."""

    def __init__(self, item, phase: str):
        self.item, self.phase = item, phase

    def __enter__(self):
        _waiting.clear()
        self.previous = signal.signal(signal.SIGALRM, self._expired)
        signal.setitimer(signal.ITIMER_REAL, TEST_LIMIT)
        return self

    def __exit__(self, *exc):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.previous)
        return False

    def _expired(self, _signum, _frame):
        what = " < ".join(_short(w) for w in reversed(_waiting)) or "nothing named (see the traceback)"
        pytest.fail(f"{self.item.name}: its {self.phase} ran over the limit of {TEST_LIMIT:g} s; "
                    f"it was waiting for: {what}", pytrace=True)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_setup(item):
    with _OverLimit(item, "set-up"):
        yield


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    with _OverLimit(item, "body"):
        yield


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_teardown(item):
    with _OverLimit(item, "tear-down"):
        yield


def pytest_runtest_makereport(item, call):
    # Each phase's outcome stays on the test, for fixtures that look at it as they end.
    if call.when in ("setup", "call"):
        setattr(item, f"outcome_{call.when}_failed", call.excinfo is not None)


def went_wrong(request) -> bool:
    """Whether the test's set-up or body failed, or did not come to its end."""
    return getattr(request.node, "outcome_setup_failed", True) or getattr(request.node, "outcome_call_failed", True)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def command_driver() -> Path:
    """The command driver of the program's build: TUNVALE_COMMAND_DRIVER, else
    <build>/tools/command-driver beside the program (it may not exist)."""
    return Path(os.environ.get("TUNVALE_COMMAND_DRIVER") or DESKTOP.resolve().parents[2] / "tools" / "command-driver")


@functools.cache
def scanned_plugins() -> tuple[Path, bytes] | None:
    """What a scan of this machine's plug-ins leaves in a home: the plug-in cache's place below
    XDG_DATA_HOME and its bytes, or None without a command driver to scan with.

    A program that starts in a home without the cache scans every plug-in file on the machine (a
    Debian machine with the plug-in packages the tests use has about 400: some 5 s of CPU in
    child processes at every start, the largest part of a start's cost). A home that has it
    starts as a returning user's does: the program's scan only looks at each file's size and
    time and scans what changed since (here, its own build's plug-in). The cache is made once per
    build by the command driver's rescan, under a lock that the test programs running side by
    side share, and again once the driver or the program is newer than it."""
    driver = command_driver()
    if not driver.is_file():
        return None
    folder = driver.parent / "e2e-plugin-scan"
    folder.mkdir(exist_ok=True)
    made, place = folder / "plugin-cache.json", folder / "place.txt"
    newest = max(driver.stat().st_mtime, DESKTOP.stat().st_mtime if DESKTOP.exists() else 0)
    with open(folder / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (made.is_file() and place.is_file() and made.stat().st_mtime >= newest):
            scratch = Path(tempfile.mkdtemp(prefix="e2e-plugin-scan-", dir=folder))
            try:
                env = {**os.environ, **private_home(scratch, plugins_scanned=False)}
                request = json.dumps({"cmd": "rescan_plugins", "args": {"retrySkipped": False}}) + "\n"
                with waiting_for("the command driver's scan of the machine's plug-ins"):
                    ran = subprocess.run([str(driver)], input=request, env=env, capture_output=True, text=True,
                                         timeout=300 * TIMEOUT_SCALE)
                answers = [json.loads(line) for line in ran.stdout.splitlines() if line.startswith("{")]
                data = Path(env["XDG_DATA_HOME"])
                found = sorted(data.rglob("plugin-cache.json"))
                if ran.returncode != 0 or not any("ok" in a for a in answers) or len(found) != 1:
                    # The homes then start as a new user's do, scanning for themselves: slower, and
                    # what the tests check is the same.
                    warnings.warn(f"the command driver's plug-in scan did not leave one plug-in cache "
                                  f"(status {ran.returncode}, {len(found)} caches): {ran.stdout[-1500:]} {ran.stderr[-1500:]}")
                    return None
                shutil.copyfile(found[0], made.with_suffix(".new"))
                place.write_text(str(found[0].relative_to(data)), encoding="utf-8")
                made.with_suffix(".new").replace(made)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
        return Path(place.read_text(encoding="utf-8")), made.read_bytes()


def private_home(tmp_path: Path, documents: bool = False, plugins_scanned: bool = True) -> dict:
    """A private HOME with XDG folders below tmp_path (and a Documents folder when asked), as the
    environment variables the program reads. Unless told otherwise it holds the plug-in cache
    of a scan of this machine (scanned_plugins), as a returning user's home does; a test about a
    first start asks for a home without it."""
    root = tmp_path / "home"
    folders = {
        "HOME": root,
        "XDG_CONFIG_HOME": root / ".config",
        "XDG_DATA_HOME": root / ".local" / "share",
        "XDG_STATE_HOME": root / ".local" / "state",
        "XDG_CACHE_HOME": root / ".cache",
        "XDG_RUNTIME_DIR": tmp_path / "runtime",
    }
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    folders["XDG_RUNTIME_DIR"].chmod(0o700)
    if documents:
        (root / "Documents").mkdir()
    scanned = scanned_plugins() if plugins_scanned else None
    if scanned is not None:
        cache = folders["XDG_DATA_HOME"] / scanned[0]
        cache.parent.mkdir(parents=True, exist_ok=True)
        cache.write_bytes(scanned[1])
    return {k: str(v) for k, v in folders.items()}


class Driven:
    """A driven window of the program, with helpers to run scripts in its page."""

    # How long wait_for waits by default, in seconds on a quiet machine.
    WAIT = 10.0

    def __init__(self, driver, dialog_answers: Path):
        self.driver = driver
        self.dialog_answers = dialog_answers

    def answer_dialog(self, *answers) -> None:
        """Queues the answers of the next native dialogs, in order (JSON: a path, a list of paths
        or null for open; a path or null for save; true for OK or false for a message)."""
        with open(self.dialog_answers, "a", encoding="utf-8") as queue:
            for answer in answers:
                queue.write(json.dumps(answer) + "\n")

    def js(self, script: str, *args):
        with waiting_for(f"the page's answer to the script {script}"):
            return self.driver.execute_script(script, *args)

    def call(self, name: str, args: dict | None = None, kind: str = "command") -> dict:
        """Runs a command (or a shell operation) through the page's bridge: {ok: true, value} or
        {ok: false, reason}."""
        with waiting_for(f"the answer to the {kind} {name} {_short(json.dumps(args or {}), 120)}"):
            return self._call(name, args, kind)

    def _call(self, name: str, args: dict | None, kind: str) -> dict:
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.__tunvaleAutomation.call(arguments[0], arguments[1], arguments[2])"
            ".then(done, (e) => done({ok: false, reason: String(e)}));",
            kind,
            name,
            args or {},
        )

    def wait_for(self, script: str, timeout: float | None = None):
        """The script's first truthy value, polled until `timeout` (scaled) has passed.

        WebKitWebDriver now and then answers a script with "Could not parse script result" when
        the machine is loaded, though the script returns a plain value: a poll only reads the page,
        so that answer counts as one more poll that did not see the value yet."""
        end = time.monotonic() + (self.WAIT if timeout is None else timeout) * TIMEOUT_SCALE
        lost = None
        with waiting_for(f"the page to give true for: {script}"):
            while True:
                try:
                    value = self.js(script)
                except Exception as error:  # selenium's WebDriverException; selenium is imported late
                    if not lost_answer(error):
                        raise
                    lost, value = error, None
                if value:
                    return value
                if time.monotonic() > end:
                    also = f" (the driver's last lost answer: {_short(lost, 120)})" if lost is not None else ""
                    raise AssertionError(f"timed out waiting for: {script}{also}")
                time.sleep(0.1)

    def choose(self, select: str, value: str, chosen: str, timeout: float | None = None) -> None:
        """Picks `value` in the select `select` (CSS) as a user would, once the select offers it,
        and waits until `chosen` (CSS) is on the page. A select whose options arrive after the
        select itself would drop a value set before them, so the value is set only once it is an
        option, and set again while `chosen` has not appeared."""
        script = (
            "if (document.querySelector(arguments[2]) !== null) return 'chosen';"
            "const s = document.querySelector(arguments[0]);"
            "if (s === null || ![...s.options].some((o) => o.value === arguments[1])) return 'waiting';"
            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);"
            "s.dispatchEvent(new Event('change', {bubbles: true}));"
            "return 'set';"
        )
        end = time.monotonic() + (self.WAIT if timeout is None else timeout) * TIMEOUT_SCALE
        last_set = None
        with waiting_for(f"{chosen} after choosing {value!r} in {select}"):
            while True:
                now = time.monotonic()
                if last_set is None or now - last_set > 2.0:
                    state = self.js(script, select, value, chosen)
                    if state == "set":
                        last_set = now
                else:
                    state = "chosen" if self.js("return document.querySelector(arguments[0]) !== null;", chosen) else "set"
                if state == "chosen":
                    return
                if now > end:
                    raise AssertionError(f"timed out choosing {value!r} in {select}: {chosen} did not appear ({state})")
                time.sleep(0.1)


# What a returning user's storage holds: with these markers neither the set-up wizard nor the
# guitar set-up opens by itself over the window, as both do on a first start.
_RETURNING_USER_MARKERS = (
    "localStorage.setItem('tunvale.welcomeSeen', '1'); localStorage.setItem('tunvale.firstRun', 'skipped');"
    "localStorage.setItem('tunvale.setup', '{\"state\":\"skipped\"}');"
)


def _page_drawn(theme: bool) -> str:
    return "document.querySelector('#root > *') !== null" + (" && document.documentElement.hasAttribute('data-theme')" if theme else "")


def page_started(app: Driven, limit: float, theme: bool = True) -> None:
    """Waits until the page has drawn and, in the program (`theme`; a page served alone has no main
    window to put one on), the main window has put the chosen theme on: a script that sets theme
    state on the root comes after it, never racing it."""
    app.wait_for(f"return {_page_drawn(theme)};", limit)


def returning_user(app: Driven, limit: float = 60.0, theme: bool = True) -> None:
    """Makes the window's page a returning user's: once the page has started, stores the first-run
    markers and reloads, then waits until the reloaded page has drawn (and put its theme on)."""
    page_started(app, limit, theme)
    app.js("window.__tunvaleBeforeReload = true;" + _RETURNING_USER_MARKERS + "location.reload();")
    app.wait_for(f"return !window.__tunvaleBeforeReload && {_page_drawn(theme)};", limit)


def covering_dialog(app: Driven) -> str | None:
    """What covers the window, when a dialog's scrim does: its heading (or the start of its text);
    none when nothing does."""
    return app.js(
        "const s = document.querySelector('.scrim'); if (!s) return null;"
        "const h = s.querySelector('h1, h2, h3, [role=heading]');"
        "return ((h ? h.textContent : s.textContent) || '').trim().slice(0, 120) || 'a dialog without text';"
    )


def require_uncovered(app: Driven, before: str) -> None:
    """Ends a bench with a sentence naming the dialog when a scrim covers the window before
    `before`: the keys and clicks it sends would go to that dialog, and its figures would time
    something else."""
    covered = covering_dialog(app)
    if covered is not None:
        raise SystemExit(f"a dialog (\"{covered}\") covered the window before {before}; the bench would have typed into it")


def bus_name_holder(env: dict) -> int | None:
    """The process id of the program that holds the single-instance name on the session bus of
    `env`; none when no program holds it (or there is no bus to ask: the program then runs on its
    own)."""
    if not env.get("DBUS_SESSION_BUS_ADDRESS") or not os.path.exists(DBUS_SEND):
        return None
    try:
        asked = subprocess.run(
            [DBUS_SEND, "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{APP_BUS_NAME}"],
            env=env, capture_output=True, text=True, timeout=10 * TIMEOUT_SCALE)
    except subprocess.TimeoutExpired:
        return None
    if asked.returncode != 0:
        return None
    words = asked.stdout.split()
    return int(words[-1]) if words and words[-1].isdigit() else None


def _process_text(pid: int) -> str:
    """What a process is, for a message: its command line and state."""
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return f"process {pid}, ended"
    return f"process {pid} ({_short(command, 120)}), state {state}"


def wait_for_free_bus_name(env: dict) -> None:
    """Waits until no earlier program holds the single-instance name on the bus the next program
    starts on: a start that finds it held hands its arguments to that program and ends, and the
    driver would wait for a window that never opens. An earlier program that keeps the name fails
    the start, named, and is ended so that the tests after it start."""
    end = time.monotonic() + 30 * TIMEOUT_SCALE
    with waiting_for(f"an earlier program to give up the single-instance name {APP_BUS_NAME}"):
        while True:
            holder = bus_name_holder(env)
            if holder is None:
                return
            if time.monotonic() > end:
                described = _process_text(holder)
                try:
                    os.kill(holder, signal.SIGKILL)
                except OSError:
                    pass
                raise RuntimeError(
                    f"an earlier program ({described}) still held the single-instance name {APP_BUS_NAME} "
                    f"{30 * TIMEOUT_SCALE:g} s after its test let it go, so a new start would have handed over to it "
                    "and never opened a window; it was ended")
            time.sleep(0.1)


def start_driver(env: dict, log_path: Path):
    """Starts WebKitWebDriver on a free port with the environment, once no earlier program holds
    the single-instance name on its session bus; its process, the open log, its address and
    selenium's webdriver module, whose requests are bounded (REQUEST_LIMIT)."""
    from selenium import webdriver
    from selenium.webdriver.remote.remote_connection import RemoteConnection

    RemoteConnection.set_timeout(REQUEST_LIMIT)
    wait_for_free_bus_name(env)
    port = free_port()
    log = open(log_path, "wb")
    proc = subprocess.Popen([DRIVER, f"--port={port}", "--host=127.0.0.1"], env=env, stdout=log, stderr=subprocess.STDOUT)
    url = f"http://127.0.0.1:{port}"
    end = time.monotonic() + 20 * TIMEOUT_SCALE
    with waiting_for("WebKitWebDriver to listen"):
        while True:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                    break
            except OSError:
                if proc.poll() is not None or time.monotonic() > end:
                    log.close()
                    raise RuntimeError(f"WebKitWebDriver did not start; see {log_path}")
                time.sleep(0.1)
    return proc, log, url, webdriver


# How long a program may take to open its first window for a new driver session, in seconds on a
# quiet machine (scaled): a program that never opens one (it ended, or hangs at its start) would
# otherwise hold the session request until the test's own limit.
SESSION_LIMIT = 60.0


class NoWindow(AssertionError):
    """The program did not open its window for the driver's session within the limit."""


def new_session(webdriver, url: str, options, log_path: Path | None = None, limit: float = SESSION_LIMIT):
    """A driver session with the program (webdriver.Remote), or NoWindow with the program's and the
    driver's output so far when the window does not come within `limit` (scaled) seconds. The
    caller ends the driver, which ends the program it started."""
    made: dict = {}

    def connect():
        try:
            made["driver"] = webdriver.Remote(command_executor=url, options=options)
        except BaseException as failure:  # handed to the waiting thread
            made["failure"] = failure

    thread = threading.Thread(target=connect, daemon=True, name="new-session")
    thread.start()
    with waiting_for("the program to start and open its window for the WebDriver session"):
        thread.join(limit * TIMEOUT_SCALE)
    if "driver" in made:
        return made["driver"]
    output = log_path.read_text(errors="replace").strip() if log_path and log_path.exists() else ""
    if thread.is_alive():
        raise NoWindow(f"the program opened no window within {limit * TIMEOUT_SCALE:g} s; its output:\n{output}")
    raise NoWindow(f"the driver's session failed ({made.get('failure')!r}); the program's output:\n{output}")


def end_session(driver, proc, log, screenshot: Path | None, first_window: bool = False) -> None:
    """Keeps a screenshot of the current window (of the session's first one when asked) when a
    path is given, ends the session (which lets the program go) and stops the driver. Fixtures
    give one for a test that went wrong: the views' own screenshots are taken by their tests, and
    a software-rendered capture of a whole window takes seconds."""
    if driver is not None:
        try:
            if screenshot is not None:
                if first_window:
                    driver.switch_to.window(driver.window_handles[0])
                driver.save_screenshot(str(screenshot))
        except Exception:
            pass
        try:
            driver.quit()
        except Exception:
            pass
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    log.close()


def wait_for_clean_exit(home: dict) -> bool:
    """Waits until the program has ended by itself: its clean exit removes the crash marker.
    Whether it did within the (scaled) time."""
    marker = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "running.marker"
    end = time.monotonic() + 15 * TIMEOUT_SCALE
    with waiting_for("the program's clean exit (its crash marker to go)"):
        while marker.exists() and time.monotonic() < end:
            time.sleep(0.1)
    return not marker.exists()


def end_programs_of(home: dict) -> list[int]:
    """Kills every process that runs with this test's private HOME: a program still running after
    its session would keep the single-instance name, and the next test's program would hand its
    start over to it and never open a window. The ids of the processes ended."""
    wanted = f"HOME={home['HOME']}".encode()
    ended = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if wanted not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            os.kill(int(entry.name), signal.SIGKILL)
            ended.append(int(entry.name))
        except OSError:
            pass
    # A killed process holds its files and its name on the bus until it has really gone; the
    # next start must not find it still there.
    end = time.monotonic() + 10 * TIMEOUT_SCALE
    with waiting_for(f"the ended processes {ended} to go"):
        while time.monotonic() < end and any(_alive(pid) for pid in ended):
            time.sleep(0.05)
    return ended


def _alive(pid: int) -> bool:
    """Whether a process still runs (a zombie has let go of everything but its entry)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False

