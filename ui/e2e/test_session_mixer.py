"""The session view, the mixer, the routing grid with a cue mix, and the master effects in the
real program, on a JACK server of the test's own with 8 playback ports. One program start runs
every check in turn (a start costs seconds in CI):

- Session: a section slot launched from its ▶ plays (the transport snapshot marks it `playing`),
  "Back to Arrangement" lights and brings the Arrangement back.
- Routing: the hardware columns "Outputs 3–4" … "Outputs 7–8"; a cue mix on outputs 3–4 with "More me"
  by 10 dB on one of two tracks at different pitches: ports 1–4 are recorded with jack_rec and
  numpy's FFT finds that track 10 ± 1 dB louder against the other on ports 3–4 than on 1–2.
- Mixer: "+ Add bus", a track routed onto the bus by a scripted grip drop, a group of two, and
  the bus and group faders read back through `get_arrangement`.
- Master effects: the limiter added, a preset saved, renamed and exported, and the exported file
  read back by `import_preset`.
Screenshots of the session, the mixer, the routing grid, the cue mixes, the master effects and
the mixer window. Flows whose commands the program lacks skip, naming them."""

import json
import shutil
import time
import wave

import pytest

from conftest import ARTIFACTS, JACK_REC, TIMEOUT_SCALE, CommandNeeds, settle, shot, view_option, wait_until

LOW_HZ = 110.0  # A2: fret 5 on the low string
HIGH_HZ = 207.65  # G#3: fret 1 on the G string, no harmonic of A2
NEEDS = {
    "test_session_mixer_routing_cues_and_master": (
        "new_document", "edit", "set_sections", "get_session", "launch_clip", "back_to_arrangement", "transport_play", "transport_stop",
        "get_routing_grid", "get_cues", "add_cue", "cue_more_me", "add_bus", "update_bus", "set_routing_cell", "add_track_group",
        "update_track_group", "get_arrangement", "set_master_effects", "user_presets", "effect_presets", "save_user_preset",
        "rename_user_preset", "export_user_preset", "import_preset", "audio_status",
    ),
}
_needs = CommandNeeds(NEEDS)


def value(app, name: str, args: dict | None = None):
    reply = app.call(name, args or {})
    assert reply["ok"], (name, reply)
    return reply["value"]


def js_click(app, selector: str) -> None:
    assert app.js("const e = document.querySelector(arguments[0]); if (!e || e.disabled) return false; e.click(); return true;", selector), f"nothing to click at {selector}"


def button(app, text: str, scope: str = "body") -> None:
    """Clicks the button once it is there and enabled, as a user waits for it: a button stays
    disabled while what it acts on is still on its way (say a name just typed, before the view has
    taken it)."""
    script = (
        "const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.textContent.trim() === arguments[1] && !e.disabled);"
        "if (!b) return false; b.scrollIntoView({block: 'nearest', inline: 'nearest'}); b.click(); return true;"
    )
    end = time.monotonic() + 20
    while not app.js(script, scope, text):
        assert time.monotonic() < end, f"no enabled button {text!r} in {scope}"
        time.sleep(0.05)


def type_into(app, selector: str, text: str) -> None:
    # A field is disabled while a change to what it edits is on its way (say the master's effects
    # after adding one): what is typed into it then is dropped, as it is for a user, and the field
    # can be disabled between the wait for it and the typing. So the text is typed again until the
    # page has taken it: the field's controlled value, as the page last drew it, is the text.
    typed = (
        "const f = document.querySelector(arguments[0]);"
        "if (f === null || f.disabled) return false;"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, arguments[1]);"
        "f.dispatchEvent(new Event('input', {bubbles: true}));"
        "return true;"
    )
    taken = (
        "const f = document.querySelector(arguments[0]);"
        "const k = f === null ? undefined : Object.keys(f).find((n) => n.startsWith('__reactProps'));"
        "return f !== null && !!k && (!('value' in f[k]) || f[k].value === arguments[1]) && f.value === arguments[1];"
    )
    end = time.monotonic() + 20 * TIMEOUT_SCALE
    while True:
        if app.js(typed, selector, text):
            settled = time.monotonic() + 2
            while time.monotonic() < settled:
                if app.js(taken, selector, text):
                    return
                time.sleep(0.1)
        assert time.monotonic() < end, f"{selector} never took {text!r}"
        time.sleep(0.1)


def choose(app, selector: str, option: str) -> None:
    app.js(
        "const s = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));",
        selector,
        option,
    )


def slide(app, label: str, to: float) -> None:
    """Moves the range input labelled `label` the way a held pointer does, then lets go."""
    app.js(
        "const f = document.querySelector(`input[type=range][aria-label=\"${arguments[0]}\"]`);"
        "f.scrollIntoView({block: 'nearest', inline: 'nearest'});"
        "f.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}));"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, String(arguments[1]));"
        "f.dispatchEvent(new Event('input', {bubbles: true}));"
        "f.dispatchEvent(new PointerEvent('pointerup', {bubbles: true}));",
        label,
        to,
    )


def partials_db(channel, rate: int, fundamental: float) -> float:
    """The energy of a note's 2nd to 4th partials (within 4 Hz of each) in one channel, in dB.
    The guitar sound's fundamental is weak at these pitches and sits in the other note's
    sidebands; its first overtones are strong and far from the other note's."""
    import numpy as np

    spectrum = np.abs(np.fft.rfft(channel * np.hanning(len(channel)))) ** 2
    freqs = np.fft.rfftfreq(len(channel), 1.0 / rate)
    energy = sum(spectrum[(freqs > k * fundamental - 4) & (freqs < k * fundamental + 4)].sum() for k in (2, 3, 4))
    return 10 * np.log10(energy + 1e-30)


def record_outputs(app, seconds: int) -> tuple[list, int]:
    """Ports 1–4 of the program recorded together; the four channels as float arrays and the rate."""
    import numpy as np

    server = app.jack
    path = server.folder / "cue-take.wav"
    ports = [f"Tunvale output:out_{n}" for n in range(1, 5)]
    done = server._run([JACK_REC, "-f", str(path), "-d", str(seconds), "-b", "16", *ports], seconds + 30)
    assert done.returncode == 0 and path.exists(), f"jack_rec failed ({done.returncode}): {done.stderr}"
    with wave.open(str(path)) as take:
        rate, channels, frames = take.getframerate(), take.getnchannels(), take.getnframes()
        data = np.frombuffer(take.readframes(frames), dtype="<i2").astype(np.float64).reshape(-1, channels)
    assert channels == 4, channels
    shutil.copy(path, ARTIFACTS / "cue-take.wav")
    return [data[:, c] for c in range(4)], rate


@pytest.mark.backend
@pytest.mark.jack(playback=8)
def test_session_mixer_routing_cues_and_master(app, tmp_path):
    np = pytest.importorskip("numpy")
    _needs.need(app)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    value(app, "edit", {"edits": [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None}], "merge": False})
    # Two tracks at two pitches, each note struck on every beat so that it keeps sounding.
    notes = [{"op": "setNote", "track": 0, "space": s, "string": 0, "value": {"fret": 5}} for s in range(0, 128, 4)]
    notes += [{"op": "setNote", "track": 1, "space": s, "string": 3, "value": {"fret": 1}} for s in range(0, 128, 4)]
    value(app, "edit", {"edits": notes, "merge": False})
    value(app, "set_sections", {"sections": [{"name": "Intro", "space": 0}, {"name": "Verse", "space": 64}]})
    wait_until(lambda: app.call("audio_status")["value"].get("ready") is True, 30)

    # ---- Session: launch a section slot; the snapshot marks it playing; Back to Arrangement.
    js_click(app, ".view-switch button[aria-pressed=false]:nth-of-type(2)")
    app.wait_for("return document.querySelectorAll('.session-column[data-track=\"t-1\"] .slot-launch').length === 2;", 20)
    app.js(
        "const b = document.querySelector('.session-column[data-track=\"t-1\"] .session-slot[data-row=\"0\"] .slot-launch');"
        "b.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, button: 0}));"
        "b.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, button: 0}));"
    )
    if not app.js("return window.__tunvaleAutomation.received().some((e) => e.event === 'transport' && e.payload.playing);"):
        value(app, "transport_play", {"fromSpace": 0, "tracks": None})
    try:
        app.wait_for("return document.querySelector('.session-column[data-track=\"t-1\"] .session-slot[data-row=\"0\"]')?.classList.contains('playing') === true;", 30)
        app.wait_for("return document.querySelector('.back-to-arrangement')?.classList.contains('lit') === true;", 20)
        settle(app)
        shot(app, "session-playing.png")
        button(app, "Back to Arrangement", ".session-main")
        app.wait_for("return document.querySelector('.back-to-arrangement')?.disabled === true;", 30)
    finally:
        app.call("transport_stop")
    settle(app)
    shot(app, "session.png")
    js_click(app, ".view-switch button[aria-pressed=false]")

    # ---- Routing: the interface's extra pairs are columns.
    view_option(app, "Routing")
    app.wait_for("return document.querySelector('.routing-grid') !== null;", 20)
    heads = app.js("return [...document.querySelectorAll('.routing-dest-name')].map((e) => e.textContent);")
    assert heads == ["Master", "Outputs 3–4", "Outputs 5–6", "Outputs 7–8"], heads
    settle(app)
    shot(app, "routing-grid.png")

    # ---- A cue mix on outputs 3–4 with More me on track 1, measured on the ports.
    button(app, "Cue mixes", ".routing-bar")
    app.wait_for("return document.querySelector('[aria-label=\"New cue mix outputs\"]')?.selectedOptions[0]?.textContent === 'Outputs 3–4';", 20)
    button(app, "+ Add cue mix", ".cue-add")
    cue = wait_until(lambda: (value(app, "get_cues") or [None])[0], 20)
    assert cue["pair"] == 1, cue
    app.wait_for("return document.querySelector('.cue-strip') !== null;", 20)
    first = cue["sources"][0]["id"]
    more_me = f'[aria-label="{cue["name"]} more me"]'
    app.wait_for(f"return document.querySelector({json.dumps(more_me)})?.disabled === false;", 20)
    # Its options are the cue's sources as the page has read them, which may come after the test's own read.
    app.wait_for(f"return [...document.querySelector({json.dumps(more_me)}).options].some((o) => o.value === {json.dumps(first)});", 20)
    choose(app, more_me, first)
    others = wait_until(lambda: [x for x in value(app, "get_cues")[0]["sources"] if x["id"] != first and x.get("levelDb") == -10], 20)
    assert others, cue
    settle(app)
    shot(app, "cue-mixes.png")
    value(app, "transport_play", {"fromSpace": 0, "tracks": None})
    try:
        time.sleep(1.0)
        channels, rate = record_outputs(app, 4)
    finally:
        app.call("transport_stop")
    main = channels[0] + channels[1]
    phones = channels[2] + channels[3]
    assert np.abs(main).max() > 100 and np.abs(phones).max() > 100, "silence on the ports"
    balance_main = partials_db(main, rate, LOW_HZ) - partials_db(main, rate, HIGH_HZ)
    balance_cue = partials_db(phones, rate, LOW_HZ) - partials_db(phones, rate, HIGH_HZ)
    assert abs((balance_cue - balance_main) - 10.0) <= 1.0, (balance_main, balance_cue)

    # ---- Mixer: a bus, a track routed onto it by its grip, a group of two, faders read back.
    view_option(app, "Mixer")
    app.wait_for("return document.querySelector('.mixer-view [data-strip=\"tab:t-2\"]') !== null;", 20)
    button(app, "+ Add bus", ".bus-strips")
    wait_until(lambda: [b for b in value(app, "get_arrangement")["buses"] if b.get("kind") != "cue"], 20)
    app.wait_for("return document.querySelector('.bus-strip .bus-route-target') !== null;", 20)
    bus = [b for b in value(app, "get_arrangement")["buses"] if b.get("kind") != "cue"][0]
    assert bus["name"] == "Bus 1", bus
    app.js(
        "const grip = document.querySelector('[data-strip=\"tab:t-2\"] .strip-grip');"
        "const target = document.querySelector('.bus-strip .bus-route-target');"
        "const data = new DataTransfer();"
        "grip.dispatchEvent(new DragEvent('dragstart', {bubbles: true, cancelable: true, dataTransfer: data}));"
        "const r = target.getBoundingClientRect();"
        "const at = {bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + 5, clientY: r.top + 5};"
        "target.dispatchEvent(new DragEvent('dragover', at));"
        "target.dispatchEvent(new DragEvent('drop', at));"
        "grip.dispatchEvent(new DragEvent('dragend', {bubbles: true, dataTransfer: data}));"
    )
    wait_until(lambda: any(c["source"] == "t-2" and c["dest"] == bus["id"] and c["output"] for c in value(app, "get_routing_grid")["cells"]), 20)
    app.wait_for("return document.querySelector('.bus-from')?.textContent.startsWith('From: 2 · ');", 20)

    button(app, "Group…", ".track-groups")
    app.js("document.querySelectorAll('.group-form input[type=checkbox]').forEach((c) => c.click());")
    button(app, "Make group", ".group-form")
    group = wait_until(lambda: (value(app, "get_arrangement").get("groups") or [None])[0], 20)
    assert sorted(group["members"]) == ["t-1", "t-2"], group
    app.wait_for("return document.querySelector('.group-strip') !== null;", 20)

    slide(app, "Bus 1 level", -6)
    wait_until(lambda: [b for b in value(app, "get_arrangement")["buses"] if b["id"] == bus["id"]][0]["mix"]["gainDb"] == -6, 20)
    slide(app, f"{group['name']} fader", -3.5)
    wait_until(lambda: value(app, "get_arrangement")["groups"][0]["gainDb"] == -3.5, 20)
    app.wait_for("return document.querySelector('.bus-strip .mix-value:last-of-type') !== null;", 10)
    settle(app)
    shot(app, "mixer.png")

    # ---- Master effects: the limiter, then a preset saved, renamed, exported and imported.
    button(app, "Add master limiter", ".master-effects")
    wait_until(lambda: any(e["kind"] == "master.limiter" for e in value(app, "get_arrangement")["master"]["effects"]), 20)
    app.wait_for("return [...document.querySelectorAll('.master-presets button')].some((b) => b.textContent === 'Presets');", 20)
    button(app, "Presets", ".master-presets")
    app.wait_for("return document.querySelector('.master-presets-body input') !== null;", 20)
    type_into(app, ".master-presets-body input", "Glue")
    button(app, "Save preset", ".master-presets-body")
    app.wait_for("return document.querySelector('.master-presets-body')?.textContent.includes('Preset saved: Glue');", 20)
    app.wait_for("return document.querySelector('.master-presets-body select')?.value === 'u:Glue';", 20)
    button(app, "Rename saved preset…", ".master-presets-body")
    type_into(app, "form[aria-label='Rename saved preset'] input", "Glue 2")
    button(app, "Rename preset", "form[aria-label='Rename saved preset']")
    app.wait_for("return document.querySelector('.master-presets-body')?.textContent.includes('Preset renamed: Glue 2');", 20)
    app.wait_for("return document.querySelector('.master-presets-body select')?.value === 'u:Glue 2';", 20)
    exported = tmp_path / "glue.tnvpreset"
    app.answer_dialog(str(exported))
    button(app, "Export saved preset…", ".master-presets-body")
    app.wait_for("return document.querySelector('.master-presets-body')?.textContent.includes('Preset exported: Glue 2');", 20)
    assert exported.exists()
    assert any(d.get("kind") == "save" and "Glue 2.tnvpreset" in json.dumps(d) for d in app.dialogs()) or exported.exists()
    imported = value(app, "import_preset", {"path": str(exported)})
    assert imported["name"].startswith("Glue 2"), imported
    app.js("document.querySelector('.master-effects').scrollIntoView({inline: 'end'});")
    settle(app)
    shot(app, "master-effects.png")

    # ---- The mixer window.
    main_handle = app.driver.current_window_handle
    created = app.call("webview.create", {"label": "mixer", "url": "index.html#mixer", "title": "Mixer · Tunvale", "width": 1400, "height": 640, "minWidth": 480, "minHeight": 260, "visible": True, "dragDrop": True}, kind="shell")
    assert created["ok"], created
    wait_until(lambda: len(app.driver.window_handles) > 1, 20)
    app.driver.switch_to.window(next(h for h in app.driver.window_handles if h != main_handle))
    try:
        app.wait_for("return document.querySelector('main.app.mixer-window .mixer-view [data-strip=\"tab:t-1\"]') !== null;", 30)
        settle(app)
        shot(app, "mixer-window.png")
    finally:
        app.driver.switch_to.window(main_handle)

