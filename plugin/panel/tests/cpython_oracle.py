#!/usr/bin/env python3
"""CPython as the oracle of the page converter's arithmetic and texts.

Reads a JSON list of cases from standard input and prints one JSON result per case:
{"ok": value} or {"error": [kind, message]}. Floats that JSON cannot carry arrive as the texts
"nan", "inf", "-inf" and "-0.0". The transform cases follow the converter's formulas word for
word, with CPython's own math functions.
"""

import json
import math
import struct
import sys


def F(v):
    return float(v)


def clamp(x, lo, hi):
    return max(lo, min(x, hi))


def log_interp(points, v):
    pts = sorted([p for p in points if p[1] != 0])
    if len(pts) < 2:
        raise IndexError("list index out of range")
    if v <= pts[0][0]:
        a, b = pts[0], pts[1]
    elif v >= pts[-1][0]:
        a, b = pts[-2], pts[-1]
    else:
        i = next(i for i, p in enumerate(pts) if p[0] >= v)
        a, b = pts[i - 1], pts[i]
    return math.exp(math.log(a[1]) + (v - a[0]) * (math.log(b[1]) - math.log(a[1])) / (b[0] - a[0]))


def table(points, v):
    pts = sorted(points)
    if v <= pts[0][0]:
        return pts[0][1]
    if v > pts[-1][0]:
        return pts[-1][1]
    i = next(i for i, p in enumerate(pts) if p[0] >= v)
    a, b = pts[i - 1], pts[i]
    return a[1] + (v - a[0]) * (b[1] - a[1]) / (b[0] - a[0])


def transform(v, spec):
    kind = spec.get("kind", "linear")
    if kind == "linear":
        a, b = spec.get("from", [0, 1])
        c, d = spec.get("to", [0, 1])
        r = c + (v - a) * (d - c) / (b - a)
        return round(r) if spec.get("round") else r
    if kind == "massive_time":
        s = log_interp(spec["points"], v)
        if spec.get("curve") == "ramp90":
            s = s / 0.9
        return clamp(math.log(max(s, 0.0005) / 0.0005) / math.log(60000), 0, 1)
    if kind == "massive_lfo_rate":
        hz = log_interp(spec["points"], v)
        return clamp(math.log(max(hz, 0.02) / 0.02) / math.log(2000), 0, 1)
    if kind == "massive_cutoff":
        hz = log_interp(spec["points"], v)
        return clamp((69 + 12 * math.log2(max(hz, 8) / 440)) / 136, 0, 1)
    if kind == "table":
        return table(spec["points"], v)
    if kind == "power":
        return clamp(v, 0, 1) ** spec.get("exp", 2)
    if kind == "massive_master":
        return clamp(spec["k"] * v * v / 4, 0, 1)
    raise ValueError("unknown transform " + kind)


def q(x, lo=0, hi=1):
    return clamp(round(clamp(x, lo, hi) * 32767), -32768, 32767)


def run(case):
    op = case[0]
    if op == "round":
        return round(F(case[1]))
    if op == "round5":
        return round(F(case[1]), 5)
    if op == "g":
        return ("%." + str(case[2]) + "g") % F(case[1])
    if op == "f":
        return ("%" + ("+" if case[3] else "") + "." + str(case[2]) + "f") % F(case[1])
    if op == "repr":
        return repr(case[1])
    if op == "pack":
        struct.pack("<" + case[1], case[2])
        return "ok"
    if op == "unpack":
        struct.unpack_from("<I", bytes(case[1]), case[2])
        return "ok"
    if op == "keyerror":
        return str(KeyError(case[1]))
    if op == "index":
        [][1]
    if op == "assign":
        x = []
        x[1] = 0
    if op == "textindex":
        [0]["a"]
    if op == "log":
        return math.log(F(case[1]))
    if op == "div":
        return F(case[1]) / F(case[2])
    if op == "min":
        return min(F(case[1]), F(case[2]))
    if op == "max":
        return max(F(case[1]), F(case[2]))
    if op == "transform":
        r = transform(F(case[1]), case[2])
        return [r, q(r)] if isinstance(r, float) else [r, None]
    raise KeyError(op)


def encode(v):
    if isinstance(v, float):
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        if v == 0 and math.copysign(1, v) < 0:
            return "-0.0"
    if isinstance(v, list):
        return [encode(x) for x in v]
    return v


def main():
    out = []
    for case in json.load(sys.stdin):
        try:
            out.append({"ok": encode(run(case))})
        except Exception as e:  # the oracle reports every error by kind and text
            kind = "struct.error" if isinstance(e, struct.error) else type(e).__name__
            out.append({"error": [kind, str(e)]})
    json.dump({"version": list(sys.version_info[:2]), "results": out}, sys.stdout)


if __name__ == "__main__":
    main()
