#!/usr/bin/env python3
"""Writes the JSON that `effect_catalog` (argument "effects") or `midi_effect_catalog` (argument
"midi") must answer, from the catalogue's content as the effect browser describes it: every
number a decimal text, turned into its 32-bit float and written in that float's shortest form
(numpy's float32 repr), whole numbers with ".0"."""

import json
import sys

import numpy as np


def num(text):
    return np.format_float_positional(np.float32(text), unique=True, trim="0")


def control(unit):
    if unit == "toggle":
        return "toggle"
    if unit in ("choice", "pair"):
        return "selector"
    return "knob"


def param(pid, label, lo, hi, default, unit, options=()):
    return {"id": pid, "label": label, "min": lo, "max": hi, "default": default, "unit": unit,
            "options": list(options), "control": control(unit)}


def choice(pid, label, default, options):
    return param(pid, label, "0", str(len(options) - 1), default, "choice", options)


def entry(kind, name, group, description, params):
    return {"kind": kind, "name": name, "group": group, "description": description, "params": params}


def drive(kind, name, description, mode, gain, tone, level):
    params = [mode] if mode else []
    params += [param("gain", "Gain", "0", "45", gain, "dB"), param("tone", "Tone", "500", "12000", tone, "Hz"),
               param("level", "Level", "-30", "6", level, "dB")]
    return entry(kind, name, "Drive", description, params)


def modulation(kind, name, description, rate, depth, feedback):
    params = [param("rate", "Rate", "0.02", "12", rate, "Hz"), param("depth", "Depth", "0", "1", depth, "%")]
    if feedback is not None:
        params.append(param("feedback", "Feedback", "-0.95", "0.95", feedback, "%"))
    params.append(param("mix", "Mix", "0", "1", "0.5", "%"))
    return entry(kind, name, "Modulation", description, params)


def delay(kind, name, description, tone, wow, flutter):
    return entry(kind, name, "Delay", description, [
        param("time", "Time", "1", "2400", "375", "ms"), param("sync", "Sync", "0", "4", "0", "beats"),
        param("feedback", "Feedback", "0", "0.98", "0.35", "%"), param("tone", "Tone", "200", "18000", tone, "Hz"),
        param("wow", "Wow", "0", "1", wow, "%"), param("flutter", "Flutter", "0", "1", flutter, "%"),
        param("pingPong", "Ping-pong", "0", "1", "0", "toggle"), param("mix", "Mix", "0", "1", "0.3", "%")])


def reverb(kind, name, description, dwell, size, damping, predelay):
    params = [param("dwell", "Dwell", "0", "1", dwell, "%")] if dwell else []
    params += [param("size", "Size", "0", "1", size, "%"), param("damping", "Damping", "0", "1", damping, "%"),
               param("predelay", "Pre-delay", "0", "200", predelay, "ms"), param("mix", "Mix", "0", "1", "0.25", "%")]
    return entry(kind, name, "Reverb", description, params)


BAND_TYPES = ["Low cut", "Low shelf", "Bell", "Notch", "High shelf", "High cut"]
BANDS = [("0", "0", "40", "0.71"), ("1", "1", "100", "0.71"), ("1", "2", "250", "1"), ("1", "2", "700", "1"),
         ("1", "2", "1800", "1"), ("1", "2", "4000", "1"), ("1", "4", "8000", "0.71"), ("0", "5", "16000", "0.71")]


def eq_params():
    params = []
    for n, (on, kind, freq, q) in enumerate(BANDS, start=1):
        params += [param(f"b{n}on", f"Band {n} on", "0", "1", on, "toggle"),
                   choice(f"b{n}type", f"Band {n} type", kind, BAND_TYPES),
                   param(f"b{n}freq", f"Band {n} frequency", "20", "20000", freq, "Hz"),
                   param(f"b{n}gain", f"Band {n} gain", "-24", "24", "0", "dB"),
                   param(f"b{n}q", f"Band {n} Q", "0.1", "18", q, "Q")]
    return params + [param("output", "Output", "-24", "24", "0", "dB")]


def effects():
    catalogue = [
        entry("util.tuner", "Tuner", "Utility", "Shows the note and how far off it is; can mute while you tune.",
              [param("mute", "Mute while tuning", "0", "1", "0", "toggle")]),
        entry("dyn.gate", "Noise Gate", "Dynamics", "Silences hiss and hum between notes.", [
            param("threshold", "Threshold", "-90", "0", "-50", "dB"), param("range", "Range", "-90", "0", "-80", "dB"),
            param("attack", "Attack", "0.05", "50", "0.5", "ms"), param("hold", "Hold", "0", "500", "30", "ms"),
            param("release", "Release", "1", "2000", "80", "ms")]),
        entry("dyn.compressor", "Compressor", "Dynamics", "Evens out picking dynamics; adds sustain.", [
            param("threshold", "Threshold", "-60", "0", "-18", "dB"), param("ratio", "Ratio", "1", "20", "4", ":1"),
            param("attack", "Attack", "0.1", "200", "10", "ms"), param("release", "Release", "5", "2000", "120", "ms"),
            param("knee", "Knee", "0", "24", "6", "dB"), param("makeup", "Makeup", "0", "24", "0", "dB")]),
        entry("master.limiter", "Limiter", "Mastering",
              "Keeps the mix's true peaks under the ceiling and makes it louder; put it last on the master.", [
                  param("input", "Input gain", "0", "24", "0", "dB"),
                  param("ceiling", "Ceiling", "-12", "0", "-1", "dBTP"),
                  param("release", "Release", "10", "1000", "100", "ms")]),
        entry("drive.boost", "Boost", "Drive",
              "Level boost with a mid push and a rounded ceiling; optional bright switch.", [
                  param("gain", "Gain", "0", "24", "12", "dB"), param("push", "Mid push", "0", "1", "0.5", "%"),
                  param("bright", "Bright", "0", "1", "0", "toggle")]),
        drive("drive.overdrive", "Overdrive",
              "Classic overdrive circuits: Screamer (mid-hump grind over clean lows) or Breaker (open, full-range).",
              choice("mode", "Voice", "0", ["Screamer", "Breaker"]), "24", "5000", "-6"),
        drive("drive.distortion", "Distortion",
              "Thick, tight distortion in five characters: tube, hard clip, fold, rectify, crush.",
              choice("mode", "Character", "0", ["Tube", "Hard clip", "Fold", "Rectify", "Crush"]), "30", "4200", "-12"),
        drive("drive.fuzz", "Fuzz", "Asymmetric, saturated fuzz.", None, "36", "2600", "-10"),
        entry("mod.tremolo", "Tremolo", "Modulation", "Amp-style volume pulse; sine to choppy, optional auto-pan.", [
            param("rate", "Rate", "0.1", "20", "5", "Hz"), param("sync", "Sync", "0", "4", "0", "beats"),
            param("depth", "Depth", "0", "1", "0.5", "%"), param("shape", "Shape", "0", "1", "0.2", "%"),
            param("pan", "Auto-pan", "0", "1", "0", "toggle")]),
        modulation("mod.chorus", "Chorus", "Lush doubled shimmer.", "0.8", "0.5", None),
        modulation("mod.flanger", "Flanger", "Jet-like comb sweep.", "0.25", "0.7", "0.5"),
        modulation("mod.phaser", "Phaser", "Four-stage swirl.", "0.5", "0.7", "0.3"),
        modulation("mod.vibe", "Vibe", "Throbbing photocell-style phase shifter.", "1.5", "0.7", None),
        entry("amp.amp", "Amp + Cab", "Amp", "Two-stage preamp, tone stack and speaker cabinet.", [
            param("gain", "Gain", "0", "50", "20", "dB"), param("bass", "Bass", "-12", "12", "0", "dB"),
            param("mid", "Middle", "-12", "12", "0", "dB"), param("treble", "Treble", "-12", "12", "0", "dB"),
            param("presence", "Presence", "0", "12", "3", "dB"), param("master", "Master", "-40", "6", "-12", "dB"),
            choice("cab", "Cabinet", "2", ["Off", "1x12 open", "2x12 open", "4x12 closed"])]),
        entry("eq.parametric", "EQ", "EQ", "Eight-band parametric EQ with cuts, shelves, bells and notch.",
              eq_params()),
        delay("delay.digital", "Digital Delay", "Clean, exact repeats.", "12000", "0", "0"),
        delay("delay.tape", "Tape Echo", "Separate wow and flutter; repeats that darken and saturate.",
              "4500", "0.35", "0.3"),
        delay("delay.analog", "Analog Delay",
              "Bucket-brigade chip with compander: dark, modulated repeats that degrade as they fade; "
              "longer times get darker.", "2600", "0.2", "0.15"),
        reverb("reverb.plate", "Plate Reverb", "Smooth, bright studio plate.", None, "0.75", "0.25", "0"),
        reverb("reverb.hall", "Hall Reverb", "Large room with pre-delay.", None, "0.85", "0.4", "25"),
        reverb("reverb.spring", "Spring Reverb", "Tube-driven spring tank: pick attacks splash into the drip.",
               "0.6", "0.7", "0.55", "0"),
        entry("reverb.convolution", "Convolution Reverb", "Reverb",
              "Real rooms from impulse responses: six built-in spaces, or load your own IR (.wav).", [
                  choice("room", "Room", "1",
                         ["Small Room", "Studio Room", "Chamber", "Plate", "Concert Hall", "Cathedral"]),
                  param("mix", "Mix", "0", "1", "0.3", "%"), param("predelay", "Pre-delay", "0", "200", "0", "ms"),
                  param("lowcut", "Low cut", "20", "1000", "80", "Hz"),
                  param("highcut", "High cut", "1000", "20000", "12000", "Hz")]),
        entry("hw.insert", "Hardware Insert", "Utility",
              "Outboard gear in the chain: sends out on an output pair, returns from an input pair, kept in time "
              "by its measured round trip (measureInsertLatency).", [
                  param("out", "Send to outputs", "0", "7", "1", "pair"),
                  param("in", "Return from inputs", "0", "7", "0", "pair"),
                  param("latency", "Round trip", "0", "48000", "0", "frames"),
                  param("mix", "Mix", "0", "1", "1", "%")]),
    ]
    for e in catalogue:
        if e["group"] == "Amp":
            for p in e["params"]:
                if p["control"] == "knob":
                    p["control"] = "pointer"
    return catalogue


def midi():
    notes = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
    scales = ["Major", "Minor", "Dorian", "Mixolydian", "Harmonic minor", "Major pentatonic", "Minor pentatonic",
              "Blues", "Chromatic"]
    return [
        entry("midi.arpeggiator", "Arpeggiator", "MIDI",
              "Plays held notes one at a time in a pattern, in time with the song.", [
                  choice("rate", "Rate", "1", ["1/32", "1/16", "1/16 triplet", "1/8", "1/8 triplet", "1/4"]),
                  choice("mode", "Pattern", "0", ["Up", "Down", "Up and down", "As played", "Random"]),
                  param("octaves", "Octaves", "1", "4", "1", ""), param("gate", "Gate", "0.05", "1", "0.8", "%")]),
        entry("midi.chord", "Chord", "MIDI", "Adds up to three notes at set intervals to every note played.", [
            param("shift1", "Note 2", "-24", "24", "7", "st"), param("shift2", "Note 3", "-24", "24", "0", "st"),
            param("shift3", "Note 4", "-24", "24", "0", "st"),
            param("velocity", "Added velocity", "0.1", "1", "0.85", "%")]),
        entry("midi.scale", "Scale", "MIDI", "Moves every note to the nearest note of a key and scale.", [
            choice("root", "Key", "0", notes), choice("scale", "Scale", "0", scales)]),
        entry("midi.velocity", "Velocity", "MIDI",
              "Reshapes how hard notes play: a range, a curve and a little randomness.", [
                  param("low", "Lowest", "1", "127", "1", ""), param("high", "Highest", "1", "127", "127", ""),
                  param("curve", "Curve", "-1", "1", "0", ""), param("random", "Random", "0", "64", "0", "")]),
        entry("midi.length", "Note Length", "MIDI", "Makes notes shorter or longer, or joins them up (legato).", [
            param("scale", "Length", "0.1", "4", "1", "x"), param("legato", "Legato", "0", "1", "0", "toggle")]),
    ]


class Number:
    """A number whose JSON text is already written."""

    def __init__(self, text):
        self.text = text


def written(catalogue):
    for e in catalogue:
        for p in e["params"]:
            for key in ("min", "max", "default"):
                p[key] = Number(num(p[key]))
            if not p["options"]:
                del p["options"]
            p["control"] = p.pop("control")
    return catalogue


def dump(value):
    if isinstance(value, Number):
        return value.text
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + dump(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    return json.dumps(value, ensure_ascii=False)


def main():
    catalogue = effects() if sys.argv[1] == "effects" else midi()
    sys.stdout.write(dump(written(catalogue)))


if __name__ == "__main__":
    main()
