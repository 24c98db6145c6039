# Checks I0 and the fuzz's half-band taps against numpy.
#
# i0.f64 holds pairs (x, I0(x)) as 64-bit floats; taps.f32 the 16 half-band taps. The taps must
# be the odd-offset taps of a 31-tap half-band low-pass with numpy's Kaiser window (beta 8),
# scaled to sum to 0.5. I0 is compared within 1e-12 of its value: numpy's series is double, its
# exp some 2^-52 from the C library's. The taps are double values rounded to float, within 2^-24
# of themselves, so within 1e-7 of the largest.
import sys

import numpy as np


def main(folder):
    failures = 0
    pairs = np.fromfile(f"{folder}/i0.f64", dtype=np.float64).reshape(-1, 2)
    for x, ours in pairs:
        want = float(np.i0(x))
        if abs(ours - want) > 1e-12 * max(1.0, abs(want)):
            print(f"I0({x}) = {ours!r}, numpy says {want!r}")
            failures += 1

    taps = np.fromfile(f"{folder}/taps.f32", dtype=np.float32).astype(np.float64)
    window = np.kaiser(31, 8.0)
    n = np.arange(-15, 16, 2)
    t = np.sin(np.pi * n / 2.0) / (np.pi * n) * window[n + 15]
    want = 0.5 * t / t.sum()
    off = np.abs(taps - want)
    if len(taps) != 16 or off.max() > 1e-7 * np.abs(want).max():
        print(f"half-band taps off by {off.max()}: {taps} against {want}")
        failures += 1
    print(f"{len(pairs)} I0 values and 16 taps checked against numpy, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
