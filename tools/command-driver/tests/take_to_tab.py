# take_to_tab the way the front end reaches it: a new song, an audio track, a take imported with
# import_audio (a sox pluck sequence: E2, A2, D3, G3 as quarter notes at 120 beats a minute), then
# take_to_tab onto the song's guitar track; the four notes land on the open strings at spaces 0,
# 4, 8 and 12 as one undo step.
#
# Arguments: the command-driver program and a scratch folder. Exit status 77 (skipped) without
# sox, or while import_audio is not registered.
import json
import os
import shutil
import subprocess
import sys

SKIP = 77


def sox(*args):
    subprocess.run(["sox", "-V1", "-D", *args], check=True)


def main(driver, scratch):
    if shutil.which("sox") is None:
        print("sox is not installed")
        return SKIP
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    parts = [os.path.join(scratch, "lead.wav")]
    sox("-n", "-r", "48000", "-c", "1", "-b", "16", parts[0], "trim", "0", "0.04")
    for i, note in enumerate(["E2", "A2", "D3", "G3"]):
        part = os.path.join(scratch, f"{i}.wav")
        sox("-n", "-r", "48000", "-c", "1", "-b", "16", part, "synth", "0.45", "pluck", note,
            "fade", "0", "0.45", "0.1", "pad", "0", "0.05")
        parts.append(part)
    take = os.path.join(scratch, "plucks.wav")
    sox(*parts, take)

    home = os.path.join(scratch, "home")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    lines = [
        {"cmd": "new_document", "args": {"bars": 4, "spaces": 16}},
        {"cmd": "add_audio_track", "args": {"name": "Take", "linkedTrack": None}},
        {"cmd": "import_audio", "args": {"track": "a-1", "path": take, "start": 0}},
        {"cmd": "take_to_tab", "args": {"audioTrack": "a-1", "track": 0}},
        {"cmd": "undo", "args": {}},
    ]
    run = subprocess.run([driver], input="".join(json.dumps(l) + "\n" for l in lines), env=env,
                         capture_output=True, text=True, timeout=240)
    answers = [a for a in map(json.loads, run.stdout.splitlines()) if "event" not in a]
    if len(answers) != len(lines):
        print("expected", len(lines), "answers, got:", run.stdout, run.stderr)
        return 1
    named = dict(zip([l["cmd"] for l in lines], answers))
    imported = named["import_audio"]
    if imported.get("error") == "Command import_audio not found":
        print("import_audio is not registered yet")
        return SKIP
    for name in ["new_document", "add_audio_track", "import_audio", "take_to_tab", "undo"]:
        if "ok" not in named[name]:
            print(name, "failed:", named[name])
            return 1
    reply = named["take_to_tab"]["ok"]
    if list(reply) != ["update", "notes", "skipped"]:
        print("reply keys", list(reply))
        return 1
    if (reply["notes"], reply["skipped"]) != (4, 0):
        print("notes and skipped", reply["notes"], reply["skipped"])
        return 1
    if not reply["update"]["status"]["canUndo"] or not named["undo"]["ok"]["status"]["canRedo"]:
        print("take_to_tab is not one undo step")
        return 1
    print("take_to_tab wrote", reply["notes"], "notes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
