# Compares the aliasing of the fuzz with that of a plain tanh.
#
# fuzz.f32 and tanh.f32 hold whole periods of a 5 kHz sine at 48 kHz after each shaper
# (48000 samples, 1 Hz bins). Harmonics of 5 kHz fall on multiples of 5000 Hz; everything else
# (DC aside) is aliasing. The fuzz's share of non-harmonic energy must be at least 6 dB lower.
import sys

import numpy as np


def alias_share_db(x):
    power = np.abs(np.fft.rfft(x.astype(np.float64))) ** 2
    bins = np.arange(len(power))
    harmonic = (bins % 5000 == 0) & (bins > 0)
    other = ~harmonic & (bins > 0)
    return 10.0 * np.log10(power[other].sum() / power[harmonic].sum())


def main(folder):
    fuzz = alias_share_db(np.fromfile(f"{folder}/fuzz.f32", dtype=np.float32))
    plain = alias_share_db(np.fromfile(f"{folder}/tanh.f32", dtype=np.float32))
    print(f"non-harmonic energy: fuzz {fuzz:.2f} dB, plain tanh {plain:.2f} dB (re harmonics)")
    return 0 if fuzz <= plain - 6.0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
