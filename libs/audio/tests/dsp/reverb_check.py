# Checks the convolution reverb's synthetic room impulses and its wet filters.
#
# noise.txt holds one line per impulse: "name n rate decay brightness early seed"; name.f32 is
# what noise_impulse gave. The generator is re-run here with the same float32 operations in the
# same order (xorshift draws, a one-pole low-pass whose corner falls with time, a 5 ms fade-in,
# six signed early reflections); its additions, products, quotients and square roots are IEEE
# float32 and so the generator's own, and its exponentials are Python's double exp rounded to
# float32, the correctly rounded value, not numpy's float32 exp, whose SIMD code is some units
# off and differs from machine to machine. A libm's expf may still be one unit from that: in the
# low-pass coefficient a = 1 - e^-y (y = 2 pi corner / rate, at least 2 pi 1500 / 48000 = 0.196)
# one unit is less than 2^-23 / y = 6.1e-7 of a, and a change of a by some part moves the
# low-pass's output by at most twice that part of its largest input (the sum of the magnitudes
# of its impulse response's derivative in a is 2 / a), so that each sample of the impulse is
# within a few 1e-6 of its largest magnitude; 2e-5 of it is the bound. The generator sums the
# energy in float32, whose rounding over n samples may reach n 2^-24 of it (3.6e-4 for 6000
# samples): that is checked on its own, and the samples are compared after both impulses are
# brought to unit energy in double.
# filters.txt holds "name rate lowcut highcut"; name.f32 is the reverb's output for a unit
# impulse through a one-tap impulse response at mix 1. It must match scipy.signal.lfilter of the
# low-cut's complement followed by the high-cut's one-pole low-pass, in double, within 1e-6: the
# reverb's float coefficient c = 1 - e^-y is within some 2^-23 / y of the double one (4.2e-5 of c
# for the lowest corner, y = 2 pi 20 / 44100), which moves the low-cut's own output, whose peak
# is c, by under twice that part of it (2.4e-7); the float recursions add units of 2^-24.
import math
import sys

import numpy as np
import scipy.signal as sg

F = np.float32


def expf(x):
    return F(math.exp(float(x)))


def xorshift(state):
    x = state
    x ^= (x << 13) & 0xFFFFFFFF
    x ^= x >> 17
    x ^= (x << 5) & 0xFFFFFFFF
    return x


def noise_impulse(n, r, d, b, early, seed):
    r, d, b = F(r), F(d), F(b)
    out = np.zeros(n, dtype=np.float32)
    state = seed
    lp = F(0)
    two_pi = F(2 * np.pi)
    with np.errstate(over="ignore"):
        for i in range(n):
            t = F(i) / r
            env = expf(F(-6.91) * t / d)
            cutoff = expf(F(-2) * t / d) * (b * F(14000)) + F(1500)
            a = F(1) - expf(-two_pi * cutoff / r)
            state = xorshift(state)
            u = F(2) * F(state) * F(2.0**-32) - F(1)
            lp = lp + (u - lp) * a
            out[i] = min(t / F(0.005), F(1)) * env * lp
        if early:
            t0 = np.sqrt(d) * F(0.025)
            levels = [0.6, 0.45, 0.3375, 0.253125, 0.18984375, 0.14238281]
            for k in range(6):
                state = xorshift(state)
                u = F(2) * F(state) * F(2.0**-32) - F(1)
                pos = int(((abs(u) + F(k)) * t0 + F(0.004)) * r)
                if pos < n:
                    state = xorshift(state)
                    s = F(2) * F(state) * F(2.0**-32) - F(1)
                    out[pos] += F(levels[k]) if s > 0 else -F(levels[k])
    return unit_energy(out)


def unit_energy(x):
    x = x.astype(np.float64)
    return x / max(np.sqrt(np.sum(x ** 2)), 1e-9)


def main(folder):
    failures = 0
    with open(f"{folder}/noise.txt") as listing:
        noises = [line.split() for line in listing if line.strip()]
    for name, n, rate, decay, bright, early, seed in noises:
        got = np.fromfile(f"{folder}/{name}.f32", dtype=np.float32).astype(np.float64)
        want = noise_impulse(int(n), float(rate), float(decay), float(bright), early == "1", int(seed))
        energy = np.sum(got ** 2)
        if not abs(energy - 1) <= (len(got) + 5) * 2.0**-24:
            print(f"{name}: energy {energy}")
            failures += 1
        error = np.abs(unit_energy(got) - want).max() if len(got) == len(want) else np.inf
        if not error <= 2e-5 * np.abs(want).max():
            print(f"{name}: off by {error}")
            failures += 1
    with open(f"{folder}/filters.txt") as listing:
        filters = [line.split() for line in listing if line.strip()]
    for name, rate, low, high in filters:
        got = np.fromfile(f"{folder}/{name}.f32", dtype=np.float32).astype(np.float64)
        cl = 1 - np.exp(-2 * np.pi * float(low) / float(rate))
        ch = 1 - np.exp(-2 * np.pi * float(high) / float(rate))
        x = np.zeros(len(got))
        x[0] = 1
        low_passed = sg.lfilter([cl], [1, -(1 - cl)], x)
        want = sg.lfilter([ch], [1, -(1 - ch)], x - low_passed)
        error = np.abs(got - want).max()
        if error > 1e-6:
            print(f"{name}: wet filters off by {error}")
            failures += 1
    print(f"{len(noises)} impulses and {len(filters)} filter settings checked, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
