# The built-in chorus sounds live as it sounds in the export: command-driver --audio on a JACK
# server of the script's own (dummy backend, 48 kHz, 256-frame periods) opens a Guitar Pro song,
# puts "mod.chorus" at its defaults on every track, exports the mix as a float WAV, then (the
# engine having run stopped for a while, its chorus sweeping all along) plays the song from its
# start while jack_rec captures the program's output, and then plays it again from a later bar
# against an export from that bar. Each capture is lined up with its export (by its loudness
# outline, then sample by sample) and must match it from the export's start: a correlation near 1
# over what it holds and in nearly every loud 100 ms window, and a residual far below the music.
# A chorus whose sweep started at another phase live than in the export correlated at 0.46 and
# left a residual as loud as the music; SoundFont synthesizers whose 64-frame blocks stood where
# the frames they rendered before (the first play, a track asleep) put them started every note
# up to 63 frames off the export's, which took the correlation to 0.92. The later bar is compared
# with an export from it, not with the export from the song's start: a start does not chase notes
# struck before it, and the song's "Melody" track is a choir let ring from bar 3 to the end,
# heard in the export from the start and never from bar 21 (without it the two match at 0.98).
# The SoundFont synthesizer's reverb, whose modulation cannot be restarted, leaves a residual of
# some 20 dB under the music, which bounds what the figures can reach; a window or two may also
# fall where the dummy server dropped a period on a busy machine.
#
#   chorus_live_export.py <command-driver> <song file> <scratch folder>
#
# Exits 77 (skipped) when jackd or jack_rec is not installed or the server does not start here.
import array
import math
import operator
import os
import struct
import subprocess
import sys
import time

from jack_dummy import jack_programs, run_live, start_audio_driver
import wave

SKIP = 77
RATE = 48000
PERIOD = 256  # the server's period, frames
OUTPUT_PORTS = ("Tunvale output:out_1", "Tunvale output:out_2")
# The figures the capture must meet.
MIN_CORRELATION = 0.98
MIN_MEDIAN_WINDOW_CORRELATION = 0.98
# Loud windows that may correlate below LOW_WINDOW (dropped periods), as a share of them all.
LOW_WINDOW = 0.9
MOST_LOW_WINDOWS = 0.02
MAX_RESIDUAL_DB = -15.0
WINDOW = RATE // 10
LOUD_WINDOW_DB = -40.0
# The bar the second capture starts from, counted from 1.
LATER_BAR = 21


def main():
    driver, song, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    programs = jack_programs()
    if programs is None:
        return SKIP
    jackd, jack_rec = programs
    if not os.path.exists(song):
        print("no song file at", song)
        return SKIP
    return run_live(jackd, "tunvale-chorus", scratch, RATE, PERIOD,
                    lambda env: run_driver(driver, song, scratch, env, jack_rec))


def run_driver(driver, song, scratch, env, jack_rec):
    proc, call, env = start_audio_driver(driver, scratch, env)

    def capture(seconds, path, start):
        """jack_rec records the program's output for `seconds` while `start` starts the song."""
        rec = subprocess.Popen([jack_rec, "-f", path, "-d", str(seconds), "-b", "16", *OUTPUT_PORTS], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(1.0)
        start()
        _, err = rec.communicate(timeout=seconds + 60)
        if rec.returncode != 0 or not os.path.exists(path):
            raise SystemExit(f"jack_rec failed ({rec.returncode}): {err}")
        call("transport_stop")
        return read_pcm16(path)

    try:
        call("set_audio_setup", setup={"driver": "jack"})
        view = call("import_guitar_pro", path=song)
        tracks = len(view["song"]["tracks"])
        bars = view["song"]["bars"]
        chorus = {"id": "", "kind": "mod.chorus", "params": {}, "bypass": False}
        for track in range(tracks):
            call("set_track_effects", track=track, effects=[chorus])
        call("transport_settings", settings={"metronome": False, "countInBars": 0, "speed": 1.0})
        out = os.path.join(scratch, "out")
        result = call("export_audio", request={"folder": out, "what": "mix", "format": "wav", "sampleRate": RATE,
                                               "bitDepth": 32})
        exported = read_float32(result["files"][0]["path"])
        seconds = len(exported) / 2 / RATE
        print(f"export: {seconds:.1f} s, {tracks} tracks with the chorus")
        space = bars[LATER_BAR - 1]["space"]
        result = call("export_audio", request={"folder": os.path.join(scratch, "later"), "what": "mix", "format": "wav",
                                               "sampleRate": RATE, "bitDepth": 32, "fromSpace": space})
        exported_later = read_float32(result["files"][0]["path"])

        failures = []
        whole = capture(int(seconds) + 3, os.path.join(scratch, "from-start.wav"),
                        lambda: call("transport_play", fromSpace=0))
        failures += check("from the start", whole, exported)
        later = capture(int(len(exported_later) / 2 / RATE) + 3, os.path.join(scratch, "from-later-bar.wav"),
                        lambda: call("transport_play", fromSpace=space))
        failures += check(f"from bar {LATER_BAR}", later, exported_later)
        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        proc.stdin.close()
        proc.wait(timeout=120)


def read_pcm16(path):
    with wave.open(path) as take:
        assert take.getnchannels() == 2 and take.getsampwidth() == 2 and take.getframerate() == RATE
        data = array.array("h")
        data.frombytes(take.readframes(take.getnframes()))
    return array.array("f", (x / 32768.0 for x in data))


def read_float32(path):
    """The samples of a stereo 32-bit float WAV file (its data chunk), interleaved."""
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE", path
    at = 12
    channels = bits = None
    while at + 8 <= len(raw):
        kind, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        body = raw[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            assert fmt in (3, 0xFFFE) and channels == 2 and rate == RATE and bits == 32, (fmt, channels, rate, bits)
        elif kind == b"data":
            data = array.array("f")
            data.frombytes(body[: len(body) // 4 * 4])
            return data
        at += 8 + size + (size & 1)
    raise AssertionError(f"no data chunk in {path}")


def dot(a, b):
    return sum(map(operator.mul, a, b))


def outline(samples, step):
    """The mean absolute level of each stretch of `step` frames (both channels), less its mean."""
    out = [sum(map(abs, samples[at:at + 2 * step])) / (2 * step) for at in range(0, len(samples) - 2 * step + 1, 2 * step)]
    mean = sum(out) / len(out) if out else 0.0
    return [x - mean for x in out]


def best_shift(cap, exp, shifts):
    """The shift (in outline steps) at which the capture's outline correlates best with the
    export's, over shifts where most of the capture lies within the export."""
    best, best_score = 0, -math.inf
    for shift in shifts:
        lo, hi = max(0, -shift), min(len(cap), len(exp) - shift)
        if hi - lo < 0.8 * len(cap):
            continue
        a, b = cap[lo:hi], exp[lo + shift:hi + shift]
        norm = math.sqrt(dot(a, a) * dot(b, b))
        score = dot(a, b) / norm if norm > 0 else -math.inf
        if score > best_score:
            best, best_score = shift, score
    return best


def line_up(captured, exported):
    """The export frame the capture's first frame lies at: the loudness outlines find it to 0.1 s,
    then to 10 ms, then the samples of the capture's loudest tenth of a second to the frame."""
    coarse, fine = RATE // 10, RATE // 100
    cap, exp = outline(captured, coarse), outline(exported, coarse)
    shift = best_shift(cap, exp, range(-len(cap) + 4, len(exp) - 4)) * coarse
    cap_fine, exp_fine = outline(captured, fine), outline(exported, fine)
    ratio = coarse // fine
    shift = best_shift(cap_fine, exp_fine, range(shift // fine - 2 * ratio, shift // fine + 2 * ratio + 1)) * fine
    loud = max(range(len(cap)), key=lambda i: cap[i]) * coarse
    piece = captured[2 * loud:2 * (loud + coarse)]
    best, best_score = shift, -math.inf
    for candidate in range(shift - 2 * fine, shift + 2 * fine + 1):
        at = loud + candidate
        if at < 0 or 2 * (at + coarse) > len(exported):
            continue
        score = dot(piece, exported[2 * at:2 * (at + coarse)])
        if score > best_score:
            best, best_score = candidate, score
    return best


def db(x):
    return 10.0 * math.log10(max(x, 1e-30))


def correlation_of(x, y):
    xx, yy = dot(x, x), dot(y, y)
    return dot(x, y) / math.sqrt(xx * yy) if xx > 0 and yy > 0 else 0.0


def check(label, captured, exported):
    shift = line_up(captured, exported)
    # The frames both hold, from where the song sounds in the capture.
    first = max(0, -shift)
    last = min(len(captured) // 2, len(exported) // 2 - shift)
    while first < last and abs(captured[2 * first]) < 1e-3 and abs(captured[2 * first + 1]) < 1e-3:
        first += 1
    failures = []
    # The capture sounds from where the export starts: a line-up elsewhere (a repeat) is not it.
    if first + shift > RATE // 20:
        failures.append(f"{label}: the capture lines up at export frame {first + shift}, not at the start")
    # Second by second, each at the shift that lines it up: where the dummy server lost a period
    # on a busy machine, the capture runs that many frames early from there on (and the second it
    # was lost in is left out).
    xx = yy = xy = 0.0
    windows = []
    periods_lost = 0
    broken = 0
    for at in range(first, last - RATE + 1, RATE):
        def piece(shift_, at=at):
            return exported[2 * (at + shift_):2 * (at + shift_ + RATE)], captured[2 * at:2 * (at + RATE)]
        if 0 <= at + shift and at + shift + RATE <= len(exported) // 2 and correlation_of(*piece(shift)) < LOW_WINDOW:
            candidates = [shift + k * PERIOD for k in range(-8, 9)
                          if 0 <= at + shift + k * PERIOD and at + shift + k * PERIOD + RATE <= len(exported) // 2]
            better = max(candidates, key=lambda c: correlation_of(*piece(c)))
            if better != shift:
                periods_lost += abs(better - shift) // PERIOD
                shift = better
        if not (0 <= at + shift and at + shift + RATE <= len(exported) // 2):
            continue
        x, y = piece(shift)
        if correlation_of(x, y) < LOW_WINDOW:
            broken += 1  # the second the period was lost in
            continue
        xx, yy, xy = xx + dot(x, x), yy + dot(y, y), xy + dot(x, y)
        for w in range(0, 2 * RATE, 2 * WINDOW):
            wx, wy = x[w:w + 2 * WINDOW], y[w:w + 2 * WINDOW]
            wxx, wyy = dot(wx, wx), dot(wy, wy)
            if db(wxx / (2 * WINDOW)) < LOUD_WINDOW_DB or wyy <= 0:
                continue
            windows.append(dot(wx, wy) / math.sqrt(wxx * wyy))
    correlation = xy / math.sqrt(xx * yy) if xx > 0 and yy > 0 else 0.0
    # What is left of the capture once the export (at its best gain) is taken away.
    residual = yy - (xy * xy / xx if xx > 0 else 0.0)
    residual_db = db(residual / yy) if yy > 0 else 0.0
    windows.sort()
    worst = windows[0] if windows else 0.0
    median = windows[len(windows) // 2] if windows else 0.0
    low = sum(1 for w in windows if w < LOW_WINDOW)
    print(f"{label}: {(last - first) / RATE:.1f} s lined up at export frame {first + shift}, {periods_lost} periods "
          f"lost, {broken} seconds left out; correlation {correlation:.5f}; {len(windows)} loud 100 ms windows from {worst:.4f}, median "
          f"{median:.4f}, {low} under {LOW_WINDOW}; residual {residual_db:.1f} dB under the music")
    if (last - first) < 0.9 * len(exported) / 2:
        failures.append(f"{label}: only {(last - first) / RATE:.1f} s of the capture lines up with the export")
    # Lost periods are the dummy server's on a loaded machine (the plain tests run beside a
    # sanitizer build in CI), not the chorus's: each is lined up again and the second it fell in is
    # left out, so they only need to leave most of the song to compare, which the check above
    # holds. Many more than a loaded run loses would mean the capture itself is broken.
    if periods_lost > 64 or broken > 8:
        failures.append(f"{label}: {periods_lost} periods lost on the way, {broken} seconds that match nowhere")
    if correlation < MIN_CORRELATION:
        failures.append(f"{label}: correlation {correlation:.4f} < {MIN_CORRELATION}")
    if median < MIN_MEDIAN_WINDOW_CORRELATION:
        failures.append(f"{label}: the median 100 ms window correlates at {median:.4f} < {MIN_MEDIAN_WINDOW_CORRELATION}")
    if not windows or low > MOST_LOW_WINDOWS * len(windows):
        failures.append(f"{label}: {low} of {len(windows)} loud 100 ms windows correlate under {LOW_WINDOW}")
    if residual_db > MAX_RESIDUAL_DB:
        failures.append(f"{label}: residual {residual_db:.1f} dB > {MAX_RESIDUAL_DB} dB")
    return failures


if __name__ == "__main__":
    sys.exit(main())
