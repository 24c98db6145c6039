"""The Clip face of the detail pane in the real program, on a project with a tab track, an audio
track holding a 4-second WAV made with sox and a MIDI track with one long clip: a double-click
opens the clip, a marker dragged and the gain and fades applied are read back from
get_arrangement, a MIDI clip is split at the playhead, a WAV is imported through a queued dialog
answer and a track is removed and brought back with Undo. Screenshots of each view are kept.
Flows that need commands the program does not have yet skip, naming them."""

import re
import subprocess
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from conftest import CommandNeeds, click_button, settle, shot, wait_until

BASE = ("new_document", "add_audio_track", "import_audio", "add_midi_track", "add_midi_clip", "get_arrangement", "save", "project_settings")

NEEDS = {
    "test_a_double_click_opens_the_clip_and_its_marker_gain_and_fades_apply": BASE + ("clip_ops", "update_clip", "take_peaks"),
    "test_a_midi_clip_split_at_the_playhead": BASE + ("split_midi_clip", "transport_play", "transport_stop"),
    "test_import_wav_through_the_dialog_goes_after_the_last_clip": BASE,
    "test_a_removed_track_comes_back_with_undo": BASE + ("remove_midi_track", "undo"),
    "test_the_tab_clip_view_embeds_the_track_editor": BASE,
    "test_detect_key_lists_the_key_and_its_scales": BASE + ("audio_clip_key",),
    "test_detected_chords_go_on_the_tab_track": BASE + ("audio_clip_chords", "put_chords_on_track"),
}

_needs = CommandNeeds(NEEDS)


def arrangement(app) -> dict:
    reply = app.call("get_arrangement")
    assert reply["ok"], reply
    return reply["value"]




def tone(path: Path, seconds: float, freq: int) -> Path:
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", str(path), "synth", str(seconds), "sine", str(freq), "vol", "0.5"], check=True)
    return path


def project(app, tmp_path: Path) -> None:
    """The tab, audio and MIDI tracks, saved as a project, shown in the studio."""
    _needs.need(app)
    wav = tone(tmp_path / "tone.wav", 4, 440)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Voice", "linkedTrack": None})["ok"]
    audio = arrangement(app)["audioTracks"][0]["id"]
    assert app.call("import_audio", {"track": audio, "path": str(wav), "start": 0})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    midi = arrangement(app)["midiTracks"][0]["id"]
    added = app.call("add_midi_clip", {"track": midi, "start": 16, "length": 64})
    assert added["ok"], added
    saved = app.call("save", {"path": str(tmp_path / "clips.tnv")})
    assert saved["ok"], saved
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.audio .arrange-clip').length === 1;", 20)
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi .arrange-clip').length === 1;", 20)
    settle(app)


def open_clip(app, kind: str, label: str) -> None:
    """Double-clicks the lane's first clip and waits for the Clip face to show it. On a loaded
    machine the two presses can reach the page further apart than the double-click time and count
    as two single clicks, which only choose the clip: the double-click is then sent again."""
    opened = f"return !!document.querySelector('.device-pane [aria-label=\"{label}\"] .clip-tools');"
    for attempt in range(5):
        clip = app.driver.find_element("css selector", f".lane-rows-overlay .arrange-row.{kind} .arrange-clip")
        ActionChains(app.driver).double_click(clip).perform()
        try:
            app.wait_for(opened, 5)
            break
        except AssertionError:
            if attempt == 4:
                raise
    settle(app)




def button(app, text: str, scope: str = ".device-pane") -> None:
    click_button(app, text, scope)


def fill(app, selector: str, value: str) -> None:
    """Types a value into a field the way React hears it."""
    app.js(
        "const el = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, arguments[1]);"
        "el.dispatchEvent(new Event('input', {bubbles: true}));",
        selector,
        value,
    )


@pytest.mark.backend
def test_a_double_click_opens_the_clip_and_its_marker_gain_and_fades_apply(app, tmp_path):
    project(app, tmp_path)
    open_clip(app, "audio", "Audio clip")
    head = app.js("return document.querySelector('.device-pane .clip-detail-head').textContent;")
    assert head == "VoiceAudio clip · 4.00 s from 0.00 s", head
    shot(app, "clip-detail-audio.png")

    # The start marker dragged a quarter of the way into the 4-second recording: 1 s.
    marker = app.driver.find_element("css selector", ".clip-marker.start")
    app.js("arguments[0].scrollIntoView({block: 'center'});", marker)
    wave = app.js("const r = document.querySelector('.audio-clip-wave').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
    chain = ActionChains(app.driver)
    p = chain.w3c_actions.pointer_action
    y = round(wave[1] + wave[3] / 2)
    p.move_to_location(round(wave[0] + 1), y)
    p.click_and_hold()
    for i in range(1, 7):
        p.move_to_location(round(wave[0] + wave[2] * 0.25 * i / 6), y)
    p.release()
    chain.perform()
    clip = wait_until(lambda: (lambda c: c if abs(c["offset"] - 1) < 0.05 else None)(arrangement(app)["audioTracks"][0]["clips"][0]))
    assert abs(clip["start"] - clip["offset"]) < 1e-6, clip
    assert abs(clip["length"] - 3) < 0.05, clip

    inputs = "form[aria-label='Audio clip settings'] label"
    values = ["-6", "0.5", "0.25"]
    # The marker's change reads the clip again, and the panel may draw anew once more after it
    # (later under load): the values are typed again until they stand, then applied.
    for _ in range(5):
        for i, value in enumerate(values, start=1):
            fill(app, f"{inputs}:nth-of-type({i}) input", value)
        settle(app)
        shown = app.js(
            "return [...document.querySelectorAll(arguments[0] + ' input')].slice(0, 3).map((e) => e.value);", inputs
        )
        if shown == values:
            break
    button(app, "Apply gain and fades")
    clip = wait_until(lambda: (lambda c: c if c["gainDb"] == -6 else None)(arrangement(app)["audioTracks"][0]["clips"][0]))
    assert (clip["fadeIn"], clip["fadeOut"]) == (0.5, 0.25), clip
    app.wait_for("return document.querySelector('.clip-region-summary').textContent.endsWith('gain -6.0 dB');", 20)
    settle(app)
    shot(app, "clip-detail-audio-applied.png")


@pytest.mark.backend
@pytest.mark.jack
def test_a_midi_clip_split_at_the_playhead(app, tmp_path):
    project(app, tmp_path)
    open_clip(app, "midi", "MIDI clip")
    assert app.js("return document.querySelector('.device-pane .clip-detail-head').textContent;") == "KeysMIDI clip · 0 notes"
    shot(app, "clip-detail-midi.png")
    try:
        app.wait_for("return !document.querySelector('.transport .play').disabled;", 20)
    except AssertionError:
        pytest.fail(f"the program did not start its audio on the test's JACK server: {app.call('audio_status')}")
    # The clip runs over spaces 16..80 (2 s to 10 s at 120 BPM); play from space 24.
    assert app.call("transport_play", {"fromSpace": 24, "tracks": None})["ok"]
    app.wait_for("return [...document.querySelectorAll('.device-pane button')].some((b) => b.textContent === 'Split at playhead' && !b.disabled);", 20)
    button(app, "Split at playhead")
    clips = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(arrangement(app)["midiTracks"][0]["clips"]))
    app.call("transport_stop")
    spans = sorted((c["start"], c["start"] + c["length"]) for c in clips)
    assert spans[0][0] == 16 and spans[1][1] == 80, spans
    assert 24 <= spans[0][1] < 80 and spans[0][1] == spans[1][0], spans


@pytest.mark.backend
def test_import_wav_through_the_dialog_goes_after_the_last_clip(app, tmp_path):
    """The track menu's Import WAV… opens the track on the Clip face and runs the import at once."""
    project(app, tmp_path)
    second = tone(tmp_path / "second.wav", 2, 660)
    app.answer_dialog(str(second))
    app.js("document.querySelector('.lane-rows-overlay .arrange-row.audio .lane-menu-button').click();")
    app.wait_for("return !!document.querySelector('.lane-menu');")
    app.js("[...document.querySelectorAll('.lane-menu [role=menuitem]')].find((b) => b.textContent === 'Import WAV…').click();")
    clips = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(arrangement(app)["audioTracks"][0]["clips"]))
    starts = sorted(round(c["start"], 6) for c in clips)
    assert starts == [0, 4], starts
    assert len([d for d in app.dialogs() if d["kind"] == "open"]) == 1, app.dialogs()
    app.wait_for("return !!document.querySelector('.device-pane [aria-label=\"Audio clip\"]');", 20)
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.audio .arrange-clip').length === 2;", 20)
    settle(app)
    shot(app, "clip-detail-imported.png")


@pytest.mark.backend
def test_a_removed_track_comes_back_with_undo(app, tmp_path):
    project(app, tmp_path)
    open_clip(app, "midi", "MIDI clip")
    button(app, "Remove track…")
    app.wait_for("return !!document.querySelector('.device-pane [role=alertdialog][aria-label=\"Remove track\"]');")
    text = app.js("return document.querySelector('[role=alertdialog] p').textContent;")
    assert text.startswith("Remove the MIDI track Keys and its clips? "), text
    assert text.endswith(" brings it back."), text
    shot(app, "clip-detail-remove.png")
    button(app, "Remove track", "[role=alertdialog]")
    wait_until(lambda: arrangement(app)["midiTracks"] == [])
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.midi').length === 0;", 20)
    app.js("const b = [...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'Edit'); b.click();")
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")
    chose = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === 'Undo');"
        "if (!it) return false; it.click(); return true;"
    )
    assert chose, "no Undo in the Edit menu"
    tracks = wait_until(lambda: arrangement(app)["midiTracks"])
    assert [t["name"] for t in tracks] == ["Keys"]
    assert [(c["start"], c["length"]) for c in tracks[0]["clips"]] == [(16, 64)]


@pytest.mark.backend
def test_the_tab_clip_view_embeds_the_track_editor(app, tmp_path):
    """With no audio or MIDI lane chosen the Clip face shows the cursor's tab track as a clip."""
    project(app, tmp_path)
    app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'CLIP').click();")
    app.wait_for("return !!document.querySelector('.device-pane [aria-label=\"Tab clip\"] .tab-clip-editor canvas');", 20)
    head = app.js("return [...document.querySelectorAll('.device-pane .clip-detail-head > *')].map((e) => e.textContent);")
    assert head[0].startswith("Track 1 · "), head
    assert head[1].startswith("Tab clip · 8 bars · 0 notes · 6 strings ("), head
    assert app.js("return !!document.querySelector('.device-pane .clip-toolbar .clip-step-slot .midi-step-entry');")
    tools = app.js("return [...document.querySelectorAll('.device-pane .clip-tools-row button')].map((b) => b.textContent);")
    assert tools == ["Bounce in place…"], tools
    # Both editors drawn at the size they show (a loaded machine draws late).
    app.wait_for(
        "return [...document.querySelectorAll('.tab-viewport > canvas')].every((c) => c.height === Math.round(c.getBoundingClientRect().height * devicePixelRatio));",
        30,
    )
    settle(app)
    shot(app, "clip-detail-tab.png")


@pytest.mark.backend
def test_detect_key_lists_the_key_and_its_scales(app, tmp_path):
    project(app, tmp_path)
    open_clip(app, "audio", "Audio clip")
    button(app, "Detect key")
    app.wait_for("return !!document.querySelector('[aria-label=\"Clip key\"] .clip-key-scales li');", 60)
    line = app.js("return document.querySelector('[aria-label=\"Clip key\"] p').textContent;")
    assert re.fullmatch(r"[A-G][#b]? (major|minor) · confidence \d+%( · also likely: .+)?", line), line
    scales = app.js("return [...document.querySelectorAll('.clip-key-scales li')].map((e) => e.textContent);")
    assert all(re.fullmatch(r".+: ([A-G][#b]? ?)+", s) for s in scales), scales
    settle(app)
    shot(app, "clip-detail-key.png")


@pytest.mark.backend
@pytest.mark.jack
def test_detected_chords_go_on_the_tab_track(app, tmp_path):
    """A C major chord held for four seconds is detected, checked and put on the tab track."""
    _needs.need(app)
    notes = [tone(tmp_path / f"n{f}.wav", 4, f) for f in (262, 330, 392)]
    chord = tmp_path / "chord.wav"
    subprocess.run(["sox", "-m", *map(str, notes), str(chord)], check=True)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Chords", "linkedTrack": None})["ok"]
    audio = arrangement(app)["audioTracks"][0]["id"]
    assert app.call("import_audio", {"track": audio, "path": str(chord), "start": 0})["ok"]
    app.wait_for("return document.querySelectorAll('.lane-rows-overlay .arrange-row.audio .arrange-clip').length === 1;", 20)
    settle(app)
    open_clip(app, "audio", "Audio clip")
    button(app, "Detect chords…")
    app.wait_for("return !!document.querySelector('.chord-review-list tbody tr') || !!document.querySelector('.chord-review [role=alert]');", 60)
    alert = app.js("return (document.querySelector('.chord-review [role=alert]') || {}).textContent || '';")
    assert alert == "", alert
    names = app.js("return [...document.querySelectorAll('.chord-review-list tbody input')].map((i) => i.value);")
    assert names and names[0] in ("C", "Cmaj", "C major"), names
    # The destinations are the song's tab tracks: the first is chosen once the select lists it.
    app.choose(
        "[aria-label='Chord destination track']",
        "0",
        "[aria-label='Chord destination track'] option[value='0']:checked",
    )
    settle(app)
    shot(app, "clip-detail-chords.png")
    button(app, "Apply chord symbols", ".chord-review")
    # The chord symbols are the tab track's set-up, as project_settings gives it.
    chords = wait_until(lambda: app.call("project_settings")["value"]["tracks"][0].get("chords"))
    assert [c["text"] for c in chords][:1] == [names[0]], chords
    assert app.js("return (document.querySelector('.chord-review [role=alert]') || {}).textContent || '';") == ""
