"""The Audio preferences, the latency badge and the Foot controller dialog in the real program on
a JACK server of the test's own. One program start covers the dialog's facts (JACK, 48 kHz, 256
frames), Find the best setting on JACK, latency detection with the program's first output joined
to its first input by jack_connect (the round trip `audio_status` then reports, the badge turning
measured) and the foot controller table. A second start covers MIDI: clock out counted by a port
the test makes and a foot switch learned from one; the MIDI layer is the ALSA sequencer, so it
skips, saying why, where /dev/snd/seq or python3-rtmidi is missing. Screenshots of the dialog,
the badge and the foot controller table."""

import re
import time
from pathlib import Path

import pytest

from conftest import ARTIFACTS, TIMEOUT_SCALE, CommandNeeds, click_button, settle, shot, wait_until

AUDIO = ("audio_status", "audio_devices", "set_audio_setup", "measure_latency", "controller_map", "controller_set_port", "midi_inputs")
NEEDS = {
    "test_audio_preferences_measure_the_round_trip_on_jack": AUDIO,
    "test_midi_clock_out_and_a_learned_foot_switch": AUDIO + ("midi_outputs", "set_midi_clock", "controller_learn", "controller_bind", "demo_song", "open_document", "transport_play", "transport_stop", "transport_settings"),
}
_needs = CommandNeeds(NEEDS)

JACK_SENTENCE = "JACK runs at its server's buffer size: set it in JACK (or PipeWire) itself."


def _midi_problem() -> str | None:
    if not Path("/dev/snd/seq").exists():
        return "no ALSA sequencer here (/dev/snd/seq is missing), and the program's MIDI ports are the sequencer's"
    try:
        import rtmidi  # noqa: F401
    except ImportError:
        return "python3-rtmidi is not installed"
    return None


MIDI_PROBLEM = _midi_problem()


def audio_status(app) -> dict:
    reply = app.call("audio_status")
    assert reply["ok"], reply
    return reply["value"]


def wait_for_audio(app) -> dict:
    return wait_until(lambda: (lambda s: s if s.get("ready") else None)(audio_status(app)), 30)


def facts(app) -> dict:
    return app.js(
        "return Object.fromEntries([...document.querySelectorAll('.audio-prefs .audio-facts dt')]"
        ".map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));"
    )


def text_of(app, selector: str) -> str:
    return app.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : '';", selector)


def open_menu_item(app, menu: str, item: str) -> None:
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", menu)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    chose = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled || it.getAttribute('aria-disabled') === 'true') return false; it.click(); return true;",
        item,
    )
    assert chose, f"no enabled {item!r} in the {menu} menu"


def element_shot(app, selector: str, name: str, margin: int = 12) -> Path:
    """A screenshot of the window cut to an element and a margin around it (the driver's own
    element screenshots come out black here)."""
    path = shot(app, name)
    box = app.js(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect(); const k = window.devicePixelRatio || 1;"
        "return [r.left * k, r.top * k, r.right * k, r.bottom * k];",
        selector,
    )
    try:
        from PIL import Image
    except ImportError:
        return path
    with Image.open(path) as whole:
        left, top, right, bottom = box
        whole.crop((max(0, int(left) - margin), max(0, int(top) - margin), min(whole.width, int(right) + margin), min(whole.height, int(bottom) + margin))).save(path)
    return path


def jack_connect(app, source: str, target: str) -> None:
    def joined():
        ports = app.jack._run(["jack_lsp"], 10).stdout
        if source not in ports or target not in ports:
            return False
        done = app.jack._run(["jack_connect", source, target], 10)
        return done.returncode == 0 or "already" in (done.stdout + done.stderr)

    wait_until(joined, 30)


def choose(app, selector: str, value: str) -> None:
    app.js(
        "const s = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));",
        selector,
        value,
    )


@pytest.mark.backend
@pytest.mark.jack
def test_audio_preferences_measure_the_round_trip_on_jack(app):
    _needs.need(app)
    status = wait_for_audio(app)
    assert status["driver"] == "jack", status

    # The latency badge opens the dialog.
    app.wait_for("return document.querySelector('.latency-badge') !== null;", 20)
    assert re.fullmatch(r"~\d+ ms", text_of(app, ".latency-badge")), text_of(app, ".latency-badge")
    app.js("document.querySelector('.latency-badge').click();")
    app.wait_for("return document.querySelector('.audio-prefs .audio-facts') !== null;", 20)
    wait_until(lambda: facts(app).get("Driver") == "JACK", 20)
    shown = facts(app)
    assert shown["Sample rate"] == "48 kHz", shown
    assert shown["Buffer"].startswith("256 frames · 5.33 ms"), shown
    assert shown["Measured round trip"] == "Not measured", shown
    assert "Audio ready" in text_of(app, ".audio-prefs-status")
    assert text_of(app, ".audio-prefs-delay").startswith("Your guitar reaches your ears in about ")
    assert app.js("return [...document.querySelector('.audio-device-form select').options].map((o) => o.textContent);")[-1] == "JACK"
    settle(app)
    shot(app, "audio_prefs_dialog.png")

    # JACK's buffer belongs to its server.
    click_button(app, "Find the best setting", ".audio-prefs .find-best")
    wait_until(lambda: JACK_SENTENCE in text_of(app, ".find-best-result"), 20)

    # The program hears its own output: the sweep comes back on its first input.
    jack_connect(app, "Tunvale output:out_1", "Tunvale input:in_1")
    wait_until(lambda: app.js("const b = [...document.querySelectorAll('.audio-prefs button')].find((e) => e.textContent === 'Play sweep and detect latency'); return !!b && !b.disabled;"), 30)
    click_button(app, "Play sweep and detect latency", ".audio-prefs .detect-latency")
    wait_until(lambda: text_of(app, ".audio-prefs .latency-result") or text_of(app, ".audio-prefs [role=alert]"), 60)
    assert text_of(app, ".audio-prefs [role=alert]") == "", text_of(app, ".audio-prefs [role=alert]")
    assert re.fullmatch(r"Measured from \d+ runs · correlation \d\.\d\d", text_of(app, ".audio-prefs .latency-result")), text_of(app, ".audio-prefs .latency-result")
    measured = audio_status(app)
    trip = measured["roundTripMs"]
    # On the dummy backend a port joined straight to another can carry the sweep within one cycle: 0 ms is a measurement.
    assert isinstance(trip, (int, float)) and 0 <= trip < 1000, measured
    wait_until(lambda: facts(app).get("Measured round trip") == f"{trip:.2f} ms", 20)
    assert facts(app)["Loopback input"] != "Not measured"
    wait_until(lambda: text_of(app, ".latency-badge") == f"{round(trip)} ms", 20)
    assert app.js("return document.querySelector('.latency-badge').getAttribute('aria-label');") == f"Latency {round(trip)} milliseconds"
    assert app.js("return document.querySelector('.latency-badge').title;").startswith(f"Latency: {round(trip)} ms (measured round trip).")
    settle(app)
    shot(app, "audio_prefs_measured.png")

    # The lower half: detection, MIDI clock out and the controller assignments, opened.
    app.js("const d = document.querySelector('.audio-prefs details'); d.open = true; d.dispatchEvent(new Event('toggle'));")
    wait_until(lambda: "No controls are assigned." in text_of(app, ".audio-prefs details"), 20)
    app.js("const d = document.querySelector('.audio-prefs'); d.scrollTop = d.scrollHeight;")
    settle(app)
    shot(app, "audio_prefs_lower.png")

    click_button(app, "Close", ".audio-prefs .dialog-actions")
    app.wait_for("return document.querySelector('.audio-prefs') === null;", 10)
    settle(app)
    element_shot(app, ".latency-badge", "audio_prefs_badge.png", 60)

    # The foot controller dialog listens on any input when none was chosen.
    open_menu_item(app, "Playback", "Foot controller…")
    app.wait_for("return document.querySelectorAll('.foot-controller .foot-table tr').length === 14;", 20)
    wait_until(lambda: app.call("controller_map")["value"]["port"] == "*", 20)
    # The page shows the port once the back end's answer to its choice reaches it, which can come
    # after the back end already holds it.
    wait_until(lambda: app.js("return document.querySelector('.foot-controller select').value;") == "*", 20)
    rows = app.js("return [...document.querySelectorAll('.foot-table tr')].map((r) => [r.querySelector('th').textContent, r.querySelector('.foot-control').textContent]);")
    assert rows[0] == ["Play / stop", "–"] and rows[-1] == ["Rig block 6 on/off", "–"], rows
    click_button(app, "Learn", ".foot-table tr:nth-child(2)")
    app.wait_for("return document.querySelector('.foot-table tr:nth-child(2) .foot-control').textContent === 'Press the footswitch…';", 10)
    settle(app)
    shot(app, "foot_controller.png")


class MidiPorts:
    """Two ALSA sequencer ports of the test's own through python3-rtmidi: one the program sends
    clock to, one that plays a foot switch."""

    def __init__(self):
        import rtmidi

        self.clock_in = rtmidi.MidiIn()
        self.clock_in.ignore_types(sysex=True, timing=False, active_sense=True)
        self.clock_in.open_virtual_port("Tunvale test clock")
        self.pedal = rtmidi.MidiOut()
        self.pedal.open_virtual_port("Tunvale test pedal")
        self.clocks: list[float] = []
        self.clock_in.set_callback(self._got)

    def _got(self, event, _data=None):
        message, _delta = event
        if message and message[0] == 0xF8:
            self.clocks.append(time.monotonic())

    def close(self):
        self.clock_in.close_port()
        self.pedal.close_port()


def port_named(names: list[str], part: str) -> str | None:
    return next((n for n in names if part in n), None)


@pytest.mark.backend
@pytest.mark.jack
@pytest.mark.skipif(MIDI_PROBLEM is not None, reason=MIDI_PROBLEM or "")
def test_midi_clock_out_and_a_learned_foot_switch(app, home):
    _needs.need(app)
    wait_for_audio(app)
    ports = MidiPorts()
    try:
        outputs = wait_until(lambda: port_named(app.call("midi_outputs")["value"], "Tunvale test clock"), 20)
        inputs = wait_until(lambda: port_named(app.call("midi_inputs")["value"], "Tunvale test pedal"), 20)
        song = app.call("demo_song")
        opened = app.call("open_document", {"path": song["value"]})
        assert opened["ok"], opened
        bpm = opened["value"]["song"]["tempo"]

        # Clock out to the test's port, chosen in the dialog.
        app.wait_for("return document.querySelector('.latency-badge') !== null;", 20)
        app.js("document.querySelector('.latency-badge').click();")
        app.wait_for("return document.querySelector('.midi-clock-form select') !== null;", 20)
        wait_until(lambda: app.js("return [...document.querySelector('[aria-label=\"Send MIDI clock to\"]').options].some((o) => o.value === arguments[0]);", outputs), 20)
        choose(app, "[aria-label='Send MIDI clock to']", outputs)
        wait_until(lambda: audio_status(app).get("midiClock") == outputs, 20)
        if not audio_status(app).get("midiClockBeats"):
            app.js("document.querySelector('.midi-clock-form input[type=checkbox]').click();")
            wait_until(lambda: audio_status(app).get("midiClockBeats") is True, 20)
        assert app.call("transport_play", {"fromSpace": 0, "tracks": None})["ok"]
        time.sleep(1.0)
        start = len(ports.clocks)
        began = time.monotonic()
        time.sleep(4.0 * TIMEOUT_SCALE)
        counted = len(ports.clocks) - start
        seconds = time.monotonic() - began
        app.call("transport_stop")
        per_beat = counted / (seconds * bpm / 60)
        assert 20 <= per_beat <= 28, (counted, seconds, bpm)
        click_button(app, "Close", ".audio-prefs .dialog-actions")

        # A foot switch learned for Loop on/off toggles the loop.
        open_menu_item(app, "Playback", "Foot controller…")
        app.wait_for("return document.querySelectorAll('.foot-table tr').length === 14;", 20)
        # The MIDI inputs are listed once the back end has answered, after the table.
        wait_until(lambda: app.js("return [...document.querySelector('.foot-controller select').options].some((o) => o.value === arguments[0]);", inputs), 20)
        choose(app, ".foot-controller select", inputs)
        wait_until(lambda: app.call("controller_map")["value"]["port"] == inputs, 20)
        click_button(app, "Learn", ".foot-table tr:nth-child(2)")
        time.sleep(0.5)
        ports.pedal.send_message([0xB0, 64, 127])
        app.wait_for("return document.querySelector('.foot-table tr:nth-child(2) .foot-control').textContent === 'CC 64 (ch 1)';", 20)
        saved = Path(home["XDG_CONFIG_HOME"]) / "com.nadrel.tunvale" / "controllers.json"
        candidates = [saved, *Path(home["XDG_DATA_HOME"]).rglob("controllers.json"), *Path(home["XDG_CONFIG_HOME"]).rglob("controllers.json")]
        stored = next((p for p in candidates if p.exists()), None)
        assert stored is not None, candidates
        assert "64" in stored.read_text() and "loop" in stored.read_text()
        shot(app, "foot_controller_learned.png")
        click_button(app, "Close", ".foot-controller .dialog-actions")
        before = app.call("transport_settings", {"settings": {}})["value"]["loop"]
        ports.pedal.send_message([0xB0, 64, 127])
        wait_until(lambda: app.call("transport_settings", {"settings": {}})["value"]["loop"] != before, 20)
    finally:
        ports.close()
