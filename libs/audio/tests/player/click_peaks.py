# Prints the frequency of the strongest spectral peak of each raw 32-bit float file, one line
# each: the magnitude spectrum of the whole file, zero-padded to 2^18 points, with the peak
# refined by a parabola through the log magnitudes of its bin and its neighbours.
#
# Arguments: sample rate, then the files.
import sys

import numpy as np


def peak(samples, rate):
    size = 1 << 18
    magnitude = np.abs(np.fft.rfft(samples.astype(np.float64), size))
    k = int(np.argmax(magnitude[1:-1])) + 1
    a, b, c = np.log(magnitude[k - 1 : k + 2] + 1e-300)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    return (k + shift) * rate / size


def main(rate, files):
    for name in files:
        print(f"{peak(np.fromfile(name, dtype=np.float32), rate):.3f}")


if __name__ == "__main__":
    main(float(sys.argv[1]), sys.argv[2:])
