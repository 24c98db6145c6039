# Checks the resampler's kernel table against numpy.sinc and its output against
# scipy.signal.resample_poly.
#
# The folder holds table.f32 (the 16386 entries), sine.f32 (a 1 kHz sine at 48 kHz) and, for
# each ratio r in ratios.txt (input samples per output sample, 2 or 0.5), ratio_r.f32 (what the
# resampler gave). The table must match sinc(16t)·sinc(t), t = min(k/16384, 1), within 1e-7: it is
# the double value rounded to float, half a unit (at most 2^-25 for entries up to 1), and numpy's
# double sin is a few 2^-52 from any other. The output must lie within 1e-3 of resample_poly's
# away from the first and last 100 output samples: the two use different filters.
import sys

import numpy as np
import scipy.signal as sg


def main(folder):
    failures = 0
    table = np.fromfile(f"{folder}/table.f32", dtype=np.float32).astype(np.float64)
    t = np.minimum(np.arange(16386) / 16384.0, 1.0)
    want = np.sinc(16.0 * t) * np.sinc(t)
    print(f"table off by at most {np.abs(table - want).max():.3g}")
    if len(table) != 16386 or np.abs(table - want).max() > 1e-7:
        print(f"table off by {np.abs(table - want).max()}")
        failures += 1
    x = np.fromfile(f"{folder}/sine.f32", dtype=np.float32).astype(np.float64)
    with open(f"{folder}/ratios.txt") as listing:
        ratios = [line.strip() for line in listing if line.strip()]
    for r in ratios:
        y = np.fromfile(f"{folder}/ratio_{r}.f32", dtype=np.float32).astype(np.float64)
        up, down = (1, 2) if float(r) == 2.0 else (2, 1)
        ref = sg.resample_poly(x, up, down)
        n = min(len(y), len(ref))
        error = np.abs(y[100 : n - 100] - ref[100 : n - 100]).max()
        print(f"ratio {r}: off by at most {error:.3g} away from the edges")
        if abs(len(y) - len(ref)) > 1 or error > 1e-3:
            print(f"ratio {r}: {len(y)} samples against {len(ref)}, off by {error}")
            failures += 1
    print(f"table and {len(ratios)} ratios checked, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
