# A hosted effect's live sound through reloads, a stopped host and a killed one, on a JACK server
# of the script's own (dummy backend, 48 kHz, 256-frame periods). Two audio tracks play a 1000 Hz
# tone (48 frames a cycle, so a chunk of 64 frames holds no whole number of them and a repeat of a
# chunk is out of phase): the first, panned hard left, through a chain of two hosted effects, the
# built-in test plug-in (a gain) and x42's fil4 (an LV2 equaliser; a second test plug-in where
# fil4 is not installed), the second, panned hard right, through nothing. jack_rec
# captures the program's output while the script acts on the first track's slots, and each
# channel is measured in stretches of 192 frames (four cycles) every 64 frames:
#
# - reload_plugin of each of the two: the left channel has no stretch under its level, no step
#   between stretches and no sample step beyond twice the tone's own (its largest from one sample
#   to the next at its level) beyond what a dropped period makes of both channels; the right
#   channel's stretches all keep its level.
# - the test plug-in's host stopped (SIGSTOP for 20 ms, then SIGCONT) with its gain at -18 dB: no
#   left stretch comes out louder or quieter than the processed level (a late chunk holds the
#   plug-in's level, where a jump to the dry input is 18 dB louder) and no sample steps beyond
#   twice the tone's own.
# - the host killed (SIGKILL): the dry tone comes in over at least 50 ms, stretch by stretch,
#   rising by no more than a few dB a stretch.
#
# A period the dummy server or jack_rec loses on a loaded machine shows on both channels at the
# same stretch (one that spans the jump reads lower than the tone): in a reload's take a stretch
# under its level on one channel only is a fault, on both a lost period; while the host is
# stopped or killed the right channel, which nothing changes then, marks the lost periods left
# out of the checks.
#
#   plugin_reload_live.py <command-driver> <scratch folder>
#
# Exits 77 (skipped) when jackd or jack_rec is not installed or the server does not start here.
import math
import os
import signal
import subprocess
import sys
import time

from jack_dummy import block_levels, jack_programs, read_capture, run_live, start_audio_driver, write_tone

SKIP = 77
RATE = 48000
PERIOD = 256
BLOCK = 64  # the stretches' hop
WINDOW = 192  # the stretches' length: four cycles of the tone
TONE = 1000.0
FIL4 = ("http://gareus.org/oss/lv2/fil4#stereo", "/usr/lib/lv2/fil4.lv2")
OUTPUT_PORTS = ("Tunvale output:out_1", "Tunvale output:out_2")
MINUS_18_DB = 10 ** (-18 / 20)
# A stretch further than this under its channel's level is a dip (a lost period, or silence).
DIP_DB = 1.0
# The most stretches a loaded machine may leave out: lost periods touch seven each.
MOST_DIPS = 160
# How far one sample may step from the last, against the tone's own largest step at its level.
MOST_STEP = 2.0


def main():
    driver, scratch = sys.argv[1], sys.argv[2]
    programs = jack_programs()
    if programs is None:
        return SKIP
    jackd, jack_rec = programs
    return run_live(jackd, "tunvale-reload", scratch, RATE, PERIOD,
                    lambda env: run_driver(driver, scratch, env, jack_rec))


def own_step(level):
    """The largest step from one sample to the next of the tone at `level` dB: 2·a·sin(π·f/rate)
    for its amplitude a."""
    return 2 * math.sqrt(2 * 10 ** (level / 10)) * math.sin(math.pi * TONE / RATE)


def capture_jumps(right, first, right_level):
    """The stretches from `first` on around a step of the untouched right channel past MOST_STEP
    times its own: a piece of the capture lost, which a lost period that leaves no dip makes of
    both channels (a stretch across the jump is then not whole cycles, a little off the level)."""
    most = MOST_STEP * own_step(right_level)
    jumps = set()
    for n in range(max(first * BLOCK, 1), len(right)):
        if abs(right[n] - right[n - 1]) > most:
            jumps.update(range(max((n - WINDOW) // BLOCK - first, 0), n // BLOCK - first + 2))
    return jumps


def largest_step(samples, right, first, left_out, level, right_level):
    """The largest step from one sample to the next from stretch `first` on, over the tone's own at
    `level` dB, outside the stretches `left_out` and the stretch around a step of the untouched
    right channel past MOST_STEP times its own (a piece of the capture lost, which a lost period
    that leaves no dip makes of both channels)."""
    skip = set()
    for i in left_out:
        skip.update(range((first + i) * BLOCK, (first + i) * BLOCK + WINDOW + 1))
    right_most = MOST_STEP * own_step(right_level)
    for n in range(1, len(right)):
        if abs(right[n] - right[n - 1]) > right_most:
            skip.update(range(n - WINDOW, n + WINDOW))
    largest, where = 0.0, 0
    for n in range(max(first * BLOCK, 1), len(samples)):
        if n not in skip and abs(samples[n] - samples[n - 1]) > largest:
            largest, where = abs(samples[n] - samples[n - 1]), n
    return largest / own_step(level), where


def median(values):
    return sorted(values)[len(values) // 2]


def plughost_children(pid):
    """The plug-in host processes the driver started (its children of that program)."""
    hosts = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                line = stat.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line[line.rindex(")") + 2:].split()
        if int(fields[1]) == pid and fields[0] != "Z" and name.startswith("ortle-plughost"):
            hosts.append(int(entry))
    return hosts


def run_driver(driver, scratch, env, jack_rec):
    proc, call, env = start_audio_driver(driver, scratch, env)

    def capture(name, seconds, act):
        """The two channels' samples of `seconds` captured while `act` runs 1.5 s in."""
        path = os.path.join(scratch, name + ".wav")
        rec = subprocess.Popen([jack_rec, "-f", path, "-d", str(seconds), "-b", "16", *OUTPUT_PORTS], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(1.5)
        act()
        _, err = rec.communicate(timeout=seconds + 60)
        if rec.returncode != 0 or not os.path.exists(path):
            raise SystemExit(f"jack_rec failed ({rec.returncode}): {err}")
        return read_capture(path, RATE)

    def slot_status(key):
        for _ in range(300):
            entry = next((e for e in call("plugin_status") if e["key"] == key), None)
            if entry is not None and entry["state"] != "starting":
                return entry
            time.sleep(0.1)
        return None

    def hosts(count):
        for _ in range(100):
            found = set(plughost_children(proc.pid))
            if len(found) == count:
                return found
            time.sleep(0.1)
        raise SystemExit(f"expected {count} plug-in hosts, found {plughost_children(proc.pid)}")

    try:
        call("set_audio_setup", setup={"driver": "jack"})
        tone = os.path.join(scratch, "tone.wav")
        write_tone(tone, RATE, TONE, 60)
        call("new_document", bars=40, spaces=16)
        for name in ("Hosted", "Plain"):
            call("add_audio_track", name=name, linkedTrack=None)
        tracks = call("get_arrangement")["audioTracks"]
        gain = {"id": "", "kind": "plugin", "params": {}, "bypass": False,
                "plugin": {"format": "fake", "path": "", "cid": "", "name": "Fake gain", "vendor": "Tunvale",
                           "state": ""}}
        second = dict(gain)
        if os.path.isdir(FIL4[1]):
            call("rescan_plugins", retrySkipped=False)
            second = dict(gain, plugin={"format": "lv2", "path": FIL4[1], "cid": FIL4[0],
                                        "name": "x42-eq - Parametric Equalizer Stereo", "vendor": "", "state": ""})
        for track, pan in zip(tracks, (-1.0, 1.0)):
            call("import_audio", track=track["id"], path=tone, start=0)
            patch = {"mix": dict(track["mix"], pan=pan)}
            if pan < 0:
                patch["effects"] = [gain, second]
            call("update_audio_track", id=track["id"], patch=patch)
        hosted = next(t for t in call("get_arrangement")["audioTracks"] if t["id"] == tracks[0]["id"])
        key, second_key = (effect["plugin"]["state"] for effect in hosted["effects"])
        for slot in (key, second_key):
            status = slot_status(slot)
            if status is None or status["state"] != "running":
                raise SystemExit(f"the slot {slot} is not running: {status}")
        call("plugin_set_param", key=key, id="gain", value=0.5)
        call("transport_settings", settings={"metronome": False, "countInBars": 0, "speed": 1.0})
        call("transport_play", fromSpace=0)
        time.sleep(1.0)

        failures = []
        # The reloads, the test plug-in's at its gain of 0.5 first, then the second plug-in's.
        running = hosts(2)
        hosted_host, chain_level = None, None
        for name, slot in (("reload", key), (f"reload of {second['plugin']['name']}", second_key)):
            left, right = capture(name.replace(" ", "-"), 5, lambda: call("reload_plugin", key=slot))
            status = slot_status(slot)
            if status is None or status["state"] != "running":
                failures.append(f"{name}: after the reload the slot is {status}")
            now = hosts(2)
            started = now - running
            if len(started) != 1:
                failures.append(f"{name}: the reload left the same hosts running")
            elif slot == key:
                hosted_host = next(iter(started))
            running = now
            found, chain_level = check_reload(name, left, right)
            failures += found
        if hosted_host is None:
            raise SystemExit("the test plug-in's new host is not known: " + "; ".join(failures))
        after = hosted_host

        # The host stopped for 20 ms at -18 dB.
        call("plugin_set_param", key=key, id="gain", value=MINUS_18_DB)
        time.sleep(0.5)

        def pause():
            os.kill(after, signal.SIGSTOP)
            time.sleep(0.02)
            os.kill(after, signal.SIGCONT)
        late_before = slot_status(key)["lateBlocks"]
        left, right = capture("stopped", 4, pause)
        late = slot_status(key)["lateBlocks"] - late_before
        print(f"stopped: {late} late chunks counted")
        if late == 0:
            failures.append("stopped: no chunk was late while the host was stopped for 20 ms")
        # The chain's level at the test plug-in's gain of 0.5, brought down by the rest of 18 dB.
        failures += check_stopped(left, right, chain_level - 18.0 - 20 * math.log10(0.5))

        # The host killed: the dry tone fades in.
        left, right = capture("killed", 4, lambda: os.kill(after, signal.SIGKILL))
        failures += check_killed(left, right)
        call("transport_stop")
        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        proc.stdin.close()
        proc.wait(timeout=120)


def dips(levels, level):
    return {i for i, x in enumerate(levels) if x < level - DIP_DB}


def witnessed(right):
    """The blocks a lost period touched, as the untouched right channel shows them (lower than
    its level), with their neighbours."""
    lost = dips(right, median(right))
    return lost | {i - 1 for i in lost} | {i + 1 for i in lost}


def sounding(levels):
    """The first block from which the channel sounds for good (the take may begin before the
    transport's first period reaches jack_rec)."""
    level = median(levels)
    for i in range(len(levels)):
        if all(x > level - 20 for x in levels[i:i + 16]):
            return i
    return len(levels)


def check_reload(name, left_samples, right_samples):
    """Both tracks hold their levels in every stretch: a lost period dips both channels at the
    same stretch, a gap or a jump of one track only its own; the reloaded track's samples step no
    further than twice the tone's own outside lost periods. The failures, and the reloaded
    track's level."""
    failures = []
    left, right = block_levels(left_samples, WINDOW, BLOCK), block_levels(right_samples, WINDOW, BLOCK)
    first = max(sounding(left), sounding(right))
    left, right = left[first:], right[first:]
    left_level, right_level = median(left), median(right)
    left_dips, right_dips = dips(left, left_level), dips(right, right_level)
    lost = (left_dips & right_dips) | capture_jumps(right_samples, first, right_level)
    near = lost | {i - 1 for i in lost} | {i + 1 for i in lost}
    steps = [abs(left[i] - left[i - 1]) for i in range(1, len(left)) if i not in near]
    step, where = largest_step(left_samples, right_samples, first, near, left_level, right_level)
    print(f"{name}: {len(left)} stretches, {len(lost)} in lost periods; the reloaded track at {left_level:.2f} dB, "
          f"its lowest stretch {min(left) - left_level:+.2f} dB ({min(x for i, x in enumerate(left) if i not in lost) - left_level:+.2f} "
          f"outside lost periods, the highest {max(left) - left_level:+.2f}), its largest step {max(steps):.2f} dB "
          f"between stretches and {step:.2f} times the tone's own between samples (at frame {where}); the other "
          f"track at {right_level:.2f} dB, its stretches outside lost periods within "
          f"{max(abs(x - right_level) for i, x in enumerate(right) if i not in lost):.3f} dB")
    for track, own, levels, level in (("reloaded", left_dips - lost, left, left_level),
                                      ("other", right_dips - lost, right, right_level)):
        if own:
            failures.append(f"{name}: {len(own)} stretches of the {track} track under its level while the other "
                            f"track plays on (stretch, dB): {[(i, round(levels[i] - level, 2)) for i in sorted(own)[:12]]}")
    if max(steps) > DIP_DB:
        failures.append(f"{name}: a step of {max(steps):.2f} dB between two stretches of the reloaded track")
    if step > MOST_STEP:
        failures.append(f"{name}: a sample step of {step:.2f} times the tone's own at frame {where}")
    loud = [i for i, x in enumerate(left) if x > left_level + DIP_DB and i not in lost]
    if loud:
        failures.append(f"{name}: {len(loud)} stretches of the reloaded track above its level")
    loud = [i for i, x in enumerate(right) if x > right_level + 0.2 and i not in lost]
    if loud:
        failures.append(f"{name}: {len(loud)} stretches above the untouched track's level")
    if len(lost) > MOST_DIPS:
        failures.append(f"{name}: {len(lost)} stretches touched by lost periods")
    return failures, left_level


def check_stopped(left_samples, right_samples, expected):
    left, right = block_levels(left_samples, WINDOW, BLOCK), block_levels(right_samples, WINDOW, BLOCK)
    first = max(sounding(left), sounding(right))
    left, right = left[first:], right[first:]
    lost = witnessed(right) | capture_jumps(right_samples, first, median(right))
    wet = median(left)
    loud = [(i, round(x - wet, 2)) for i, x in enumerate(left) if x > wet + 1.0]
    quiet = [(i, round(x - wet, 2)) for i, x in enumerate(left) if x < wet - DIP_DB and i not in lost]
    step, where = largest_step(left_samples, right_samples, first, lost, wet, median(right))
    print(f"stopped: {len(left)} stretches at {wet:.2f} dB (the right's tone at {median(right):.2f} dB), "
          f"the loudest {max(left) - wet:+.2f} dB from it, the quietest outside lost periods "
          f"{min(x for i, x in enumerate(left) if i not in lost) - wet:+.2f} dB, the largest sample step {step:.2f} "
          f"times the tone's own (at frame {where})")
    failures = []
    if abs(wet - expected) > 0.5:
        failures.append(f"stopped: the processed tone is at {wet:.2f} dB, not at the chain's level less 12 dB, "
                        f"{expected:.2f}")
    if loud:
        failures.append(f"stopped: {len(loud)} stretches louder than the processed tone (stretch, dB): {loud[:12]}")
    if quiet:
        failures.append(f"stopped: {len(quiet)} stretches quieter than the processed tone (stretch, dB): {quiet[:12]}")
    if step > MOST_STEP:
        failures.append(f"stopped: a sample step of {step:.2f} times the tone's own at frame {where}")
    return failures


def check_killed(left_samples, right_samples):
    left, right = block_levels(left_samples, WINDOW, BLOCK), block_levels(right_samples, WINDOW, BLOCK)
    first = max(sounding(left), sounding(right))
    left, right = left[first:], right[first:]
    lost = witnessed(right)
    wet = median(left[:20])
    dry = median(left[-60:])
    # From the last block at the processed level to the first at the dry one.
    start = next((i for i, x in enumerate(left) if x > wet + 1.0), None)
    end = next((i for i, x in enumerate(left) if x > dry - 1.0 and i not in lost), None)
    failures = []
    if start is None or end is None or dry - wet < 15.0:
        return [f"killed: no fade from {wet:.2f} dB to the dry level (now {dry:.2f} dB)"]
    rises = [left[i] - left[i - 1] for i in range(start, end + 1) if i not in lost and i - 1 not in lost]
    # A period lost within the fade takes its frames out of the capture: they count as faded.
    lost_periods = len({i // (PERIOD // BLOCK) for i in range(start, end + 1) if i in lost})
    fade_ms = ((end - start + 1) * BLOCK + lost_periods * PERIOD) * 1000 / RATE
    print(f"killed: processed {wet:.2f} dB, dry {dry:.2f} dB, faded in over {fade_ms:.1f} ms "
          f"({end - start + 1} blocks), the largest rise {max(rises):.2f} dB a block, the largest fall "
          f"{-min(rises):.2f} dB")
    # A linear fade of 50 ms from -18 dB: 37.5 blocks, of which those from +1 dB over the processed
    # level to 1 dB under the dry lie within 86 %; its first block rises by 1.5 dB.
    if fade_ms < 40.0:
        failures.append(f"killed: the dry tone came in over {fade_ms:.1f} ms")
    if max(rises) > 3.0:
        failures.append(f"killed: a jump of {max(rises):.2f} dB in one block")
    if min(rises) < -0.5:
        failures.append(f"killed: the level fell by {-min(rises):.2f} dB in one block while the dry tone came in")
    return failures


if __name__ == "__main__":
    sys.exit(main())
