"""A plug-in's own editor window in the real program, on a JACK server of the test's own: x42's
fil4 (LV2, an OpenGL interface) put on a group bus, its editor opened, closed and opened again
three times through the program's commands, the host living through it all; a screenshot of
the editor window as it stands after it was reopened, and one of the program."""

import shutil
import subprocess

import pytest

from conftest import ARTIFACTS, CommandNeeds, shot, wait_until
from test_plugin_panels import arrangement, drop_plugin_on_bus, running, scanned

FIL4 = "http://gareus.org/oss/lv2/fil4#stereo"
NEEDS = {
    "test_an_x42_editor_opens_again_after_it_closed": (
        "new_document", "plugin_list", "rescan_plugins", "add_bus", "get_arrangement", "plugin_status",
        "open_plugin_editor", "plugin_editor_open", "close_plugin_editor", "plugin_params",
    )
}
_needs = CommandNeeds(NEEDS)


def editor_windows(title: str) -> list[str]:
    """The X windows whose name is `title` (the editor window is captioned with the slot's plug-in
    name)."""
    found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True, timeout=30)
    return found.stdout.split()


@pytest.mark.backend
@pytest.mark.jack
def test_an_x42_editor_opens_again_after_it_closed(app):
    _needs.need(app)
    if shutil.which("xdotool") is None or shutil.which("import") is None:
        pytest.skip("needs xdotool and ImageMagick's import")
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    fil4 = next((p for p in scanned(app) if p["cid"] == FIL4 and p["format"] == "lv2"), None)
    if fil4 is None:
        pytest.skip("x42's fil4 (LV2) is not installed (Debian package x42-plugins)")
    assert app.call("add_bus", {"name": "EQ Bus", "kind": "group"})["ok"]
    bus = next(b for b in arrangement(app)["buses"] if b["name"] == "EQ Bus")
    drop_plugin_on_bus(app, bus["id"], fil4)
    bus = wait_until(lambda: next((b for b in arrangement(app)["buses"] if b["id"] == bus["id"] and b["effects"]), None), 20)
    key = bus["effects"][0]["plugin"]["state"]
    assert key, bus
    wait_until(lambda: running(app, key), 60)

    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    for round in range(3):
        opened = app.call("open_plugin_editor", {"key": key})
        assert opened["ok"], (round, opened)
        wait_until(lambda: app.call("plugin_editor_open", {"key": key}) == {"ok": True, "value": True}, 30)
        windows = wait_until(lambda: editor_windows(fil4["name"]), 30)
        if round == 1:
            # The interface draws into the reopened window.
            subprocess.run(["sleep", "1"], check=True)
            path = ARTIFACTS / "plugin-editor-fil4-reopened.png"
            subprocess.run(["import", "-window", windows[-1], str(path)], check=True, timeout=60)
            assert path.stat().st_size > 10_000, path
        assert app.call("close_plugin_editor", {"key": key})["ok"]
        wait_until(lambda: app.call("plugin_editor_open", {"key": key}) == {"ok": True, "value": False}, 30)
        wait_until(lambda: not editor_windows(fil4["name"]), 30)
    # The host lived through it all: the slot still runs and answers.
    assert running(app, key), app.call("plugin_status")
    params = app.call("plugin_params", {"key": key})
    assert params["ok"] and params["value"], params
    shot(app, "plugin-editor-fil4-program.png")
