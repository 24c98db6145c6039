"""The end-to-end fixture of the desktop shell: the real ortle-desktop in its automation mode,
driven through WebKitWebDriver (webkit2gtk-driver) with python3-selenium, under xvfb-run (CTest
starts pytest under it). Each test gets its own HOME and XDG folders and its own session bus, so
that the single-instance hand-over sees only the program the test started.

    TUNVALE_DESKTOP          the program (build/<preset>/apps/desktop/ortle-desktop)
    TUNVALE_E2E_ARTIFACTS    where each test leaves its screenshot and the driver's and
                             program's logs

The same conventions as the front end's own end-to-end tests (ui/e2e)."""

from __future__ import annotations

import os
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

import pytest

DESKTOP = Path(os.environ.get("TUNVALE_DESKTOP", "ortle-desktop"))
ARTIFACTS = Path(os.environ.get("TUNVALE_E2E_ARTIFACTS", "e2e-artifacts"))
# Every wait is for a condition; on a loaded machine (a whole test run beside other builds) a
# window or a page can take several times longer than on a quiet one, so bounds are scaled.
TIMEOUT_SCALE = float(os.environ.get("TUNVALE_E2E_TIMEOUT_SCALE", "3"))
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
DBUS_DAEMON = shutil.which("dbus-daemon") or "/usr/bin/dbus-daemon"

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


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def home(tmp_path):
    """A private HOME with XDG folders, as the program sees them."""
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
    (root / "Documents").mkdir()
    return {k: str(v) for k, v in folders.items()}


@pytest.fixture
def session_bus(tmp_path):
    """A session bus of the test's own; its address."""
    if not os.path.exists(DBUS_DAEMON):
        pytest.skip("dbus-daemon is not installed")
    socket_path = tmp_path / "bus"
    proc = subprocess.Popen(
        [DBUS_DAEMON, "--session", "--nofork", "--nopidfile", f"--address=unix:path={socket_path}", "--print-address=1"],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=True,
    )
    address = proc.stdout.readline().strip()
    if not address:
        proc.kill()
        proc.wait()
        pytest.skip("no session bus could be started")
    try:
        yield address
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@pytest.fixture
def program_env(home, session_bus, tmp_path):
    """The environment the program and its second starts run with."""
    env = dict(os.environ, **home, **HEADLESS_ENV)
    env["DBUS_SESSION_BUS_ADDRESS"] = session_bus
    env["TUNVALE_AUTOMATION_DIALOGS"] = str(tmp_path / "dialog-answers.jsonl")
    # In the sanitizer build every report of the program (and of its second starts) lands here,
    # and the test fails on it.
    asan = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o and not o.startswith("log_path=")]
    env["ASAN_OPTIONS"] = ":".join(asan + [f"log_path={tmp_path / 'sanitizer'}"])
    return env


class Desktop:
    """The program as the driver sees it, with helpers to run scripts in the current window."""

    def __init__(self, driver, env: dict, answers: Path):
        self.driver = driver
        self.env = env
        self.answers = answers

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

    def received(self) -> list:
        """The events the page has received so far."""
        return self.js("return window.__tunvaleAutomation.received ? window.__tunvaleAutomation.received() : null;")

    def answer_dialogs(self, *answers) -> None:
        import json

        with open(self.answers, "a", encoding="utf-8") as f:
            for a in answers:
                f.write(json.dumps(a) + "\n")

    def wait_for(self, script: str, timeout: float = 20.0):
        end = time.monotonic() + timeout * TIMEOUT_SCALE
        while True:
            value = self.js(script)
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for: {script}")
            time.sleep(0.1)

    def wait_for_bridge(self) -> None:
        self.wait_for("return document.readyState === 'complete' && !!window.__tunvaleAutomation;")


def _start_driver(env: dict, log_path: Path):
    from selenium import webdriver

    port = _free_port()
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


def _sanitizer_reports(folder: Path) -> list[str]:
    return [p.read_text(errors="replace") for p in sorted(folder.glob("sanitizer.*"))]


@pytest.fixture
def start_desktop(request, program_env, home, tmp_path):
    """Starts the program with the given arguments; the Desktop of its main window."""
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built")
    if not os.path.exists(DRIVER):
        pytest.skip("WebKitWebDriver (webkit2gtk-driver) is not installed")
    try:
        from selenium.webdriver.webkitgtk.options import Options
    except ImportError:
        pytest.skip("python3-selenium is not installed")

    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    name = request.node.name.replace("/", "_")
    started = []

    def start(*arguments: str) -> Desktop:
        proc, log, url, webdriver = _start_driver(program_env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        # The driver matches the name the program gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        for a in arguments:
            options.add_argument(a)
        started.append((proc, log, None))
        driver = webdriver.Remote(command_executor=url, options=options)
        started[-1] = (proc, log, driver)
        driver.set_script_timeout(20 * TIMEOUT_SCALE)
        desktop = Desktop(driver, program_env, tmp_path / "dialog-answers.jsonl")
        desktop.wait_for_bridge()
        return desktop

    yield start

    for proc, log, driver in started:
        if driver is not None:
            try:
                driver.switch_to.window(driver.window_handles[0])
                driver.save_screenshot(str(ARTIFACTS / f"{name}.png"))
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

    # The program ends by itself when the driver lets it go: its exit removes the crash marker,
    # and a sanitizer's report follows right after.
    marker = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "running.marker"
    end = time.monotonic() + 15 * TIMEOUT_SCALE
    while marker.exists() and time.monotonic() < end:
        time.sleep(0.1)
    time.sleep(1.0)
    assert not marker.exists(), "the program did not reach its clean exit"
    reports = _sanitizer_reports(tmp_path)
    assert not reports, "\n".join(reports)
