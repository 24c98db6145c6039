# Checks the frequency of the strongest partial of signals with numpy's FFT.
#
# The folder holds cases.txt, one line per case: "name sample_rate hz tolerance" (tolerance as a
# fraction of hz); name.f32 holds the signal. The peak of the Hann-windowed spectrum, refined by
# a parabola through its neighbours, must lie within the tolerance of hz.
import sys

import numpy as np


def peak_hz(x, rate):
    w = np.hanning(len(x))
    spectrum = np.abs(np.fft.rfft(x * w, n=4 * len(x)))
    k = int(np.argmax(spectrum[1:])) + 1
    a, b, c = np.log(spectrum[k - 1 : k + 2] + 1e-30)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + offset) * rate / (4 * len(x))


def main(folder):
    failures = 0
    with open(f"{folder}/cases.txt") as listing:
        cases = [line.split() for line in listing if line.strip()]
    for name, rate, hz, tolerance in cases:
        x = np.fromfile(f"{folder}/{name}.f32", dtype=np.float32).astype(np.float64)
        got = peak_hz(x, float(rate))
        print(f"{name}: {got:.2f} Hz (wanted {hz})")
        if abs(got - float(hz)) > float(tolerance) * float(hz):
            print(f"{name}: strongest partial at {got} Hz, wanted {hz} Hz")
            failures += 1
    print(f"{len(cases)} frequencies checked, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
