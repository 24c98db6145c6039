#!/usr/bin/env python3
"""The Ardour check's helper: places notes in a saved Ardour 7 session and measures exports.

  ardour_session.py notes SESSION_DIR NAME SECONDS NOTE:START:LENGTH[:VELOCITY] ...
      writes the notes (MIDI note number, start and length in beats of the session's 120 BPM)
      into a standard MIDI file of the session's interchange folder and places it as a region at
      the start of the first MIDI track's playlist; the session range becomes 0..SECONDS.
  ardour_session.py measure WAV NOTE [SKIP_SECONDS]
      prints the export's figures as JSON: peak, RMS, counts of samples that are NaN, infinite or
      denormal, the frequency of the strongest spectral peak after SKIP_SECONDS and its distance in
      cents from the nearest of the note's first eight harmonics.
  ardour_session.py pitch WAV HZ FROM TO
      prints as JSON the mean frequency, from FROM to TO seconds, of the export's partial near HZ
      (within about 100 Hz) and its distance in cents from HZ: the mono mix is shifted down by HZ,
      low-passed by two 20 ms running means, and the slope of the unwrapped phase of what is left
      is fitted with Hann weights, so that a vibrato or a slow wander swings about the result.
  ardour_session.py compare FIRST AGAIN OTHER
      exits 0 when the export AGAIN has the level of FIRST (within 0.5 dB) and FIRST not the level
      of the export OTHER (more than 1 dB apart); prints the figures and the largest difference
      of AGAIN's samples from FIRST's.

Ardour 7.3's Lua session tool binds no way to make a MIDI source or region, so the notes are
written into the session file in the form Ardour itself saves a recorded MIDI region.
"""

import json
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

TICKS_PER_BEAT = 1920          # Ardour's beat time
SUPERCLOCK_PER_SECOND = 282240000
SMF_DIVISION = 1920


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def smf_bytes(notes):
    events = []
    for pitch, start, length, velocity in notes:
        on = round(start * SMF_DIVISION)
        events.append((on, 1, bytes([0x90, pitch, velocity])))
        events.append((on + max(1, round(length * SMF_DIVISION)), 0, bytes([0x80, pitch, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for time, _, message in events:
        track += variable_length(time - now) + message
        now = time
    track += b"\x00\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, SMF_DIVISION)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def region_attributes(name, ident, source, length_ticks, whole):
    return {
        "name": name, "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
        "automatic": "1" if whole else "0", "whole-file": "1" if whole else "0", "import": "0",
        "external": "0", "sync-marked": "0", "left-of-split": "0", "right-of-split": "0",
        "hidden": "0", "position-locked": "0", "valid-transients": "0", "start": "b0",
        "length": "b%d@b0" % length_ticks, "sync-position": "b0", "ancestral-start": "b0",
        "ancestral-length": "b0@b0", "stretch": "1", "shift": "1", "layering-index": "0",
        "tags": "", "contents": "0", "id": str(ident), "type": "midi", "first-edit": "nothing",
        "source-0": str(source), "master-source-0": str(source),
    }


def place_notes(folder, name, seconds, specs):
    notes = []
    for spec in specs:
        parts = spec.split(":")
        velocity = int(parts[3]) if len(parts) > 3 else 100
        notes.append((int(parts[0]), float(parts[1]), float(parts[2]), velocity))
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    counter = int(root.get("id-counter"))
    source_id, whole_id, region_id, range_id = counter + 1, counter + 2, counter + 3, counter + 4
    root.set("id-counter", str(counter + 5))

    file_name = "Fernhollow-notes.mid"
    # Ardour keeps a session's MIDI files under the name of the session's folder.
    midi_folder = os.path.join(folder, "interchange", os.path.basename(os.path.normpath(folder)), "midifiles")
    os.makedirs(midi_folder, exist_ok=True)
    with open(os.path.join(midi_folder, file_name), "wb") as f:
        f.write(smf_bytes(notes))

    end_beats = max(start + length for _, start, length, _ in notes)
    length_ticks = round(end_beats * TICKS_PER_BEAT) + TICKS_PER_BEAT

    sources = root.find("Sources")
    ET.SubElement(sources, "Source", {"name": file_name, "type": "midi", "flags": "Writable,CanRename",
                                      "id": str(source_id), "natural-position": "a0", "origin": ""})
    regions = root.find("Regions")
    ET.SubElement(regions, "Region", region_attributes("Fernhollow-notes", whole_id, source_id, length_ticks, True))
    playlist = next(p for p in root.find("Playlists") if p.get("type") == "midi")
    ET.SubElement(playlist, "Region", region_attributes("Fernhollow-notes.1", region_id, source_id, length_ticks, False))

    locations = root.find("Locations")
    for location in list(locations):
        if "IsSessionRange" in location.get("flags", ""):
            locations.remove(location)
    ET.SubElement(locations, "Location", {"id": str(range_id), "name": "session", "start": "a0",
                                          "end": "a%d" % round(seconds * SUPERCLOCK_PER_SECOND),
                                          "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def read_float_wav(path):
    # Python's wave module reads only integer PCM; a float file (format 3) is read here.
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise SystemExit("not a WAV file: " + path)
    at = 12
    fmt = None
    while at + 8 <= len(blob):
        tag, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            return fmt, body
        at += 8 + size + (size & 1)
    raise SystemExit("no data chunk in " + path)


def measure(path, note, skip):
    import numpy as np
    fmt, data = read_float_wav(path)
    code, channels, rate, _, _, bits = fmt
    if code == 3 and bits == 32:
        samples = np.frombuffer(data, dtype="<f4").astype(np.float64)
        raw = np.frombuffer(data, dtype="<f4")
    elif code == 1 and bits == 16:
        samples = np.frombuffer(data, dtype="<i2").astype(np.float64) / 32768.0
        raw = samples.astype(np.float32)
    else:
        raise SystemExit("unexpected WAV format %s" % (fmt,))
    frames = samples.reshape(-1, channels)
    nan = int(np.count_nonzero(np.isnan(raw)))
    inf = int(np.count_nonzero(np.isinf(raw)))
    tiny = np.abs(raw)
    denormal = int(np.count_nonzero((tiny > 0) & (tiny < np.finfo(np.float32).tiny)))
    clean = np.nan_to_num(frames, nan=0.0, posinf=0.0, neginf=0.0)
    mono = clean.mean(axis=1)
    peak = float(np.max(np.abs(clean))) if clean.size else 0.0
    rms = float(np.sqrt(np.mean(mono ** 2))) if mono.size else 0.0
    x = mono[int(skip * rate):]
    f0 = 440.0 * 2 ** ((note - 69) / 12.0)
    result = {"rate": rate, "frames": int(frames.shape[0]), "peak": peak, "rms": rms,
              "nan": nan, "inf": inf, "denormal": denormal}
    if x.size >= 4096 and np.max(np.abs(x)) > 0:
        x = x - x.mean()
        n = 1 << int(math.ceil(math.log2(max(x.size, 1 << 16))) + 1)
        spectrum = np.abs(np.fft.rfft(x * np.hanning(x.size), n))
        freqs = np.fft.rfftfreq(n, 1.0 / rate)
        # From the played note up: a program may add a voice an octave below it.
        band = (freqs > 0.9 * f0) & (freqs < min(9.5 * f0, 0.45 * rate))
        k = int(np.argmax(np.where(band, spectrum, 0)))
        if 0 < k < spectrum.size - 1:
            a, b, c = (math.log(max(spectrum[k + d], 1e-30)) for d in (-1, 0, 1))
            den = a - 2 * b + c
            k = k + (0.5 * (a - c) / den if den != 0 else 0.0)
        peak_hz = k * rate / n
        harmonic = max(1, min(8, round(peak_hz / f0)))
        result.update({"peak_hz": peak_hz, "harmonic": harmonic,
                       "cents": 1200.0 * math.log2(peak_hz / (harmonic * f0)) if peak_hz > 0 else 1e9})
    print(json.dumps(result))


def pitch(path, hz, start, end):
    import numpy as np
    fmt, data = read_float_wav(path)
    if fmt[0] != 3 or fmt[5] != 32:
        raise SystemExit("not a float WAV file: " + path)
    channels, rate = fmt[1], fmt[2]
    mono = np.frombuffer(data, dtype="<f4").astype(np.float64).reshape(-1, channels).mean(axis=1)
    x = mono[int(start * rate):int(end * rate)]
    m = int(round(rate / 50.0))
    if x.size < 8 * m:
        raise SystemExit("the export is too short to measure its pitch")
    t = np.arange(x.size) / rate
    z = x * np.exp(-2j * np.pi * hz * t)
    box = np.ones(m) / m
    z = np.convolve(np.convolve(z, box, "valid"), box, "valid")[::m // 4]
    when = np.arange(z.size) * (m // 4) / rate
    phase = np.unwrap(np.angle(z))
    w = np.hanning(z.size)
    tm = np.sum(w * when) / np.sum(w)
    pm = np.sum(w * phase) / np.sum(w)
    slope = np.sum(w * (when - tm) * (phase - pm)) / np.sum(w * (when - tm) ** 2)
    mean = hz + slope / (2 * np.pi)
    level = float(np.sqrt(np.mean(x ** 2)))
    print(json.dumps({"rate": rate, "hz": mean, "cents": 1200.0 * math.log2(mean / hz), "rms": level}))


def samples(path):
    import numpy as np
    fmt, data = read_float_wav(path)
    if fmt[0] != 3 or fmt[5] != 32:
        raise SystemExit("not a float WAV file: " + path)
    return np.frombuffer(data, dtype="<f4").astype(np.float64)


def compare(first, again, other):
    import numpy as np
    a, b, c = samples(first), samples(again), samples(other)
    rms = lambda x: math.sqrt(float(np.mean(x ** 2))) if x.size else 0.0
    db = lambda x, y: 20 * math.log10(max(rms(x), 1e-12) / max(rms(y), 1e-12))
    n = min(a.size, b.size)
    largest = float(np.max(np.abs(a[:n] - b[:n]))) if n else float("inf")
    kept, changed = db(b, a), db(a, c)
    print("again %.2f dB from the first export (largest sample difference %.2g); the first %.2f dB from the unchanged program"
          % (kept, largest, changed))
    if not (abs(kept) <= 0.5 and abs(changed) > 1.0):
        raise SystemExit(1)


def main(argv):
    if len(argv) >= 5 and argv[1] == "notes":
        place_notes(argv[2], argv[3], float(argv[4]), argv[5:])
    elif len(argv) in (4, 5) and argv[1] == "measure":
        measure(argv[2], int(argv[3]), float(argv[4]) if len(argv) == 5 else 0.0)
    elif len(argv) == 6 and argv[1] == "pitch":
        pitch(argv[2], float(argv[3]), float(argv[4]), float(argv[5]))
    elif len(argv) == 5 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
