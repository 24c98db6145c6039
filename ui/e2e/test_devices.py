"""The devices face in the real program, on a new song with a JACK server of the test's own: the
factory rig "Crunch" loaded on track 1; a board of three pedals set through `set_track_effects`,
one renamed in place, moved after the last by a scripted drag, and switched off, each read back
from the project settings, and "+" opening the browser on its audio effects; an EQ point dragged with the pointer in the Chain view and its new
frequency and gain read from the project settings; the master loudness measured while playing and
reset (once the mixer view places it); a tuner on a one-note song (A2, fret 5 on the
low string) reading "A2" within 10 cents while the song plays. Screenshots in the rig and chain
modes and in a light theme. Flows whose commands the program lacks skip, naming them."""

import json
import re

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from conftest import CommandNeeds, settle, shot, wait_until

BASE = ("new_document", "project_settings", "set_track_effects", "effect_catalog", "current_document")
NEEDS = {
    "test_crunch_loads_on_track_one": BASE + ("load_chain_preset",),
    "test_the_board_renames_reorders_and_switches_off": BASE + ("set_track_setup", "controller_focus_device"),
    "test_an_eq_point_dragged_in_the_chain_view": BASE + ("eq_response", "set_effect_param", "document_status"),
    "test_the_tuner_reads_the_note_being_played": BASE + ("edit", "transport_play", "transport_stop"),
    "test_the_master_loudness_resets": BASE + ("reset_loudness", "transport_play", "transport_stop"),
}
_needs = CommandNeeds(NEEDS)


def song(app) -> None:
    _needs.need(app)
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    app.wait_for("return [...document.querySelectorAll('.detail-tabs button')].some((b) => b.textContent === 'DEVICES');", 20)
    if not app.js("return document.querySelector('.devices-view') !== null;"):
        app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'DEVICES').click();")
    app.wait_for("return document.querySelector('.devices-view') !== null;", 20)


def effects(app) -> list[dict]:
    return app.call("project_settings")["value"]["tracks"][0].get("effects", [])


def set_chain(app, chain: list[dict]) -> None:
    assert app.call("set_track_effects", {"track": 0, "effects": chain})["ok"]
    # The view reads the settings again when the document changes; a mode switch re-renders it too.
    app.js("window.dispatchEvent(new Event('tunvale-mix'));")


def mode(app, name: str) -> None:
    app.js("[...document.querySelectorAll('.devices-mode button')].find((b) => b.textContent === arguments[0]).click();", name)
    app.wait_for(f"return document.querySelector('.devices-mode button[aria-pressed=true]')?.textContent === {json.dumps(name)};", 10)


def pedal(kind: str, **params) -> dict:
    return {"id": "", "kind": kind, "params": params, "bypass": False}


@pytest.mark.backend
@pytest.mark.jack
def test_crunch_loads_on_track_one(app):
    song(app)
    loaded = app.call("load_chain_preset", {"chain": {"track": 0}, "name": "Crunch", "factory": True})
    assert loaded["ok"], loaded
    app.js("window.dispatchEvent(new Event('tunvale-mix'));")
    count = len(effects(app))
    assert count > 0
    app.wait_for(f"return document.querySelectorAll('.rig-board .rig-tile').length === {count};", 20)
    settle(app)
    shot(app, "devices-crunch.png")


@pytest.mark.backend
@pytest.mark.jack
def test_the_board_renames_reorders_and_switches_off(app):
    song(app)
    set_chain(app, [pedal("drive.overdrive"), pedal("amp.amp"), pedal("delay.digital")])
    app.wait_for("return document.querySelectorAll('.rig-board .rig-tile').length === 3;", 20)
    mode(app, "Rig")
    names = app.js("return [...document.querySelectorAll('.rig-tile .rig-name')].map((b) => b.textContent);")
    assert names == ["Overdrive", "Amp + Cab", "Digital Delay"], names
    settle(app)
    shot(app, "devices-rig.png")

    # Rename in place: a double-click, the new name, Enter.
    app.js("document.querySelector('.rig-tile .rig-name').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));")
    app.wait_for("return document.activeElement?.getAttribute('aria-label') === 'Name for Overdrive';", 10)
    field = app.driver.switch_to.active_element
    field.send_keys("\ue009a")  # Ctrl+A selects what is there
    field.send_keys("Lead Boost and a very long name beyond\ue007")
    wait_until(lambda: effects(app)[0].get("name") == "Lead Boost and a very lo")
    app.wait_for("return document.querySelector('.rig-tile .rig-name').textContent === 'Lead Boost and a very lo';", 10)

    # A scripted drag of the first pedal to the end of the board.
    app.js(
        "const tiles = [...document.querySelectorAll('.rig-board .rig-tile')];"
        "const board = document.querySelector('.rig-board');"
        "const last = tiles[2].getBoundingClientRect();"
        "const data = new DataTransfer();"
        "const at = {bubbles: true, cancelable: true, dataTransfer: data, clientX: last.right + 4, clientY: last.top + 10};"
        "tiles[0].dispatchEvent(new DragEvent('dragstart', {bubbles: true, cancelable: true, dataTransfer: data}));"
        "board.dispatchEvent(new DragEvent('dragover', at));"
        "board.dispatchEvent(new DragEvent('drop', at));"
        "tiles[0].dispatchEvent(new DragEvent('dragend', {bubbles: true, dataTransfer: data}));"
    )
    wait_until(lambda: [e["kind"] for e in effects(app)] == ["amp.amp", "delay.digital", "drive.overdrive"])

    # Switch the moved pedal off.
    app.wait_for("return document.querySelector('[aria-label=\"Turn off Lead Boost and a very lo\"]') !== null;", 10)
    app.js("document.querySelector('[aria-label=\"Turn off Lead Boost and a very lo\"]').click();")
    wait_until(lambda: effects(app)[2].get("bypass") is True)
    app.wait_for("return document.querySelector('.rig-tile.off')?.getAttribute('aria-label') === 'Lead Boost and a very lo (off)';", 10)
    settle(app)
    shot(app, "devices-rig-edited.png")

    # "+" opens the browser on its audio effects, the search field focused.
    app.js("[...document.querySelectorAll('.browser-categories button')].find((b) => b.textContent === 'Rigs')?.click();")
    app.js("document.querySelector('.rig-add').click();")
    app.wait_for("return document.querySelector('.browser-categories button[aria-pressed=true]')?.textContent === 'Audio Effects';", 10)
    app.wait_for("return document.activeElement?.getAttribute('aria-label') === 'Search browser';", 10)


@pytest.mark.backend
@pytest.mark.jack
def test_an_eq_point_dragged_in_the_chain_view(app):
    song(app)
    set_chain(app, [pedal("eq.parametric", b1on=1, b1type=2, b1freq=1000, b1gain=0, b1q=0.71)])
    mode(app, "Chain")
    app.wait_for("return document.querySelector('.effect-device.eq-device .eq-node .eq-node, .effect-device.eq-device g.eq-node') !== null;", 20)
    app.wait_for("return document.querySelector('.eq-device .eq-curve') !== null;", 20)
    node = app.driver.find_element("css selector", ".eq-device g.eq-node.selected circle")
    app.js("arguments[0].scrollIntoView({block: 'center', inline: 'center'});", node)
    settle(app)
    width = app.js("return document.querySelector('.eq-device .eq-response svg').getBoundingClientRect().width;")
    # 40 drawing pixels right and 15 up: about +0.34 decades and +6 dB.
    dx = round(40 * width / 400)
    dy = round(-15 * width / 400)
    ActionChains(app.driver).move_to_element(node).click_and_hold().move_by_offset(2, 0).move_by_offset(dx - 2, dy).release().perform()

    def stored():
        params = effects(app)[0]["params"]
        return params if params.get("b1gain", 0) > 3 and params.get("b1freq", 1000) > 1500 else None

    params = wait_until(stored)
    assert 1700 < params["b1freq"] < 2600 and 4 < params["b1gain"] < 8, params
    app.wait_for("return document.querySelector('.eq-device figcaption').textContent.includes('Band 1: ');", 10)
    settle(app)
    shot(app, "devices-chain-eq.png")

    app.set_root_theme("studio-light", "light")
    settle(app)
    shot(app, "devices-chain-light.png")
    mode(app, "Rig")
    settle(app)
    shot(app, "devices-rig-light.png")


@pytest.mark.backend
@pytest.mark.jack
def test_the_tuner_reads_the_note_being_played(app):
    song(app)
    # One note, A2 (fret 5 on the low string), struck on every beat so that it keeps sounding.
    notes = [{"op": "setNote", "track": 0, "space": s, "string": 0, "value": {"fret": 5}} for s in range(0, 64, 4)]
    placed = app.call("edit", {"edits": notes, "merge": False})
    assert placed["ok"], placed
    set_chain(app, [pedal("util.tuner")])
    mode(app, "Chain")
    app.wait_for("return document.querySelector('.effect-device[data-family=util] .fx-readout')?.textContent === 'Stopped';", 20)
    assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
    try:
        seen = []

        def reading():
            text = app.js("return document.querySelector('.effect-device[data-family=util] .fx-readout')?.textContent ?? '';")
            if text not in seen:
                seen.append(text)
            found = re.match(r"A2 · ([+-]?\d+) cents · ", text)
            # The first readings after each attack may sit a little off; a settled one is within 10 cents.
            return text if found and abs(int(found.group(1))) <= 10 else None

        try:
            text = wait_until(reading, 20)
        except AssertionError:
            last = app.js("return window.__tunvaleAutomation.received().filter((e) => e.event === 'transport').slice(-3).map((e) => [e.payload.playing, e.payload.countingIn, e.payload.readouts]);")
            shown = app.js("return document.querySelector('.effect-device[data-family=util] .fx-readout')?.textContent;")
            raise AssertionError(f"the tuner read {seen!r}, now {shown!r}; the last transport reports: {last!r}")
        assert not [t for t in seen if t[:1] in "ABCDEFG" and not t.startswith("A2 ·")], seen
        shot(app, "devices-tuner.png")
    finally:
        app.call("transport_stop")


@pytest.mark.backend
@pytest.mark.jack
def test_the_master_loudness_resets(app):
    song(app)
    notes = [{"op": "setNote", "track": 0, "space": s, "string": 0, "value": {"fret": 5}} for s in range(0, 64, 4)]
    assert app.call("edit", {"edits": notes, "merge": False})["ok"]
    app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'MIXER')?.click();")
    settle(app)
    if not app.js("return document.querySelector('.master-loudness') !== null;"):
        pytest.skip("waits for the mixer view, where the master loudness sits")
    assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
    try:
        app.wait_for("return /LUFS$/.test(document.querySelector('.master-loudness dd')?.textContent ?? '');", 20)
    finally:
        app.call("transport_stop")
    app.js("[...document.querySelectorAll('.master-loudness button')].find((b) => b.textContent === 'Reset loudness').click();")
    app.wait_for("return document.querySelector('.master-loudness dd')?.textContent === 'Not measured';", 20)
    assert not app.js("return document.querySelector('.master-loudness [role=alert]') !== null;")
    shot(app, "devices-master-loudness.png")
