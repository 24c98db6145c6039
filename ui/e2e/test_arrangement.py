"""The arrangement around the tab editor in the real program, on a project with a tab track, an
audio track holding a WAV made with sox and a MIDI track with one clip: dragging a clip on the
grid, splitting, inserting a bar, folding and resizing lanes across a reload, reordering through
the lane menu, comping on a take lane and the control bar's view switch carrying a clip to the
Session and a slot back to a lane, with screenshots at zoom 1 and 2 and the project kept among the
artifacts. Flows that need commands the program does not have yet skip, naming them."""

import shutil
import subprocess
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, CommandNeeds, settle, shot, wait_until

BASE = ("new_document", "add_audio_track", "import_audio", "add_midi_track", "add_midi_clip", "get_arrangement", "save")

NEEDS = {
    "test_a_midi_clip_dragged_four_spaces_lands_on_the_grid": BASE + ("clip_ops",),
    "test_ctrl_e_at_the_insert_marker_splits_the_chosen_clip": BASE + ("clip_ops",),
    "test_ctrl_shift_i_inserts_a_bar_and_the_clips_move": BASE + ("edit_time",),
    "test_fold_and_extra_height_survive_a_reload": BASE,
    "test_reordering_through_the_lane_menu": BASE + ("set_lanes",),
    "test_a_comp_drag_on_a_take_lane": BASE + ("comp_range", "take_peaks"),
    "test_the_arrangement_at_zoom_1_and_2": BASE,
    "test_consolidating_audio_clips": BASE + ("clip_ops", "join_clips"),
    "test_a_session_slot_dropped_on_a_lane": BASE + ("get_session", "arrangement_clip_to_slot", "slot_to_arrangement"),
    "test_the_view_switch_carries_clips_both_ways": BASE + ("get_session", "arrangement_clip_to_slot", "slot_to_arrangement"),
}

_needs = CommandNeeds(NEEDS)
UNIT = 26


def arrangement(app) -> dict:
    reply = app.call("get_arrangement")
    assert reply["ok"], reply
    return reply["value"]


def midi_clips(app):
    return arrangement(app)["midiTracks"][0]["clips"]


def audio_clips(app):
    return arrangement(app)["audioTracks"][0]["clips"]


def project(app, tmp_path: Path) -> Path:
    """The tab, audio and MIDI tracks, saved as a project, shown in the studio."""
    _needs.need(app)
    wav = tmp_path / "tone.wav"
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", str(wav), "synth", "4", "sine", "440", "vol", "0.5"], check=True)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Voice", "linkedTrack": None})["ok"]
    audio = arrangement(app)["audioTracks"][0]["id"]
    assert app.call("import_audio", {"track": audio, "path": str(wav), "start": 0})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    midi = arrangement(app)["midiTracks"][0]["id"]
    added = app.call("add_midi_clip", {"track": midi, "start": 16, "length": 8})
    assert added["ok"], added
    path = tmp_path / "arranged.tnv"
    saved = app.call("save", {"path": str(path)})
    assert saved["ok"], saved
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi .arrange-clip').length === 1;", 20)
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.audio .arrange-clip').length === 1;", 20)
    settle(app)
    return path


def lane_point(app, kind: str, space: float, zoom: float = 1):
    """The screen point of a position in the middle of a lane of that kind."""
    return app.js(
        "const r = document.querySelector(`.lane-rows-overlay .arrange-row.${arguments[0]} .clip-lane`).getBoundingClientRect();"
        "const scroll = document.querySelector('.tab-scroll').scrollLeft;"
        "return [Math.round(r.left + 14 + arguments[1] * 26 * arguments[2] - scroll), Math.round(r.top + r.height / 2)];",
        kind,
        space,
        zoom,
    )


# The middle of the clip with id arguments[1] on a lane of kind arguments[0] (x, y), and whether
# that point hits the clip itself (ok): the start of a script that then uses the point.
CLIP_HIT = (
    "const el = document.querySelector(`.lane-rows-overlay .arrange-row.${arguments[0]} [data-clip-id=\"${arguments[1]}\"]`);"
    "const r = el ? el.getBoundingClientRect() : null;"
    "const x = r ? Math.round(r.left + r.width / 2) : 0, y = r ? Math.round(r.top + r.height / 2) : 0;"
    "const hit = r ? document.elementFromPoint(x, y) : null;"
    "const ok = hit !== null && hit.closest('[data-clip-id]') === el;"
)


def clip_point(app, kind: str, clip: str):
    """A screen point inside the clip with that id on its lane, taken and checked to hit the clip
    in one go, polled until it does."""
    return wait_until(lambda: app.js(CLIP_HIT + "return ok ? [x, y] : null;", kind, clip), 10)


def chosen(app, kind: str) -> list:
    """The ids of the chosen clips on the lanes of that kind."""
    return app.js("return [...document.querySelectorAll(`.lane-rows-overlay .arrange-row.${arguments[0]} .arrange-clip.selected`)].map((e) => e.dataset.clipId);", kind)


def pointer(app):
    chain = ActionChains(app.driver)
    return chain, chain.w3c_actions.pointer_action


def click_at(app, x, y):
    chain, p = pointer(app)
    p.move_to_location(x, y)
    p.click()
    chain.perform()


def ctrl_click(app, x, y):
    """A click with Ctrl held, sent by the page: the driver's pointer actions carry no modifiers."""
    hit = app.js(
        "const el = document.elementFromPoint(arguments[0], arguments[1]);"
        "const init = {bubbles: true, cancelable: true, clientX: arguments[0], clientY: arguments[1], button: 0, buttons: 1, ctrlKey: true, pointerId: 1, isPrimary: true};"
        "el.dispatchEvent(new PointerEvent('pointerdown', init));"
        "el.dispatchEvent(new PointerEvent('pointerup', {...init, buttons: 0}));"
        "return el.className;",
        x,
        y,
    )
    assert hit.startswith(("arrange-row-clips", "arrange-clip", "arrange-row-body clip-lane")), hit


def ctrl_click_clip(app, kind: str, clip: str) -> None:
    """A Ctrl-click on the clip with that id, its point taken, checked to hit the clip and clicked
    in one go (polled until the point hits it): rows that move between a point taken and a click
    sent would put the click on the lane beside the clip."""
    wait_until(lambda: app.js(
        CLIP_HIT + "if (!ok) return false;"
        "const init = {bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons: 1, ctrlKey: true, pointerId: 1, isPrimary: true};"
        "hit.dispatchEvent(new PointerEvent('pointerdown', init));"
        "hit.dispatchEvent(new PointerEvent('pointerup', {...init, buttons: 0}));"
        "return true;",
        kind,
        clip,
    ), 10)


def drag(app, start, end, steps=6):
    chain, p = pointer(app)
    p.move_to_location(*start)
    p.click_and_hold()
    for i in range(1, steps + 1):
        p.move_to_location(round(start[0] + (end[0] - start[0]) * i / steps), round(start[1] + (end[1] - start[1]) * i / steps))
    p.release()
    chain.perform()


def move_held(app, x, y):
    """One move of the pointer (its button held or not), sent on its own so that the page takes
    each step before the next, as it does a hand's."""
    chain, p = pointer(app)
    p.move_to_location(x, y)
    chain.perform()


def centre(app, selector: str):
    return app.js(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
        selector,
    )


def keys(app, *combo):
    chain = ActionChains(app.driver)
    for k in combo[:-1]:
        chain.key_down(k)
    chain.send_keys(combo[-1])
    for k in reversed(combo[:-1]):
        chain.key_up(k)
    chain.perform()




@pytest.mark.backend
def test_a_midi_clip_dragged_four_spaces_lands_on_the_grid(app, tmp_path):
    project(app, tmp_path)
    clip = midi_clips(app)[0]["id"]
    for attempt in range(3):
        # The point is taken on the clip just before the drag. On a loaded machine a drag has
        # been seen to leave the clip where it was, chosen but not moved: it is then made again
        # from where the clip still is.
        start = clip_point(app, "midi", clip)
        # A little past 4 spaces: the grid (1/16 at zoom 1) takes it back to 4.
        drag(app, start, (start[0] + 4 * UNIT + 5, start[1]))
        try:
            wait_until(lambda: midi_clips(app)[0]["start"] != 16, 10)
            break
        except AssertionError:
            if attempt == 2:
                raise
    assert midi_clips(app)[0]["start"] == 20
    assert len(midi_clips(app)) == 1


@pytest.mark.backend
def test_ctrl_e_at_the_insert_marker_splits_the_chosen_clip(app, tmp_path):
    project(app, tmp_path)
    click_at(app, *lane_point(app, "audio", 10))
    app.wait_for("return !!document.querySelector('.arrange-row.audio .arrange-clip.selected');")
    # Ctrl keeps the chosen clip while the click on the MIDI lane puts the insert marker at 8 (1 s).
    ctrl_click(app, *lane_point(app, "midi", 8))
    app.wait_for("return !!document.querySelector('.arrange-row.midi .lane-insert-marker');")
    keys(app, Keys.CONTROL, "e")
    clips = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(audio_clips(app)))
    assert sorted((c["start"], c["length"]) for c in clips) == [(0, 1), (1, 3)]


@pytest.mark.backend
def test_ctrl_shift_i_inserts_a_bar_and_the_clips_move(app, tmp_path):
    project(app, tmp_path)
    click_at(app, *lane_point(app, "midi", 8))
    app.wait_for("return !!document.querySelector('.arrange-row.midi .lane-insert-marker');")
    keys(app, Keys.CONTROL, Keys.SHIFT, "I")
    wait_until(lambda: midi_clips(app)[0]["start"] == 32)
    app.wait_for("return (document.querySelector('.lane-notice') || {}).textContent?.startsWith('Inserted 1 bar at bar 1.');")
    song = app.call("current_document")["value"]["song"]
    assert song["tracks"][0]["spaceCount"] == 144


@pytest.mark.backend
def test_fold_and_extra_height_survive_a_reload(app, tmp_path):
    path = project(app, tmp_path)
    app.js("document.querySelector('.arrange-row.midi .lane-fold').click();")
    app.wait_for("return !!document.querySelector('.arrange-row.midi.folded');")
    handle = app.driver.find_element("css selector", ".arrange-row.audio > .lane-resize")
    before = app.js("return document.querySelector('.arrange-row.audio').getBoundingClientRect().height;")
    ActionChains(app.driver).click_and_hold(handle).move_by_offset(0, 10).move_by_offset(0, 30).release().perform()
    app.wait_for("return document.querySelector('.arrange-row.audio').getBoundingClientRect().height >= arguments[0] + 35;".replace("arguments[0]", str(before)))
    stored = app.js("return JSON.parse(localStorage.getItem('tunvale.laneSizes'))[arguments[0]];", str(path))
    assert stored["m-1"] == {"folded": True}
    assert stored["a-1"]["extra"] >= 35
    app.driver.refresh()
    app.wait_for("return !!window.__tunvaleAutomation;", 20)
    if not app.js("return !!document.querySelector('.tab-scroll');"):
        assert app.call("open_document", {"path": str(path)})["ok"]
    app.wait_for("return !!document.querySelector('.arrange-row.midi.folded');", 20)
    height = app.js("return document.querySelector('.arrange-row.audio').getBoundingClientRect().height;")
    assert height >= before + 35


@pytest.mark.backend
def test_reordering_through_the_lane_menu(app, tmp_path):
    project(app, tmp_path)
    app.js("document.querySelector('.arrange-row.midi .lane-menu-button').click();")
    app.wait_for("return !!document.querySelector('.lane-menu');")
    app.js("[...document.querySelectorAll('.lane-menu .menu-item')].find((b) => b.textContent === 'Move up').click();")
    wait_until(lambda: [lane["type"] for lane in arrangement(app)["lanes"]] == ["tab", "midi", "audio"])
    app.wait_for(
        "const rows = [...document.querySelectorAll('.lane-rows-overlay .arrange-row:not(.bus-row)')];"
        "return rows.length === 2 && rows[0].classList.contains('midi');"
    )


@pytest.mark.backend
def test_a_comp_drag_on_a_take_lane(app, tmp_path):
    project(app, tmp_path)
    before = audio_clips(app)
    # Cut the clip out of the middle first, so that the comp has room to fill.
    assert app.call("clip_ops", {"ops": [{"op": "clearAudio", "track": "a-1", "from": 1, "to": 2}]})["ok"]
    app.wait_for("return document.querySelectorAll('.arrange-row.audio .clip-lane .arrange-clip').length === 2;", 20)
    app.js("document.querySelector('.arrange-row.audio .takes-toggle').click();")
    app.wait_for("return !!document.querySelector('.take-lanes .take-lane .take-lane-body');")
    body = app.js(
        "const r = document.querySelector('.take-lanes .take-lane-body').getBoundingClientRect();"
        "return [Math.round(r.left + 14 + 8 * 26), Math.round(r.top + r.height / 2)];"
    )
    drag(app, body, (body[0] + 8 * UNIT, body[1]))
    clips = wait_until(lambda: (lambda c: c if len(c) != 2 else None)(audio_clips(app)))
    assert clips != before
    covered = sorted((c["start"], c["start"] + c["length"]) for c in clips)
    assert any(a <= 1 + 1e-6 and b >= 2 - 1e-6 for a, b in covered) or len(covered) == 3
    shot(app, "arrangement-take-lanes.png")


@pytest.mark.backend
def test_the_arrangement_at_zoom_1_and_2(app, tmp_path):
    path = project(app, tmp_path)
    shot(app, "arrangement-zoom-1.png")
    app.js("document.querySelector('.tab-scroll').focus();")
    for _ in range(8):
        keys(app, Keys.CONTROL, "=")
    app.wait_for("return (document.querySelector('.grid-chip-name') || {}).textContent === '1/32';", 10)
    settle(app)
    width = app.js("return document.querySelector('.arrange-row.midi .arrange-clip').getBoundingClientRect().width;")
    assert abs(width - 8 * UNIT * 2) < 2
    shot(app, "arrangement-zoom-2.png")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(path, ARTIFACTS / "arrangement-project.tnv")


@pytest.mark.backend
def test_consolidating_audio_clips(app, tmp_path):
    project(app, tmp_path)
    assert app.call("clip_ops", {"ops": [{"op": "splitAudio", "track": "a-1", "clip": audio_clips(app)[0]["id"], "at": 2}]})["ok"]
    app.wait_for("return document.querySelectorAll('.arrange-row.audio .arrange-clip').length === 2;", 20)
    first, second = (c["id"] for c in sorted(audio_clips(app), key=lambda c: c["start"]))
    # Each point is taken just before its click, on the clip itself: the rows move while the page
    # settles on a loaded machine (a notice above them, say), and a point taken earlier can land
    # on the next row.
    click_at(app, *clip_point(app, "audio", first))
    wait_until(lambda: chosen(app, "audio") == [first])
    ctrl_click_clip(app, "audio", second)
    wait_until(lambda: sorted(chosen(app, "audio")) == sorted([first, second]))
    keys(app, Keys.CONTROL, "j")
    wait_until(lambda: len(audio_clips(app)) == 1)


@pytest.mark.backend
def test_a_session_slot_dropped_on_a_lane(app, tmp_path):
    project(app, tmp_path)
    session = app.call("get_session")["value"]
    # The drag names a column by its place among the audio and MIDI tracks (tab tracks have none).
    studio = [t for t in session["tracks"] if t.get("kind") != "tab"]
    track = next(i for i, t in enumerate(studio) if t["id"] == "m-1")
    clip = midi_clips(app)[0]["id"]
    # The command names the track by its id; the drag knows the column by its place.
    assert app.call("arrangement_clip_to_slot", {"track": "m-1", "clip": clip, "row": 0})["ok"]
    x, y = lane_point(app, "midi", 40)
    app.js(
        "const lane = document.querySelector('.arrange-row.midi .clip-lane');"
        "const data = new DataTransfer(); data.setData('text/tunvale-slot', JSON.stringify({track: arguments[0], row: 0}));"
        "for (const type of ['dragover', 'drop']) lane.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, clientX: arguments[1], clientY: arguments[2], dataTransfer: data}));",
        track,
        x,
        y,
    )
    wait_until(lambda: sorted(c["start"] for c in midi_clips(app)) == [16, 40])


@pytest.mark.backend
def test_the_view_switch_carries_clips_both_ways(app, tmp_path):
    """The control bar's two drags: an arrangement clip moved onto "Session" is carried into the
    Session and let go on an empty slot of its track; a Session slot dragged over "Arrangement"
    brings the Arrangement back and lands on its track's lane."""
    project(app, tmp_path)
    clip = midi_clips(app)[0]["id"]
    start = lane_point(app, "midi", 18)
    # The control bar fits itself to the window (its overflow into More) a frame after it changes.
    app.wait_for("const r = document.querySelector('.view-switch [data-view-drop=\"session\"]').getBoundingClientRect(); return r.width > 0 && r.right <= innerWidth;", 20)
    session_button = centre(app, '.view-switch [data-view-drop="session"]')

    # ---- An arrangement clip to the Session: one pointer drag, held while the Session opens. Its
    # first steps stay on the lane, as a hand's do, so that the lane holds the pointer from there.
    chain, p = pointer(app)
    p.move_to_location(*start)
    p.click_and_hold()
    for dx in (3, 6, 10):
        p.move_to_location(start[0] + dx, start[1])
    chain.perform()
    begin = (start[0] + 10, start[1])
    for i in range(1, 9):
        move_held(app, round(begin[0] + (session_button[0] - begin[0]) * i / 8), round(begin[1] + (session_button[1] - begin[1]) * i / 8))
    app.wait_for("return document.querySelector('.session-notice.carry') !== null;", 20)
    assert app.js("return document.querySelector('.view-switch [data-view-drop=\"session\"]').getAttribute('aria-pressed');") == "true"
    # The drag crossed the control bar without selecting its texts.
    assert app.js("return window.getSelection().toString();") == ""
    settle(app)
    shot(app, "view-switch-carrying-a-clip.png")
    slot = '.session-column[data-track="m-1"] .session-slot[data-row="0"]'
    app.wait_for(f"return document.querySelector({slot!r}) !== null;", 20)
    target = centre(app, slot)
    move_held(app, target[0] - 10, target[1])
    move_held(app, *target)
    chain, p = pointer(app)
    p.release()
    chain.perform()

    def slot_clip():
        tracks = app.call("get_session")["value"]["tracks"]
        slots = next(t for t in tracks if t["id"] == "m-1")["slots"]
        return slots[0] if slots and slots[0] else None

    assert wait_until(slot_clip), "the carried clip did not reach the slot"
    app.wait_for(f"return document.querySelector({slot!r})?.classList.contains('filled') === true;", 20)
    assert app.js("return document.querySelector('.session-notice.carry') === null;")

    # ---- A Session slot to the Arrangement: WebDriver cannot start an HTML5 drag, so the page
    # dispatches it, in three steps as a user's hand would: out of the slot, over "Arrangement",
    # onto the MIDI lane once the Arrangement is shown.
    app.js(
        "const slot = document.querySelector(arguments[0]);"
        "window.__slotDrag = {data: new DataTransfer(), slot};"
        "slot.dispatchEvent(new DragEvent('dragstart', {bubbles: true, cancelable: true, dataTransfer: window.__slotDrag.data}));"
        "const button = document.querySelector('.view-switch [data-view-drop=\"arrangement\"]');"
        "const r = button.getBoundingClientRect();"
        "const at = {bubbles: true, cancelable: true, dataTransfer: window.__slotDrag.data, clientX: r.left + 5, clientY: r.top + 5};"
        "button.dispatchEvent(new DragEvent('dragenter', at));"
        "button.dispatchEvent(new DragEvent('dragover', at));",
        slot,
    )
    app.wait_for("return document.querySelector('.lane-rows-overlay .arrange-row.midi .clip-lane') !== null;", 20)
    assert app.js("return document.querySelector('.session-view') === null;")
    x, y = lane_point(app, "midi", 40)
    app.js(
        "const lane = document.querySelector('.lane-rows-overlay .arrange-row.midi .clip-lane');"
        "const at = {bubbles: true, cancelable: true, clientX: arguments[0], clientY: arguments[1], dataTransfer: window.__slotDrag.data};"
        "for (const type of ['dragenter', 'dragover', 'drop']) lane.dispatchEvent(new DragEvent(type, at));"
        "window.__slotDrag.slot.dispatchEvent(new DragEvent('dragend', {bubbles: true, dataTransfer: window.__slotDrag.data}));",
        x,
        y,
    )
    wait_until(lambda: 40 in [c["start"] for c in midi_clips(app)])
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi .arrange-clip').length >= 2;", 20)
    assert clip in [c["id"] for c in midi_clips(app)]
    settle(app)
    shot(app, "view-switch-slot-dropped-on-lane.png")
