"""Track header controls, the tempo lane and the sections strip in the real program, on a new
song with a tab track, an audio track and a MIDI track, playing through a JACK server of the
test's own: mute, solo and Ctrl-solo on the three tracks read back from the arrangement and the
project settings; arming the audio track and its input popover listing the JACK capture
channels; the tempo lane adding a tempo change with a double-click, dragging its marker and
setting a 3/4 bar, checked in the saved song's MIDI form through midicsv; and a section added at
bar 5, renamed, moved and deleted, its words checked in the MusicXML form with xmllint. A
screenshot of each view. Flows whose commands the program lacks skip, naming them."""

import json
import shutil
import subprocess
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import ARTIFACTS, DESKTOP, CommandNeeds, settle, shot, view_option, wait_until

BASE = ("new_document", "add_audio_track", "add_midi_track", "get_arrangement", "project_settings", "current_document")
NEEDS = {
    "test_mute_solo_and_ctrl_solo_on_three_tracks": BASE + ("set_track_mix",),
    "test_the_header_mixer_and_in_out_on_every_track": BASE + ("update_audio_track", "transport_track_mix", "audio_status"),
    "test_arming_the_audio_track_and_its_input_channels": BASE + ("arm_track", "armed_tracks", "audio_status", "input_levels", "update_audio_track"),
    "test_the_tempo_lane_adds_moves_and_sets_a_bar": BASE + ("song_tempo_map", "set_tempo_at", "move_tempo", "set_bar_signature", "save"),
    "test_a_section_added_renamed_moved_and_deleted": BASE + ("song_sections", "set_sections", "save"),
}
_needs = CommandNeeds(NEEDS)
SONGFILE = DESKTOP.parents[2] / "tools" / "songfile"


def studio(app) -> dict:
    """A new eight-bar song with an audio track "Voice" and a MIDI track "Keys"; their ids."""
    _needs.need(app)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Voice", "linkedTrack": None})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    arrangement = app.call("get_arrangement")["value"]
    ids = {"audio": arrangement["audioTracks"][0]["id"], "midi": arrangement["midiTracks"][0]["id"]}
    app.wait_for("return document.querySelector('[aria-label=\"Solo Keys\"]') !== null && document.querySelector('[aria-label=\"Solo track 1\"]') !== null;", 20)
    settle(app)
    return ids


def click(app, label: str, ctrl: bool = False) -> None:
    """A click sent by the page (the driver's clicks carry no modifiers)."""
    app.js(
        "const el = document.querySelector(`[aria-label=\"${arguments[0]}\"]`);"
        "el.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: arguments[1]}));",
        label,
        ctrl,
    )


def mixes(app) -> dict:
    arrangement = app.call("get_arrangement")["value"]
    project = app.call("project_settings")["value"]
    return {
        "track 1": project["tracks"][0].get("mix", {}),
        "Voice": arrangement["audioTracks"][0].get("mix", {}),
        "Keys": arrangement["midiTracks"][0].get("mix", {}),
    }


def wait_pressed(app, label: str, pressed: bool) -> None:
    app.wait_for(f"return document.querySelector('[aria-label=\"{label}\"]')?.getAttribute('aria-pressed') === {json.dumps(str(pressed).lower())};", 10)


@pytest.mark.backend
@pytest.mark.jack
def test_mute_solo_and_ctrl_solo_on_three_tracks(app):
    studio(app)
    click(app, "Mute track 1")
    wait_pressed(app, "Mute track 1", True)
    assert mixes(app)["track 1"].get("mute") is True
    click(app, "Solo Voice")
    wait_pressed(app, "Solo Voice", True)
    click(app, "Solo Keys")
    wait_pressed(app, "Solo Keys", True)
    m = mixes(app)
    assert m["Voice"].get("solo") is True and m["Keys"].get("solo") is True, m
    shot(app, "track-controls-solos.png")

    # Ctrl-click: the other two solos go off first, then this one is soloed.
    click(app, "Solo track 1", ctrl=True)
    wait_pressed(app, "Solo track 1", True)
    wait_pressed(app, "Solo Voice", False)
    wait_pressed(app, "Solo Keys", False)
    m = mixes(app)
    assert m["track 1"].get("solo") is True, m
    assert m["Voice"].get("solo") is not True and m["Keys"].get("solo") is not True, m
    assert m["track 1"].get("mute") is True, m
    settle(app)
    shot(app, "track-controls-ctrl-solo.png")


@pytest.mark.backend
@pytest.mark.jack
def test_the_header_mixer_and_in_out_on_every_track(app):
    studio(app)
    view_option(app, "Track Mixer")
    app.wait_for("return document.querySelector('input[type=range][aria-label=\"track 1 header volume\"]') !== null;", 10)
    view_option(app, "Track I/O")
    app.wait_for("return document.querySelector('[aria-label=\"Voice in and out\"] .track-io-summary') !== null;", 10)
    for name in ("track 1", "Voice", "Keys"):
        assert app.js(f"return document.querySelector('input[type=range][aria-label=\"{name} header volume\"]') !== null;"), name
    summary = app.js("return document.querySelector('[aria-label=\"Voice in and out\"] .track-io-summary').textContent;")
    assert summary.endswith("Out Master"), summary
    # The tab track's row grew so that its mixer sits clear of the tuning drawn above it.
    block = app.js("const b = document.querySelector('.track-header-block'); const m = b.querySelector('.track-header-mix').getBoundingClientRect(); const r = b.getBoundingClientRect(); return [r.top, m.top, m.bottom, r.bottom];")
    assert block[1] >= block[0] + 40 and block[2] <= block[3], block

    # Two steps down on Voice's header gain: one undoable change of the track's gain.
    before = app.call("get_arrangement")["value"]["audioTracks"][0].get("mix", {}).get("gainDb", 0)
    fader = app.driver.find_element("css selector", "input[type=range][aria-label='Voice header volume']")
    fader.send_keys(Keys.ARROW_LEFT, Keys.ARROW_LEFT)
    app.wait_for(
        f"return window.__tunvaleAutomation.call('command', 'get_arrangement', {{}}).then((r) => r.ok && (r.value.audioTracks[0].mix || {{}}).gainDb < {before});",
        10,
    )
    settle(app)
    shot(app, "track-headers-mixer-and-io.png")


@pytest.mark.backend
@pytest.mark.jack
def test_arming_the_audio_track_and_its_input_channels(app):
    ids = studio(app)
    status = app.call("audio_status")["value"]
    channels = status.get("inputChannels") or 0
    if channels == 0:
        pytest.skip("the JACK server offers no capture ports to the program")
    click(app, "Arm Voice")
    wait_pressed(app, "Arm Voice", True)
    assert ids["audio"] in app.call("armed_tracks")["value"]

    click(app, "Voice input")
    app.wait_for("return document.querySelector('.track-input-popover [aria-label=\"Voice input channel\"]') !== null;", 10)
    # The channels are listed once the device's inputs reach the popover.
    read_options = "return [...document.querySelector('[aria-label=\"Voice input channel\"]').options].filter((o) => !o.disabled).map((o) => o.textContent);"
    wait_until(lambda: len(app.js(read_options)) == channels, 10)
    options = app.js(read_options)
    names = status.get("inputNames") or []
    for i, name in enumerate(names[:channels]):
        if name:
            assert options[i].startswith(f"{i + 1} · {name}"), (options, names)
    meters = app.js("return document.querySelectorAll('.input-meters .input-meter').length;")
    assert meters == channels

    # Choosing the second channel stores it on the track. The choice is sent as a change of the
    # select once it is enabled and lists the channel; a change the page read as no channel (the
    # select back on its placeholder when the change reached it, which it then ignores) is made
    # again until the back end holds the channel.
    wanted = min(1, channels - 1)
    choose = (
        "const s = document.querySelector('.track-input-popover [aria-label=\"Voice input channel\"]');"
        "if (!s || s.disabled || ![...s.options].some((o) => o.value === arguments[0] && !o.disabled)) return false;"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));"
        "return true;"
    )

    def chosen() -> bool:
        if (app.call("get_arrangement")["value"]["audioTracks"][0].get("input") or {}).get("channel") == wanted:
            return True
        if app.js("return document.querySelector('.track-input-popover [aria-label=\"Voice input channel\"]')?.value;") != str(wanted):
            app.js(choose, str(wanted))
        return False

    wait_until(chosen, 10)
    app.wait_for(f"return document.querySelector('.track-input-popover [aria-label=\"Voice input channel\"]').value === '{wanted}';", 10)
    settle(app)
    shot(app, "track-controls-input-popover.png")


def tempo_map(app) -> dict:
    reply = app.call("song_tempo_map")
    assert reply["ok"], reply
    return reply["value"]


def lane_x(app, space: float) -> int:
    """The screen x of a space on the embedded tempo lane."""
    return app.js(
        "const track = document.querySelector('[data-testid=tempo-track]');"
        "const zoom = Number(localStorage.getItem('ortle.zoom') || 1);"
        "return Math.round(track.getBoundingClientRect().left + 14 + arguments[0] * 26 * zoom);",
        space,
    )


def lane_y(app) -> int:
    return app.js("const r = document.querySelector('[data-testid=tempo-track]').getBoundingClientRect(); return Math.round(r.top + r.height - 6);")


def open_tempo_lane(app) -> None:
    app.js("localStorage.setItem('ortle.zoom', '1');")
    if not app.js("return document.querySelector('.tempo-lane') !== null;"):
        app.js("[...document.querySelectorAll('.menu-bar [role=menuitem]')].find((b) => b.textContent.trim().startsWith('View')).click();")
        app.wait_for("return [...document.querySelectorAll('[role=menuitem], [role=menuitemcheckbox]')].some((b) => b.textContent.includes('Tempo Lane'));", 10)
        app.js("[...document.querySelectorAll('[role=menuitem], [role=menuitemcheckbox]')].find((b) => b.textContent.includes('Tempo Lane')).click();")
    app.wait_for("return document.querySelector('.tempo-lane [data-testid=tempo-track] .tempo-marker') !== null;", 20)
    settle(app)


def midi_tempos(path: Path, tmp: Path) -> tuple[int, list[tuple[int, int]]]:
    """The saved song's MIDI form through songfile and midicsv: the division and the (tick, tempo) events."""
    mid = tmp / "song.mid"
    done = subprocess.run([str(SONGFILE), "convert", str(path), str(mid)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    rows = subprocess.run(["midicsv", str(mid)], capture_output=True, text=True, timeout=60, check=True).stdout.splitlines()
    cells = [[c.strip() for c in r.split(",")] for r in rows]
    division = next(int(c[5]) for c in cells if len(c) > 5 and c[2] == "Header")
    return division, [(int(c[1]), int(c[3])) for c in cells if len(c) > 3 and c[2] == "Tempo"]


@pytest.mark.backend
@pytest.mark.jack
def test_the_tempo_lane_adds_moves_and_sets_a_bar(app, tmp_path):
    studio(app)
    open_tempo_lane(app)
    first = tempo_map(app)["tempos"][0]["bpm"]

    # Bar 2 to 3/4 through its editor.
    app.js("document.querySelector('[aria-label=\"Bar 2 time signature\"]').click();")
    app.wait_for("return document.querySelector('form.tempo-popover[aria-label=\"Bar 2 time signature\"] input') === document.activeElement;", 10)
    beats = app.driver.find_element("css selector", "form.tempo-popover input[type=number]")
    beats.clear()
    beats.send_keys("3")
    app.js("[...document.querySelectorAll('form.tempo-popover button')].find((b) => b.textContent === 'Set').click();")
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_tempo_map', {}).then((r) => r.ok && r.value.signatures.some((s) => s.bar === 2 && s.numerator === 3 && s.denominator === 4));", 10)
    app.wait_for("return document.querySelector('.tempo-signature[data-bar=\"2\"]')?.textContent === '3/4';", 10)
    bars = [b["space"] for b in app.call("current_document")["value"]["song"]["bars"]]
    assert bars[:3] == [0, 16, 28], bars

    # A double-click just left of bar 3's second beat (space 32) adds a change there.
    chain = ActionChains(app.driver)
    chain.w3c_actions.pointer_action.move_to_location(lane_x(app, 31.6), lane_y(app))
    chain.w3c_actions.pointer_action.double_click()
    chain.perform()
    app.wait_for("return document.querySelector('form.tempo-popover[aria-label=\"Add tempo change\"]') !== null;", 10)
    assert app.js("return document.querySelector('form.tempo-popover h3').textContent;") == "Bar 3, beat 2"
    bpm = app.driver.find_element("css selector", "form.tempo-popover input[type=number]")
    bpm.clear()
    bpm.send_keys("90")
    app.js("[...document.querySelectorAll('form.tempo-popover button')].find((b) => b.textContent === 'Add').click();")
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_tempo_map', {}).then((r) => r.ok && r.value.tempos.some((t) => t.space === 32 && t.bpm === 90));", 10)
    app.wait_for("return document.querySelector('.tempo-marker[data-space=\"32\"]') !== null;", 10)
    settle(app)
    shot(app, "tempo-lane-added.png")

    # Its marker dragged to bar 4 beat 1 (space 44).
    start = (lane_x(app, 32) + 6, app.js("const r = document.querySelector('.tempo-marker[data-space=\"32\"]').getBoundingClientRect(); return Math.round(r.top + r.height / 2);"))
    end_x = lane_x(app, 44) + 6
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    p.move_to_location(*start)
    p.click_and_hold()
    for i in range(1, 9):
        p.move_to_location(round(start[0] + (end_x - start[0]) * i / 8), start[1])
    p.release()
    chain.perform()
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_tempo_map', {}).then((r) => r.ok && r.value.tempos.some((t) => t.space === 44 && t.bpm === 90));", 10)
    tempos = tempo_map(app)["tempos"]
    assert [(t["space"], t["bpm"]) for t in tempos] == [(0, first), (44, 90)], tempos
    app.wait_for("return document.querySelector('.tempo-marker[data-space=\"44\"]') !== null;", 10)
    settle(app)
    shot(app, "tempo-lane-moved.png")

    # The outside oracle: the saved song's MIDI tempo events at the ticks of spaces 0 and 44.
    if not SONGFILE.exists() or shutil.which("midicsv") is None:
        pytest.skip(f"{SONGFILE} or midicsv is missing: the MIDI check waits for them")
    path = tmp_path / "tempo.kve"
    saved = app.call("save", {"path": str(path)})
    assert saved["ok"], saved
    division, events = midi_tempos(path, tmp_path)
    per_space = division // 4
    assert (0, round(60_000_000 / first)) in events, events
    assert (44 * per_space, round(60_000_000 / 90)) in events, (division, events)
    shutil.copy(path, ARTIFACTS / "tempo-lane-song.kve")


def sections(app) -> list[dict]:
    reply = app.call("song_sections")
    assert reply["ok"], reply
    return reply["value"]


def go_to_bar(app, bar: int) -> None:
    app.js("document.querySelector('.tab-scroll, [aria-label=\"Tab editor\"]')?.focus();")
    app.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'g', code: 'KeyG', ctrlKey: true, bubbles: true}));")
    if not app.js("return document.querySelector('form[aria-label=\"Go to bar\"]') !== null;"):
        app.js("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'g', code: 'KeyG', ctrlKey: true, bubbles: true}));")
    app.wait_for("return document.querySelector('form[aria-label=\"Go to bar\"] input') !== null;", 10)
    field = app.driver.find_element("css selector", "form[aria-label='Go to bar'] input")
    field.clear()
    field.send_keys(str(bar))
    app.js("document.querySelector('form[aria-label=\"Go to bar\"]').requestSubmit();")
    app.wait_for("return document.querySelector('form[aria-label=\"Go to bar\"]') === null;", 10)
    app.wait_for(f"return document.querySelector('.section-add, .section-hint') !== null;", 10)


def name_field(app, label: str, text: str) -> None:
    app.wait_for(f"return document.querySelector('input.section-input[aria-label=\"{label}\"]') === document.activeElement;", 10)
    field = app.driver.find_element("css selector", f"input.section-input[aria-label='{label}']")
    field.send_keys(text)
    field.send_keys(Keys.ENTER)


def section_menu(app, name: str, item: str) -> None:
    block = app.js(f"return [...document.querySelectorAll('.section-block')].findIndex((b) => b.querySelector('.section-name')?.textContent === {json.dumps(name)});")
    assert block >= 0
    app.js("const b = document.querySelectorAll('.section-block')[arguments[0]]; const r = b.getBoundingClientRect();"
           "b.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.bottom}));", block)
    app.wait_for(f"return document.querySelector('.section-menu[aria-label=\"Section {name}\"]') !== null;", 10)
    # An item that names the cursor's bar shows it once the page has the cursor's move, which can
    # come after the menu opens.
    wanted = json.dumps(item)
    app.wait_for(f"return [...document.querySelectorAll('.section-menu [role=menuitem]')].some((b) => b.textContent.startsWith({wanted}));", 10)
    app.js("[...document.querySelectorAll('.section-menu [role=menuitem]')].find((b) => b.textContent.startsWith(arguments[0])).click();", item)


@pytest.mark.backend
@pytest.mark.jack
def test_a_section_added_renamed_moved_and_deleted(app, tmp_path):
    studio(app)
    go_to_bar(app, 5)
    app.js("document.querySelector('.section-hint, .section-add').click();")
    name_field(app, "New section name at bar 5", "Verse")
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_sections', {}).then((r) => r.ok && r.value.some((s) => s.name === 'Verse' && s.from === 64));", 10)
    app.wait_for("return [...document.querySelectorAll('.section-name')].some((b) => b.textContent === 'Verse');", 10)
    settle(app)
    shot(app, "sections-added.png")

    # The outside oracle: the MusicXML form holds the section's words.
    if SONGFILE.exists() and shutil.which("xmllint"):
        path = tmp_path / "sections.tnv"
        assert app.call("save", {"path": str(path)})["ok"]
        xml = tmp_path / "sections.musicxml"
        done = subprocess.run([str(SONGFILE), "convert", str(path), str(xml)], capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        words = subprocess.run(["xmllint", "--xpath", "//direction//words/text() | //rehearsal/text()", str(xml)], capture_output=True, text=True, timeout=60)
        assert "Verse" in words.stdout, (words.stdout, words.stderr)

    # Renamed with the strip's button (the cursor still in bar 5: its field renames).
    app.js("document.querySelector('.section-add').click();")
    app.wait_for("return document.querySelector('input.section-input[aria-label=\"Rename section Verse\"]') === document.activeElement;", 10)
    field = app.driver.find_element("css selector", "input.section-input")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("Chorus", Keys.ENTER)
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_sections', {}).then((r) => r.ok && r.value.length === 1 && r.value[0].name === 'Chorus');", 10)

    # Moved to the cursor's bar 3.
    go_to_bar(app, 3)
    section_menu(app, "Chorus", "Move to the cursor's bar (3)")
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_sections', {}).then((r) => r.ok && r.value.length === 1 && r.value[0].from === 32);", 10)
    app.wait_for("return [...document.querySelectorAll('.section-name')].some((b) => b.getAttribute('aria-label')?.startsWith('Section Chorus, bars 3'));", 10)
    settle(app)
    shot(app, "sections-moved.png")

    # Deleted from its menu.
    section_menu(app, "Chorus", "Delete section")
    app.wait_for("return window.__tunvaleAutomation.call('command', 'song_sections', {}).then((r) => r.ok && r.value.length === 0);", 10)
    assert sections(app) == []
