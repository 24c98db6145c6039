"""What the end-to-end tests of the desktop shell (apps/desktop/e2e) and of the front end (ui/e2e)
share: the real ortle-desktop in its automation mode, driven through WebKitWebDriver
(webkit2gtk-driver) with python3-selenium under xvfb-run. Each conftest.py imports this module
(ui/e2e's puts this folder on sys.path first) and builds its own fixtures on it.

    TUNVALE_DESKTOP              the program (build/<preset>/apps/desktop/ortle-desktop)
    TUNVALE_E2E_ARTIFACTS        where each test leaves its screenshot and the driver's log
    TUNVALE_E2E_TIMEOUT_SCALE    how much longer than on a quiet machine every wait may take (3)"""

from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

DESKTOP = Path(os.environ.get("TUNVALE_DESKTOP", "ortle-desktop"))
ARTIFACTS = Path(os.environ.get("TUNVALE_E2E_ARTIFACTS", "e2e-artifacts"))
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
# Every wait is for a condition; on a loaded machine (a whole test run beside other builds) a
# window or a page can take several times longer than on a quiet one, so bounds are scaled.
TIMEOUT_SCALE = float(os.environ.get("TUNVALE_E2E_TIMEOUT_SCALE", "3"))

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


def private_home(tmp_path: Path, documents: bool = False) -> dict:
    """A private HOME with XDG folders below tmp_path (and a Documents folder when asked), as the
    environment variables the program reads."""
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
        return self.driver.execute_script(script, *args)

    def call(self, name: str, args: dict | None = None, kind: str = "command") -> dict:
        """Runs a command (or a shell operation) through the page's bridge: {ok: true, value} or
        {ok: false, reason}."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.__tunvaleAutomation.call(arguments[0], arguments[1], arguments[2])"
            ".then(done, (e) => done({ok: false, reason: String(e)}));",
            kind,
            name,
            args or {},
        )

    def wait_for(self, script: str, timeout: float | None = None):
        """The script's first truthy value, polled until `timeout` (scaled) has passed."""
        end = time.monotonic() + (self.WAIT if timeout is None else timeout) * TIMEOUT_SCALE
        while True:
            value = self.js(script)
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for: {script}")
            time.sleep(0.1)


def start_driver(env: dict, log_path: Path):
    """Starts WebKitWebDriver on a free port with the environment; its process, the open log,
    its address and selenium's webdriver module."""
    from selenium import webdriver

    port = free_port()
    log = open(log_path, "wb")
    proc = subprocess.Popen([DRIVER, f"--port={port}", "--host=127.0.0.1"], env=env, stdout=log, stderr=subprocess.STDOUT)
    url = f"http://127.0.0.1:{port}"
    end = time.monotonic() + 20 * TIMEOUT_SCALE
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


def new_session(webdriver, url: str, options, log_path: Path, limit: float = SESSION_LIMIT):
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
    thread.join(limit * TIMEOUT_SCALE)
    if "driver" in made:
        return made["driver"]
    output = log_path.read_text(errors="replace").strip() if log_path.exists() else ""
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
    return ended

