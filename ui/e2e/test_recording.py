"""Recording in the real program on a JACK server of the test's own: the audio recording panel
arms a track and chooses its input, a tone played into the program's input ports by a JACK
client the test starts is recorded from the playhead and kept (Playback > Stop meanwhile refused
with a notice that goes once the take is kept), and the take's WAV is read back
(its rate and length with soxi, the tone's frequency with numpy's FFT). MIDI step entry needs a
virtual ALSA sequencer port and skips, saying why, where /dev/snd/seq is missing. Screenshots."""

import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import TIMEOUT_SCALE, CommandNeeds, click_button as button, menu_item, settle, shot

TONE_HZ = 880
BASE = ("new_document", "add_audio_track", "get_arrangement", "save", "audio_status", "armed_tracks", "arm_track", "update_audio_track", "record_start", "record_stop")
NEEDS = {
    "test_a_tone_recorded_from_the_playhead_is_kept_as_a_take": BASE + ("midi_input_state",),
    "test_step_entry_writes_a_played_chord_at_the_cursor": ("new_document", "midi_inputs", "midi_input_state", "midi_input_set", "midi_step_mode", "midi_step_write"),
}
_needs = CommandNeeds(NEEDS)


def arrangement(app) -> dict:
    reply = app.call("get_arrangement")
    assert reply["ok"], reply
    return reply["value"]




def choose(app, selector: str, value: str) -> None:
    app.js(
        "const s = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));",
        selector,
        value,
    )


def show_track_io(app) -> None:
    """View > Track I/O: the recording panels show above the score."""
    app.js("const b = [...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === 'View'); b.click();")
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")
    chose = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent.replace(/^✓ /, '') === 'Track I/O');"
        "if (!it) return false; it.click(); return true;"
    )
    assert chose, "no Track I/O in the View menu"
    app.wait_for("return !!document.querySelector('[aria-label=\"Audio recording\"]');", 20)


class Tone:
    """jack_metro sounding one long beep a second at TONE_HZ, its output joined to a port."""

    def __init__(self, server):
        self.server = server
        self.name = f"tone-{os.getpid()}"
        self.proc = subprocess.Popen(
            [shutil.which("jack_metro") or "/usr/bin/jack_metro", "-n", self.name, "-f", str(TONE_HZ), "-A", "0.5", "-D", "990", "-a", "1", "-d", "1", "-b", "60"],
            env=dict(os.environ, **server.env), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )

    def ports(self) -> list[str]:
        return [line.strip() for line in self.server._run(["jack_lsp"], 10).stdout.splitlines() if line.strip()]

    def connect(self, target: str) -> bool:
        ours = [p for p in self.ports() if p.startswith(f"{self.name}:")]
        if not ours or target not in self.ports():
            return False
        done = self.server._run(["jack_connect", ours[0], target], 10)
        return done.returncode == 0 or "already" in (done.stderr + done.stdout)

    def stop(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# The notice refusing Stop while a take records.
REFUSAL_SHOWN = "return [...document.querySelectorAll('.notice[role=alert]')].some((n) => n.textContent.startsWith('Recording is active.'));"


@pytest.mark.backend
@pytest.mark.jack
def test_a_tone_recorded_from_the_playhead_is_kept_as_a_take(app, tmp_path):
    np = pytest.importorskip("numpy")
    if shutil.which("jack_metro") is None or shutil.which("soxi") is None:
        pytest.skip("jack_metro (jackd2) and soxi (sox) play and measure the tone")
    _needs.need(app)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Guitar", "linkedTrack": None})["ok"]
    assert app.call("save", {"path": str(tmp_path / "take.tnv")})["ok"]
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    try:
        app.wait_for("return !document.querySelector('.transport .play').disabled;", 20)
    except AssertionError:
        pytest.fail(f"the program did not start its audio on the test's JACK server: {app.call('audio_status')}")
    show_track_io(app)
    panel = "[aria-label='Audio recording']"
    app.js("document.querySelector(arguments[0] + ' details').open = true;", panel)
    app.wait_for("return document.querySelectorAll('[aria-label=\"Guitar input channel\"] option').length > 1;", 20)
    choose(app, "[aria-label='Guitar input channel']", "0")
    app.wait_for("return document.querySelector('[aria-label=\"Guitar input channel\"]').value === '0';", 20)
    assert arrangement(app)["audioTracks"][0]["input"]["channel"] == 0
    button(app, "Arm Guitar", panel)
    app.wait_for("return document.querySelector(arguments[0] + ' [role=status]').textContent === '1 track armed';".replace("arguments[0]", repr(panel)), 20)
    settle(app)
    shot(app, "recording-armed.png")

    tone = Tone(app.jack)
    try:
        button(app, "Record from playhead", panel)
        app.wait_for("return document.querySelector(\"[aria-label='Audio recording'] [role=status]\").textContent === 'Recording…';", 30)
        end = time.monotonic() + 20 * TIMEOUT_SCALE
        while not tone.connect("Tunvale input:in_1"):
            assert time.monotonic() < end, f"no tone or input port to join: {tone.ports()}"
            time.sleep(0.2)
        time.sleep(3)
        shot(app, "recording-running.png")
        # Playback > Stop while the take records is refused with a notice that lasts while it records.
        menu_item(app, "Playback", "Stop")
        app.wait_for(REFUSAL_SHOWN, 20)
        button(app, "Stop and keep take", panel)
        app.wait_for("return (document.querySelector(\"[aria-label='Audio recording'] .recording-status\") || {}).textContent?.startsWith('1 takes recorded');", 30)
    finally:
        tone.stop()
    # The take kept, the refusal no longer holds: its notice goes.
    app.wait_for("return !(" + REFUSAL_SHOWN[len("return "):].rstrip(";") + ");", 20)
    settle(app)
    shot(app, "recording-kept.png")

    track = arrangement(app)["audioTracks"][0]
    [take] = track["takes"]
    assert len(track["clips"]) == 1
    media = arrangement(app).get("mediaFolder") or ""
    candidates = [Path(media) / take["file"], tmp_path / take["file"], *tmp_path.rglob(Path(take["file"]).name)]
    path = next((p for p in candidates if p.is_file()), None)
    assert path is not None, f"no take file {take['file']} (media folder {media!r})"

    rate = int(subprocess.run(["soxi", "-r", str(path)], capture_output=True, text=True, check=True).stdout.strip())
    seconds = float(subprocess.run(["soxi", "-D", str(path)], capture_output=True, text=True, check=True).stdout.strip())
    assert rate == 48000
    assert seconds > 2
    assert abs(seconds - take["length"]) < 0.1, (seconds, take["length"])

    # The take may hold float samples, which Python's wave module does not read: sox gives them raw.
    channels = int(subprocess.run(["soxi", "-c", str(path)], capture_output=True, text=True, check=True).stdout.strip())
    raw = subprocess.run(["sox", str(path), "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"], capture_output=True, check=True).stdout
    samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    mono = samples.reshape(-1, channels)[:, 0]
    assert np.max(np.abs(mono)) > 0, "the take is silent"
    spectrum = np.abs(np.fft.rfft(mono * np.hanning(len(mono))))
    peak = np.fft.rfftfreq(len(mono), 1 / rate)[int(np.argmax(spectrum[1:])) + 1]
    assert abs(peak - TONE_HZ) < 5, f"the take's strongest frequency is {peak:.1f} Hz"


def chord_file(path: Path, keys=(60, 64, 67)) -> Path:
    """A one-track MIDI file that strikes the keys together and lets them go a beat later."""
    events = b"".join(bytes([0, 0x90, k, 100]) for k in keys) + bytes([0x60, 0x80, keys[0], 0]) + b"".join(bytes([0, 0x80, k, 0]) for k in keys[1:])
    track = events + bytes([0, 0xFF, 0x2F, 0])
    path.write_bytes(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + (96).to_bytes(2, "big") + b"MTrk" + len(track).to_bytes(4, "big") + track)
    return path


@pytest.mark.backend
def test_step_entry_writes_a_played_chord_at_the_cursor(app, tmp_path):
    """A C major chord played through ALSA's Midi Through port is written at the cursor."""
    if not Path("/dev/snd/seq").exists():
        pytest.skip("step entry plays into a virtual ALSA sequencer port, and this machine has no /dev/snd/seq")
    if shutil.which("aplaymidi") is None:
        pytest.skip("aplaymidi (alsa-utils) plays the chord into the sequencer")
    _needs.need(app)
    listed = subprocess.run(["aplaymidi", "-l"], capture_output=True, text=True).stdout.splitlines()
    through = next((line.split()[0] for line in listed if "Midi Through" in line), None)
    if through is None:
        pytest.skip("no Midi Through port (the snd-seq-dummy module) to play the chord through")
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    port = next((p for p in app.call("midi_inputs")["value"] if "Midi Through" in p), None)
    assert port, app.call("midi_inputs")
    app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'CLIP').click();")
    app.wait_for("return !!document.querySelector('.clip-step-slot .midi-step-entry');", 20)
    app.js("document.querySelector('.midi-step-entry').open = true;")
    app.wait_for("return [...document.querySelectorAll('[aria-label=\"Step entry MIDI input\"] option')].some((o) => o.value === arguments[0]);".replace("arguments[0]", repr(port)), 20)
    choose(app, "[aria-label='Step entry MIDI input']", port)
    choose(app, "[aria-label='Step size']", "4")
    button(app, "Step entry", ".midi-step-popover")
    app.wait_for("return (document.querySelector('.midi-step-popover [role=status]') || {}).textContent?.startsWith('Step entry on:');", 20)
    subprocess.run(["aplaymidi", "-p", through, str(chord_file(tmp_path / "chord.mid"))], check=True, timeout=30)
    app.wait_for("return (document.querySelector('.midi-step-popover [role=status]') || {}).textContent === 'Wrote C4 E4 G4 at space 1.';", 20)
    settle(app)
    shot(app, "step-entry.png")
    notes = app.call("current_document")["value"]["song"]["tracks"][0]["notes"]
    assert len([n for n in notes if n["s"] == 0]) == 3, notes
    button(app, "Step entry", ".midi-step-popover")
    app.wait_for("return (document.querySelector('.midi-step-popover [role=status]') || {}).textContent === 'Step entry off.';", 20)
