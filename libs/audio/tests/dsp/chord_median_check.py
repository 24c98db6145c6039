# Checks the chord analysis's magnitude frames against numpy.fft.rfft and its two median filters
# against scipy.ndimage.median_filter.
#
# The folder holds meta.txt ("frames bins"), signal.f32 (the samples), and mag.f32, h.f32 and
# p.f32 (frames × bins floats each: the magnitudes, the median across time and the median across
# frequency). The magnitudes must lie within 1e-4 of each frame's largest reference magnitude;
# away from the edges (8 frames, 8 bins) the medians must equal scipy's exactly.
import sys

import numpy as np
import scipy.ndimage as nd

FRAME = 8192
HOP = 4096
SPAN = 8


def main(folder):
    with open(f"{folder}/meta.txt") as meta:
        frames, bins = (int(v) for v in meta.read().split())
    x = np.fromfile(f"{folder}/signal.f32", dtype=np.float32).astype(np.float64)
    mag = np.fromfile(f"{folder}/mag.f32", dtype=np.float32).reshape(frames, bins)
    h = np.fromfile(f"{folder}/h.f32", dtype=np.float32).reshape(frames, bins)
    p = np.fromfile(f"{folder}/p.f32", dtype=np.float32).reshape(frames, bins)
    failures = 0

    want_frames = (len(x) - FRAME) // HOP + 1
    if want_frames != frames:
        print(f"{frames} frames, numpy makes {want_frames}")
        return 1
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(FRAME) / FRAME)
    worst = 0.0
    for t in range(frames):
        ref = np.abs(np.fft.rfft(x[t * HOP : t * HOP + FRAME] * window))[:bins]
        scale = max(ref.max(), 1e-30)
        error = np.abs(mag[t].astype(np.float64) - ref).max() / scale
        worst = max(worst, error)
        if not error <= 1e-4:
            print(f"frame {t}: magnitudes off by {error:.3g} of the frame's largest")
            failures += 1

    want_h = nd.median_filter(mag, size=(2 * SPAN + 1, 1))
    want_p = nd.median_filter(mag, size=(1, 2 * SPAN + 1))
    inner_h = (slice(SPAN, frames - SPAN), slice(None))
    inner_p = (slice(None), slice(SPAN, bins - SPAN))
    bad_h = int(np.count_nonzero(h[inner_h] != want_h[inner_h]))
    bad_p = int(np.count_nonzero(p[inner_p] != want_p[inner_p]))
    if bad_h or bad_p:
        print(f"medians differ from scipy: {bad_h} across time, {bad_p} across frequency")
        failures += 1
    print(f"{frames} frames of {bins} bins checked; worst magnitude error {worst:.3g}, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
