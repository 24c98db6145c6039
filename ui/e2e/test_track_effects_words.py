"""Track effects, exports, words and lessons in the real program, started with a song: a tempo
change at the cursor reaches the document; Export MIDI of a three-track song with one track
unticked writes two tracks of notes (read with python3-mido, kept as export.mid); Export Text at
width 40 writes no longer line (kept as export.txt); placed lyrics show in the project settings; a
lesson linked to a section opens, once that section is looped, through a stand-in xdg-open with the
video id and the start time; Export Lead Sheet writes the text `lead_sheet` gives. Each dialog and
the lesson button is kept as a screenshot. Tests whose commands the program lacks skip, naming
them."""

import os
import shutil
import stat
from pathlib import Path

import pytest

from conftest import ARTIFACTS, CommandNeeds, settle, shot, wait_until
from test_song_dialogs import SET, closed, dialog, fill, menu, midi_notes, ok, press, song_copy

BASE = ("startup_path", "open_document", "current_document", "edit")
NEEDS = {
    "test_a_tempo_change_at_the_cursor_reaches_the_document": BASE + ("project_settings", "effect_catalog"),
    "test_the_velocity_popover_raises_the_cursor_note": BASE,
    "test_export_midi_leaves_out_the_unticked_track": BASE + ("export_midi",),
    "test_export_text_keeps_to_the_line_width": BASE + ("export_text",),
    "test_placed_lyrics_are_in_the_project_settings": BASE + ("set_lyrics_text", "project_settings"),
    "test_the_lesson_of_the_looped_section_opens_in_the_browser": BASE + ("set_sections", "song_sections", "set_lessons", "project_settings", "open_lesson", "transport_settings"),
    "test_export_lead_sheet_writes_the_lead_sheet": BASE + ("lead_sheet", "save_lead_sheet", "set_lyrics_text"),
}
_needs = CommandNeeds(NEEDS)
VIDEO = "dQw4w9WgXcQ"


def start(app) -> dict:
    _needs.need(app)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 30)
    settle(app)
    return app.call("current_document")["value"]


def song(app) -> dict:
    return app.call("current_document")["value"]["song"]


def edit(app, edits: list) -> None:
    revision = app.call("document_status")["value"]["revision"]
    assert app.call("edit", {"edits": edits, "merge": False})["ok"]
    # The page follows a change made from outside before a dialog reads the song.
    app.wait_for("return new Promise((r) => setTimeout(() => r(true), 500));")
    assert app.call("document_status")["value"]["revision"] > revision


def notes_on(track: int, spaces, fret: int = 3) -> list:
    return [{"op": "setNote", "track": track, "space": s, "string": 0, "value": {"fret": fret}} for s in spaces]


def tick(app, label: str, on: bool) -> None:
    done = app.js(
        "const l = [...document.querySelectorAll('form.song-dialog label')].find((e) => e.textContent.trim() === arguments[0]);"
        "const c = l && l.querySelector('input[type=checkbox]'); if (!c) return false; if (c.checked !== arguments[1]) c.click(); return true;",
        label,
        on,
    )
    assert done, f"no check box {label}"


def keep(path: Path, name: str) -> None:
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(path, ARTIFACTS / name)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_a_tempo_change_at_the_cursor_reaches_the_document(app):
    start(app)
    menu(app, "Insert", "Track Effects…")
    dialog(app, "effects-dialog")
    tick(app, "Tempo (all tracks)", True)
    app.js(SET + "set(document.querySelector('[aria-label=\"Tempo value\"]'), '150');")
    settle(app)
    shot(app, "track-effects-dialog.png")
    ok(app)
    closed(app)
    wait_until(lambda: any(e.get("kind") == "tempo" and e.get("value") == 150 for e in song(app)["tracks"][0].get("effects", [])))
    # The controllers' tab opens for a controller change.
    menu(app, "Insert", "Track Effects…")
    dialog(app, "effects-dialog")
    press(app, "MIDI Controllers")
    settle(app)
    shot(app, "track-effects-controllers.png")
    press(app, "Cancel")
    closed(app)
    # Effect Automation reads the track's chain (this song's track has none).
    menu(app, "Insert", "Effect Automation…")
    dialog(app, "automation-dialog")
    app.wait_for("return document.querySelector('form.song-dialog').textContent.includes('This track has no effects to automate.');", 20)
    settle(app)
    shot(app, "effect-automation-dialog.png")
    press(app, "Close")
    closed(app)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_velocity_popover_raises_the_cursor_note(app):
    start(app)
    edit(app, notes_on(0, (0,), 5))

    def note():
        return [n for n in song(app)["tracks"][0]["notes"] if n["s"] == 0 and n["g"] == 0][0]

    plays = note()["plays"]
    app.wait_for("return document.querySelector('.status .velocity') !== null && !document.querySelector('.status .velocity').disabled;", 10)
    app.js("document.querySelector('.status .velocity').click();")
    app.wait_for("return document.querySelector('[role=dialog][aria-label=Velocity]') !== null;", 10)
    assert app.js("return document.querySelector('[role=dialog][aria-label=Velocity] [role=status]').textContent;") == "Following track volume"
    app.js("document.querySelector('[aria-label=\"Increase note velocity by 10\"]').click();")
    wait_until(lambda: note().get("vel") == min(127, plays + 10))
    app.wait_for("return document.querySelector('[role=dialog][aria-label=Velocity] [role=status]').textContent === 'Note override · save as .tnv';", 10)
    settle(app)
    shot(app, "velocity-popover.png")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_export_midi_leaves_out_the_unticked_track(app, tmp_path):
    start(app)
    edit(app, [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None}, {"op": "addTrack", "kind": {"type": "bass", "strings": 4}, "after": None}])
    edit(app, notes_on(0, (0, 4)) + notes_on(1, (2, 6), 5) + notes_on(2, (8,), 7))
    tracks = song(app)["tracks"]
    assert len(tracks) == 3
    out = tmp_path / "export.mid"
    app.answer_dialog(str(out), True)
    menu(app, "File", "Export MIDI…")
    dialog(app, "export-midi")
    tick(app, f"2. {tracks[1]['name']}", False)
    settle(app)
    shot(app, "export-midi-dialog.png")
    ok(app)
    closed(app)
    wait_until(lambda: out.exists() and out.stat().st_size > 0)
    wait_until(lambda: any(d["kind"] == "message" and d["text"] == f"Saved {out}." for d in app.dialogs()))
    keep(out, "export.mid")
    import mido

    with_notes = [t for t in mido.MidiFile(str(out)).tracks if any(m.type == "note_on" and m.velocity > 0 for m in t)]
    assert len(with_notes) == 2
    assert len(midi_notes(out)) == 3
    save = [d for d in app.dialogs() if d["kind"] == "save"][0]
    assert save["text"].endswith(".mid")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_export_text_keeps_to_the_line_width(app, tmp_path):
    start(app)
    edit(app, notes_on(0, range(0, 64, 2), 12))
    out = tmp_path / "export.txt"
    app.answer_dialog(str(out), True)
    menu(app, "File", "Export Text…")
    dialog(app, "export-text")
    fill(app, "Line width", "40")
    settle(app)
    shot(app, "export-text-dialog.png")
    ok(app)
    closed(app)
    wait_until(lambda: out.exists() and out.stat().st_size > 0)
    keep(out, "export.txt")
    import subprocess

    # The staff lines keep to the width; a track's heading is one line whatever its length, as the
    # text tab reader finds the tuning on it.
    staff = tmp_path / "staff.txt"
    staff.write_text("".join(line + "\n" for line in out.read_text().splitlines() if "|" in line))
    longest = int(subprocess.run(["wc", "-L", str(staff)], capture_output=True, text=True, check=True).stdout.split()[0])
    assert 30 <= longest <= 40
    assert len(staff.read_text().splitlines()) >= 12


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_placed_lyrics_are_in_the_project_settings(app):
    start(app)
    edit(app, notes_on(0, (0, 2, 4, 6)))
    menu(app, "Song", "Lyrics…")
    dialog(app, "lyrics-dialog")
    app.js(SET + "set(document.querySelector('[aria-label=\"Lyrics text\"]'), 'hel-lo  world again');")
    app.wait_for("return document.querySelector('[aria-label=\"Lyrics count\"]').textContent === '4 syllables for 4 notes.';", 10)
    settle(app)
    shot(app, "lyrics-dialog.png")
    ok(app)
    closed(app)

    def lyrics():
        tracks = app.call("project_settings")["value"].get("tracks", [])
        return [w["text"] for w in tracks[0].get("lyrics", [])] if tracks else []

    wait_until(lambda: lyrics() == ["hel-", "lo", "world", "again"])
    # The hidden text reads them out.
    app.wait_for("return [...document.querySelectorAll('.track-words-text [aria-label=\"Track 1 lyrics\"] li')].length === 4;", 10)
    menu(app, "Song", "Chord Name…")
    dialog(app, "chord-name-dialog")
    settle(app)
    shot(app, "chord-name-dialog.png")
    press(app, "Cancel")
    closed(app)
    menu(app, "Song", "Name All Chords…")
    dialog(app, "name-chords-dialog")
    settle(app)
    shot(app, "name-chords-dialog.png")
    press(app, "Cancel")
    closed(app)


@pytest.fixture
def opener(tmp_path, monkeypatch):
    """A stand-in xdg-open first on PATH that records the address it is given."""
    folder = tmp_path / "bin"
    folder.mkdir()
    record = tmp_path / "opened.txt"
    script = folder / "xdg-open"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    script.chmod(script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    monkeypatch.setenv("PATH", f"{folder}{os.pathsep}{os.environ.get('PATH', '')}")
    return record


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_lesson_of_the_looped_section_opens_in_the_browser(opener, app):
    start(app)
    assert app.call("set_sections", {"sections": [{"name": "Intro", "space": 0}, {"name": "Riff", "space": 16}]})["ok"]
    app.wait_for("return new Promise((r) => setTimeout(() => r(true), 500));")
    sections = app.call("song_sections")["value"]
    riff = [s for s in sections if s["name"] == "Riff"][0]
    menu(app, "Song", "Lesson Links…")
    dialog(app, "lesson-links-dialog")
    fill(app, "YouTube link", f"https://www.youtube.com/watch?feature=share&v={VIDEO}")
    # Each field is set until the form shows it, so that a value set while the page was still
    # drawing the form (on a busy machine the start once came through empty) is set again.
    app.wait_for(
        SET + "const s = [...document.querySelectorAll('.lesson-form select')][0];"
        "const riff = [...s.options].find((o) => o.textContent.startsWith('Riff')); if (!riff) return false;"
        "let shown = true;"
        "for (const [el, v] of [[document.querySelector('[aria-label=\"Lesson title\"]'), 'Riff lesson'], [s, riff.value],"
        "                       [document.querySelector('[aria-label=\"Starts at\"]'), '1:05']]) {"
        "  if (el.value !== v) { set(el, v); shown = false; } }"
        "return shown;",
        10,
    )
    press(app, "Add link")
    app.wait_for("return document.querySelectorAll('.lesson-list li').length === 1;", 10)
    settle(app)
    shot(app, "lesson-links-dialog.png")
    ok(app)
    closed(app)
    wait_until(lambda: len(app.call("project_settings")["value"]["arrangement"].get("lessons", [])) == 1)
    stored = app.call("project_settings")["value"]["arrangement"]["lessons"][0]
    assert stored["videoId"] == VIDEO and stored["chapters"][0]["at"] == 65
    # Loop the riff: the button offers its lesson.
    app.js("document.querySelector('[aria-label=\"Loop Riff\"]').click();")
    wait_until(lambda: (app.call("transport_settings", {"settings": {}})["value"] or {}).get("loop") == {"start": riff["from"], "end": riff["to"]})
    app.wait_for("return document.querySelector('[aria-label=\"Watch the lesson\"]') !== null;", 20)
    settle(app)
    shot(app, "lesson-button.png")
    title = app.js("return document.querySelector('[aria-label=\"Watch the lesson\"]').title;")
    assert title == 'Opens "Riff lesson" (Riff) in your browser at 1:05'
    app.js("document.querySelector('[aria-label=\"Watch the lesson\"]').click();")
    wait_until(lambda: opener.exists() and opener.read_text().strip() != "")
    address = opener.read_text().strip()
    assert VIDEO in address and "65" in address


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_export_lead_sheet_writes_the_lead_sheet(app, tmp_path):
    start(app)
    edit(app, notes_on(0, (0, 2, 4, 6)))
    assert app.call("set_lyrics_text", {"track": 0, "from": 0, "text": "sing a-long"})["ok"]
    expected = app.call("lead_sheet", {"track": 0})["value"]
    out = tmp_path / "lead.txt"
    app.answer_dialog(str(out), True)
    menu(app, "File", "Export Lead Sheet…")
    dialog(app, "lead-sheet-dialog")
    app.wait_for("return !document.querySelector('.lead-sheet-preview').textContent.startsWith('Reading');", 10)
    assert app.js("return document.querySelector('.lead-sheet-preview').textContent;") == expected
    settle(app)
    shot(app, "lead-sheet-dialog.png")
    ok(app)
    closed(app)
    wait_until(lambda: out.exists() and out.stat().st_size > 0)
    assert out.read_text() == expected
    save = [d for d in app.dialogs() if d["kind"] == "save"][0]
    assert save["text"].endswith(" - lead sheet.txt")
    menu(app, "Help", "Drum Key Numbers…")
    app.wait_for("return document.querySelector('[aria-labelledby=\"drum-keys\"]') !== null;", 10)
    settle(app)
    shot(app, "drum-keys-dialog.png")
    app.js("[...document.querySelectorAll('[aria-labelledby=\"drum-keys\"] button')].find((b) => b.textContent === 'Close').click();")
