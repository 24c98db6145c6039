#!/usr/bin/env python3
"""Renders the tape instruments' notes from a General MIDI SoundFont.

For each set "name:program:low:high" it plays every third semitone from low to high with the
0-based General MIDI program through the `fluidsynth` program (one run per set, the notes six
seconds apart: 4 s held, 1 s of release kept, 1 s of gap), keeps each note's five seconds as one
mono 16-bit file at 44.1 kHz, and encodes them with `flac` as <out>/<name>/<note>.flac. A set is
written into a fresh folder and moved into place only when all its files are made.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import wave

import numpy as np

RATE = 44100
HELD, KEPT, APART = 4, 5, 6  # seconds
DIVISION = 480  # ticks per quarter note; 120 BPM gives 960 ticks a second


def variable_length(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def midi_file(program, notes):
    """A one-track Standard MIDI File playing `notes` one after another."""
    events = [(0, bytes([0xC0, program]))]
    for i, note in enumerate(notes):
        events.append((i * APART * 960, bytes([0x90, note, 100])))
        events.append((i * APART * 960 + HELD * 960, bytes([0x80, note, 0])))
    events.append((len(notes) * APART * 960, b"\xff\x2f\x00"))
    track, now = b"", 0
    for tick, data in events:
        track += variable_length(tick - now) + data
        now = tick
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, DIVISION)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def start_set(font, work, name, program, low, high):
    notes = list(range(low, high + 1, 3))
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    mid = os.path.join(folder, "notes.mid")
    with open(mid, "wb") as f:
        f.write(midi_file(program, notes))
    raw = os.path.join(folder, "notes.raw")
    run = subprocess.Popen(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", str(RATE),
                            "-T", "raw", "-O", "s16", "-E", "little", "-F", raw, font, mid],
                           stdout=subprocess.DEVNULL)
    return name, notes, folder, raw, run


def finish_set(out, name, notes, folder, raw, run):
    if run.wait() != 0:
        sys.exit(f"fluidsynth failed for {name}")
    both = np.fromfile(raw, dtype="<i2").reshape(-1, 2).astype(np.int32)
    mono = both[:, 0] + both[:, 1]  # twice the mean of the two sides
    mono = np.pad(mono, (0, max(0, len(notes) * APART * RATE - len(mono))))
    peak = max(int(np.abs(mono).max()), 1)
    # The set's loudest moment at half of full scale; the notes keep their levels to each other.
    mono = np.rint(mono.astype(np.float32) * np.float32(0.5 * 32767 / peak)).astype("<i2")
    made = os.path.join(folder, "flac")
    os.makedirs(made)
    wavs = []
    for i, note in enumerate(notes):
        path = os.path.join(folder, f"{note}.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(mono[i * APART * RATE:(i * APART + KEPT) * RATE].tobytes())
        wavs.append(path)
    return name, folder, made, subprocess.Popen(["flac", "-s", "-f", "--output-prefix=" + made + "/"] + wavs)


def place_set(out, name, folder, made, run):
    if run.wait() != 0:
        sys.exit(f"flac failed for {name}")
    target = os.path.join(out, name)
    shutil.rmtree(target, ignore_errors=True)
    os.replace(made, target)
    shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("sets", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    running = []
    for spec in args.sets:
        name, program, low, high = spec.split(":")
        running.append(start_set(args.font, args.work, name, int(program), int(low), int(high)))
    encoding = [finish_set(args.out, *started) for started in running]
    for encoded in encoding:
        place_set(args.out, *encoded)


if __name__ == "__main__":
    main()
