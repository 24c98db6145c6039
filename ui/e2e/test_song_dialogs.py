"""The song dialogs in the real program, started with a song: Tempo 140 reaches the document;
Transpose +2 moves every note of the exported MIDI two semitones up (before.mid and after.mid are
kept beside the screenshots, read with python3-mido); Track Properties' Drop D preset retunes the
open strings; Add Track adds a drum track that Move Tracks puts on top; Polymeter 4/4 against 5/8
gives a passage the arrangement lists and the tab draws; and every dialog of the Song, Insert and
File menus and the "+ Track" menu opens from its menu, each kept as a screenshot. Tests whose
commands the program lacks skip, naming them."""

import shutil
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS, CommandNeeds, settle, shot, wait_until

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"

BASE = ("startup_path", "open_document", "current_document", "edit")
NEEDS = {
    "test_tempo_140_reaches_the_document": BASE,
    "test_transpose_up_two_moves_every_exported_note_two_semitones": BASE + ("transpose_song", "song_key", "export_midi"),
    "test_drop_d_retunes_the_open_strings": BASE,
    "test_add_a_drum_track_then_move_it_to_the_top": BASE,
    "test_polymeter_four_four_against_five_eight_shows_in_the_tab": BASE + ("insert_polymeter", "get_arrangement"),
    "test_every_dialog_opens_from_its_menu": BASE + ("new_document", "transpose_song", "song_key", "add_audio_track", "get_arrangement"),
}
_needs = CommandNeeds(NEEDS)


def song_copy(tmp_path: Path) -> str:
    target = tmp_path / "song.kve"
    shutil.copyfile(SONG, target)
    return str(target)


def shown_name(app) -> str | None:
    """The name of the back end's document when the page shows it (its window title names it),
    else None."""
    doc = app.call("current_document")["value"]
    if not doc:
        return None
    path = doc["status"].get("path") or ""
    name = (doc["song"].get("title") or "").strip() or Path(path).stem or "Untitled"
    title = app.js("return document.querySelector('.tab-scroll') !== null ? document.title : '';")
    return name if title.endswith(f"{name} - Tunvale") else None


def start(app) -> dict:
    """Waits until the page shows the song the program was started with (the page opens it once
    it has started, and may show the program's empty document before it)."""
    given = app.call("startup_path")["value"]
    wait_until(lambda: app.call("document_status")["value"]["path"] == given and shown_name(app))
    _needs.need(app)
    wait_until(lambda: shown_name(app))
    return app.call("current_document")["value"]


def song(app) -> dict:
    return app.call("current_document")["value"]["song"]


def menu(app, title: str, label: str) -> None:
    """Chooses an enabled item of a menu of the menu bar."""
    app.js("document.querySelector('.tab-scroll').focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} menu item {label}"


def dialog(app, heading: str) -> None:
    """Waits for the song dialog labelled by the heading id."""
    app.wait_for(f"const f = document.querySelector('form.song-dialog'); return f !== null && f.getAttribute('aria-labelledby') === {heading!r};", 10)
    settle(app)


SET = (
    "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);"
    " el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true})); };"
)


def fill(app, label: str, value: str) -> None:
    """Types into (or chooses in) the dialog field whose label starts with `label`."""
    done = app.js(
        SET + "const l = [...document.querySelectorAll('form.song-dialog label')].find((e) => e.textContent.trim().startsWith(arguments[0]));"
        "const f = l && (l.querySelector('input, select') || document.getElementById(l.htmlFor));"
        "if (!f) return false; set(f, arguments[1]); return true;",
        label,
        value,
    )
    assert done, f"no field {label}"


def choose_option(app, selector: str, text: str) -> None:
    done = app.js(
        SET + "const s = document.querySelector(arguments[0]); if (!s) return false;"
        "const o = [...s.options].find((x) => x.textContent === arguments[1]); if (!o) return false; set(s, o.value); return true;",
        selector,
        text,
    )
    assert done, f"no option {text} in {selector}"


def press(app, text: str) -> None:
    """Clicks the dialog's button `text` once it is enabled: a choice just made enables its
    buttons on the page's next render, which a loaded machine holds back."""
    find = "const b = [...document.querySelectorAll('form.song-dialog button, .add-track button')].find((e) => e.textContent.trim() === arguments[0] && !e.disabled);"
    wait_until(lambda: app.js(find + "return b !== undefined;", text), 10)
    clicked = app.js(find + "if (!b) return false; b.click(); return true;", text)
    assert clicked, f"no enabled button {text!r}"


def ok(app) -> None:
    app.js("document.querySelector('form.song-dialog button.primary').click();")


def closed(app) -> None:
    app.wait_for("return document.querySelector('form.song-dialog') === null;", 20)


def error_line(app) -> str:
    return app.js("const e = document.querySelector('form.song-dialog .dialog-error'); return e ? e.textContent : '';")


def cancel(app) -> None:
    press(app, "Cancel")
    closed(app)


def midi_notes(path: Path) -> list[tuple[int, int, int]]:
    """The note-ons of a MIDI file in order: (time in ticks, channel, key)."""
    import mido

    notes = []
    for track in mido.MidiFile(str(path)).tracks:
        now = 0
        for message in track:
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                notes.append((now, message.channel, message.note))
    return sorted(notes)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_tempo_140_reaches_the_document(app):
    start(app)
    menu(app, "Song", "Tempo…")
    dialog(app, "tempo-dialog")
    fill(app, "Tempo", "140")
    settle(app)
    shot(app, "song-dialog-tempo.png")
    ok(app)
    closed(app)
    wait_until(lambda: song(app)["tempo"] == 140)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_transpose_up_two_moves_every_exported_note_two_semitones(app, tmp_path):
    start(app)
    # A chord and a run on several strings, so that every string's note is checked.
    notes = [{"op": "setNote", "track": 0, "space": s, "string": g, "value": {"fret": f}} for s, g, f in ((4, 0, 0), (4, 2, 2), (4, 4, 1), (8, 1, 5), (12, 3, 7), (16, 5, 12))]
    assert app.call("edit", {"edits": notes, "merge": False})["ok"]
    args = {"ignoreRepeats": False, "tracks": None, "includeMuted": True, "includeBanks": False}
    before, after = tmp_path / "before.mid", tmp_path / "after.mid"
    assert app.call("export_midi", {"path": str(before), **args})["ok"]
    menu(app, "Song", "Transpose…")
    dialog(app, "transpose-dialog")
    press(app, "+")
    press(app, "+")
    app.wait_for("return document.querySelector('form.song-dialog p[role=status]').textContent.includes('up a whole step (2 semitones)');", 10)
    settle(app)
    shot(app, "song-dialog-transpose.png")
    revision = app.call("document_status")["value"]["revision"]
    ok(app)
    closed(app)
    wait_until(lambda: app.call("document_status")["value"]["revision"] > revision)
    assert app.call("export_midi", {"path": str(after), **args})["ok"]
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(before, ARTIFACTS / "before.mid")
    shutil.copyfile(after, ARTIFACTS / "after.mid")
    old, new = midi_notes(before), midi_notes(after)
    assert len(old) == 7
    assert [(t, c, k + 2) for t, c, k in old] == new


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_drop_d_retunes_the_open_strings(app):
    start(app)
    menu(app, "Song", "Track Properties…")
    dialog(app, "track-dialog")
    press(app, "Tuning")
    choose_option(app, "[aria-label='Tuning presets']", "Drop D")
    app.wait_for("return [...document.querySelectorAll('.tuning-key')].map((k) => k.textContent).join(' ') === 'E4 B3 G3 D3 A2 D2';", 10)
    settle(app)
    shot(app, "song-dialog-track-properties-tuning.png")
    ok(app)
    closed(app)
    wait_until(lambda: song(app)["tracks"][0]["openKeys"] == [38, 45, 50, 55, 59, 64])


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_add_a_drum_track_then_move_it_to_the_top(app):
    start(app)
    menu(app, "Song", "Add Track…")
    dialog(app, "track-dialog")
    fill(app, "Strings & Instrument", "5")
    press(app, "Playback")
    # The Playback tab shows the kind chosen: a drum kit, on MIDI channel 10.
    app.wait_for("return [...document.querySelectorAll('form.song-dialog label')].some((l) => l.textContent.startsWith('Drum kit'));", 10)
    shot(app, "song-dialog-add-track-drums.png")
    ok(app)
    closed(app)
    wait_until(lambda: len(song(app)["tracks"]) == 2)
    drums = song(app)["tracks"][1]
    assert drums["percussion"] is True and drums["settings"]["midiChannel"] == 9 and drums["highestFret"] == 99
    menu(app, "Song", "Move Tracks…")
    dialog(app, "move-tracks")
    # The list starts with the cursor's track chosen; the drum track is chosen, then moved up.
    assert app.js("return document.querySelector('[aria-label=Tracks]').value;") == "0"
    choose_option(app, "[aria-label=Tracks]", "2. " + drums["name"])
    press(app, "Move Up")
    settle(app)
    shot(app, "song-dialog-move-tracks.png")
    ok(app)
    closed(app)
    wait_until(lambda: [t["percussion"] for t in song(app)["tracks"]] == [True, False])


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_polymeter_four_four_against_five_eight_shows_in_the_tab(app):
    start(app)
    assert app.call("edit", {"edits": [{"op": "addTrack", "kind": {"type": "bass", "strings": 4}, "after": None}], "merge": False})["ok"]
    wait_until(lambda: app.js("return document.querySelectorAll('.tab-scroll').length > 0;") and len(song(app)["tracks"]) == 2)
    # The page follows the change made from outside before the dialog reads its rows.
    app.wait_for("return new Promise((r) => setTimeout(() => r(true), 500));")
    length = song(app)["length"]
    menu(app, "Insert", "Polymeter…")
    dialog(app, "polymeter")
    app.wait_for("return document.querySelectorAll('form.song-dialog tbody tr').length === 2;", 10)
    preview = app.js("return document.querySelector('form.song-dialog p[role=status]').textContent;")
    assert preview == "Lines up after 5 bars of 4/4 = 8 bars of 5/8."
    shot(app, "song-dialog-polymeter.png")
    app.js(
        "window.__drawn = new Set(); const fillText = CanvasRenderingContext2D.prototype.fillText;"
        "CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) { window.__drawn.add(String(text)); return fillText.call(this, text, ...rest); };"
    )
    ok(app)
    closed(app)
    wait_until(lambda: song(app)["length"] == length + 80)
    passages = app.call("get_arrangement")["value"]["polymeters"]
    assert len(passages) == 1 and passages[0]["start"] == 16
    # The bass row draws its own 5/8 bar lines from the passage's start.
    app.wait_for("return [...window.__drawn].some((t) => t.startsWith('5/8'));", 20)
    settle(app)
    shot(app, "song-polymeter-in-the-tab.png")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_every_dialog_opens_from_its_menu(app):
    start(app)
    # New Song first, while the opened song has no changes to save.
    menu(app, "File", "New…")
    dialog(app, "new-song")
    fill(app, "Number of bars", "0")
    ok(app)
    app.wait_for("return document.querySelector('form.song-dialog .dialog-error') !== null;", 10)
    assert error_line(app) == "Number of bars must be a whole number from 1 to 1000."
    fill(app, "Number of bars", "8")
    settle(app)
    shot(app, "song-dialog-new-song.png")
    ok(app)
    closed(app)
    wait_until(lambda: not song(app)["path"] and len(song(app)["bars"]) == 9)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    settle(app)
    menu(app, "Song", "Title & Comments…")
    dialog(app, "title-dialog")
    fill(app, "Title", "Night Drive")
    shot(app, "song-dialog-title.png")
    ok(app)
    closed(app)
    wait_until(lambda: song(app)["title"] == "Night Drive")
    for title, label, heading, name in (
        ("Song", "Add Bars…", "add-bars", "add-bars"),
        ("Song", "Remove Unused Bars…", "remove-bars", "remove-bars"),
        ("Song", "Recreate Bar Lines…", "recreate-bars", "recreate-bars"),
        ("Song", "Transpose…", "transpose-dialog", "transpose-zero"),
        ("Song", "Track Properties…", "track-dialog", "track-properties-main"),
        ("Insert", "Polyrhythm…", "polyrhythm", "polyrhythm"),
        ("Insert", "Repeat Close…", "repeat-close", "repeat-close"),
    ):
        menu(app, title, label)
        dialog(app, heading)
        shot(app, f"song-dialog-{name}.png")
        cancel(app)
    menu(app, "Song", "Track Properties…")
    dialog(app, "track-dialog")
    press(app, "Playback")
    settle(app)
    shot(app, "song-dialog-track-properties-playback.png")
    cancel(app)
    # A second track, so that Delete Track has one to delete.
    menu(app, "Song", "Add Track…")
    dialog(app, "track-dialog")
    ok(app)
    closed(app)
    wait_until(lambda: len(song(app)["tracks"]) == 2)
    menu(app, "Song", "Delete Track…")
    dialog(app, "delete-track")
    shot(app, "song-dialog-delete-track.png")
    ok(app)
    closed(app)
    wait_until(lambda: len(song(app)["tracks"]) == 1)
    # A selection of four spaces makes a triplet region; inside it the dialog offers removal.
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    app.js("document.querySelector('.tab-scroll').focus();")
    ActionChains(app.driver).send_keys(Keys.HOME).key_down(Keys.SHIFT).send_keys(Keys.ARROW_RIGHT * 3).key_up(Keys.SHIFT).perform()
    settle(app)
    menu(app, "Insert", "Alternate-Time Region…")
    dialog(app, "region-dialog")
    shot(app, "song-dialog-region.png")
    ok(app)
    closed(app)
    wait_until(lambda: song(app)["tracks"][0]["regions"] == [{"from": 0, "to": 6, "spaces": 3, "inTimeOf": 2}])
    app.js("document.querySelector('.tab-scroll').focus();")
    ActionChains(app.driver).send_keys(Keys.HOME).perform()
    settle(app)
    menu(app, "Insert", "Alternate-Time Region…")
    dialog(app, "remove-region")
    shot(app, "song-dialog-remove-region.png")
    cancel(app)
    # "+ Track" opens its menu in the control bar.
    app.js("document.querySelector('[aria-label=\"Add track\"]').click();")
    app.wait_for("return document.querySelector('[role=menu][aria-label=\"Add a track\"]') !== null;", 10)
    settle(app)
    shot(app, "song-add-track-menu.png")
    before = len(app.call("get_arrangement")["value"].get("audioTracks", []))
    press(app, "Audio track")
    wait_until(lambda: len(app.call("get_arrangement")["value"].get("audioTracks", [])) == before + 1, 30)
    names = [t["name"] for t in app.call("get_arrangement")["value"]["audioTracks"]]
    assert f"Audio {before + 1}" in names
    time.sleep(0.5)
    shot(app, "song-add-track-audio.png")
