"""The guitar set-up and the play-along game in the real program on a JACK server of the test's
own. One program start, as a first start (no first-run marker stored), covers the five set-up
steps with a test client that plays a 110 Hz sine into the program's second input (step 1 finds
it, step 3 makes the armed Guitar track with the Crunch rig, step 4's tuner reads A2, step 5 loops
at 75%), then the play-along game on Easy through that audio input: the highway while it runs and
the results after Stop. A second start plays the game from a MIDI port of the test's own at the
chart's times; the MIDI layer is the ALSA sequencer, so it skips, saying why, where /dev/snd/seq
or python3-rtmidi is missing. Screenshots of each step, the highway and the results."""

import json
import math
import time
from pathlib import Path

import pytest

from conftest import CommandNeeds, click_button, settle, shot, wait_until

SETUP = ("input_levels", "demo_song", "open_document", "add_audio_track", "get_arrangement", "update_audio_track", "load_chain_preset", "arm_track", "armed_tracks", "set_audio_effect_param", "transport_settings", "audio_status")
GAME = ("play_along_chart", "play_along_start", "play_along_stop", "midi_inputs", "midi_input_state", "midi_input_set", "transport_play", "transport_stop")
NEEDS = {
    "test_first_run_set_up_then_a_game_on_the_guitar_input": SETUP + GAME,
    "test_a_midi_game_scores_hits_and_keeps_the_best": GAME + ("demo_song", "open_document"),
}
_needs = CommandNeeds(NEEDS)


def _midi_problem() -> str | None:
    if not Path("/dev/snd/seq").exists():
        return "no ALSA sequencer here (/dev/snd/seq is missing), and the program's MIDI inputs are the sequencer's"
    try:
        import rtmidi  # noqa: F401
    except ImportError:
        return "python3-rtmidi is not installed"
    return None


MIDI_PROBLEM = _midi_problem()


def text_of(app, selector: str) -> str:
    return app.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : '';", selector)


def next_step(app) -> None:
    click_button(app, "Next", ".first-run .dialog-buttons")
    settle(app)


def open_menu_item(app, menu: str, item: str) -> None:
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", menu)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    chose = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled || it.getAttribute('aria-disabled') === 'true') return false; it.click(); return true;",
        item,
    )
    assert chose, f"no enabled {item!r} in the {menu} menu"


def choose(app, selector: str, value: str) -> None:
    app.js(
        "const s = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));",
        selector,
        value,
    )


def select_in(app, label: str) -> str:
    """A CSS selector for the play-along option whose label starts with `label`."""
    index = app.js(
        "return [...document.querySelectorAll('.play-options label')].findIndex((l) => l.textContent.trim().startsWith(arguments[0]));",
        label,
    )
    assert index >= 0, f"no {label!r} option"
    return f".play-options label:nth-of-type({index + 1}) select"


class Sine:
    """A JACK client of the test's own playing a sine on one output port."""

    def __init__(self, server: str, hz: float):
        import jack

        self.client = jack.Client("Tunvale test guitar", servername=server, no_start_server=True)
        self.port = self.client.outports.register("out")
        self.phase = 0.0
        step = 2 * math.pi * hz / self.client.samplerate

        @self.client.set_process_callback
        def process(frames):
            buffer = memoryview(self.port.get_buffer()).cast("f")
            for i in range(frames):
                buffer[i] = 0.5 * math.sin(self.phase)
                self.phase += step
            self.phase %= 2 * math.pi

        self.client.activate()

    def connect(self, target: str) -> None:
        def joined():
            try:
                self.client.connect(self.port, target)
                return True
            except Exception as failure:  # the program's input client may not be there yet
                return "already" in str(failure)

        wait_until(joined, 30)

    def close(self) -> None:
        self.client.deactivate()
        self.client.close()


def fresh_shot(app, name: str) -> None:
    """A screenshot of what the window shows now: the driver's first one after a while can
    come out a few frames old, so the second is kept."""
    shot(app, name)
    time.sleep(0.5)
    shot(app, name)


def transport_settings(app) -> dict:
    reply = app.call("transport_settings", {"settings": {}})
    assert reply["ok"], reply
    return reply["value"]


@pytest.mark.backend
@pytest.mark.jack
@pytest.mark.first_run
def test_first_run_set_up_then_a_game_on_the_guitar_input(app):
    _needs.need(app)
    try:
        import jack  # noqa: F401
    except ImportError:
        pytest.skip("python3-jack-client is not installed")
    wait_until(lambda: app.call("audio_status")["value"].get("ready"), 30)
    guitar = Sine(app.jack.name, 110.0)
    try:
        guitar.connect("Tunvale input:in_2")

        # A first start opens the set-up wizard; skipping its questions opens the guitar set-up.
        app.wait_for("return document.querySelector('.personal-setup') !== null;", 20)
        click_button(app, "Skip the questions", ".personal-setup .dialog-buttons")
        # Step 1: the input that moves is chosen.
        app.wait_for("return document.querySelector('.first-run') !== null;", 20)
        wait_until(lambda: "Your guitar is on Input 2 (it moved)" in text_of(app, ".first-run .setup-plug [role=status]"), 30)
        assert app.js("return document.querySelector('.setup-input.moving input').checked;")
        settle(app)
        fresh_shot(app, "first-run-1-plug-in.png")

        # Step 2: the delay.
        next_step(app)
        assert text_of(app, ".first-run h2") == "Check the delay"
        assert " ms — " in text_of(app, ".setup-delay p")
        fresh_shot(app, "first-run-2-delay.png")

        # Step 3: the armed Guitar track with the Crunch rig on the chosen input.
        next_step(app)
        app.wait_for("return document.querySelector('.first-run [aria-label=\"Rig knobs\"]') !== null;", 60)
        assert text_of(app, ".first-run [role=alert]") == ""
        arrangement = app.call("get_arrangement")["value"]
        made = [t for t in arrangement["audioTracks"] if t.get("name") == "Guitar"]
        assert len(made) == 1, arrangement["audioTracks"]
        track = made[0]
        assert track.get("monitor") == "on", track
        assert track.get("input", {}).get("channel") == 1, track
        kinds = [e.get("kind") for e in track.get("effects", [])]
        assert kinds[:4] == ["util.tuner", "dyn.gate", "drive.overdrive", "amp.amp"], kinds
        assert track["id"] in app.call("armed_tracks")["value"]
        assert app.js("return document.querySelector('.setup-rigs [aria-pressed=true]').textContent;") == "Crunch"
        knobs = app.js("return [...document.querySelectorAll('.rig-knobs [role=slider]')].map((k) => [k.getAttribute('aria-label'), k.getAttribute('aria-disabled')]);")
        assert [k[0] for k in knobs] == ["Gain", "Tone", "Space", "Level"] and all(k[1] is None for k in knobs), knobs
        settle(app)
        fresh_shot(app, "first-run-3-your-sound.png")

        # Step 4: the rig's tuner hears the 110 Hz sine as A2.
        next_step(app)
        wait_until(lambda: app.js("return document.querySelector('.tuner-meter').getAttribute('aria-valuetext');") == "A2, 0 cents", 30)
        assert text_of(app, ".setup-tuner [role=status]") == "0 cents · in tune"
        settle(app)
        fresh_shot(app, "first-run-4-tuner.png")

        # Step 5: the loop at 75% with a bar of count-in.
        next_step(app)
        wait_until(lambda: (lambda s: s["speed"] == 0.75 and s.get("loop") is not None and s.get("countInBars") == 1)(transport_settings(app)), 30)
        wait_until(lambda: text_of(app, ".setup-play p").startswith("Looping "), 20)
        settle(app)
        fresh_shot(app, "first-run-5-play-along.png")
        click_button(app, "Done", ".first-run .dialog-buttons")
        app.wait_for("return document.querySelector('.first-run') === null;", 10)
        assert app.js("return localStorage.getItem('tunvale.firstRun');") == "done"
        # The welcome was never seen, so it follows.
        app.wait_for("return document.querySelector('.dialog.welcome') !== null;", 10)
        click_button(app, "Close", ".dialog.welcome .dialog-buttons")
        app.wait_for("return document.querySelector('.scrim') === null;", 10)
        app.call("transport_stop")
        time.sleep(1.0)

        # The play-along game on Easy through the guitar's input.
        app.js("localStorage.setItem('tunvale.playAlong', JSON.stringify({difficulty: 'easy', input: 'audio', port: '', channel: 1}));")
        time.sleep(0.5)
        open_menu_item(app, "Playback", "Play-along game…")
        app.wait_for("return document.querySelector('.play-along') !== null;", 20)
        click_button(app, "Got it", ".play-along .play-intro")
        assert app.js("return localStorage.getItem('tunvale.playAlong.introSeen');") == "1"
        app.wait_for("return document.querySelector('.play-along .play-highway') !== null;", 20)
        assert app.js("return document.querySelector(arguments[0]).value;", select_in(app, "Difficulty")) == "easy"
        wait_until(lambda: app.js("const b = [...document.querySelectorAll('.play-along button')].find((e) => e.textContent === 'Start play-along'); return !!b && !b.disabled;"), 30)
        click_button(app, "Start play-along", ".play-along .play-game")
        app.wait_for("return [...document.querySelectorAll('.play-along button')].some((e) => e.textContent.startsWith('Stop and show results'));", 20)
        wait_until(lambda: text_of(app, ".play-status") not in ("Count in…", "Ready when you are", ""), 30)
        time.sleep(1.5)
        settle(app)
        fresh_shot(app, "play-along-highway.png")
        app.js("[...document.querySelectorAll('.play-along button')].find((e) => e.textContent.startsWith('Stop and show results')).click();")
        app.wait_for("return document.querySelector('.play-along .play-results') !== null;", 30)
        stars = app.js("return document.querySelector('.play-stars').getAttribute('aria-label');")
        assert stars.endswith(" of 5 stars"), stars
        assert text_of(app, ".play-results h3") == "Results · Easy"
        settle(app)
        fresh_shot(app, "play-along-results.png")
        click_button(app, "Play again", ".play-along .play-results")
        click_button(app, "Close", ".play-along .dialog-head")
        app.wait_for("return document.querySelector('.play-along') === null;", 10)
    finally:
        guitar.close()


@pytest.mark.backend
@pytest.mark.jack
@pytest.mark.skipif(MIDI_PROBLEM is not None, reason=MIDI_PROBLEM or "")
def test_a_midi_game_scores_hits_and_keeps_the_best(app):
    import rtmidi

    _needs.need(app)
    wait_until(lambda: app.call("audio_status")["value"].get("ready"), 30)
    keys = rtmidi.MidiOut()
    keys.open_virtual_port("Tunvale test keys")
    try:
        port = wait_until(lambda: next((n for n in app.call("midi_inputs")["value"] if "Tunvale test keys" in n), None), 20)
        song = app.call("demo_song")
        assert app.call("open_document", {"path": song["value"]})["ok"]
        app.js("localStorage.setItem('tunvale.playAlong', JSON.stringify({difficulty: 'easy', input: 'midi', port: arguments[0], channel: 0})); localStorage.setItem('tunvale.playAlong.introSeen', '1');", port)
        settle(app)
        open_menu_item(app, "Playback", "Play-along game…")
        app.wait_for("return document.querySelector('.play-along .play-highway') !== null;", 20)
        chart = app.call("play_along_chart", {"track": 0, "difficulty": "easy"})["value"]
        notes = [n for n in chart["notes"] if not n.get("muted")]
        assert notes, chart
        wait_until(lambda: app.js("const b = [...document.querySelectorAll('.play-along button')].find((e) => e.textContent === 'Start play-along'); return !!b && !b.disabled;"), 30)
        click_button(app, "Start play-along", ".play-along .play-game")
        wait_until(lambda: text_of(app, ".play-status") == "Play at the gold line", 30)
        began = time.monotonic()
        # The chart's pitches: each lane's open string plus the fret.
        tuning = chart.get("tuning") or [40, 45, 50, 55, 59, 64]
        for note in notes[:12]:
            wait = note["t"] - (time.monotonic() - began)
            if wait > 0:
                time.sleep(wait)
            pitch = tuning[note["string"]] + note["fret"] if note["string"] < len(tuning) else 60
            keys.send_message([0x90, pitch, 100])
            keys.send_message([0x80, pitch, 0])
        time.sleep(1.0)
        app.js("[...document.querySelectorAll('.play-along button')].find((e) => e.textContent.startsWith('Stop and show results')).click();")
        app.wait_for("return document.querySelector('.play-along .play-results') !== null;", 30)
        hits = app.js("return [...document.querySelectorAll('.play-figures div')].find((d) => d.firstChild.textContent === 'Hits').lastChild.textContent;")
        assert int(hits.split(" / ")[0]) > 0, hits
        bests = json.loads(app.js("return localStorage.getItem('tunvale.playBests') || '{}';"))
        assert any(k.endswith("|easy") for k in bests), bests
        fresh_shot(app, "play-along-midi-results.png")
    finally:
        keys.close_port()
