"""The end-to-end fixture of the desktop shell: the real ortle-desktop in its automation mode,
driven through WebKitWebDriver (webkit2gtk-driver) with python3-selenium, under xvfb-run (CTest
starts pytest under it). Each test gets its own HOME and XDG folders and its own session bus, so
that the single-instance hand-over sees only the program the test started.

    TUNVALE_DESKTOP          the program (build/<preset>/apps/desktop/ortle-desktop)
    TUNVALE_E2E_ARTIFACTS    where each test leaves its screenshot and the driver's and
                             program's logs

What it shares with the front end's own end-to-end tests (ui/e2e) is in tunvale_e2e.py."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from tunvale_e2e import ARTIFACTS, DESKTOP, DRIVER, HEADLESS_ENV, TIMEOUT_SCALE
from tunvale_e2e import Driven, end_session, new_session, private_home, start_driver, wait_for_clean_exit
from tunvale_e2e import pytest_sessionfinish  # noqa: F401 (the hook that reports a run of skips to CTest)
from tunvale_e2e import pytest_runtest_makereport, went_wrong  # noqa: F401 (the hook keeps each outcome)
from tunvale_e2e import pytest_runtest_call, pytest_runtest_setup, pytest_runtest_teardown  # noqa: F401 (each phase of a test has a time limit)

DBUS_DAEMON = shutil.which("dbus-daemon") or "/usr/bin/dbus-daemon"


def pytest_configure(config):
    config.addinivalue_line("markers", "bus_refuses_name: the test's session bus refuses the program its single-instance name")


@pytest.fixture
def home(tmp_path):
    """A private HOME with XDG folders and Documents, as the program sees them."""
    return private_home(tmp_path, documents=True)


# A session bus that refuses the program its single-instance name, as a bus in disorder fails it.
REFUSING_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="mandatory"><deny own="com.nadrel.tunvale"/></policy>
</busconfig>
"""


@pytest.fixture
def session_bus(request, tmp_path):
    """A session bus of the test's own; its address. The marker `bus_refuses_name` makes it one
    that refuses the program's single-instance name."""
    if not os.path.exists(DBUS_DAEMON):
        pytest.skip("dbus-daemon is not installed")
    socket_path = tmp_path / "bus"
    config = ["--session"]
    if request.node.get_closest_marker("bus_refuses_name"):
        (tmp_path / "bus.conf").write_text(REFUSING_BUS, encoding="utf-8")
        config = [f"--config-file={tmp_path / 'bus.conf'}"]
    proc = subprocess.Popen(
        [DBUS_DAEMON, *config, "--nofork", "--nopidfile", f"--address=unix:path={socket_path}", "--print-address=1"],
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


class Desktop(Driven):
    """The program as the driver sees it, with helpers to run scripts in the current window."""

    WAIT = 20.0

    def __init__(self, driver, env: dict, answers: Path):
        super().__init__(driver, answers)
        self.env = env

    def received(self) -> list:
        """The events the page has received so far."""
        return self.js("return window.__tunvaleAutomation.received ? window.__tunvaleAutomation.received() : null;")

    def wait_for_bridge(self) -> None:
        self.wait_for("return document.readyState === 'complete' && !!window.__tunvaleAutomation;")


# What LeakSanitizer says, and nothing more, when it cannot stop a thread that is still running at
# the program's end (a busy machine): a warning that a later report may be false, not a report.
_NOT_SUSPENDED = re.compile(r"^==\d+==Running thread \d+ was not suspended\. False leaks are possible\.$")


def _sanitizer_reports(folder: Path) -> list[str]:
    """The sanitizers' reports in the program's log files; a file of those warnings alone is none."""
    reports = []
    for path in sorted(folder.glob("sanitizer.*")):
        text = path.read_text(errors="replace")
        if any(line.strip() and not _NOT_SUSPENDED.match(line.strip()) for line in text.splitlines()):
            reports.append(text)
    return reports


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
        proc, log, url, webdriver = start_driver(program_env, ARTIFACTS / f"{name}.driver.log")
        options = Options()
        # The driver matches the name the program gives its automation sessions.
        options.set_capability("browserName", "Tunvale")
        options.binary_location = str(DESKTOP)
        options.add_argument("--automation")
        for a in arguments:
            options.add_argument(a)
        started.append((proc, log, None))
        driver = new_session(webdriver, url, options, ARTIFACTS / f"{name}.driver.log")
        started[-1] = (proc, log, driver)
        driver.set_script_timeout(20 * TIMEOUT_SCALE)
        desktop = Desktop(driver, program_env, tmp_path / "dialog-answers.jsonl")
        desktop.wait_for_bridge()
        return desktop

    yield start

    for proc, log, driver in started:
        end_session(driver, proc, log, ARTIFACTS / f"{name}.png" if went_wrong(request) else None, first_window=True)

    # The program ends by itself when the driver lets it go: its exit removes the crash marker,
    # and a sanitizer's report follows right after.
    clean = wait_for_clean_exit(home)
    time.sleep(1.0)
    assert clean, "the program did not reach its clean exit"
    reports = _sanitizer_reports(tmp_path)
    assert not reports, "\n".join(reports)
