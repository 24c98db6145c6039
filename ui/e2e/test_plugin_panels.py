"""The chain view and the plug-in slot panels in the real program, on a JACK server of the test's
own, with one program start for every check: a group bus carrying Debian's ZamComp (LV2) shown
in the Chain view, its health line and parameter inspector read from the running slot, its
built-in panel listing the plug-in's controls with a knob that sends `plugin_set_param` and reads
back through `plugin_params`, and its meter polling stopping once the panel is scrolled out of view
(counted on the page by wrapping the bridge); then a MIDI track playing the Fernhollow VST3 from the
build tree, whose instrument input appears once the slot reports an audio input and whose
"Original panel" opens the plug-in's editor window. Screenshots of the chain view and both panels.
The panel checks wait for `plugin_panel` and skip, naming it, while the program lacks it."""

import json
import shutil
import time
from pathlib import Path

import pytest

from conftest import DESKTOP, CommandNeeds, declared_commands, settle, shot, wait_until

BASE = (
    "new_document", "project_settings", "get_arrangement", "effect_catalog", "midi_effect_catalog", "plugin_list",
    "rescan_plugins", "add_bus", "update_bus", "add_midi_track", "update_midi_track", "plugin_status", "plugin_params",
    "plugin_editor_open", "open_plugin_editor", "close_plugin_editor", "set_instrument_input",
)
PANEL = ("plugin_panel", "plugin_meters", "plugin_set_param", "document_status")
NEEDS = {"test_a_bus_effect_and_a_midi_instrument_from_their_panels": BASE}
_needs = CommandNeeds(NEEDS)

# Counts the page's own calls of each command from here on.
WATCH_BRIDGE = """
const handler = window.webkit.messageHandlers.tunvale;
if (!window.__pluginCalls) {
  const post = handler.postMessage.bind(handler);
  window.__pluginCalls = {};
  handler.postMessage = (text) => {
    const name = JSON.parse(text).name;
    window.__pluginCalls[name] = (window.__pluginCalls[name] || 0) + 1;
    return post(text);
  };
}
"""


def built_fernhollow() -> Path | None:
    """The Fernhollow VST3 bundle of this build, with its module."""
    build = DESKTOP.resolve().parents[2]
    for bundle in sorted((build / "plugin" / "src" / "Fernhollow_artefacts").glob("*/VST3/Fernhollow.vst3")):
        if (bundle / "Contents" / "x86_64-linux" / "Fernhollow.so").exists():
            return bundle
    return None


@pytest.fixture
def fernhollow(home):
    """Fernhollow copied into the private home's VST3 folder before the program starts."""
    bundle = built_fernhollow()
    if bundle is None:
        pytest.skip("the Fernhollow VST3 is not built in this build tree (target Fernhollow_VST3)")
    shutil.copytree(bundle, Path(home["HOME"]) / ".vst3" / "Fernhollow.vst3")
    return bundle


def calls(app, name: str) -> int:
    return app.js("return (window.__pluginCalls || {})[arguments[0]] || 0;", name)


def scanned(app) -> list[dict]:
    """The plug-in list once the start-up scan (and a rescan after it) has ended."""
    deadline = time.monotonic() + 180
    while True:
        scan = app.call("rescan_plugins", {"retrySkipped": False})
        if scan["ok"] or "already running" not in str(scan.get("reason", "")) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    assert scan["ok"], scan
    return wait_until(lambda: (lambda r: r["value"]["plugins"] if r["ok"] and not r["value"].get("scanning") else None)(app.call("plugin_list")), 120)


def ref(info: dict) -> dict:
    return {"format": info["format"], "path": info["path"], "cid": info["cid"], "name": info["name"], "vendor": info.get("vendor", ""), "state": None}


def arrangement(app) -> dict:
    answer = app.call("get_arrangement")
    assert answer["ok"], answer
    return answer["value"]


def running(app, key: str) -> dict | None:
    status = app.call("plugin_status")
    return next((s for s in status["value"] if s["key"] == key and s["state"] == "running"), None) if status["ok"] else None


def started(app, key: str) -> dict:
    """The slot's status once its start has ended (while it starts it is listed as starting),
    which must be running: a slot that failed or crashed fails the test at once with its reason.
    A host's start loads the plug-in and its world of LV2 descriptions, which a crowded machine
    makes slow; the bound is for a start that never ends."""
    def listed():
        status = app.call("plugin_status")
        slot = next((s for s in status["value"] if s["key"] == key), None) if status["ok"] else None
        return slot if slot is not None and slot["state"] != "starting" else None

    try:
        slot = wait_until(listed, 120)
    except AssertionError as failure:
        raise AssertionError(f"{failure}; the slots listed: {app.call('plugin_status')}") from None
    assert slot["state"] == "running", slot
    return slot


def devices_in_chain_mode(app) -> None:
    """Shows the devices face in Chain mode and waits for the chain view."""
    if not app.js("return document.querySelector('.devices-view') !== null;"):
        app.js("[...document.querySelectorAll('.detail-tabs button')].find((b) => b.textContent === 'DEVICES').click();")
    app.wait_for("return document.querySelector('.devices-mode') !== null;", 20)
    if app.js("return document.querySelector('.devices-mode button[aria-pressed=true]')?.textContent;") != "Chain":
        app.js("[...document.querySelectorAll('.devices-mode button')].find((b) => b.textContent === 'Chain').click();")
    app.wait_for("return document.querySelector('.arrange-devices') !== null;", 20)


def tall_pane(app) -> None:
    """Makes the detail pane as tall as it goes (End on its resizer), for the screenshots."""
    app.js(
        "const r = document.querySelector('.pane-resizer'); if (r) { r.focus();"
        " r.dispatchEvent(new KeyboardEvent('keydown', {key: 'End', bubbles: true})); }"
    )
    settle(app)


def show(app, selector: str) -> None:
    app.js("document.querySelector(arguments[0])?.scrollIntoView({block: 'start'});", selector)
    settle(app)


def drop_plugin_on_bus(app, bus_id: str, info: dict) -> None:
    """A scripted drag of a plug-in row onto the bus's arrangement row, which puts the effect on the
    bus and selects it."""
    app.js("window.dispatchEvent(new Event('tunvale-mix'));")
    app.wait_for(f"return document.querySelector('[data-bus={json.dumps(bus_id)}]') !== null;", 20)
    app.js(
        "const row = document.querySelector(`[data-bus=${JSON.stringify(arguments[0])}]`);"
        "row.scrollIntoView({block: 'center'});"
        "const r = row.getBoundingClientRect();"
        "const data = new DataTransfer(); data.setData('text/ortle-plugin', arguments[1]);"
        "const at = {bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + r.width * 0.6, clientY: r.top + r.height / 2};"
        "for (const type of ['dragenter', 'dragover', 'drop']) row.dispatchEvent(new DragEvent(type, at));",
        bus_id,
        json.dumps(info),
    )


def select_row(app, lane: str) -> None:
    """Selects an arrangement track by pressing on its lane."""
    app.js("window.dispatchEvent(new Event('tunvale-mix'));")
    app.wait_for(f"return document.querySelector('.arrange-row[data-lane={json.dumps(lane)}]') !== null;", 20)
    app.js(
        "const row = document.querySelector(`.arrange-row[data-lane=${JSON.stringify(arguments[0])}]`);"
        "row.scrollIntoView({block: 'center'});"
        "const r = row.getBoundingClientRect();"
        "row.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true, clientX: r.left + r.width * 0.6, clientY: r.top + r.height / 2, button: 0}));"
        "row.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, cancelable: true, clientX: r.left + r.width * 0.6, clientY: r.top + r.height / 2, button: 0}));",
        lane,
    )


@pytest.mark.backend
@pytest.mark.jack
def test_a_bus_effect_and_a_midi_instrument_from_their_panels(fernhollow, app):
    _needs.need(app)
    declared = declared_commands()
    panel_missing = [] if declared is None else [n for n in PANEL if n not in declared]
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    app.wait_for("return [...document.querySelectorAll('.detail-tabs button')].some((b) => b.textContent === 'DEVICES');", 20)
    app.js(WATCH_BRIDGE)
    plugins = scanned(app)
    zamcomp = next((p for p in plugins if p["name"] == "ZamComp" and p["format"] == "lv2"), None)
    if zamcomp is None:
        pytest.skip("ZamComp (LV2) is not installed (Debian package zam-plugins)")
    synth = next((p for p in plugins if p["name"] == "Fernhollow" and p["format"] == "vst3"), None)
    assert synth is not None, [p["name"] for p in plugins if p["format"] == "vst3"]

    # The bus, and ZamComp dragged onto it from the plug-in list.
    assert app.call("add_bus", {"name": "FX Bus", "kind": "group"})["ok"]
    bus = next(b for b in arrangement(app)["buses"] if b["name"] == "FX Bus")
    drop_plugin_on_bus(app, bus["id"], zamcomp)
    bus = wait_until(lambda: next((b for b in arrangement(app)["buses"] if b["id"] == bus["id"] and b["effects"]), None), 20)
    key = bus["effects"][0]["plugin"]["state"]
    assert key and bus["effects"][0]["plugin"]["cid"] == zamcomp["cid"], bus
    slot = started(app, key)
    devices_in_chain_mode(app)
    app.wait_for("return document.querySelector('.arrange-devices')?.getAttribute('aria-label') === 'FX Bus devices';", 20)
    device = ".arrange-device-list article[data-slot='0']"
    app.wait_for(f"return document.querySelector({json.dumps(device + ' h4')})?.textContent === 'ZamComp';", 20)
    # ZamComp is mono, so on the stereo bus it runs once per channel, which the line says; it may
    # go on with the blocks the slot delivered late, which a loaded machine makes.
    pair = " · mono, one instance per channel" if slot.get("instances") == 2 else ""
    health = json.dumps(f"^Running{pair} · {slot['latency']} frames latency( · [0-9]+ late blocks?)?$")
    app.wait_for(f"return new RegExp({health}).test(document.querySelector({json.dumps(device + ' .plugin-health')})?.textContent ?? '');", 20)
    assert app.js("return document.querySelector('.arrange-devices h3')?.textContent ?? document.querySelector('.devices-head h3').textContent;") == "FX Bus · Devices"

    # The inspector reads the running plug-in's parameters.
    params = app.call("plugin_params", {"key": key})["value"]
    assert params, params
    app.js("[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent === 'Inspect parameters').click();", device)
    count = json.dumps(f"{len(params)} of {len(params)} parameters")
    app.wait_for(f"return document.querySelector({json.dumps(device + ' .plugin-parameters-count')})?.textContent === {count};", 20)
    titles = app.js(f"return [...document.querySelectorAll({json.dumps(device + ' .plugin-parameter-row dt')})].map((d) => d.textContent);")
    assert titles[: len(params)] == [p["title"] or f"Parameter {p['id']}" for p in params][:100]
    tall_pane(app)
    show(app, device)
    shot(app, "plugin-panels-bus-chain.png")

    panel_checked = False
    if not panel_missing:
        # An LV2 plug-in's built-in panel opens expanded and lists the plug-in's controls.
        panel = device + " .plugin-panel"
        app.wait_for(f"return document.querySelectorAll({json.dumps(panel + ' .plugin-panel-control')}).length > 0;", 30)
        labels = app.js(f"return [...document.querySelectorAll({json.dumps(panel + ' .plugin-control-label')})].map((l) => l.textContent);")
        assert any(p["title"] in labels for p in params), (labels, params)
        target = next(p for p in params if p["title"] in labels and app.js(
            f"return [...document.querySelectorAll({json.dumps(panel + ' .plugin-panel-control')})].some((c) => c.querySelector('.plugin-control-label').textContent === arguments[0] && c.dataset.kind !== 'meter');", p["title"]))
        before = target["value"]
        sets = calls(app, "plugin_set_param")
        # One key step on the control: up, or down from the top half.
        app.js(
            "const knob = document.querySelector(arguments[0]); knob.scrollIntoView({block: 'center'}); knob.focus();"
            "for (const type of ['keydown', 'keyup']) knob.dispatchEvent(new KeyboardEvent(type, {key: arguments[1], bubbles: true}));",
            f"{panel} .hardware-control[aria-label={json.dumps(target['title'] + ' value')}]",
            "ArrowUp" if before < 0.5 else "ArrowDown",
        )
        wait_until(lambda: calls(app, "plugin_set_param") > sets, 20)
        moved = wait_until(lambda: (lambda v: v if abs(v - before) > 1e-4 else None)(next(p["value"] for p in app.call("plugin_params", {"key": key})["value"] if p["id"] == target["id"])), 20)
        assert abs(moved - before) < 0.2, (before, moved)
        show(app, panel)
        shot(app, "plugin-panels-builtin-panel.png")

        # Meters run while the panel is on screen, and stop once it is scrolled out of view.
        if app.js(f"return document.querySelector({json.dumps(panel + ' .plugin-panel-control[data-kind=meter]')}) !== null;"):
            start = calls(app, "plugin_meters")
            wait_until(lambda: calls(app, "plugin_meters") > start + 3, 20)
            app.js(
                "const pane = document.querySelector(arguments[0]).closest('.device-pane, .pane-face') || document.scrollingElement;"
                "const spacer = document.createElement('div'); spacer.id = 'e2e-spacer'; spacer.style.height = '4000px';"
                "document.querySelector('.arrange-devices').prepend(spacer);"
                "document.querySelector(arguments[0]).closest('.arrange-devices').scrollIntoView({block: 'start'});",
                panel,
            )
            settle(app)
            time.sleep(0.5)
            stopped = calls(app, "plugin_meters")
            time.sleep(1.5)
            assert calls(app, "plugin_meters") == stopped, "meters polled while out of view"
            app.js("document.getElementById('e2e-spacer').remove(); document.querySelector(arguments[0]).scrollIntoView({block: 'center'});", panel)
            wait_until(lambda: calls(app, "plugin_meters") > stopped + 3, 20)
        panel_checked = True

    # The MIDI track playing Fernhollow.
    added = app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False, "source": {"type": "plugin", "plugin": ref(synth)}})
    assert added["ok"], added
    track = next(t for t in arrangement(app)["midiTracks"] if t["name"] == "Keys")
    synth_key = track["source"]["plugin"]["state"]
    synth_slot = started(app, synth_key)
    select_row(app, f"midi:{track['id']}")
    devices_in_chain_mode(app)
    instrument = ".chain-instrument"
    app.wait_for(f"return document.querySelector({json.dumps(instrument + ' .plugin-health')})?.textContent?.startsWith('Running · ') === true;", 30)
    if synth_slot["audioInput"]:
        # The inputs it offers are the song's buses as the back end lists them, which may come after the select.
        app.wait_for("const s = document.querySelector('.instrument-input select'); return !!s && [...s.options].some((o) => o.textContent === 'FX Bus');", 20)
        options = app.js("return [...document.querySelectorAll('.instrument-input option')].map((o) => o.textContent);")
        assert options[0] == "None" and "FX Bus" in options and "Keys" not in options, options
        if synth_slot.get("builtin") == "fernhollow":
            assert app.js("return document.querySelector('.instrument-input').textContent.includes('In GYRE');")
        # Choosing the bus as the input stores it on the instrument.
        app.js(
            "const select = document.querySelector('.instrument-input select');"
            "const option = [...select.options].find((o) => o.textContent === 'FX Bus');"
            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);"
            "select.dispatchEvent(new Event('change', {bubbles: true}));"
        )
        wait_until(lambda: next(t for t in arrangement(app)["midiTracks"] if t["id"] == track["id"])["source"].get("inputFrom") == bus["id"], 20)
        app.wait_for("return document.querySelector('.instrument-input select').selectedOptions[0]?.textContent === 'FX Bus';", 20)
        assert app.js("return document.querySelector('.instrument-input-error') === null;")
    else:
        assert app.js("return document.querySelector('.instrument-input') === null;")

    # "Original panel" opens the plug-in's own editor window.
    app.js("[...document.querySelectorAll('.chain-instrument .plugin-editor-toggle')].find((b) => b.textContent === 'Original panel').click();")
    wait_until(lambda: app.call("plugin_editor_open", {"key": synth_key}) == {"ok": True, "value": True}, 60)
    app.wait_for("return document.querySelector('.chain-instrument .plugin-editor-toggle')?.textContent === 'Close original panel';", 30)
    show(app, ".chain-midi")
    shot(app, "plugin-panels-midi-chain.png")
    show(app, instrument)
    shot(app, "plugin-panels-instrument.png")
    app.js("document.querySelector('.chain-instrument .plugin-editor-toggle').click();")
    wait_until(lambda: app.call("plugin_editor_open", {"key": synth_key}) == {"ok": True, "value": False}, 30)

    # Leaving the view stops its pollers.
    app.js("document.querySelector('.devices-back')?.click();")
    app.wait_for("return document.querySelector('.arrange-devices') === null;", 20)
    settle(app)
    status, editor = calls(app, "plugin_status"), calls(app, "plugin_editor_open")
    time.sleep(4)
    assert (calls(app, "plugin_status"), calls(app, "plugin_editor_open")) == (status, editor)

    if not panel_checked:
        pytest.skip(f"the built-in panel's checks wait for {', '.join(panel_missing)} (not among the program's commands yet)")
