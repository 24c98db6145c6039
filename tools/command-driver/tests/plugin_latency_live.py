# A plug-in's latency changed while the song plays, on a JACK server of the script's own (dummy
# backend, 48 kHz, 256-frame periods). Three audio tracks, each through our LV2 latency probe (a
# delay of its "delay" control that reports it) or through nothing:
#
# - "Far": no clip, the probe at 1,000 frames, so that the song's longest path stays its own;
# - "Moved", panned hard left: a 750 Hz tone with a click every 50 ms, through the probe at 64
#   frames, set to 400 while the song plays;
# - "Dry", panned hard right: the same tone and clicks through nothing.
#
# jack_rec captures the program's output while the delay moves and the slots' status is asked for
# twice, as the page does. Every click of the moved track must
# come out on the frame of the dry track's click but for at most one (the compensation takes the new
# delay within 50 ms of the report, not at a status poll), and the dry track, whose delay the change
# leaves as it was, must keep its level in every 64-frame block (no silence is put on it). A period
# the server or jack_rec loses on a loaded machine dips both channels at the same block: such blocks
# are left out, except within the moved track's own gap at the change (the probe starts its new
# delay from silence), where a dip of the dry track is a fault.
#
#   plugin_latency_live.py <command-driver> <scratch folder> <folder of the probe's bundle>
#
# Exits 77 (skipped) when jackd or jack_rec is not installed, the probe is not built or the server
# does not start here.
import os
import subprocess
import sys
import time

from jack_dummy import block_levels, jack_programs, read_capture, run_live, start_audio_driver, write_tone

SKIP = 77
RATE = 48000
PERIOD = 256
BLOCK = 64
TONE = 750.0
CLICK_EVERY = 2400  # frames: 50 ms
OUTPUT_PORTS = ("Tunvale output:out_1", "Tunvale output:out_2")
PROBE_URI = "urn:tunvale:test:latency"
PROBE_MOST = 4095  # the probe's "delay" maximum: values go normalised to it
FAR_DELAY = 1000
MOVED_FROM, MOVED_TO = 64, 400
# A block further than this under its channel's level is a dip.
DIP_DB = 1.0
# A click's place may be off by this many frames (none but rounding).
PLACE_FRAMES = 1


def main():
    driver, scratch, probe_folder = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    programs = jack_programs()
    if programs is None:
        return SKIP
    jackd, jack_rec = programs
    bundle = os.path.join(probe_folder, "latency-probe.lv2")
    if not os.path.isdir(bundle):
        print("the latency probe is not built:", bundle)
        return SKIP
    return run_live(jackd, "tunvale-latency-live", scratch, RATE, PERIOD,
                    lambda env: run_driver(driver, scratch, dict(env, LV2_PATH=probe_folder), jack_rec,
                                           bundle))


def median(values):
    return sorted(values)[len(values) // 2]


def clicks(samples):
    """The frames of the clicks: samples past half the channel's loudest, one per 50 ms."""
    peak = max(abs(x) for x in samples)
    found = []
    for i, x in enumerate(samples):
        if abs(x) > peak * 0.6 and (not found or i - found[-1] > CLICK_EVERY // 2):
            found.append(i)
    return found


def runs(indices):
    """Runs of consecutive indices, as (first, last)."""
    out = []
    for i in sorted(indices):
        if out and i == out[-1][1] + 1:
            out[-1] = (out[-1][0], i)
        else:
            out.append((i, i))
    return out


def run_driver(driver, scratch, env, jack_rec, bundle):
    proc, call, env = start_audio_driver(driver, scratch, env)

    def slot_status(key, latency=None):
        """The slot's status once running (with `latency`: once it shows that latency)."""
        entry = None
        for _ in range(300):
            entry = next((e for e in call("plugin_status") if e["key"] == key), None)
            if entry is not None and entry["state"] != "starting" and (latency is None or entry["latency"] == latency):
                return entry
            time.sleep(0.1)
        return entry

    try:
        call("set_audio_setup", setup={"driver": "jack"})
        call("rescan_plugins")
        tone = os.path.join(scratch, "tone.wav")
        write_tone(tone, RATE, TONE, 60, CLICK_EVERY)
        call("new_document", bars=40, spaces=16)
        for name in ("Far", "Moved", "Dry"):
            call("add_audio_track", name=name, linkedTrack=None)
        tracks = call("get_arrangement")["audioTracks"]
        probe = {"id": "", "kind": "plugin", "params": {}, "bypass": False,
                 "plugin": {"format": "lv2", "path": bundle, "cid": PROBE_URI, "name": "Latency probe",
                            "vendor": "", "state": ""}}
        for track, pan, hosted, clip in zip(tracks, (0.0, -1.0, 1.0), (True, True, False), (False, True, True)):
            if clip:
                call("import_audio", track=track["id"], path=tone, start=0)
            patch = {"mix": dict(track["mix"], pan=pan)}
            if hosted:
                patch["effects"] = [probe]
            call("update_audio_track", id=track["id"], patch=patch)
        arranged = {t["id"]: t for t in call("get_arrangement")["audioTracks"]}
        far_key, moved_key = (arranged[t["id"]]["effects"][0]["plugin"]["state"] for t in tracks[:2])
        for key, delay in ((far_key, FAR_DELAY), (moved_key, MOVED_FROM)):
            status = slot_status(key)
            if status is None or status["state"] != "running":
                raise SystemExit(f"the probe's slot is not running: {status}")
            call("plugin_set_param", key=key, id="delay", value=delay / PROBE_MOST)
            if slot_status(key, delay)["latency"] != delay:
                raise SystemExit(f"the probe did not report its delay of {delay}: {slot_status(key)}")
        call("transport_settings", settings={"metronome": False, "countInBars": 0, "speed": 1.0})
        call("transport_play", fromSpace=0)
        time.sleep(1.0)

        path = os.path.join(scratch, "moved.wav")
        rec = subprocess.Popen([jack_rec, "-f", path, "-d", "4", "-b", "16", *OUTPUT_PORTS], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(1.5)
        call("plugin_set_param", key=moved_key, id="delay", value=MOVED_TO / PROBE_MOST)
        # The page asks for the slots' status as the song plays; the compensation must not wait
        # for it, nor the other tracks be touched by it.
        for _ in range(2):
            time.sleep(0.5)
            call("plugin_status")
        _, err = rec.communicate(timeout=60)
        if rec.returncode != 0 or not os.path.exists(path):
            raise SystemExit(f"jack_rec failed ({rec.returncode}): {err}")
        status = slot_status(moved_key)
        call("transport_stop")
        left, right = read_capture(path, RATE)
        failures = []
        if status is None or status["latency"] != MOVED_TO:
            failures.append(f"the moved probe's status shows {status and status['latency']} frames, not {MOVED_TO}")
        failures += check_places(left, right)
        failures += check_dry(block_levels(left, BLOCK, BLOCK), block_levels(right, BLOCK, BLOCK))
        for failure in failures:
            print("FAILED:", failure)
        return 1 if failures else 0
    finally:
        proc.stdin.close()
        proc.wait(timeout=120)


def check_places(left, right):
    """Each dry click's moved twin on its frame, but for at most one in a row (50 ms)."""
    moved, dry = clicks(left), clicks(right)
    # The take begins before the first period reaches jack_rec and ends mid-period: only the clicks
    # with room for their twin on both sides count.
    dry = [d for d in dry if CLICK_EVERY // 2 < d < len(right) - CLICK_EVERY // 2]
    offsets = []
    for d in dry:
        near = min(moved, key=lambda m: abs(m - d), default=None)
        offsets.append(None if near is None or abs(near - d) > CLICK_EVERY // 2 else near - d)
    off = [i for i, o in enumerate(offsets) if o is None or abs(o) > PLACE_FRAMES]
    print(f"places: {len(dry)} dry clicks; the moved track's off their frame at {[(i, offsets[i]) for i in off]}; "
          f"the others within {max((abs(o) for o in offsets if o is not None), default=0)} frames")
    failures = []
    if len(dry) < 40:
        failures.append(f"places: only {len(dry)} clicks were captured")
    longest = max((b - a + 1 for a, b in runs(off)), default=0)
    if longest > 1:
        failures.append(f"places: {longest} clicks in a row ({longest * 50} ms) off their frame after the change")
    if len(off) > 2:
        failures.append(f"places: {len(off)} clicks off their frame")
    return failures


def check_dry(left, right):
    """The dry track keeps its level in every block: a dip of both channels is a lost period, but
    not within the moved track's longest gap (its change)."""
    first = next((i for i in range(len(right)) if all(x > median(right) - 20 for x in right[i:i + 16])), len(right))
    left, right = left[first:], right[first:]
    left_level, right_level = median(left), median(right)
    left_dips = {i for i, x in enumerate(left) if x < left_level - DIP_DB}
    right_dips = {i for i, x in enumerate(right) if x < right_level - DIP_DB}
    gap = max(runs(left_dips), key=lambda r: r[1] - r[0], default=None)
    change = set(range(gap[0] - 1, gap[1] + 2)) if gap else set()
    lost = (left_dips & right_dips) - change
    faults = sorted(right_dips - lost)
    print(f"dry: {len(right)} blocks at {right_level:.2f} dB, {len(lost)} in lost periods; the moved track's gap at "
          f"blocks {gap}; the dry track's lowest block outside lost periods "
          f"{min(x for i, x in enumerate(right) if i not in lost) - right_level:+.2f} dB")
    if faults:
        return [f"dry: {len(faults)} blocks of the dry track under its level (block, dB): "
                f"{[(i, round(right[i] - right_level, 2)) for i in faults[:12]]}"]
    return []


if __name__ == "__main__":
    sys.exit(main())
