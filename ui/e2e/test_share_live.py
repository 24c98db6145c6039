"""Sharing a song live in the real program: File › Share live… shares the demo song on a loopback
Hub (hub_double.py), makes an invite code, and a participant driven through its own command
driver (own HOME) joins with it, sets a note and moves its cursor; the note and the cursor reach
the program, the header reads "● Live · 2" and the dialog names who is here. Edits of both sides
reach both with equal checksums; stopping the Hub shows the lost connection, starting it again
lets the program catch up, and stopping sharing ends it. Screenshots: the dialog and the tab view
with the other person's cursor."""

from __future__ import annotations

import json
import os
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import CommandNeeds, command_driver, open_demo, private_home, settle, shot
from hub_double import Hub

NEEDS = {
    "test_two_people_share_a_song_live": (
        "demo_song", "open_document", "current_document", "edit", "hub_login", "hub_live_ticket", "hub_call",
        "collab_attach", "collab_join", "collab_receive", "collab_outgoing", "collab_acked", "collab_status",
        "collab_snapshot", "collab_next_n", "collab_detach",
    ),
}
_needs = CommandNeeds(NEEDS)
# The participant's command driver, built beside the program.
DRIVER = command_driver()
WAIT = 60


def write_hub_file(home: dict, url: str) -> None:
    folder = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "hub.json").write_text(json.dumps({"url": url}), encoding="utf-8")


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={folder}</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
"""


@pytest.fixture
def keyless_bus(tmp_path, monkeypatch):
    """A session bus of the test's own with no services to start, so that the sign-in's keyring
    lookups fail at once (the session stays in memory) instead of a keyring prompt waiting on
    the virtual display."""
    config = tmp_path / "bus.xml"
    config.write_text(BUS_CONFIG.format(folder=tmp_path), encoding="utf-8")
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--print-address", "--nofork"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    monkeypatch.setenv("DBUS_SESSION_BUS_ADDRESS", bus.stdout.readline().strip())
    yield
    bus.terminate()
    bus.wait(10)


@pytest.fixture
def hub(keyless_bus, home):
    """The loopback Hub, with the program's hub.json pointing at it (made before the program starts)."""
    double = Hub()
    double.start()
    write_hub_file(home, double.url)
    yield double
    double.stop()


class Driver:
    """tools/command-driver with a HOME of its own: one JSON line per command."""

    def __init__(self, home: dict):
        self.proc = subprocess.Popen([str(DRIVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, **home), text=True, bufsize=1)
        self.lock = threading.Lock()

    def call(self, cmd: str, args: dict | None = None):
        with self.lock:
            self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args or {}}) + "\n")
            self.proc.stdin.flush()
            while True:
                line = json.loads(self.proc.stdout.readline())
                if "event" in line:
                    continue
                if "error" in line:
                    raise AssertionError(f"{cmd} failed: {line['error']}")
                return line["ok"]

    def close(self) -> None:
        self.proc.stdin.close()
        self.proc.wait(30)


class Participant:
    """A second person: the collaboration commands on its own driver, its messages handed
    straight to the Hub's sequencer."""

    def __init__(self, driver: Driver, hub: Hub, account):
        self.driver, self.hub, self.account = driver, hub, account
        self.peer = None
        self.last = 0
        self.outstanding = None

    def join(self, project_id: str) -> None:
        self.peer = self.hub.attach(project_id, self.account)
        self.handle()

    def handle(self) -> None:
        for m in self.peer.take():
            kind = m["type"]
            if kind == "welcome":
                if "snapshot" in m:
                    self.driver.call("collab_join", {"me": self.account.id, "nextN": m["nextN"], "snapshotSeq": m["snapshot"]["seq"],
                                                     "snapshot": m["snapshot"]["data"], "changes": m.get("changes", [])})
                else:
                    self.driver.call("collab_attach", {"me": self.account.id, "seq": 0, "nextN": m["nextN"]})
                self.last = m["seq"]
                self.driver.call("collab_next_n", {"n": m["nextN"]})
            elif kind == "change" and m["seq"] == self.last + 1:
                self.driver.call("collab_receive", {"seq": m["seq"], "change": m["change"]})
                self.last = m["seq"]
            elif kind == "ack" and m["n"] == self.outstanding:
                self.outstanding = None
                self.last = self.driver.call("collab_acked", {"n": m["n"], "seq": m["seq"]})["seq"]
            elif kind == "reject" and m["n"] == self.outstanding:
                self.outstanding = None

    def send(self) -> None:
        """Sends pending changes until none is left (each answered at once by the sequencer)."""
        for _ in range(20):
            self.handle()
            if self.outstanding is not None:
                return
            change = self.driver.call("collab_outgoing")
            if change is None:
                return
            self.outstanding = change["id"]["n"]
            self.hub.message(self.peer, {"type": "change", "change": change})

    def edit(self, space: int, fret: int) -> None:
        self.driver.call("edit", {"edits": [set_note(space, fret)], "merge": False})
        self.send()

    def presence(self, cursor: dict) -> None:
        self.hub.message(self.peer, {"type": "presence", "data": {"name": self.account.name, "cursor": cursor}})


def set_note(space: int, fret: int) -> dict:
    return {"op": "setNote", "track": 0, "space": space, "string": 0, "value": {"fret": fret}}


def notes(view) -> str:
    return json.dumps(view["song"]["tracks"][0]["notes"], sort_keys=True)


def ok(app, name: str, args: dict | None = None):
    answer = app.call(name, args or {})
    assert answer["ok"], answer
    return answer["value"]


def wait_until(check, what: str, timeout: float = WAIT):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.2)


def click_button(app, label: str, scope: str = ".share-dialog[aria-label='Share live']") -> None:
    app.wait_for(
        f"const b = [...document.querySelectorAll({json.dumps(scope + ' button')})].find((e) => e.textContent === {json.dumps(label)});"
        "return b !== undefined && !b.disabled;"
    )
    app.js(f"[...document.querySelectorAll({json.dumps(scope + ' button')})].find((e) => e.textContent === {json.dumps(label)}).click();")


def indicator(app) -> dict | None:
    return app.js("const b = document.querySelector('.live-indicator'); return b ? {text: b.textContent, title: b.title, label: b.getAttribute('aria-label')} : null;")


@pytest.mark.backend
def test_two_people_share_a_song_live(hub, app, tmp_path):
    ann = hub.account("ann@example.test", "Ann")
    bo = hub.account("bo@example.test", "Bo")
    _needs.need(app)
    if not DRIVER.exists():
        pytest.skip(f"{DRIVER} is not built yet: the participant runs through it")
    ok(app, "hub_login", {"email": ann.email, "password": "pw"})
    opened = open_demo(app, _needs, "main.app .studio-header .menu-bar", ".tab-scroll")
    title = opened["song"]["title"]

    # File › Share live…: share the song and make an invite code.
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'File').click();")
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")
    assert app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === 'Share live…');"
        "if (!it || it.disabled) return false; it.click(); return true;"
    )
    click_button(app, f'Share "{title}"')
    app.wait_for("const s = document.querySelector('.share-state'); return s && s.textContent === 'Live: changes are shared as you make them.';", WAIT)
    project = next(iter(hub.projects.values()))
    wait_until(lambda: project.snapshot is not None, "the starting copy")
    click_button(app, "Make an invite code")
    code = app.wait_for("const c = document.querySelector('[aria-label=\"Invite code\"]'); return c ? c.textContent : null;")
    assert code.startswith("Code: ")
    token = code[len("Code: "):]

    # The participant joins with the code, sets a note and shows where its cursor is.
    bo_home = private_home(tmp_path / "bo")
    write_hub_file(bo_home, hub.url)
    driver = Driver(bo_home)
    try:
        driver.call("hub_login", {"email": bo.email, "password": "pw"})
        driver.call("open_document", {"path": driver.call("demo_song")})
        joined = driver.call("hub_call", {"op": {"op": "acceptInvite", "token": token}})
        assert joined["id"] == project.id and joined["role"] == "editor"
        bo_side = Participant(driver, hub, bo)
        bo_side.join(project.id)
        assert notes(driver.call("current_document")) == notes(ok(app, "current_document"))
        bo_side.presence({"track": 0, "s": 2, "g": 1})
        bo_side.edit(1, 9)

        wait_until(lambda: notes(ok(app, "current_document")) == notes(driver.call("current_document")), "Bo's note in the program")
        app.wait_for("const b = document.querySelector('.live-indicator'); return b && b.textContent === '● Live · 2';", WAIT)
        assert indicator(app)["label"] == "Shared live with 1 person"
        assert app.js("return document.querySelector('.share-people').textContent;") == "Here with you: Bo"
        settle(app)
        shot(app, "share_live_dialog.png")

        # The tab view draws Bo's cursor.
        click_button(app, "Close")
        app.wait_for("return document.querySelector(\".share-dialog[aria-label='Share live']\") === null;")
        settle(app)
        shot(app, "share_live_other_cursor.png")

        # The program's own edit reaches Bo.
        ok(app, "edit", {"edits": [set_note(2, 7)], "merge": False})

        def both_agree():
            bo_side.handle()
            mine, theirs = ok(app, "collab_status"), driver.call("collab_status")
            return mine["seq"] == theirs["seq"] == project.seq and mine["pending"] == 0 and mine["checksum"] == theirs["checksum"]

        wait_until(both_agree, "the program's edit at Bo with equal checksums")
        assert notes(driver.call("current_document")) == notes(ok(app, "current_document"))

        # The Hub goes away: the connection is lost; Bo edits meanwhile; back again, the program catches up.
        hub.stop()
        app.wait_for("const b = document.querySelector('.live-indicator'); return b && b.title === 'Connection lost: trying again.';", WAIT)
        bo_side.edit(3, 4)
        hub.start()
        wait_until(both_agree, "the program caught up after the reconnect")
        assert notes(driver.call("current_document")) == notes(ok(app, "current_document"))
        app.wait_for("const b = document.querySelector('.live-indicator'); return b && b.title === 'Live: changes are shared as you make them.';", WAIT)

        # Stop sharing on this computer.
        app.js("document.querySelector('.live-indicator').click();")
        click_button(app, "Stop sharing on this computer")
        app.wait_for("return document.querySelector('.live-indicator') === null;", WAIT)
        # The session is gone from the document.
        assert app.call("collab_status", {})["ok"] is False
    finally:
        driver.close()
