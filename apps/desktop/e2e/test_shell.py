"""The shell of the real program: the start argument, the second start, and the windows each
window may open."""

import json
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

from tunvale_e2e import ARTIFACTS, DRIVER, HEADLESS_ENV, TIMEOUT_SCALE, NoWindow, end_session, new_session, start_driver


def test_startup_path_answers_the_start_argument(start_desktop, tmp_path):
    song = tmp_path / "Start Song.KVE"
    desktop = start_desktop(str(song))
    assert desktop.call("startup_path") == {"ok": True, "value": str(song)}
    assert desktop.call("no_such_command") == {"ok": False, "reason": "Command no_such_command not found"}
    assert desktop.call("app.version", kind="shell") == {"ok": True, "value": "1.0.0"}


def test_the_page_comes_from_the_app_scheme(start_desktop):
    desktop = start_desktop()
    assert desktop.js("return location.href;") == "tunvale://app/index.html"
    assert desktop.driver.title == "Tunvale"
    # The start-up object was taken by the page; nothing of it is left for other scripts.
    assert desktop.js("return typeof window.__tunvaleShell;") == "undefined"


def test_the_main_window_shows_the_program_icon_at_each_size(start_desktop):
    if not shutil.which("xdotool") or not shutil.which("xprop"):
        pytest.skip("xdotool and xprop (x11-utils) read the window's icon")
    desktop = start_desktop()
    assert desktop.driver.title == "Tunvale"
    found = subprocess.run(["xdotool", "search", "--sync", "--name", "^Tunvale$"], capture_output=True, text=True,
                           timeout=30 * TIMEOUT_SCALE)
    windows = found.stdout.split()
    assert windows, found.stderr
    sizes = set()
    for window in windows:
        # xprop reads only part of a long property unless told a length: three images hold 82,944 pixels.
        icon = subprocess.run(["xprop", "-len", "4000000", "-id", window, "_NET_WM_ICON"], capture_output=True, text=True,
                              timeout=30 * TIMEOUT_SCALE)
        sizes |= {(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icon.stdout)}
    assert {(32, 32), (128, 128), (256, 256)} <= sizes, sizes


def test_a_second_start_from_another_folder_hands_over_the_absolute_path(start_desktop, program_env, tmp_path):
    desktop = start_desktop()
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    second = subprocess.run(
        [str(desktop_path()), "Relative Song.kve"], cwd=elsewhere, env=program_env, timeout=60, capture_output=True
    )
    assert second.returncode == 0, second.stderr
    end = time.monotonic() + 20
    while True:
        events = desktop.received()
        assert events is not None, "the page keeps no record of its events"
        opened = [e for e in events if e["event"] == "open-file"]
        if opened or time.monotonic() > end:
            break
        time.sleep(0.1)
    assert opened == [{"event": "open-file", "payload": str(elsewhere / "Relative Song.kve"), "target": None}]
    # Only one program runs: the second start went to the first and ended.
    assert desktop.call("startup_path") == {"ok": True, "value": None}


RACK = {
    "tunvalePreset": 1,
    "type": "chain",
    "folder": "chains",
    "name": "Rack",
    "needs": [{"cid": "C", "format": "vst3", "name": "Room", "path": "/usr/lib/vst3/Room.vst3", "vendor": "M"}],
    "preset": {"chain": [{"kind": "dyn.gate", "params": {"threshold": -10}}], "name": "Rack", "pluginStates": {}},
}


def _wait_for_events(desktop, names, count):
    end = time.monotonic() + 20
    while True:
        events = desktop.received()
        assert events is not None, "the page keeps no record of its events"
        found = [e for e in events if e["event"] in names]
        if len(found) >= count or time.monotonic() > end:
            return found
        time.sleep(0.1)


def test_a_preset_named_at_start_is_imported(start_desktop, home, tmp_path):
    preset = tmp_path / "Rack.TNVPRESET"
    preset.write_text(json.dumps(RACK), encoding="utf-8")
    desktop = start_desktop(str(preset))
    # The page asks for the start's preset once as it loads: that call imports it.
    chains = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "Presets" / "chains"
    end = time.monotonic() + 20
    while not (chains / "Rack.json").exists():
        assert time.monotonic() < end, "the preset named at start was not imported"
        time.sleep(0.1)
    assert json.loads((chains / "Rack.json").read_text(encoding="utf-8")) == RACK["preset"]
    # Every call imports it again, never over the stored one.
    imported = {"kind": "chain", "name": "Rack (2)", "of": "", "missing": ["Room"]}
    assert desktop.call("startup_preset") == {"ok": True, "value": imported}
    assert sorted(p.name for p in chains.iterdir()) == ["Rack _2_.json", "Rack.json"]
    # The preset is no song: nothing is opened.
    assert desktop.call("startup_path") == {"ok": True, "value": None}


def test_a_second_start_imports_its_preset_file(start_desktop, program_env, home, tmp_path):
    desktop = start_desktop()
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "Rack.tnvpreset").write_text(json.dumps(RACK), encoding="utf-8")
    (elsewhere / "bad.tnvpreset").write_text("[1, 2", encoding="utf-8")
    for name in ("Rack.tnvpreset", "bad.tnvpreset", "Rack.tnvpreset"):
        second = subprocess.run(
            [str(desktop_path()), name], cwd=elsewhere, env=program_env, timeout=60, capture_output=True
        )
        assert second.returncode == 0, second.stderr
    found = _wait_for_events(desktop, ("preset-imported", "preset-import-error"), 3)
    assert [(e["event"], e["payload"]) for e in found] == [
        ("preset-imported", {"kind": "chain", "name": "Rack", "of": "", "missing": ["Room"]}),
        ("preset-import-error", f"{elsewhere / 'bad.tnvpreset'} isn't a Tunvale preset."),
        ("preset-imported", {"kind": "chain", "name": "Rack (2)", "of": "", "missing": ["Room"]}),
    ]
    chains = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "Presets" / "chains"
    assert sorted(p.name for p in chains.iterdir()) == ["Rack _2_.json", "Rack.json"]


def test_main_may_open_a_window_and_the_score_window_may_not(start_desktop):
    desktop = start_desktop()
    main_handle = desktop.driver.current_window_handle
    created = desktop.call(
        "webview.create",
        {
            "label": "arrangement",
            "url": "index.html#arrangement",
            "title": "Score & Arrangement · Tunvale",
            "width": 1280,
            "height": 820,
            "minWidth": 640,
            "minHeight": 360,
            "visible": True,
            "dragDrop": True,
        },
        kind="shell",
    )
    assert created == {"ok": True, "value": None}
    end = time.monotonic() + 20
    while len(desktop.driver.window_handles) < 2:
        assert time.monotonic() < end, "the new window is not driven"
        time.sleep(0.1)
    score = next(h for h in desktop.driver.window_handles if h != main_handle)
    desktop.driver.switch_to.window(score)
    desktop.wait_for_bridge()
    assert desktop.js("return location.hash;") == "#arrangement"
    refused = desktop.call("webview.create", {"label": "mixer", "url": "index.html#mixer", "width": 1100, "height": 460}, kind="shell")
    assert refused == {"ok": False, "reason": "The window arrangement may not use webview.create."}
    # The score window places itself, which the main window may not do.
    assert desktop.call("window.set_size", {"label": "arrangement", "width": 900, "height": 600}, kind="shell")["ok"]
    desktop.driver.switch_to.window(main_handle)
    assert desktop.call("window.set_size", {"label": "main", "width": 900, "height": 600}, kind="shell") == {
        "ok": False,
        "reason": "The window main may not use window.set_size.",
    }
    # Destroying main takes the score window with it.
    assert desktop.call("window.exists", {"label": "arrangement"}, kind="shell") == {"ok": True, "value": True}


def test_dialogs_answer_from_the_test_queue(start_desktop):
    desktop = start_desktop()
    desktop.answer_dialog("/music/song.kve", True)
    assert desktop.call("dialog.open", {"title": "Open", "filters": [{"name": "Songs", "extensions": ["kve"]}]}, kind="shell") == {
        "ok": True,
        "value": "/music/song.kve",
    }
    assert desktop.call("dialog.message", {"message": "Sure?", "kind": "warning", "buttons": "ok_cancel"}, kind="shell") == {
        "ok": True,
        "value": True,
    }
    # An empty queue cancels.
    assert desktop.call("dialog.save", {}, kind="shell") == {"ok": True, "value": None}
    # A reply beyond ASCII reaches the page as it was written.
    path = "/música/Café – 夜 🎸.kve"
    desktop.answer_dialog(path)
    assert desktop.call("dialog.open", {}, kind="shell") == {"ok": True, "value": path}


def test_events_reach_the_window_they_are_sent_to(start_desktop):
    desktop = start_desktop()
    assert desktop.call("event.emit_to", {"target": "main", "event": "tunvale-probe", "payload": {"text": "</script>\u2028"}}, kind="shell")["ok"]
    desktop.wait_for("return window.__tunvaleAutomation.received().some(e => e.event === 'tunvale-probe');")
    probe = [e for e in desktop.received() if e["event"] == "tunvale-probe"]
    assert probe == [{"event": "tunvale-probe", "payload": {"text": "</script>\u2028"}, "target": "main"}]


def desktop_path():
    from conftest import DESKTOP

    return DESKTOP


@pytest.mark.bus_refuses_name
def test_a_bus_that_refuses_the_name_gives_a_program_of_its_own(start_desktop, tmp_path, request):
    song = tmp_path / "Own.kve"
    desktop = start_desktop(str(song))
    # The window came and the commands answer: the program runs without the hand-over.
    assert desktop.call("startup_path") == {"ok": True, "value": str(song)}
    log = (ARTIFACTS / f"{request.node.name}.driver.log").read_text(errors="replace")
    assert "the single-instance name could not be registered on the session bus" in log, log
    assert "runs as an instance of its own" in log


def test_a_program_that_opens_no_window_fails_the_session_with_its_output(tmp_path):
    """The fixtures' limit on a start that never opens its window (a program that hangs, or that
    ends, at its start), with what the program printed."""
    from selenium.webdriver.webkitgtk.options import Options

    if not Path(DRIVER).exists():
        pytest.skip("WebKitWebDriver (webkit2gtk-driver) is not installed")
    silent = tmp_path / "silent-program"
    pid_file = tmp_path / "silent.pid"
    silent.write_text(f"#!/bin/sh\necho $$ > '{pid_file}'\necho 'Failed to register: the bus did not answer' >&2\nexec sleep 600\n")
    silent.chmod(0o755)
    log_path = tmp_path / "driver.log"
    proc, log, url, webdriver = start_driver(dict(os.environ, **HEADLESS_ENV), log_path)
    options = Options()
    options.set_capability("browserName", "Tunvale")
    options.binary_location = str(silent)
    try:
        started = time.monotonic()
        with pytest.raises(NoWindow, match="Failed to register: the bus did not answer"):
            new_session(webdriver, url, options, log_path, limit=2)
        assert time.monotonic() - started < 2 * TIMEOUT_SCALE + 10
    finally:
        end_session(None, proc, log, None)
        if pid_file.exists():
            try:
                os.kill(int(pid_file.read_text().strip()), signal.SIGKILL)
            except (OSError, ValueError):
                pass
