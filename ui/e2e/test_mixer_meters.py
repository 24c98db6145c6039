"""The mixer's meters in the real program, playing through a JACK server on the dummy backend: in
silence every strip meter and the master meter are empty; while a song of two tracks plays, the
master meter and the first track's meter read a level above −60 dB (what the master meter follows
is the master output: the loudness panel measures the same mix); after the stop they fall back to
silence. A screenshot of the mixer playing is kept."""

import math
import re

import pytest

from conftest import CommandNeeds, settle, shot, view_option, wait_until

_needs = CommandNeeds(
    {"test_the_mixer_meters_read_the_signal": ("new_document", "edit", "audio_status", "transport_play", "transport_stop")}
)

# Each strip meter of the mixer: its label, its reading and how much of it is filled.
METERS = """
return [...document.querySelectorAll('.mixer-view .strip-meter')].map((m) => ({
  label: m.getAttribute('aria-label'),
  text: m.getAttribute('aria-valuetext'),
  fill: Number(getComputedStyle(m).getPropertyValue('--level') || 0),
}));
"""


def value(app, name: str, args: dict | None = None):
    reply = app.call(name, args or {})
    assert reply["ok"], (name, reply)
    return reply["value"]


def db_of(text: str | None) -> float:
    """The dB of a meter's reading ("−12.5 dB"), minus infinity for "−∞ dB"."""
    if not text or "∞" in text:
        return -math.inf
    return float(re.match(r"[−-]?[\d.]+", text).group(0).replace("−", "-"))


def meters(app) -> dict:
    return {m["label"]: m for m in app.js(METERS)}


@pytest.mark.backend
@pytest.mark.jack
def test_the_mixer_meters_read_the_signal(app):
    _needs.need(app)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    value(app, "edit", {"edits": [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None}], "merge": False})
    notes = [{"op": "setNote", "track": 0, "space": s, "string": 0, "value": {"fret": 5}} for s in range(0, 128, 4)]
    notes += [{"op": "setNote", "track": 1, "space": s, "string": 3, "value": {"fret": 1}} for s in range(0, 128, 4)]
    value(app, "edit", {"edits": notes, "merge": False})
    wait_until(lambda: app.call("audio_status")["value"].get("ready") is True, 30)
    view_option(app, "Mixer")
    app.wait_for("return document.querySelector('.mixer-view .strip-meter[aria-label=\"Master peak\"]') !== null;", 20)
    settle(app)

    # Silence: every meter reads −∞ and draws nothing.
    quiet = meters(app)
    assert "Master peak" in quiet and "Track 1 peak" in quiet, quiet
    for label, m in quiet.items():
        assert db_of(m["text"]) == -math.inf and m["fill"] == 0, (label, m)
    shot(app, "mixer-silent.png")

    value(app, "transport_play", {"fromSpace": 0, "tracks": None})
    try:
        loud = wait_until(
            lambda: (lambda now: now if db_of(now["Master peak"]["text"]) > -60 and db_of(now["Track 1 peak"]["text"]) > -60 else None)(meters(app)),
            30,
        )
        master = loud["Master peak"]
        assert master["fill"] > 0, master
        # The loudness panel measures the same output the master meter shows.
        wait_until(lambda: "LUFS" in (app.js("return document.querySelector('.master-loudness dd')?.textContent;") or ""), 20)
        settle(app)
        shot(app, "mixer-playing.png")
    finally:
        app.call("transport_stop")

    # After the stop the meters fall back to silence.
    wait_until(lambda: all(db_of(m["text"]) == -math.inf for m in meters(app).values()), 30)
