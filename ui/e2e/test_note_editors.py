"""The clip's note editors in the real program, on a project made through app.call with a MIDI
track and a drum track: notes added by double-click in the piano roll and dragged, the velocity
set, a preset groove applied, drum steps toggled and "Fill the clip" run. Each saved project is
kept among the artifacts and converted with tools/songfile to a standard MIDI file, which is read
from outside (python3-mido, or midicsv where mido is missing) to check the notes' ticks, keys and
velocities and the drummer's kick on key 36. A screenshot of each view is kept.

The views sit behind the clip detail panel's view switch; until the panel is in the program, the
tests skip, naming it. Flows that need commands the program does not have yet skip, naming them."""

import json
import shutil
import subprocess
import time
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, DESKTOP, TIMEOUT_SCALE, CommandNeeds, midi_clip_point, settle, shot, wait_until

BASE = ("new_document", "add_midi_track", "add_midi_clip", "get_arrangement", "set_midi_notes", "save")

NEEDS = {
    "test_notes_added_by_double_click_and_dragged": BASE,
    "test_the_velocity_of_the_chosen_notes": BASE + ("midi_note_tool",),
    "test_a_preset_groove_applied": BASE + ("midi_groove_presets", "midi_groove_of", "midi_note_tool"),
    "test_the_clip_as_guitar_tab": BASE + ("midi_notes_as_tab",),
    "test_the_tab_track_as_a_piano_roll": BASE + ("edit", "current_document", "undo"),
    "test_drum_steps_toggled": BASE + ("update_midi_track",),
    "test_fill_the_clip": BASE + ("drummer_styles", "drummer_fill_section", "song_sections"),
}
_needs = CommandNeeds(NEEDS)
SONGFILE = DESKTOP.parents[2] / "tools" / "songfile"
# The MIDI file's resolution as tools/songfile writes it: 960 ticks a quarter, 240 a space.
TICKS_PER_SPACE = 240
UNIT = 24
ROW = 18
PANEL = "return document.querySelector('.clip-detail') !== null || document.querySelector('.pane-face[data-face=\"clip\"]') !== null;"


def arrangement(app) -> dict:
    reply = app.call("get_arrangement")
    assert reply["ok"], reply
    return reply["value"]


def clip_of(app, track: int) -> dict:
    return arrangement(app)["midiTracks"][track]["clips"][0]


def project(app, tmp_path: Path) -> Path:
    """A song of 4 bars with a MIDI track (a clip over bar 2) and a drum track (a clip over bars
    1 and 2), saved as a project and shown in the studio."""
    _needs.need(app)
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    assert app.call("add_midi_track", {"name": "Drums", "program": 0, "drums": True})["ok"]
    keys_track, drum_track = (t["id"] for t in arrangement(app)["midiTracks"])
    assert app.call("add_midi_clip", {"track": keys_track, "start": 16, "length": 16})["ok"]
    assert app.call("add_midi_clip", {"track": drum_track, "start": 0, "length": 32})["ok"]
    path = tmp_path / "notes.tnv"
    saved = app.call("save", {"path": str(path)})
    assert saved["ok"], saved
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi .arrange-clip').length === 2;", 20)
    settle(app)
    return path


TRACK_NAMES = ("Keys", "Drums")


def open_clip(app, track: int, view: str) -> None:
    """Opens the MIDI clip of that track in the Clip panel by a double-click on it in the
    arrangement, and picks the view; skips while the program has no clip detail panel."""
    clip = clip_of(app, track)["id"]
    for _attempt in range(5):
        point = midi_clip_point(app, clip)
        if point is None:
            settle(app)
            continue
        double_click_at(app, *point)
        try:
            app.wait_for(PANEL, 10)
        except AssertionError:
            # On a loaded machine the two presses can reach the page further apart than the
            # double-click time and count as two single clicks: the double-click is sent again.
            settle(app)
            continue
        if not app.js("return document.querySelector('.clip-detail[aria-label=\"MIDI clip\"]') !== null;"):
            if app.js("return document.querySelector('.pane-face[data-face=\"clip\"]') !== null;"):
                pytest.skip("waits for the clip detail panel (the Clip face still shows its placeholder)")
        try:
            app.wait_for(
                "const h = document.querySelector('.clip-detail[aria-label=\"MIDI clip\"] .clip-detail-head strong');"
                f"return h !== null && h.textContent === {json.dumps(TRACK_NAMES[track])};",
                10,
            )
            break
        except Exception:
            settle(app)
    else:
        raise AssertionError(f"the Clip panel did not show the {TRACK_NAMES[track]} clip")
    # The pane as tall as the window allows, so that the views are on screen.
    app.js(
        "const sep = document.querySelector('.pane-resizer');"
        "if (sep) { sep.focus(); sep.dispatchEvent(new KeyboardEvent('keydown', {key: 'End', bubbles: true})); }"
    )
    pressed = app.js(
        "const b = [...document.querySelectorAll('.clip-detail .clip-view-switch button')].find((e) => e.textContent === arguments[0]);"
        "if (!b) return false; b.click(); return true;",
        view,
    )
    assert pressed, f"no {view} in the clip's view switch"
    settle(app)


def roll_point(app, space: float, key: int) -> tuple[int, int]:
    """The screen point of a place in the piano roll, scrolled into view first and checked to
    be on the grid."""
    settle(app)
    point = tuple(
        app.js(
            "const grid = document.querySelector('.piano-roll .roll-grid');"
            "const scroller = grid.closest('.roll-scroll');"
            "const y = (127 - arguments[1]) * 18;"
            "if (y < scroller.scrollTop || y + 18 > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = y - scroller.clientHeight / 2;"
            "scroller.closest('.clip-detail').scrollIntoView({block: 'nearest'});"
            "grid.scrollIntoView({block: 'nearest', inline: 'nearest'});"
            "const r = grid.getBoundingClientRect();"
            "const x = Math.round(r.left + arguments[0] * 24 + 5), top = Math.round(r.top + y + 9);"
            "const hit = document.elementFromPoint(x, top);"
            "return hit && grid.contains(hit) ? [x, top] : null;",
            space,
            key,
        )
        or (None, None)
    )
    assert point[0] is not None, f"space {space}, key {key} of the piano roll is not on screen"
    return point


def double_click_at(app, x, y):
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    p.move_to_location(x, y)
    p.double_click()
    chain.perform()


def click_at(app, x, y):
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    p.move_to_location(x, y)
    p.click()
    chain.perform()


def drag(app, start, end, steps=6):
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    p.move_to_location(*start)
    p.click_and_hold()
    for i in range(1, steps + 1):
        p.move_to_location(round(start[0] + (end[0] - start[0]) * i / steps), round(start[1] + (end[1] - start[1]) * i / steps))
    p.release()
    chain.perform()


def notes_of(app, track: int):
    return [(n["at"], n["length"], n["key"], n["velocity"]) for n in clip_of(app, track)["notes"]]


def wait_notes(app, track: int, check, timeout=15):
    """Polls the clip's notes until `check` accepts them; the notes."""
    end = time.monotonic() + timeout * TIMEOUT_SCALE
    while True:
        notes = notes_of(app, track)
        if check(notes):
            return notes
        if time.monotonic() > end:
            raise AssertionError(f"the clip's notes never matched: {notes}")
        time.sleep(0.2)


def exported_notes(app, project_path: Path, name: str) -> dict[str, list[tuple[int, int, int, int]]]:
    """Saves the project, keeps it among the artifacts, converts it to MIDI with tools/songfile
    and reads the file from outside: per track name, (tick, channel, key, velocity) of every
    note-on."""
    saved = app.call("save", {"path": str(project_path)})
    assert saved["ok"], saved
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    kept = ARTIFACTS / f"{name}.tnv"
    shutil.copyfile(project_path, kept)
    mid = ARTIFACTS / f"{name}.mid"
    done = subprocess.run([str(SONGFILE), "convert", str(kept), str(mid)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return read_midi(mid)


def read_midi(path: Path) -> dict[str, list[tuple[int, int, int, int]]]:
    try:
        import mido
    except ImportError:
        mido = None
    tracks: dict[str, list[tuple[int, int, int, int]]] = {}
    if mido is not None:
        song = mido.MidiFile(str(path))
        assert song.ticks_per_beat == 4 * TICKS_PER_SPACE
        for track in song.tracks:
            name, tick, notes = "", 0, []
            for message in track:
                tick += message.time
                if message.type == "track_name":
                    name = message.name
                elif message.type == "note_on" and message.velocity > 0:
                    notes.append((tick, message.channel, message.note, message.velocity))
            tracks[name] = notes
        return tracks
    if shutil.which("midicsv") is None:
        pytest.skip("neither python3-mido nor midicsv is installed to read the exported MIDI file")
    rows = subprocess.run(["midicsv", str(path)], capture_output=True, text=True, check=True).stdout.splitlines()
    names: dict[str, str] = {}
    for row in rows:
        cells = [c.strip() for c in row.split(",", 3)]
        if cells[2] == "Header":
            assert int(cells[3].split(",")[-1]) == 4 * TICKS_PER_SPACE
        elif cells[2] == "Title_t":
            names[cells[0]] = json.loads(cells[3])
            tracks[names[cells[0]]] = []
        elif cells[2] == "Note_on_c":
            channel, key, velocity = (int(v) for v in cells[3].split(","))
            if velocity > 0:
                tracks.setdefault(names.get(cells[0], cells[0]), []).append((int(cells[1]), channel, key, velocity))
    return tracks


@pytest.mark.backend
def test_notes_added_by_double_click_and_dragged(app, tmp_path):
    path = project(app, tmp_path)
    open_clip(app, 0, "Piano roll")
    app.wait_for("return document.querySelector('.piano-roll .roll-grid') !== null;")
    double_click_at(app, *roll_point(app, 2.4, 62))
    assert wait_notes(app, 0, lambda n: len(n) == 1) == [(2, 1, 62, 100)]
    app.wait_for("return document.querySelector('.roll-note[data-i=\"0\"]') !== null;")
    # The note dragged 4 spaces right and 2 rows up: start 6, key 64.
    start = roll_point(app, 2, 62)
    drag(app, start, (start[0] + 4 * UNIT + 3, start[1] - 2 * ROW))
    assert wait_notes(app, 0, lambda n: n and n[0][0] != 2) == [(6, 1, 64, 100)]
    # A second note at space 10, chosen alone, then the first dragged: both lists sorted.
    double_click_at(app, *roll_point(app, 10.2, 67))
    assert wait_notes(app, 0, lambda n: len(n) == 2) == [(6, 1, 64, 100), (10, 1, 67, 100)]
    settle(app)
    shot(app, "note-editors-piano-roll.png")
    exported = exported_notes(app, path, "note-editors-roll")
    # The clip starts at space 16: notes at song spaces 22 and 26.
    assert [(t, k, v) for t, _c, k, v in exported["Keys"]] == [(22 * TICKS_PER_SPACE, 64, 100), (26 * TICKS_PER_SPACE, 67, 100)]


@pytest.mark.backend
def test_the_velocity_of_the_chosen_notes(app, tmp_path):
    path = project(app, tmp_path)
    clip = clip_of(app, 0)["id"]
    assert app.call("set_midi_notes", {"clip": clip, "notes": [{"at": 0, "length": 2, "key": 60, "velocity": 100}, {"at": 4, "length": 2, "key": 64, "velocity": 90}], "cc": None})["ok"]
    open_clip(app, 0, "Piano roll")
    app.wait_for("return document.querySelectorAll('.piano-roll .roll-note').length === 2;")
    app.js("document.querySelector('.piano-roll .roll-grid').focus();")
    ActionChains(app.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
    app.wait_for("return document.querySelector('.piano-roll .arrange-toolbar').textContent.includes('2 of 2 notes chosen');")
    field = app.driver.find_element("css selector", "[aria-label='Velocity of the chosen notes']")
    assert field.get_attribute("placeholder") == "mixed"
    field.click()
    field.send_keys("112")
    field.send_keys(Keys.ENTER)
    assert wait_notes(app, 0, lambda n: all(x[3] == 112 for x in n)) == [(0, 2, 60, 112), (4, 2, 64, 112)]
    shot(app, "note-editors-velocity.png")
    exported = exported_notes(app, path, "note-editors-velocity")
    assert [(t, k, v) for t, _c, k, v in exported["Keys"]] == [(16 * TICKS_PER_SPACE, 60, 112), (20 * TICKS_PER_SPACE, 64, 112)]


@pytest.mark.backend
def test_a_preset_groove_applied(app, tmp_path):
    path = project(app, tmp_path)
    clip = clip_of(app, 0)["id"]
    straight = [{"at": float(i * 2), "length": 1, "key": 60, "velocity": 100} for i in range(8)]
    assert app.call("set_midi_notes", {"clip": clip, "notes": straight, "cc": None})["ok"]
    open_clip(app, 0, "Piano roll")
    app.js("document.querySelector('.groove-controls').open = true;")
    app.wait_for("return [...document.querySelectorAll('[aria-label=\"Groove source\"] option')].some((o) => o.textContent.startsWith('Swing 8ths'));", 20)
    app.js(
        "const s = document.querySelector('[aria-label=\"Groove source\"]');"
        "const o = [...s.options].find((x) => x.textContent.startsWith('Swing 8ths'));"
        "s.value = o.value; s.dispatchEvent(new Event('change', {bubbles: true}));"
    )
    app.wait_for("return (document.querySelector('.groove-summary') || {}).textContent?.endsWith('aligned to the song grid');", 20)
    app.js("[...document.querySelectorAll('.groove-controls button')].find((b) => b.textContent === 'Apply groove').click();")
    swung = wait_notes(app, 0, lambda n: len(n) == 8 and any(x[0] != 2 * i for i, x in enumerate(n)))
    # The off-beat 8ths are late; the on-beats stay.
    assert [x[0] for x in swung][::2] == [0, 4, 8, 12]
    assert all(swung[i][0] > 2 * i for i in range(1, 8, 2))
    shot(app, "note-editors-groove.png")
    exported = exported_notes(app, path, "note-editors-groove")
    ticks = [t for t, _c, _k, _v in exported["Keys"]]
    assert ticks[::2] == [(16 + s) * TICKS_PER_SPACE for s in (0, 4, 8, 12)]
    assert all(ticks[i] > (16 + 2 * i) * TICKS_PER_SPACE for i in range(1, 8, 2))


@pytest.mark.backend
def test_the_clip_as_guitar_tab(app, tmp_path):
    project(app, tmp_path)
    clip = clip_of(app, 0)["id"]
    assert app.call("set_midi_notes", {"clip": clip, "notes": [{"at": 0, "length": 2, "key": 64, "velocity": 100}], "cc": None})["ok"]
    open_clip(app, 0, "Guitar tab")
    app.wait_for("return document.querySelector('.clip-view-tab .clip-view-fret') !== null;", 20)
    # Fret 12 typed on the low E string at space 4 (the strings: 5 px from the top, 18 px apart).
    x, y = app.js(
        "const s = document.querySelector('.clip-view-staff'); s.scrollIntoView({block: 'nearest'});"
        "const r = s.getBoundingClientRect(); return [Math.round(r.left + 30 + 4 * 14 + 3), Math.round(r.top + 5 + 5 * 18)];"
    )
    click_at(app, x, y)
    # Both digits reach the view in one script: a first digit 1 waits half a second for a second
    # one, and the driver's keys, a request each, came further apart than that on a crowded machine.
    app.js(
        "const el = document.activeElement;"
        "for (const key of ['1', '2']) for (const type of ['keydown', 'keyup'])"
        " el.dispatchEvent(new KeyboardEvent(type, {key, bubbles: true, cancelable: true}));"
    )
    assert wait_notes(app, 0, lambda n: len(n) == 2) == [(0, 2, 64, 100), (4, 2, 52, 100)]
    app.wait_for("return [...document.querySelectorAll('.clip-view-fret')].some((f) => f.dataset.string === '0' && f.textContent === '12');", 20)
    shot(app, "note-editors-guitar-tab.png")


def tab_notes(app):
    song = app.call("current_document")["value"]["song"]
    return sorted((n["s"], n["g"], n.get("fret")) for n in song["tracks"][0]["notes"])


@pytest.mark.backend
def test_the_tab_track_as_a_piano_roll(app, tmp_path):
    project(app, tmp_path)
    placed = app.call("edit", {"edits": [
        {"op": "setNote", "track": 0, "space": 0, "string": 0, "value": {"fret": 3}},
        {"op": "setNote", "track": 0, "space": 4, "string": 2, "value": {"fret": 5}},
    ], "merge": False})
    assert placed["ok"], placed
    # With no MIDI lane chosen, the Clip face shows the cursor's tab track as a clip.
    app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'CLIP').click();")
    app.wait_for(PANEL, 20)
    if not app.js("return document.querySelector('.clip-detail.tab-clip') !== null;"):
        pytest.skip("waits for the clip detail panel (the Clip face still shows its placeholder)")
    app.js("[...document.querySelectorAll('.clip-detail .clip-view-switch button')].find((b) => b.textContent === 'Piano roll').click();")
    app.wait_for("return document.querySelectorAll('.clip-view-roll .clip-view-note').length === 2;", 20)
    x, y = app.js(
        "const n = document.querySelector('.clip-view-note[data-string=\"2\"]'); n.scrollIntoView({block: 'nearest'});"
        "const r = n.getBoundingClientRect(); return [Math.round(r.left + 3), Math.round(r.top + r.height / 2)];"
    )
    click_at(app, x, y)
    app.wait_for("return document.querySelector('.clip-view-note.selected') !== null;")
    ActionChains(app.driver).send_keys(Keys.ARROW_RIGHT).perform()
    # One space later, same string and fret: the old cell emptied, the new one set, one undo step.
    _poll(lambda: tab_notes(app) == [(0, 0, 3), (5, 2, 5)])
    app.wait_for("return document.querySelector('.clip-view-note.selected[data-space=\"5\"]') !== null;")
    shot(app, "note-editors-tab-roll.png")
    assert app.call("undo")["ok"]
    _poll(lambda: tab_notes(app) == [(0, 0, 3), (4, 2, 5)])


def _poll(check, timeout=15):
    end = time.monotonic() + timeout * TIMEOUT_SCALE
    while not check():
        if time.monotonic() > end:
            raise AssertionError("timed out")
        time.sleep(0.2)


def step(app, label: str, shift: bool = False) -> None:
    """Clicks a step once the grid takes clicks again: it is disabled while the change before
    is still on its way, and a click on it then does nothing, as for a user."""
    button = wait_until(
        lambda: app.js(
            "const b = document.querySelector(`.step-grid [aria-label=\"${arguments[0]}\"]`);"
            "return b && !b.disabled ? b : null;",
            label,
        )
    )
    app.js("arguments[0].scrollIntoView({block: 'nearest', inline: 'nearest'});", button)
    chain = ActionChains(app.driver)
    if shift:
        chain.key_down(Keys.SHIFT).click(button).key_up(Keys.SHIFT)
    else:
        chain.click(button)
    chain.perform()


@pytest.mark.backend
def test_drum_steps_toggled(app, tmp_path):
    path = project(app, tmp_path)
    open_clip(app, 1, "Steps")
    app.wait_for("return document.querySelector('.step-grid [aria-label=\"Kick, bar 1 step 1\"]') !== null;", 20)
    step(app, "Kick, bar 1 step 1")
    assert wait_notes(app, 1, lambda n: len(n) == 1) == [(0, 1, 36, 90)]
    step(app, "Snare, bar 1 step 5", shift=True)
    assert wait_notes(app, 1, lambda n: len(n) == 2) == [(0, 1, 36, 90), (4, 1, 38, 120)]
    step(app, "Closed hat, bar 2 step 3")
    assert wait_notes(app, 1, lambda n: len(n) == 3)[2] == (18, 1, 42, 90)
    # Shift+click on the lit kick accents it; a plain click on the hat takes it away.
    # The studio takes one change at a time, so the accent lands before the hat is clicked.
    step(app, "Kick, bar 1 step 1", shift=True)
    assert wait_notes(app, 1, lambda n: len(n) == 3 and n[0][3] == 120)[0] == (0, 1, 36, 120)
    step(app, "Closed hat, bar 2 step 3")
    assert wait_notes(app, 1, lambda n: len(n) == 2 and n[0][3] == 120) == [(0, 1, 36, 120), (4, 1, 38, 120)]
    app.wait_for("return document.querySelector('[aria-label=\"Kick, bar 1 step 1, accented\"]') !== null;")
    shot(app, "note-editors-drum-steps.png")
    exported = exported_notes(app, path, "note-editors-steps")
    assert [(t, c, k, v) for t, c, k, v in exported["Drums"]] == [(0, 9, 36, 120), (4 * TICKS_PER_SPACE, 9, 38, 120)]


@pytest.mark.backend
def test_fill_the_clip(app, tmp_path):
    path = project(app, tmp_path)
    open_clip(app, 1, "Steps")
    app.wait_for("return [...document.querySelectorAll('.drummer button')].some((b) => b.textContent === 'Fill the clip');", 20)
    app.js("[...document.querySelectorAll('.drummer button')].find((b) => b.textContent === 'Fill the clip').click();")
    notes = wait_notes(app, 1, lambda n: len(n) > 8, 20)
    assert {k for _a, _l, k, _v in notes} >= {36, 38}
    assert all(0 <= a < 32 for a, _l, _k, _v in notes)
    app.wait_for("return document.querySelectorAll('.step-grid .step.on').length > 8;")
    shot(app, "note-editors-drummer.png")
    exported = exported_notes(app, path, "note-editors-drummer")
    kicks = [t for t, c, k, _v in exported["Drums"] if k == 36]
    assert kicks and kicks[0] == 0 and all(c == 9 for _t, c, _k, _v in exported["Drums"])
    assert len(kicks) == sum(1 for _a, _l, k, _v in notes if k == 36)
