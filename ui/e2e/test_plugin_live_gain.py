"""A hosted LV2 effect heard live in the real program, on a JACK server of the test's own: x42's
fil4 (Debian's x42-plugins) on an audio track playing a 750 Hz sine, its output gain at 0 dB and
then at -18 dB; the program's output is captured with jack_rec and measured in 64-frame blocks
(one whole cycle each, so a block's level does not depend on where it starts). The -18 dB take
is 18 dB under the 0 dB take and no block of it is louder: a block the live bridge passed dry
would stand out at the 0 dB level. A late block (the slot counts each; none on an idle machine)
holds the plug-in's level, so no block may stand out, counted or not, and a dry block cannot hide
behind late blocks counted elsewhere in the take. A screenshot of the track's devices with the
slot's status line."""

import json
import math
import struct
import wave

import pytest

from conftest import CommandNeeds, settle, shot, wait_until
from test_plugin_panels import arrangement, devices_in_chain_mode, ref, running, scanned, select_row, tall_pane

FIL4 = "http://gareus.org/oss/lv2/fil4#stereo"
RATE = 48000
TONE = 750.0  # 64 frames a cycle at 48 kHz
BLOCK = 64
NEEDS = {
    "test_a_hosted_gain_of_minus_18_db_holds_in_every_live_block": (
        "new_document", "add_audio_track", "import_audio", "get_arrangement", "update_audio_track", "plugin_list",
        "rescan_plugins", "plugin_status", "plugin_set_param", "plugin_params", "transport_play", "transport_stop",
    )
}
_needs = CommandNeeds(NEEDS)


def write_tone(path, seconds: int) -> None:
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(8000 * math.sin(2 * math.pi * TONE * i / RATE)))
                                 for i in range(RATE * seconds)))


def block_levels(path) -> list[float]:
    """The RMS level (dBFS) of each whole 64-frame block of the take's first channel."""
    with wave.open(str(path)) as take:
        channels, frames = take.getnchannels(), take.getnframes()
        data = take.readframes(frames)
    samples = struct.unpack(f"<{len(data) // 2}h", data)[::channels]
    levels = []
    for start in range(0, len(samples) - BLOCK + 1, BLOCK):
        power = sum((x / 32768.0) ** 2 for x in samples[start:start + BLOCK]) / BLOCK
        levels.append(10 * math.log10(max(power, 1e-20)))
    return levels


def set_gain(app, key: str, db: float) -> None:
    # The gain port runs from -18 to +18 dB; values go as 0..1 of the range both ways.
    value = (db + 18.0) / 36.0
    answer = app.call("plugin_set_param", {"key": key, "id": "gain", "value": value})
    assert answer["ok"], answer
    wait_until(lambda: next((abs(p["value"] - value) < 1e-4 for p in app.call("plugin_params", {"key": key})["value"]
                             if p.get("title") == "Gain"), False), 20)


@pytest.mark.backend
@pytest.mark.jack
def test_a_hosted_gain_of_minus_18_db_holds_in_every_live_block(app, tmp_path):
    _needs.need(app)
    fil4 = next((p for p in scanned(app) if p["cid"] == FIL4 and p["format"] == "lv2"), None)
    if fil4 is None:
        pytest.skip("x42's fil4 (LV2) is not installed (Debian package x42-plugins)")
    tone = tmp_path / "tone.wav"
    write_tone(tone, 40)
    assert app.call("new_document", {"bars": 24, "spaces": 16})["ok"]
    added = app.call("add_audio_track", {"name": "Tone", "linkedTrack": None})
    assert added["ok"], added
    imported = app.call("import_audio", {"track": "a-1", "path": str(tone), "start": 0})
    assert imported["ok"], imported
    effect = {"id": "", "kind": "plugin", "plugin": ref(fil4), "params": {}, "bypass": False}
    updated = app.call("update_audio_track", {"id": "a-1", "patch": {"effects": [effect]}})
    assert updated["ok"], updated
    track = wait_until(lambda: next((t for t in arrangement(app)["audioTracks"] if t["id"] == "a-1" and t["effects"]), None), 20)
    key = track["effects"][0]["plugin"]["state"]
    assert key, track
    wait_until(lambda: running(app, key), 60)

    set_gain(app, key, 0.0)
    played = app.call("transport_play", {"fromSpace": 0, "tracks": None})
    assert played["ok"], played
    try:
        wait_until(lambda: app.jack.record(1).peak > 0.05, 20)
        reference = block_levels(app.jack.record(3).path)
        set_gain(app, key, -18.0)
        wait_until(lambda: app.jack.record(1).peak < 0.1, 20)  # the gain has reached the sound
        late_before = running(app, key)["lateBlocks"]
        quiet = block_levels(app.jack.record(3).path)
        late = running(app, key)["lateBlocks"] - late_before
    finally:
        app.call("transport_stop")

    # The -18 dB take is 18 dB under the 0 dB take, and no block of it is louder: a chunk passed
    # dry is at the 0 dB level (the tone's cycle is the bridge's 64-frame chunk, so the dry and the
    # processed sound are in phase) and touches at most two of the take's blocks. On an idle
    # machine no chunk is late; on a loaded one the dummy server's cycles can come too late for a
    # host, and each such chunk is counted and holds the plug-in's level (a repeat of its last
    # chunk fading into the input at the plug-in's gain), so it is not louder either. A block
    # that spans a jump in the capture (a period jack_rec dropped) reads lower, never higher, than
    # a whole cycle of the tone; a few such are counted, not failed.
    level = sorted(reference)[len(reference) // 2]
    assert level > -30, f"the tone did not sound through the effect ({level:.1f} dBFS)"
    quiet_level = sorted(quiet)[len(quiet) // 2]
    assert abs(quiet_level - level + 18.0) < 0.1, (level, quiet_level)
    loud = [(i, round(x - level, 2)) for i, x in enumerate(quiet) if x - level > -17.5]
    low = [(i, round(x - level, 2)) for i, x in enumerate(quiet) if x - level < -18.5]
    assert not loud, f"{len(loud)} of {len(quiet)} blocks above -18 dB with {late} late chunks counted (block, dB): {loud[:20]}"
    assert len(low) <= len(quiet) // 100, f"{len(low)} of {len(quiet)} blocks under -18 dB (block, dB): {low[:20]}"
    print(f"-18 dB take: {len(quiet)} blocks, {len(loud)} above -18 dB, {late} late chunks counted")
    slot = running(app, key)
    assert slot is not None, app.call("plugin_status")

    # The slot's status line in the track's devices.
    select_row(app, "audio:a-1")
    devices_in_chain_mode(app)
    device = ".arrange-device-list article[data-slot='0']"
    health = json.dumps(f"Running · {slot['latency']} frames latency")
    app.wait_for(f"return document.querySelector({json.dumps(device + ' .plugin-health')})?.textContent.startsWith({health});", 20)
    tall_pane(app)
    app.js("document.querySelector(arguments[0])?.scrollIntoView({block: 'start'});", device)
    settle(app)
    shot(app, "plugin-live-gain-status.png")
