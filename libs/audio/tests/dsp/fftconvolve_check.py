# Checks the convolver's output against scipy.signal.fftconvolve in double precision.
#
# The folder holds input.f32 (the input signal) and cases.txt, one case name a line; each case has
# name.h (the impulse) and name.y (what the convolver gave for the input). The output must stay
# within 1e-5 of the impulse's L1 norm of the exact convolution at every sample.
import sys

import numpy as np
import scipy.signal as sg


def main(folder):
    x = np.fromfile(f"{folder}/input.f32", dtype=np.float32).astype(np.float64)
    failures = 0
    worst = 0.0
    with open(f"{folder}/cases.txt") as listing:
        names = [line.strip() for line in listing if line.strip()]
    for name in names:
        h = np.fromfile(f"{folder}/{name}.h", dtype=np.float32).astype(np.float64)
        y = np.fromfile(f"{folder}/{name}.y", dtype=np.float32).astype(np.float64)
        want = sg.fftconvolve(x, h)[: len(x)]
        error = np.abs(y - want).max()
        bound = 1e-5 * np.abs(h).sum()
        worst = max(worst, error / bound)
        if len(y) != len(x) or not error <= bound:
            print(f"{name}: {len(h)} taps off by {error} (bound {bound})")
            failures += 1
    print(f"{len(names)} impulses checked against fftconvolve, {failures} failed; "
          f"worst error {worst:.3g} of the bound")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
