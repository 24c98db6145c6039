"""Automation in the real program, on the demo song: writing while the song plays through a JACK
server of the test's own (a tab row in Write: its volume and pan written over the span played;
a tab row in Touch with the arm on, the track mixer shown: the header volume fader grabbed at
about 2 s, dragged, let go at about 3.5 s, and the document then holds points only in that span
plus the point that restores the old value; the same in Latch, which writes on until the stop),
and editing a lane with the pointer (add, drag, Alt-click, delete), with a screenshot of
each step; the lanes of an audio track and of the master reach across the whole timeline, so that
a click far along the song adds a point there. Flows whose commands or controls the program
lacks skip, naming them."""

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from conftest import CommandNeeds, open_demo, settle, shot, view_option, wait_until

LANES = ("demo_song", "open_document", "current_document", "set_view_state", "set_automation_point", "remove_automation_point")
NEEDS = {
    "test_touch_writes_only_the_span_the_fader_was_held": LANES + ("transport_play", "transport_stop", "set_automation_holds", "replace_automation_ranges"),
    "test_editing_points_on_a_volume_lane": LANES,
    "test_latch_writes_on_from_the_press_until_the_song_stops": LANES + ("transport_play", "transport_stop", "set_automation_holds", "replace_automation_ranges"),
    "test_a_write_pass_writes_the_rows_values_over_the_span_played": LANES + ("transport_play", "transport_stop", "set_automation_holds", "replace_automation_ranges"),
    "test_audio_and_master_lanes_span_the_whole_timeline": ("demo_song", "open_document", "add_audio_track", "get_arrangement", "set_audio_automation_point", "set_master_automation_point"),
}
_needs = CommandNeeds(NEEDS)
FADER = "input[type=range][aria-label='track 1 header volume']"


def demo(app) -> None:
    open_demo(app, _needs, ".track-header-block .auto-toggle")


def volume_points(app) -> list[dict]:
    song = app.call("current_document")["value"]["song"]
    return [p for p in song["tracks"][0].get("automation", []) if p["effect"] == "mix" and p["param"] == "volume"]


def open_volume_lane(app) -> None:
    app.js("document.querySelector('.track-header-block .auto-toggle').click();")
    app.wait_for("return document.querySelector('.tab-auto-lanes .auto-picker select') !== null;", 10)
    app.choose(".tab-auto-lanes .auto-picker select", "mix|volume", '.auto-lane[data-lane="mix|volume"] svg', 10)
    settle(app)


def lane_point(app, space: int, value: float) -> tuple[int, int]:
    """The screen point of a space and a volume on the volume lane."""
    return tuple(
        app.js(
            "const svg = document.querySelector('.auto-lane[data-lane=\"mix|volume\"] svg');"
            "const r = svg.getBoundingClientRect();"
            "const scroll = document.querySelector('.tab-scroll').scrollLeft;"
            "const zoom = Number(document.querySelector('input[aria-label=Zoom]')?.value ?? 100) / 100;"
            "return [Math.round(r.left + arguments[0] * 26 * zoom + 14 - scroll), Math.round(r.top + 4 + (1 - arguments[1] / 127) * 32)];",
            space,
            value,
        )
    )


def played(seconds: float) -> str:
    """A wait until the last transport report is at or past `seconds`."""
    return (
        "const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop();"
        f"return t !== undefined && t.payload.playing === true && t.payload.seconds >= {seconds};"
    )


def press_with_alt(app, x: int, y: int) -> None:
    """An Alt-press sent by the page: the driver's pointer actions carry no modifiers."""
    app.js(
        "const el = document.elementFromPoint(arguments[0], arguments[1]);"
        "const init = {bubbles: true, cancelable: true, clientX: arguments[0], clientY: arguments[1], button: 0, buttons: 1, altKey: true, pointerId: 1, isPrimary: true};"
        "el.dispatchEvent(new PointerEvent('pointerdown', init));"
        "el.dispatchEvent(new PointerEvent('pointerup', {...init, buttons: 0}));",
        x,
        y,
    )


@pytest.mark.backend
def test_editing_points_on_a_volume_lane(app):
    demo(app)
    open_volume_lane(app)
    before = len(volume_points(app))
    shot(app, "automation-lane-open.png")
    app.js("document.querySelector('.track-header-block .auto-mode').click();")
    app.wait_for("return document.querySelector('.auto-mode-menu [aria-checked=\"true\"]') === document.activeElement;", 5)
    settle(app)
    shot(app, "automation-mode-menu.png")
    app.js("document.querySelector('.track-header-block .auto-mode').click();")
    app.wait_for("return document.querySelector('.auto-mode-menu') === null;", 5)

    # A press on empty lane space adds a step point.
    chain = ActionChains(app.driver)
    chain.w3c_actions.pointer_action.move_to_location(*lane_point(app, 8, 100))
    chain.w3c_actions.pointer_action.click()
    chain.perform()
    app.wait_for(f"return window.__tunvaleAutomation.call('command', 'current_document', {{}}).then((r) => r.ok && r.value.song.tracks[0].automation.filter((p) => p.param === 'volume').length === {before + 1});", 10)
    added = [p for p in volume_points(app) if p["s"] == 8]
    assert len(added) == 1 and added[0]["ramp"] is False, volume_points(app)
    assert abs(added[0]["value"] - 100) < 3, added
    settle(app)
    shot(app, "automation-lane-added.png")

    # A drag moves it four spaces on and lower.
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    start = lane_point(app, 8, added[0]["value"])
    end = lane_point(app, 12, 40)
    p.move_to_location(*start)
    p.click_and_hold()
    for i in range(1, 7):
        p.move_to_location(round(start[0] + (end[0] - start[0]) * i / 6), round(start[1] + (end[1] - start[1]) * i / 6))
    p.release()
    chain.perform()
    app.wait_for("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value.song.tracks[0].automation.some((p) => p.param === 'volume' && p.s === 12));", 10)
    moved = [p for p in volume_points(app) if p["s"] == 12][0]
    assert not any(p["s"] == 8 for p in volume_points(app))
    assert abs(moved["value"] - 40) < 3, moved
    settle(app)
    shot(app, "automation-lane-dragged.png")

    # Alt-click turns it into a ramp where it is.
    press_with_alt(app, *lane_point(app, 12, moved["value"]))
    app.wait_for("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value.song.tracks[0].automation.some((p) => p.param === 'volume' && p.s === 12 && p.ramp === true));", 10)
    settle(app)
    shot(app, "automation-lane-ramp.png")

    # A double-click deletes it.
    chain = ActionChains(app.driver)
    chain.w3c_actions.pointer_action.move_to_location(*lane_point(app, 12, moved["value"]))
    chain.w3c_actions.pointer_action.double_click()
    chain.perform()
    app.wait_for("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && !r.value.song.tracks[0].automation.some((p) => p.param === 'volume' && p.s === 12));", 10)
    assert len(volume_points(app)) == before
    settle(app)
    shot(app, "automation-lane-deleted.png")


def run_on(bpm: float) -> float:
    """How many spaces past the last transport report the page's clock may stand when a capture
    starts or ends: it runs on from a report by at most 0.1 s (MAX_RUN_ON of the recorder) at up
    to twice the rate it measured, and on a loaded machine the reports come bunched and the
    measured rate reaches that cap."""
    return 2 * 0.1 * bpm / 15


# Presses the fader and drags it down a tenth, then a fifth, of its range; the report time at the press.
PRESS = """
const f = document.querySelector(arguments[0]);
const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop().payload.seconds;
f.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, buttons: 1}));
const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const from = Number(f.value), min = Number(f.min), span = Number(f.max) - min;
for (const share of [0.1, 0.2]) {
  set.call(f, String(Math.max(min, from - share * span)));
  f.dispatchEvent(new Event('input', {bubbles: true}));
}
return t;
"""
# Lets go of the fader; the report time at the release.
RELEASE = """
const f = document.querySelector(arguments[0]);
const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop().payload.seconds;
f.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, buttons: 0}));
return t;
"""


def hold_the_fader(app, mode: str) -> tuple[list[dict], list[dict], float, float, float, float, float]:
    """Plays the demo song with its first row in `mode`, holds the header volume fader from about
    2 s, drags it down, lets go at about 3.5 s and stops about a second later.
    The volume points before and after, the report times at the press and at the release, where the song stopped, the tempo and the fader's value before the press."""
    demo(app)
    view_option(app, "Track Mixer")
    app.wait_for(f"return document.querySelector({FADER!r}) !== null;", 10)
    before = volume_points(app)
    choose_mode(app, mode)
    assert app.js("return localStorage.getItem('tunvale.automationArm');") != "false"
    assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
    app.wait_for(played(1.9), 20)
    old = float(app.js("return document.querySelector(arguments[0]).value;", FADER))
    # The press, the drag down and the release are pointer and input events sent in the page, each
    # with the time of the last report read in the same script: the driver's own pointer actions
    # wait until the page has taken each event, and with the song playing on a crowded machine
    # that wait ran past the driver's limit. The bounds below come from the report times read at
    # the press and the release, not from the intended ones, so that a slow machine moves the
    # span rather than failing the test.
    pressed = app.js(PRESS, FADER)
    app.wait_for(played(3.5), 20)
    released = app.js(RELEASE, FADER)
    app.wait_for(played(released + 1.0), 20)
    assert app.call("transport_stop")["ok"]
    # Where the song stopped: the last report while playing, once a report says it stopped. A
    # loaded machine can take seconds between the wait above and the stop taking effect.
    app.wait_for("const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop(); return t !== undefined && t.payload.playing === false;", 20)
    stopped = app.js("return window.__tunvaleAutomation.received().filter((e) => e.event === 'transport' && e.payload.playing === true).pop().payload.seconds;")
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok"
        f" && r.value.song.tracks[0].automation.some((p) => p.param === 'volume' && p.value < {old}));",
        20,
    )
    song = app.call("current_document")["value"]["song"]
    return before, volume_points(app), pressed, released, stopped, song["tempo"], old


@pytest.mark.backend
@pytest.mark.jack
def test_touch_writes_only_the_span_the_fader_was_held(app):
    before, after, pressed, released, _, bpm, old = hold_the_fader(app, "Touch")
    new = sorted(((p["s"], p["value"]) for p in after if p not in before))
    spaces = [s for s, _ in new]
    # 15 / BPM seconds a space (the demo song plays its spaces in order from 0): points from the
    # press to the release, and one more that restores the old value a space after the last.
    # The release ends the capture where the page's clock stood: the report before it, run on.
    first, last = pressed * bpm / 15, released * bpm / 15 + run_on(bpm)
    assert len(new) >= 2 and spaces[0] >= first - 1 and spaces[-2] <= last + 1 and spaces[-1] <= last + 2, (new, first, last)
    # The first point is the lane's value at the press; the drag went down from there.
    assert new[-1][1] == old and any(v < old for _, v in new[:-1]), (new, old)
    open_volume_lane(app)
    shot(app, "automation-touch.png")


@pytest.mark.backend
@pytest.mark.jack
def test_latch_writes_on_from_the_press_until_the_song_stops(app):
    before, after, pressed, released, stopped, bpm, old = hold_the_fader(app, "Latch")
    new = sorted(((p["s"], p["value"]) for p in after if p not in before))
    first, last, end = pressed * bpm / 15, released * bpm / 15, stopped * bpm / 15
    # Writing starts at the press and goes on past the release at the value let go of: the
    # point that restores the old value comes only at the stop, at least a second past the
    # release. The stop report ends the pass where the page's clock stood, the last report while
    # playing run on; the restoring point is a space on.
    assert len(new) >= 2 and new[0][0] >= first - 1 and any(v < old for _, v in new[:-1]), (new, first, last)
    assert new[-1][1] == old and last + 3 <= new[-1][0] <= end + run_on(bpm) + 2, (new, first, last, end)
    open_volume_lane(app)
    shot(app, "automation-latch.png")


def choose_mode(app, label: str) -> None:
    app.js("document.querySelector('.track-header-block .auto-mode').click();")
    app.wait_for("return document.querySelector('.auto-mode-menu') !== null;", 5)
    app.js("[...document.querySelectorAll('.auto-mode-menu [role=menuitemradio]')].find((e) => e.textContent.includes(arguments[0])).click();", label)
    app.wait_for(f"return document.querySelector('.track-header-block .auto-mode').getAttribute('aria-label').endsWith({label!r});", 5)


@pytest.mark.backend
@pytest.mark.jack
def test_a_write_pass_writes_the_rows_values_over_the_span_played(app):
    demo(app)
    before = volume_points(app)
    choose_mode(app, "Write")
    assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
    app.wait_for(played(0.5), 20)
    app.wait_for(played(2.0), 20)
    assert app.call("transport_stop")["ok"]
    # Where the song stopped: the last report while playing, once a report says it stopped. A
    # loaded machine can take seconds between the wait above and the stop taking effect.
    app.wait_for("const t = window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').pop(); return t !== undefined && t.payload.playing === false;", 20)
    stopped = app.js("return window.__tunvaleAutomation.received().filter((e) => e.event === 'transport' && e.payload.playing === true).pop().payload.seconds;")
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value.song.tracks[0].automation.some((p) => p.param === 'pan'));",
        20,
    )
    song = app.call("current_document")["value"]["song"]
    written = [p for p in song["tracks"][0]["automation"] if p["effect"] == "mix"]
    # A flat line of each control's value simplifies to its first point: one step each.
    new = [p for p in written if p not in before]
    assert {p["param"] for p in new} == {"pan", "volume"}, written
    # A flat line of each control's value simplifies to its first point, a step (a jump back in
    # the reports starts another pass, which writes its own first point).
    for param in ("pan", "volume"):
        values = {p["value"] for p in new if p["param"] == param}
        assert len(values) == 1, written
        assert all(p["ramp"] is False for p in new if p["param"] == param), written
    last_space = 2.5 * song["tempo"] / 15
    assert all(p["s"] <= last_space for p in new), written
    open_volume_lane(app)
    settle(app)
    shot(app, "automation-write-pass.png")


ROW_LANES = (
    # (the row's automation button, the lane shown, where its points are in the arrangement)
    ("Automation lanes for Voice", "mix|gain", lambda a: a["audioTracks"][0].get("automation", [])),
    ("Automation lanes for Master", "mix|gain", lambda a: a["master"].get("automation", [])),
)


def test_audio_and_master_lanes_span_the_whole_timeline(app):
    demo(app)
    assert app.call("add_audio_track", {"name": "Voice", "linkedTrack": None})["ok"]
    app.wait_for("return document.querySelector('.lane-rows-overlay .arrange-row.audio .clip-lane') !== null;", 20)
    for button, lane, points in ROW_LANES:
        label = button.removeprefix("Automation lanes for ")
        row = f".auto-lanes[aria-label='Automation lanes for {label}']"
        app.js("document.querySelector(arguments[0]).click();", f"button[aria-label='{button}']")
        app.wait_for(f"return document.querySelector(\"{row} .auto-picker select\") !== null;", 10)
        svg = f"{row} .auto-lane[data-lane='{lane}'] svg"
        app.choose(f"{row} .auto-picker select", lane, svg, 10)
        app.js("document.querySelector(arguments[0]).scrollIntoView({block: 'center'});", svg)
        settle(app)
        # The lane ends where the audio track's clip lane ends, not where its label and picker do.
        edges = app.js(
            "const s = document.querySelector(arguments[0]).getBoundingClientRect();"
            "const c = document.querySelector('.lane-rows-overlay .arrange-row.audio .clip-lane').getBoundingClientRect();"
            "return [s.left, s.right, c.left, c.right];",
            svg,
        )
        assert abs(edges[1] - edges[3]) <= 2 and abs(edges[0] - edges[2]) <= 2, (label, edges)
        shot(app, f"automation-{label.lower()}-lane.png")
        # A click near the right end adds a point there.
        before = len(points(app.call("get_arrangement")["value"]))
        x, y = app.js("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.left + r.width * 0.9), Math.round(r.top + r.height / 2)];", svg)
        chain = ActionChains(app.driver)
        chain.w3c_actions.pointer_action.move_to_location(x, y)
        chain.w3c_actions.pointer_action.click()
        chain.perform()
        wait_until(lambda: len(points(app.call("get_arrangement")["value"])) == before + 1, 10)
