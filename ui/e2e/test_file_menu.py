"""The File menu's exports in the real program, on the demo song, with the save dialogs answered
from the queue: Export MusicXML… (the file passes xmllint and reads back through
tools/songfile with the same tracks; the message the program showed is in the dialog log),
Share package… (the .tnvpkg lists with unzip and its meta.json holds the description and the
tags), the control bar's song key, and a refused Save As whose error goes with the next good
save (at 1600 × 1000 and 1280 × 800). Flows whose commands the program lacks skip, naming them."""

import json
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS, DESKTOP, CommandNeeds, open_demo, settle, shot

NEEDS = {
    "test_export_musicxml_writes_a_valid_score_and_says_where": ("demo_song", "open_document", "current_document", "export_musicxml"),
    "test_share_package_writes_the_package_with_its_description": ("demo_song", "open_document", "share_package"),
    "test_the_control_bar_shows_the_demo_songs_key": ("demo_song", "open_document", "song_key"),
    "test_a_good_save_clears_a_refused_saves_error": ("demo_song", "open_document", "save"),
}
_needs = CommandNeeds(NEEDS)
SONGFILE = DESKTOP.parents[2] / "tools" / "songfile"


def demo(app) -> dict:
    return open_demo(app, _needs, "main.app .studio-header .menu-bar", ".tab-scroll")


def file_menu(app, label: str) -> None:
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'File').click();")
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled File menu item {label}"


def wait_for_file(path: Path, timeout: float = 20) -> None:
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if path.exists() and path.stat().st_size > 0:
            return
        time.sleep(0.2)
    raise AssertionError(f"{path} was not written")


def wait_for_dialog(app, predicate, timeout: float = 20) -> dict:
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for d in app.dialogs():
            if predicate(d):
                return d
        time.sleep(0.2)
    raise AssertionError(f"no such dialog among {app.dialogs()}")


@pytest.mark.backend
def test_export_musicxml_writes_a_valid_score_and_says_where(app, tmp_path):
    demo(app)
    out = tmp_path / "demo.musicxml"
    app.answer_dialog(str(out), True)
    file_menu(app, "Export MusicXML…")
    wait_for_file(out)
    saved = wait_for_dialog(app, lambda d: d["kind"] == "message" and d["title"] == "Export MusicXML")
    assert saved["text"].startswith(f"Saved {out}."), saved
    save = [d for d in app.dialogs() if d["kind"] == "save"][0]
    assert save["text"].endswith(".musicxml"), save
    lint = subprocess.run(["xmllint", "--noout", str(out)], capture_output=True, text=True)
    assert lint.returncode == 0, lint.stderr
    shutil.copyfile(out, ARTIFACTS / "file-menu-demo.musicxml")
    if not SONGFILE.exists():
        pytest.skip(f"{SONGFILE} is not built")
    read = subprocess.run([str(SONGFILE), "read", str(out)], capture_output=True, text=True, timeout=60)
    assert read.returncode == 0, read.stderr
    summary = json.loads(read.stdout)
    tracks = app.call("current_document")["value"]["song"]["tracks"]
    assert len(summary["tracks"]) == len(tracks)
    assert [t["string_count"] for t in summary["tracks"]] == [t["strings"] for t in tracks]


@pytest.mark.backend
def test_share_package_writes_the_package_with_its_description(app, tmp_path):
    demo(app)
    file_menu(app, "Share package…")
    app.wait_for("return document.querySelector('.share-dialog') !== null;", 10)
    # Each field is set until the dialog shows it, so that a value set while the page was still
    # drawing the dialog (it once packaged an empty description on a busy machine) is set again.
    app.wait_for(
        "const d = document.querySelector('.share-dialog'); if (d === null) return false;"
        "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v); el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); };"
        "let shown = true;"
        "for (const [field, v] of [['textarea', '  The demo, shared.  '], ['select', '2'], ['input[type=text]', ', rock,, demo ,']]) {"
        "  const el = d.querySelector(field); if (el.value !== v) { set(el, v); shown = false; } }"
        "return shown;",
        10,
    )
    settle(app)
    shot(app, "share-package-dialog.png")
    out = tmp_path / "demo.tnvpkg"
    app.answer_dialog(str(out), True)
    app.js("document.querySelector('.share-dialog button.primary').click();")
    wait_for_file(out, 60)
    wait_for_dialog(app, lambda d: d["kind"] == "message" and d["title"] == "Share package" and d["text"].startswith(f"Saved {out}."), 60)
    app.wait_for("return document.querySelector('.share-dialog') === null;", 10)
    listing = subprocess.run(["unzip", "-l", str(out)], capture_output=True, text=True)
    assert listing.returncode == 0, listing.stderr
    assert "meta.json" in listing.stdout
    meta = json.loads(subprocess.run(["unzip", "-p", str(out), "meta.json"], capture_output=True, text=True, check=True).stdout)
    assert meta["description"] == "The demo, shared."
    assert meta["tags"] == ["rock", "demo"]
    assert meta["difficulty"] == 2
    assert meta["original"] is True


# The key is the one of the song the audio engine holds, so the program plays on a JACK server.
@pytest.mark.backend
@pytest.mark.jack
def test_the_control_bar_shows_the_demo_songs_key(app):
    demo(app)
    app.wait_for(
        "const b = document.querySelector('button.song-key');"
        "return b !== null && /(major|minor)\\??\\s*KEY$/i.test(b.textContent.trim());",
        20,
    )
    # In a narrow window the key is one of the controls that move into "More": open it first, as
    # a user would, so that the screenshot shows the key and its scales.
    app.js(
        "const b = document.querySelector('button.song-key');"
        "if (b.closest('.bar-more-panel')) document.querySelector('.bar-more-button').click();"
    )
    app.wait_for("const b = document.querySelector('button.song-key'); return b.offsetParent !== null;", 5)
    app.js("document.querySelector('button.song-key').click();")
    app.wait_for("const p = document.querySelector('.key-popover'); return p !== null && p.offsetParent !== null;", 5)
    text = app.js("return document.querySelector('.key-popover').textContent;")
    assert "SCALES TO PLAY OVER" in text and "From the song's notes (drums left out)." in text
    settle(app)
    shot(app, "song-key.png")


REFUSED = "Error: Choose a filename ending in .tnv to keep the project, or .kve for tablature only."
NOTICE = "return [...document.querySelectorAll('.notice')].map((n) => n.textContent).join(' | ');"


@pytest.mark.backend
def test_a_good_save_clears_a_refused_saves_error(app, tmp_path):
    demo(app)
    for width, height in ((1600, 1000), (1280, 800)):
        app.driver.set_window_rect(width=width, height=height)
        settle(app)
        app.answer_dialog(str(tmp_path / f"song-{width}.txt"))
        file_menu(app, "Save As…")
        app.wait_for(f"{NOTICE[:-1]}.includes({json.dumps(REFUSED)});", 20)
        settle(app)
        shot(app, f"save-refused-{width}x{height}.png")
        saved = tmp_path / f"song-{width}.kve"
        app.answer_dialog(str(saved))
        file_menu(app, "Save As…")
        wait_for_file(saved)
        app.wait_for(f"return !({NOTICE[7:-1]}).includes('Error:');", 20)
        # The notice stays gone over the other views.
        for switch in ("session", "arrangement"):
            app.js(f"document.querySelector('.transport .view-switch button[data-view-drop={switch}]').click();")
            settle(app)
            assert "Error:" not in app.js(NOTICE)
        shot(app, f"save-after-refusal-{width}x{height}.png")
