"""A mono hosted effect heard live on a stereo track, in the real program on a JACK server of the
test's own: LV2's example amplifier (eg-amp, one audio input and one output, Debian's
lv2-examples) on an audio track playing a stereo file whose left channel is a 750 Hz tone and whose
right one is silent. The host runs the plug-in once per channel, so the program's right output
stays silent and its left one carries the tone at the track's level; one instance alone would
have given both sides half of the tone. The slot's status line says it runs one instance per
channel."""

import json
import math
import struct
import wave

import pytest

from conftest import CommandNeeds, wait_until
from test_plugin_live_gain import BLOCK, RATE, TONE
from test_plugin_panels import arrangement, devices_in_chain_mode, ref, running, scanned, select_row

EG_AMP = "http://lv2plug.in/plugins/eg-amp"
NEEDS = {
    "test_a_mono_plugin_on_a_stereo_track_keeps_each_side_to_itself": (
        "new_document", "add_audio_track", "import_audio", "get_arrangement", "update_audio_track", "plugin_list",
        "rescan_plugins", "plugin_status", "transport_play", "transport_stop",
    )
}
_needs = CommandNeeds(NEEDS)


def write_left_tone(path, seconds: int) -> None:
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<hh", round(8000 * math.sin(2 * math.pi * TONE * i / RATE)), 0)
                                 for i in range(RATE * seconds)))


def channel_levels(path) -> list[float]:
    """The RMS level (dBFS) of each channel of the take over its whole 64-frame blocks."""
    with wave.open(str(path)) as take:
        channels, frames = take.getnchannels(), take.getnframes()
        data = take.readframes(frames)
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    usable = (frames // BLOCK) * BLOCK
    levels = []
    for c in range(channels):
        power = sum((x / 32768.0) ** 2 for x in samples[c:usable * channels:channels]) / max(usable, 1)
        levels.append(10 * math.log10(max(power, 1e-20)))
    return levels


@pytest.mark.backend
@pytest.mark.jack
def test_a_mono_plugin_on_a_stereo_track_keeps_each_side_to_itself(app, tmp_path):
    _needs.need(app)
    amp = next((p for p in scanned(app) if p["cid"] == EG_AMP and p["format"] == "lv2"), None)
    if amp is None:
        pytest.skip("LV2's example amplifier is not installed (Debian package lv2-examples)")
    tone = tmp_path / "left.wav"
    write_left_tone(tone, 30)
    assert app.call("new_document", {"bars": 24, "spaces": 16})["ok"]
    added = app.call("add_audio_track", {"name": "Left", "linkedTrack": None})
    assert added["ok"], added
    imported = app.call("import_audio", {"track": "a-1", "path": str(tone), "start": 0})
    assert imported["ok"], imported
    effect = {"id": "", "kind": "plugin", "plugin": ref(amp), "params": {}, "bypass": False}
    updated = app.call("update_audio_track", {"id": "a-1", "patch": {"effects": [effect]}})
    assert updated["ok"], updated
    track = wait_until(lambda: next((t for t in arrangement(app)["audioTracks"] if t["id"] == "a-1" and t["effects"]), None), 20)
    key = track["effects"][0]["plugin"]["state"]
    slot = wait_until(lambda: running(app, key), 60)
    assert slot["instances"] == 2, slot

    played = app.call("transport_play", {"fromSpace": 0, "tracks": None})
    assert played["ok"], played
    try:
        wait_until(lambda: app.jack.record(1).peak > 0.05, 20)
        left, right = channel_levels(app.jack.record(3).path)
    finally:
        app.call("transport_stop")
    # The tone at 8000/32768 is -15.3 dBFS as RMS at 0 dB; the track's pan law may take a few dB.
    assert left > -25, f"the tone did not sound on the left ({left:.1f} dBFS)"
    assert right < left - 40, f"the right side heard the left one: left {left:.1f}, right {right:.1f} dBFS"
    print(f"left {left:.1f} dBFS, right {right:.1f} dBFS")

    select_row(app, "audio:a-1")
    devices_in_chain_mode(app)
    device = ".arrange-device-list article[data-slot='0']"
    health = json.dumps("Running · mono, one instance per channel")
    app.wait_for(f"return document.querySelector({json.dumps(device + ' .plugin-health')})?.textContent.startsWith({health});", 20)
