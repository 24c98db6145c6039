"""Automation in the real program, on the demo song: writing while the song plays through a JACK
server of the test's own (a tab row in Write: its volume and pan written over the span played;
a tab row in Touch with the arm on: the volume fader grabbed at about 2 s, moved, let go at about
3.5 s, and the document then holds points only in that span plus the point that restores the old
value), and editing a lane with the pointer (add, drag, Alt-click, delete), with a screenshot of
each step. Flows whose commands or controls the program
lacks skip, naming them."""

import time

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from conftest import CommandNeeds, open_demo, settle, shot

LANES = ("demo_song", "open_document", "current_document", "set_view_state", "set_automation_point", "remove_automation_point")
NEEDS = {
    "test_touch_writes_only_the_span_the_fader_was_held": LANES + ("transport_play", "transport_stop", "set_automation_holds", "replace_automation_ranges"),
    "test_editing_points_on_a_volume_lane": LANES,
    "test_a_write_pass_writes_the_rows_values_over_the_span_played": LANES + ("transport_play", "transport_stop", "set_automation_holds", "replace_automation_ranges"),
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
    if not app.js("return document.querySelector('.auto-lane[data-lane=\"mix|volume\"]') !== null;"):
        app.js(
            "const s = document.querySelector('.tab-auto-lanes .auto-picker select');"
            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'mix|volume');"
            "s.dispatchEvent(new Event('change', {bubbles: true}));"
        )
    app.wait_for("return document.querySelector('.auto-lane[data-lane=\"mix|volume\"] svg') !== null;", 10)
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


@pytest.mark.backend
@pytest.mark.jack
def test_touch_writes_only_the_span_the_fader_was_held(app):
    demo(app)
    if not app.js(f"return document.querySelector({FADER!r}) !== null;"):
        pytest.skip("no volume fader in the tab track header yet: touch writing is covered by the recorder's unit tests")
    app.js("document.querySelector('.track-header-block .auto-mode').click();")
    app.wait_for("return document.querySelector('.auto-mode-menu') !== null;", 5)
    app.js("[...document.querySelectorAll('.auto-mode-menu [role=menuitemradio]')].find((e) => e.textContent.includes('Touch')).click();")
    assert app.js("return localStorage.getItem('tunvale.automationArm');") != "false"
    assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
    app.wait_for(played(1.9), 20)
    fader = app.driver.find_element("css selector", FADER)
    chain = ActionChains(app.driver)
    chain.click_and_hold(fader)
    for offset in (-30, -20, -10, 0, 10):
        chain.move_by_offset(offset, 0).pause(0.25)
    chain.perform()
    app.wait_for(played(3.5), 20)
    ActionChains(app.driver).release().perform()
    time.sleep(0.5)
    assert app.call("transport_stop")["ok"]
    app.wait_for("return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value.song.tracks[0].automation.some((p) => p.param === 'volume'));", 20)
    song = app.call("current_document")["value"]["song"]
    bpm = song["tempo"]
    written = [p for p in song["tracks"][0]["automation"] if p["param"] == "volume"]
    spans = sorted(p["s"] for p in written)
    # 15 / BPM seconds a space: the held span is about 2.0 to 3.5 s, plus the restoring point after it.
    first, last = 2.0 * bpm / 15, 3.5 * bpm / 15
    assert spans[0] >= first - 4 and spans[-2] <= last + 4 and spans[-1] <= last + 6, spans
    settle(app)
    shot(app, "automation-touch.png")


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
