# A VST3 preset load reaches the export, end to end on Fernhollow: a MIDI track plays it, its
# program parameter is set to "Brass Section" by a value between two steps (0.0645), the song is
# exported, "Copper Lead" is loaded as a preset, and the next export must sound otherwise and be
# what an instance given Copper Lead alone plays. The driver's audio runs on a JACK dummy server
# of its own so that the live slot starts; the preset reaches the export through its state.
#
# Arguments: the command-driver program, a scratch folder and Fernhollow's bundle. Exit status 77
# (skipped) without jackd or the bundle.
import hashlib
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_latency_click import SKIP, Driver, home_on_jack  # noqa: E402

CID = "ABCDEF019182FAEB4E726431517A6D31"
KEY = "m-1.source"


def digest(done):
    with open(done["files"][0]["path"], "rb") as exported:
        return hashlib.sha256(exported.read()[44:]).hexdigest()


def ready(driver):
    for _ in range(300):
        status = [entry for entry in driver.call("plugin_status") if entry["key"] == KEY]
        if status and status[0]["state"] == "running":
            return True
        if status and status[0]["state"] in ("failed", "crashed"):
            print("Fernhollow did not start:", status[0])
            return False
        time.sleep(0.1)
    return False


def presets(driver):
    for _ in range(300):
        listed = driver.call("plugin_presets", {"key": KEY})
        if not listed["indexing"]:
            return {preset["name"]: preset["id"] for preset in listed["presets"]}
        time.sleep(0.1)
    return {}


def song(driver, bundle):
    driver.call("new_document", {"bars": 4})
    source = {"type": "plugin", "plugin": {"format": "vst3", "path": bundle, "cid": CID, "name": "Fernhollow",
                                           "vendor": "Fernhollow"}}
    driver.call("add_midi_track", {"name": "Synth", "source": source})
    driver.call("add_midi_clip", {"track": "m-1", "start": 0, "length": 4})
    clip = driver.call("get_arrangement")["midiTracks"][0]["clips"][0]["id"]
    notes = [{"at": 0, "length": 2, "key": 60, "velocity": 100}, {"at": 2, "length": 1, "key": 67, "velocity": 90}]
    driver.call("set_midi_notes", {"clip": clip, "notes": notes})
    return ready(driver)


def export(driver, folder):
    return digest(driver.call("export_audio", {"request": {"folder": folder, "what": "mix", "format": "wav"}}))


def program_entry(driver):
    return [p for p in driver.call("plugin_params", {"key": KEY}) if p.get("title") == "Program"][0]


def main(program, scratch, bundle):
    if shutil.which("jackd") is None or shutil.which("jack_lsp") is None:
        print("jackd is not installed (Debian package jackd2)")
        return SKIP
    bundle = os.path.abspath(bundle)
    if not os.path.isdir(bundle):
        print("Fernhollow is not built:", bundle)
        return SKIP
    started = home_on_jack(scratch, VST3_PATH=os.path.dirname(bundle))
    if started is None:
        return SKIP
    jack, env = started
    driver = Driver(program, env)
    failures = []
    try:
        driver.call("rescan_plugins", {})
        if not song(driver, bundle):
            failures.append("Fernhollow's slot did not start")
            return 1
        names = presets(driver)
        program_id = program_entry(driver)["id"]
        set_reply = driver.call("plugin_set_param", {"key": KEY, "id": program_id, "value": 0.0645})
        print("set:", set_reply)
        if set_reply is None or set_reply.get("display") != "Brass Section":
            failures.append("the set names %s, not Brass Section" % set_reply)
        brass = export(driver, os.path.join(scratch, "brass"))
        driver.call("plugin_load_preset", {"key": KEY, "id": names["Copper Lead"]})
        shown = program_entry(driver)["display"]
        copper = export(driver, os.path.join(scratch, "copper"))
        # Copper Lead alone, on a song of its own.
        if not song(driver, bundle):
            failures.append("Fernhollow's slot did not start again")
            return 1
        driver.call("plugin_load_preset", {"key": KEY, "id": presets(driver)["Copper Lead"]})
        alone = export(driver, os.path.join(scratch, "alone"))
        print("exports: brass %s, copper %s, copper alone %s; shown after the load: %s" %
              (brass[:12], copper[:12], alone[:12], shown))
        if shown != "Copper Lead":
            failures.append("plugin_params shows %s after the load" % shown)
        if copper == brass:
            failures.append("the export after the preset load is the export before it")
        if copper != alone:
            failures.append("the export after the load is not what Copper Lead plays")
    finally:
        driver.close()
        jack.stop()
        for failure in failures:
            print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
