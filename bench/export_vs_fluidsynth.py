#!/usr/bin/env python3
"""The export command end to end beside `fluidsynth -F` on the same notes.

Writes a 16-track General MIDI file (120 bpm, 90 bars of 4/4 = 180 s, one channel per track,
channel 9 drums, eighth-note lines and chords), imports it through the command driver, times
`export_audio` requests from the request to the answer, and times `fluidsynth -F` rendering the
same file with the same SoundFont at the same rate, each run as a whole process. Prints one JSON
line per run, then the median of each and their ratio.

    taskset -c 0-7 bench/export_vs_fluidsynth.py build/checks/tools/command-driver [--runs 3]
        [--request '{"what": "mix", "format": "wav"}'] [--folder /tmp/export-bench]

The driver finds its SoundFont in the resources folder beside it (build/checks/tools/resources).
The file's bytes are hashed, so that two builds can be compared on the same request.
"""

import argparse
import hashlib
import json
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PPQ = 480
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events):
    events.sort(key=lambda e: (e[0], e[1]))
    data, now = b"", 0
    for t, order, msg in events:
        data += vlq(t - now) + msg
        now = t
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def write_midi(path, bars=90):
    rng = random.Random(190)
    tracks = [track([(0, 0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")), (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")])]
    programs = [0, 24, 33, 48, 56, 65, 73, 80, 88, 0, 4, 19, 29, 40, 61, 91]
    for ch in range(16):
        ev = [(0, 0, bytes([0xC0 | ch, programs[ch]])), (0, 0, bytes([0xB0 | ch, 7, 64]))]
        base = 36 + (ch * 5) % 36
        step = PPQ // 2 if ch % 3 else PPQ
        for t in range(0, bars * 4 * PPQ, step):
            if ch == 9:
                keys = [36 if (t // PPQ) % 2 == 0 else 38, 42]
            else:
                root = base + rng.choice([0, 2, 4, 5, 7, 9, 11, 12])
                keys = [root] + ([root + 4, root + 7] if ch % 4 == 0 else [])
            for k in keys:
                ev.append((t, 1, bytes([0x90 | ch, k, 70 + rng.randrange(40)])))
                ev.append((t + step - 10, 0, bytes([0x80 | ch, k, 0])))
        tracks.append(track(ev))
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ)
    with open(path, "wb") as f:
        f.write(head + b"".join(tracks))


class Driver:
    def __init__(self, program, home):
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
        self.proc = subprocess.Popen([program, "--audio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, text=True)

    def call(self, cmd, **args):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit("the command driver ended")
            reply = json.loads(line)
            if "event" in reply:
                continue
            if "error" in reply:
                raise SystemExit(f"{cmd}: {reply['error']}")
            return reply["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=120)


def sha(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("driver")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--request", action="append", default=[])
    parser.add_argument("--folder", default=None)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--no-fluidsynth", action="store_true")
    args = parser.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="export-bench-")
    os.makedirs(folder, exist_ok=True)
    midi = os.path.join(folder, "song16.mid")
    write_midi(midi)
    requests = [json.loads(r) for r in args.request] or [{"what": "mix", "format": "wav"}]

    driver = Driver(os.path.abspath(args.driver), os.path.join(folder, "home"))
    driver.call("import_midi", path=midi)
    # The import answers before the audio side has built its tracks' sources.
    time.sleep(3)
    exports = []
    for run in range(args.runs):
        for n, request in enumerate(requests):
            out = os.path.join(folder, f"run{run}-{n}")
            started = time.monotonic()
            answer = driver.call("export_audio", request=dict(request, folder=out))
            wall = time.monotonic() - started
            seconds = answer["files"][0]["seconds"] if answer["files"] else 0.0
            exports.append(wall)
            print(json.dumps({"export": request, "wall_s": round(wall, 3), "audio_s": round(seconds, 3),
                              "x_realtime": round(seconds / wall, 1),
                              "files": [[os.path.basename(f["path"]), sha(f["path"])[:16]] for f in answer["files"]]}),
                  flush=True)
    driver.close()

    if args.no_fluidsynth:
        return
    renders = []
    for run in range(args.runs):
        wav = os.path.join(folder, f"fluidsynth{run}.wav")
        started = time.monotonic()
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-r", str(args.rate), "-F", wav, SOUNDFONT, midi], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - started
        renders.append(wall)
        print(json.dumps({"fluidsynth_wall_s": round(wall, 3)}), flush=True)
    export, render = statistics.median(exports), statistics.median(renders)
    print(json.dumps({"export_median_s": round(export, 3), "fluidsynth_median_s": round(render, 3),
                      "ratio": round(render / export, 2), "x_realtime_of_180s": round(180.0 / export, 1)}))


if __name__ == "__main__":
    sys.exit(main())
