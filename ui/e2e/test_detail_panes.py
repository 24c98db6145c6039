"""The detail pane's working areas at 1280 × 800 and 1600 × 1000 in the real program, checked on
the screen: a MIDI clip of a song made through app.call, opened by a double-click in the
arrangement, shows its piano roll on its notes with at least an octave of its rows and some of
its notes inside the window, the pane and the roll's own box; so does the Clip face's piano roll
of the demo song's track 1; with the Devices face open, the browser's Plug-ins list shows its
first rows inside the column; with Debian's ZamComp (LV2) hosted on track 1 (on a JACK server of
the test's own), the Devices face shows the first row of its built-in panel's controls inside the
pane without scrolling; and no text of the mixer's Buses, Groups and loudness panels is cut by
the window's right edge, where the mixer opens and scrolled to its end. A
screenshot of each at both sizes (detail-midi-roll-<size>.png, detail-roll-<size>.png,
detail-devices-<size>.png, detail-hosted-<size>.png, detail-mixer-<size>.png)."""

import pytest

from conftest import CommandNeeds, fresh_shot, midi_clip_point, open_demo, settle, show_plugin_list, view_option, wait_until
from test_note_editors import double_click_at
from test_plugin_panels import ref, scanned, started

_needs = CommandNeeds(
    {
        "test_a_midi_clip_opens_its_piano_roll_on_its_notes_at_both_sizes": ("new_document", "add_midi_track", "add_midi_clip", "get_arrangement", "set_midi_notes"),
        "test_the_piano_roll_opens_on_the_notes_at_both_sizes": ("demo_song", "open_document"),
        "test_the_plugin_list_shows_beside_the_devices_pane_at_both_sizes": ("demo_song", "open_document", "plugin_list"),
        "test_a_hosted_plugin_shows_its_first_controls_in_the_devices_pane_at_both_sizes": (
            "new_document", "plugin_list", "rescan_plugins", "set_track_effects", "project_settings", "plugin_status", "plugin_panel"),
        "test_the_mixer_panels_keep_their_text_inside_the_window_at_both_sizes": ("demo_song", "open_document"),
    }
)

SIZES = [(1280, 800), (1600, 1000)]
# The tab track's roll draws a key a row of this many pixels.
KEY_ROW = 10

# What of the roll is on the screen: its box cut by the pane's and the window's, the rows of
# keys in that, and the notes wholly inside it.
ROLL_IN_VIEW = """
const scroll = document.querySelector('.clip-view-roll .clip-view-scroll');
const pane = document.querySelector('.device-pane');
if (!scroll || !pane) return null;
const r = scroll.getBoundingClientRect(), p = pane.getBoundingClientRect();
const top = Math.max(r.top, p.top, 0), bottom = Math.min(r.bottom, p.bottom, innerHeight);
const left = Math.max(r.left, p.left, 0), right = Math.min(r.right, p.right, innerWidth);
const notes = [...scroll.querySelectorAll('.clip-view-note')];
const shown = notes.filter((n) => { const q = n.getBoundingClientRect(); return q.top >= top && q.bottom <= bottom && q.left >= left && q.right <= right; });
return {pane: [p.top, p.bottom], roll: [r.top, r.bottom], seen: [top, bottom], height: Math.max(0, bottom - top),
        notes: notes.length, shown: shown.length, keys: shown.map((n) => Number(n.dataset.key))};
"""


def sized(app, width: int, height: int) -> None:
    app.driver.set_window_rect(width=width, height=height)
    app.wait_for(f"return innerWidth <= {width} && innerHeight <= {height};", 10)
    settle(app)


def detail_tab(app, label: str, ready: str) -> None:
    """Shows that face of the pane (pressing the tab of the face shown would hide the pane)."""
    if app.js(f"return document.querySelector({ready!r}) !== null;"):
        return
    app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === arguments[0]).click();", label)
    app.wait_for(f"return document.querySelector({ready!r}) !== null;", 20)
    settle(app)


# The MIDI piano roll's rows.
ROW = 18

MIDI_ROLL_IN_VIEW = """
const scroll = document.querySelector('.piano-roll .roll-scroll');
const pane = document.querySelector('.device-pane');
if (!scroll || !pane) return null;
const r = scroll.getBoundingClientRect(), p = pane.getBoundingClientRect();
const keys = scroll.querySelector('.roll-keys').getBoundingClientRect();
const top = Math.max(r.top, p.top, 0), bottom = Math.min(r.bottom - (scroll.offsetHeight - scroll.clientHeight), p.bottom, innerHeight);
const left = Math.max(keys.right, p.left, 0), right = Math.min(r.right, p.right, innerWidth);
const notes = [...scroll.querySelectorAll('.roll-note')];
const shown = notes.filter((n) => { const q = n.getBoundingClientRect(); return q.top >= top && q.bottom <= bottom && q.left >= left && q.right <= right; });
return {pane: [p.top, p.bottom], roll: [r.top, r.bottom], seen: [top, bottom], height: Math.max(0, bottom - top),
        notes: notes.length, shown: shown.length};
"""

# A melody of 64 notes over four bars, two octaves from C3, starting in the clip's second bar.
MELODY = [{"at": 16 + 1.0 * i, "length": 1, "key": 48 + (i * 5) % 24, "velocity": 100} for i in range(64)]


def open_midi_clip(app, clip: str) -> None:
    """Opens the clip in the Clip face by a double-click on it in the arrangement, as a user does."""
    for _attempt in range(5):
        point = midi_clip_point(app, clip)
        if point is not None:
            double_click_at(app, *point)
            try:
                app.wait_for("return document.querySelector('.clip-detail[aria-label=\"MIDI clip\"] .piano-roll .roll-note') !== null;", 10)
                return
            except AssertionError:
                pass
        settle(app)
    raise AssertionError("the MIDI clip's piano roll did not open")


@pytest.mark.backend
def test_a_midi_clip_opens_its_piano_roll_on_its_notes_at_both_sizes(app):
    _needs.need(app)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    track = app.call("get_arrangement")["value"]["midiTracks"][0]["id"]
    assert app.call("add_midi_clip", {"track": track, "start": 16, "length": 96})["ok"]
    clip = app.call("get_arrangement")["value"]["midiTracks"][0]["clips"][0]["id"]
    assert app.call("set_midi_notes", {"clip": clip, "notes": MELODY, "cc": None})["ok"]
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi .arrange-clip').length === 1;", 20)
    problems = []
    for width, height in SIZES:
        sized(app, width, height)
        # Opened afresh at each size, as a user opens it: the pane closed, then the clip double-clicked.
        if app.js("return document.querySelector('.device-pane') !== null;"):
            app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.getAttribute('aria-pressed') === 'true' || b.classList.contains('active'))?.click();")
        open_midi_clip(app, clip)
        settle(app)
        seen = app.js(MIDI_ROLL_IN_VIEW)
        fresh_shot(app, f"detail-midi-roll-{width}x{height}.png")
        print(f"{width} × {height}: the MIDI roll shows {seen['height']:.0f} px ({seen['height'] / ROW:.1f} rows) and {seen['shown']} of {seen['notes']} notes (pane {seen['pane']}, roll {seen['roll']})")
        if seen["height"] < 12 * ROW:
            problems.append(f"{width} × {height}: {seen['height']:.0f} px of the piano roll in view, less than an octave of {ROW}-px rows: {seen}")
        if seen["shown"] == 0:
            problems.append(f"{width} × {height}: none of the clip's {seen['notes']} notes is in view: {seen}")
    assert not problems, "\n".join(problems)


@pytest.mark.backend
def test_the_piano_roll_opens_on_the_notes_at_both_sizes(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    problems = []
    for width, height in SIZES:
        sized(app, width, height)
        # Opened afresh at each size, as a user opens it.
        detail_tab(app, "DEVICES", ".devices-view")
        detail_tab(app, "CLIP", ".clip-detail.tab-clip")
        app.js("[...document.querySelectorAll('.clip-detail .clip-view-switch button')].find((b) => b.textContent === 'Piano roll').click();")
        app.wait_for("return document.querySelectorAll('.clip-view-roll .clip-view-note').length > 0;", 20)
        settle(app)
        seen = app.js(ROLL_IN_VIEW)
        fresh_shot(app, f"detail-roll-{width}x{height}.png")
        print(f"{width} × {height}: the roll shows {seen['height']:.0f} px of itself and {seen['shown']} of {seen['notes']} notes (pane {seen['pane']}, roll {seen['roll']})")
        if seen["height"] < 12 * KEY_ROW:
            problems.append(f"{width} × {height}: {seen['height']:.0f} px of the roll in view, less than an octave of {KEY_ROW}-px rows: {seen}")
        if seen["shown"] == 0:
            problems.append(f"{width} × {height}: none of the track's {seen['notes']} notes is in view: {seen}")
    assert not problems, "\n".join(problems)


# The Plug-ins list's first rows and the part of the browser's results on the screen.
PLUGIN_ROWS = """
const results = document.querySelector('.sound-browser .browser-results');
const rows = [...document.querySelectorAll('.sound-browser .plugin-tree .tree-toggle, .sound-browser .plugin-tree .plugin-row')].slice(0, 2);
if (!results || rows.length === 0) return null;
const r = results.getBoundingClientRect();
return {results: [r.top, Math.min(r.bottom, innerHeight)],
        rows: rows.map((e) => { const q = e.getBoundingClientRect(); return [q.top, q.bottom, e.textContent.trim().slice(0, 30)]; })};
"""
# A row's first line, with the row's padding.
FIRST_LINE = 24


@pytest.mark.backend
def test_the_plugin_list_shows_beside_the_devices_pane_at_both_sizes(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    show_plugin_list(app)
    problems = []
    for width, height in SIZES:
        sized(app, width, height)
        detail_tab(app, "DEVICES", ".devices-view")
        app.js("document.querySelector('.sound-browser .browser-results').scrollTop = 0;")
        settle(app)
        found = wait_until(lambda: app.js(PLUGIN_ROWS), 20)
        fresh_shot(app, f"detail-devices-{width}x{height}.png")
        top, bottom = found["results"]
        print(f"{width} × {height}: results {top:.0f}–{bottom:.0f}, first rows {found['rows']}")
        for row_top, row_bottom, text in found["rows"]:
            if row_top < top - 1 or min(row_bottom, row_top + FIRST_LINE) > bottom + 1:
                problems.append(f"{width} × {height}: with the Devices pane open the list's row {text!r} at {row_top:.0f}–{row_bottom:.0f} is out of the column's view {top:.0f}–{bottom:.0f}")
    assert not problems, "\n".join(problems)


# The pane's box and the first row of the hosted plug-in's panel controls (the controls whose top
# is the least), each with its label.
FIRST_CONTROLS = """
const pane = document.querySelector('.device-pane');
const controls = [...document.querySelectorAll('.device-pane .plugin-panel .plugin-panel-control')];
if (!pane || controls.length === 0) return null;
const p = pane.getBoundingClientRect();
const boxes = controls.map((c) => ({box: c.getBoundingClientRect(), label: c.querySelector('.plugin-control-label')?.textContent ?? ''}));
const top = Math.min(...boxes.map((b) => b.box.top));
const row = boxes.filter((b) => b.box.top < top + 4);
return {pane: [p.top, p.bottom], window: [innerWidth, innerHeight], below: top - p.top,
        row: row.map((b) => [b.box.left, b.box.top, b.box.right, b.box.bottom, b.label])};
"""


@pytest.mark.backend
@pytest.mark.jack
def test_a_hosted_plugin_shows_its_first_controls_in_the_devices_pane_at_both_sizes(app):
    _needs.need(app)
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    zamcomp = next((p for p in scanned(app) if p["name"] == "ZamComp" and p["format"] == "lv2"), None)
    if zamcomp is None:
        pytest.skip("ZamComp (LV2) is not installed (Debian package zam-plugins)")
    effect = {"id": "", "kind": "plugin", "plugin": ref(zamcomp), "params": {}, "bypass": False}
    assert app.call("set_track_effects", {"track": 0, "effects": [effect]})["ok"]
    key = wait_until(lambda: (app.call("project_settings")["value"]["tracks"][0].get("effects") or [{}])[0].get("plugin", {}).get("state"), 20)
    started(app, key)
    app.js("window.dispatchEvent(new Event('tunvale-mix'));")
    problems = []
    for width, height in SIZES:
        sized(app, width, height)
        # Opened afresh at each size, as a user opens it, in the face's first mode.
        detail_tab(app, "CLIP", ".clip-detail")
        detail_tab(app, "DEVICES", ".devices-view")
        if app.js("return document.querySelector('.devices-mode button[aria-pressed=true]')?.textContent;") != "Rig":
            app.js("[...document.querySelectorAll('.devices-mode button')].find((b) => b.textContent === 'Rig').click();")
        app.wait_for("return document.querySelector('.device-pane .plugin-panel .plugin-panel-control') !== null;", 30)
        app.js("for (const e of [document.querySelector('.device-pane'), ...document.querySelectorAll('.device-pane *')]) e.scrollTop = 0;")
        settle(app)
        found = app.js(FIRST_CONTROLS)
        fresh_shot(app, f"detail-hosted-{width}x{height}.png")
        top, bottom = found["pane"]
        print(f"{width} × {height}: the first row of controls starts {found['below']:.0f} px below the top of the pane {top:.0f}–{bottom:.0f}: {found['row']}")
        for left, row_top, right, row_bottom, label in found["row"]:
            if row_top < top - 1 or row_bottom > bottom + 1 or left < -1 or right > width + 1:
                problems.append(f"{width} × {height}: the control {label!r} at {left:.0f}–{right:.0f} × {row_top:.0f}–{row_bottom:.0f} is out of the pane {top:.0f}–{bottom:.0f}")
    assert not problems, "\n".join(problems)


# Every text of the mixer's panels beside its strips (the Buses, Groups and loudness panels) that
# the right edge of what shows cuts (the window's, or the mixer's own where it ends first), with
# its box: one the user reads in part only.
CUT_AT_EDGE = """
const view = document.querySelector('.mixer-view');
if (!view) return null;
const v = view.getBoundingClientRect();
const edge = Math.min(innerWidth, v.left + view.clientLeft + view.clientWidth);
const cut = [];
for (const panel of view.querySelectorAll('.bus-strips, .track-groups, .master-loudness')) {
  const walker = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.textContent.trim() === '') continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    for (const r of range.getClientRects()) {
      if (r.width > 0 && r.height > 0 && r.left < edge - 1 && r.right > edge + 1) cut.push([n.textContent.trim().slice(0, 30), r.left, r.right]);
    }
  }
}
const groups = document.querySelector('.mixer-view .track-groups .strip-section-head');
const g = groups ? groups.getBoundingClientRect() : null;
return {cut, edge, groups: g ? [g.left, g.right] : null, scroll: [view.scrollLeft, view.scrollWidth, view.clientWidth]};
"""


@pytest.mark.backend
def test_the_mixer_panels_keep_their_text_inside_the_window_at_both_sizes(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    problems = []
    for width, height in SIZES:
        sized(app, width, height)
        if not app.js("return document.querySelector('.mixer-view') !== null;"):
            view_option(app, "Mixer")
        app.wait_for("return document.querySelector('.mixer-view .master-loudness') !== null;", 20)
        # Where the mixer opens, and scrolled to its end as a user scrolls to the master.
        for end in (False, True):
            app.js("const v = document.querySelector('.mixer-view'); v.scrollLeft = arguments[0] ? v.scrollWidth : 0;", end)
            settle(app)
            found = app.js(CUT_AT_EDGE)
            where = "scrolled to the end" if end else "as opened"
            fresh_shot(app, f"detail-mixer-{width}x{height}{'-end' if end else ''}.png")
            print(f"{width} × {height} {where}: Groups at {found['groups']}, scroll {found['scroll']}, cut {found['cut']}")
            if found["cut"]:
                problems.append(f"{width} × {height} {where}: the edge at {found['edge']:.0f} cuts {found['cut']}")
    assert not problems, "\n".join(problems)
