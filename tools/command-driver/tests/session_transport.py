# The session member of the `transport` event the way the front end sees it: command-driver
# --audio on a JACK server of the script's own (dummy backend, 48 kHz), a new song with a MIDI
# track holding a looping slot clip. While nothing launches, every `transport` event carries
# "session": null; once the slot is launched an event shows the track with its playing row.
#
#   session_transport.py <command-driver> <scratch folder>
#
# Exits 77 (skipped) when jackd is not installed or does not start here.
import json
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

from jack_dummy import run_live

SKIP = 77


def main():
    driver, scratch = sys.argv[1], sys.argv[2]
    jackd = shutil.which("jackd") or ("/usr/bin/jackd" if os.path.exists("/usr/bin/jackd") else None)
    if not jackd:
        print("jackd is not installed")
        return SKIP
    return run_live(jackd, "tunvale-session", scratch, 48000, 256,
                    lambda env: run_driver(driver, scratch, env))


def run_driver(driver, scratch, env):
    home = os.path.join(scratch, "home")
    env = dict(env, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    os.makedirs(home)
    proc = subprocess.Popen([driver, "--audio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(json.loads(l)) for l in proc.stdout], daemon=True).start()
    transports = []

    def call(cmd, **args):
        proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        proc.stdin.flush()
        while True:
            reply = lines.get(timeout=120)
            if "event" in reply:
                if reply["event"] == "transport":
                    transports.append(reply["payload"])
                continue
            if "error" in reply:
                raise SystemExit(f"{cmd}: {reply['error']}")
            return reply["ok"]

    def wait_for(pred, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            if any(pred(t) for t in transports):
                return True
            try:
                reply = lines.get(timeout=0.5)
            except queue.Empty:
                continue
            if reply.get("event") == "transport":
                transports.append(reply["payload"])
        return any(pred(t) for t in transports)

    try:
        call("set_audio_setup", setup={"driver": "jack"})
        call("new_document", bars=4, spaces=16)
        call("add_midi_track", name="Keys", program=0, drums=False, after=None, source=None)
        clip = {"name": "Riff", "length": 16,
                "content": {"type": "midi", "notes": [{"at": 0, "length": 4, "key": 60, "velocity": 100}], "cc": []}}
        call("add_slot_clip", track="m-1", row=0, clip=clip)
        if not wait_for(lambda t: True):
            print("no transport event while idle")
            return 1
        idle = [t for t in transports if t.get("session") is not None]
        if idle:
            print("an idle transport event carries a session part:", idle[0])
            return 1
        call("launch_clip", track="m-1", row=0)
        playing = lambda t: any(e["track"] == "m-1" and e["playing"] == 0 for e in (t.get("session") or {}).get("tracks", []))
        if not wait_for(playing):
            print("no transport event shows the playing row; last:", transports[-1:] or None)
            return 1
        shown = next(t for t in transports if playing(t))
        if shown["session"]["active"] is not True:
            print("the session is not active:", shown["session"])
            return 1
        return 0
    finally:
        proc.stdin.close()
        proc.wait(timeout=120)


if __name__ == "__main__":
    sys.exit(main())
