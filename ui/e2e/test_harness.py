"""The end-to-end harness's own bounds, without the program: a phase of a test (its set-up or its
body) that runs over its limit fails at once and names what it was waiting for, even when the
wait is a blocking read inside an `except Exception`, and a test inside the limit passes."""

from pathlib import Path

pytest_plugins = ["pytester"]

HARNESS = Path(__file__).resolve().parents[2] / "apps" / "desktop" / "e2e"


def test_a_phase_over_its_limit_fails_naming_its_wait(pytester, monkeypatch):
    monkeypatch.setenv("TUNVALE_E2E_TEST_LIMIT", "1")
    monkeypatch.setenv("TUNVALE_E2E_TIMEOUT_SCALE", "1")
    pytester.makeconftest(
        f"""
import sys, time
sys.path.insert(0, {str(HARNESS)!r})
import pytest
from tunvale_e2e import pytest_runtest_call, pytest_runtest_setup, pytest_runtest_teardown  # noqa: F401
from tunvale_e2e import waiting_for


@pytest.fixture
def slow_start():
    with waiting_for("a start that never ends"):
        time.sleep(30)
    yield
"""
    )
    pytester.makepyfile(
        """
import socket, time
from tunvale_e2e import waiting_for


def test_blocked_read():
    a, b = socket.socketpair()
    with waiting_for("an answer that never comes"):
        try:
            a.recv(1)
        except Exception:
            pass


def test_slow_set_up(slow_start):
    pass


def test_within_the_limit():
    time.sleep(0.2)
"""
    )
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", timeout=60)
    result.assert_outcomes(passed=1, failed=1, errors=1)
    result.stdout.fnmatch_lines(["*test_blocked_read: its body ran over the limit of 1 s; it was waiting for: an answer that never comes*"])
    result.stdout.fnmatch_lines(["*test_slow_set_up: its set-up ran over the limit of 1 s; it was waiting for: a start that never ends*"])
