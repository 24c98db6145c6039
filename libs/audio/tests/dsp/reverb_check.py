# Checks the convolution reverb's synthetic room impulses and its wet filters.
#
# noise.txt holds one line per impulse: "name n rate decay brightness early seed"; name.f32 is
# what noise_impulse gave. The generator is re-run here in float32 (xorshift draws, a one-pole
# low-pass whose corner falls with time, a 5 ms fade-in, six signed early reflections, unit
# energy); samples must agree within 2e-5 of the impulse's largest magnitude.
# filters.txt holds "name rate lowcut highcut"; name.f32 is the reverb's output for a unit
# impulse through a one-tap impulse response at mix 1. It must match scipy.signal.lfilter of the
# low-cut's complement followed by the high-cut's one-pole low-pass within 1e-6.
import sys

import numpy as np
import scipy.signal as sg

F = np.float32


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
            env = np.exp(F(-6.91) * t / d)
            cutoff = np.exp(F(-2) * t / d) * (b * F(14000)) + F(1500)
            a = F(1) - np.exp(-two_pi * cutoff / r)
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
    norm = max(np.sqrt(np.sum(out.astype(np.float64) ** 2)), 1e-9)
    return out / norm


def main(folder):
    failures = 0
    with open(f"{folder}/noise.txt") as listing:
        noises = [line.split() for line in listing if line.strip()]
    for name, n, rate, decay, bright, early, seed in noises:
        got = np.fromfile(f"{folder}/{name}.f32", dtype=np.float32)
        want = noise_impulse(int(n), float(rate), float(decay), float(bright), early == "1", int(seed))
        error = np.abs(got.astype(np.float64) - want).max() if len(got) == len(want) else np.inf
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
