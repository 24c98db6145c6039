# Checks the filters of the effects against scipy.signal.freqz on their stored coefficients.
#
# The folder holds cases.txt, one line per case: "name sample_rate has_impulse". Each case has
# name.coef (biquad sections b0 b1 b2 a1 a2 as 32-bit floats, run in series), name.freq (the
# frequencies in Hz), name.curve (the levels in dB the effect's curve gave there) and, when
# has_impulse is 1, name.imp (the impulse response the effect's processing gave).
# Where |H| is above -60 dB the curve must agree within 1e-4 dB and, from 20 Hz up, the impulse
# response's FFT magnitude within 0.05 dB (or within 1e-3 of the unit impulse).
import sys

import numpy as np
import scipy.signal as sg


def response(sections, w):
    h = np.ones(len(w), dtype=complex)
    for b0, b1, b2, a1, a2 in sections:
        _, part = sg.freqz([b0, b1, b2], [1.0, a1, a2], worN=w)
        h *= part
    return 10.0 * np.log10(np.maximum(np.abs(h) ** 2, 1e-300))


def main(folder):
    failures = 0
    with open(f"{folder}/cases.txt") as listing:
        cases = [line.split() for line in listing if line.strip()]
    for name, rate, has_impulse in cases:
        fs = np.float32(rate)
        sections = np.fromfile(f"{folder}/{name}.coef", dtype=np.float32).astype(np.float64).reshape(-1, 5)
        freq = np.fromfile(f"{folder}/{name}.freq", dtype=np.float32)
        curve = np.fromfile(f"{folder}/{name}.curve", dtype=np.float32).astype(np.float64)
        # The angle as the effects compute it: 2*pi*f/fs in single precision.
        w = (np.float32(2.0 * np.pi) * freq / fs).astype(np.float32).astype(np.float64)
        want = response(sections, w)
        seen = want > -60.0
        err = np.abs(curve - want)[seen]
        if len(err) == 0 or err.max() > 1e-4:
            worst = int(np.argmax(np.where(seen, np.abs(curve - want), 0)))
            print(f"{name}: curve off by {err.max() if len(err) else 'nothing compared'} dB at "
                  f"{freq[worst]} Hz ({curve[worst]} against {want[worst]})")
            failures += 1
        if has_impulse == "1":
            x = np.fromfile(f"{folder}/{name}.imp", dtype=np.float32).astype(np.float64)
            spectrum = np.fft.rfft(x)
            wk = 2.0 * np.pi * np.arange(len(spectrum)) / len(x)
            want_k = response(sections, wk)
            got_k = 10.0 * np.log10(np.maximum(np.abs(spectrum) ** 2, 1e-300))
            # The single-precision recursion's own rounding sits near -60 dB of a unit impulse at the
            # low end of a low-cut filter; differences below that level are not the realisation's.
            # The effects' frequencies start at 20 Hz.
            seen_k = (want_k > -60.0) & (wk * float(fs) / (2.0 * np.pi) >= 20.0)
            off_db = np.abs(got_k - want_k)
            off_abs = np.abs(np.abs(spectrum) - 10.0 ** (want_k / 20.0))
            bad = seen_k & (off_db > 0.05) & (off_abs > 1e-3)
            if bad.any():
                worst = int(np.argmax(np.where(bad, off_db, 0)))
                print(f"{name}: impulse response off by {off_db[worst]} dB at bin {worst} "
                      f"({got_k[worst]} against {want_k[worst]})")
                failures += 1
    print(f"{len(cases)} filter cases checked against freqz, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
