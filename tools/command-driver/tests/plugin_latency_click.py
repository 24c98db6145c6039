# The latency that plug-ins report, end to end in each format (LV2's lv2:reportsLatency output, a
# VST2 effect's delay field, VST3's and CLAP's latency calls): a click on an audio track runs
# through a plug-in on the master, the song is exported, and the click must land on the frame it
# has without the plug-in. Our latency probe (a delay that reports its 64 frames), then Debian's
# lookahead limiters where they are installed (x42 dpl and LSP Limiter as LV2, LSP Limiter as
# VST2, ZaMaximX2 in all four formats); the live slot's status must show the latency the plug-in
# reports. The driver runs with its audio on a JACK dummy
# server of its own, so that the live slots start.
#
# Arguments: the command-driver program, a scratch folder and the folder of the probe's bundle.
# Exit status 77 (skipped) without jackd or the probe.
import fcntl
import json
import os
import tempfile
import shutil
import struct
import subprocess
import sys
import time
import wave

SKIP = 77
RATE = 48000
CLICK = 24000  # the click's frame in its file: half a second in

PROBE = ("lv2", "urn:tunvale:test:latency", "Latency probe", "latency-probe.lv2")
LIMITERS = [
    ("lv2", "http://gareus.org/oss/lv2/dpl#stereo", "x42-dpl Digital Peak Limiter Stereo", "/usr/lib/lv2/dpl.lv2"),
    ("lv2", "http://lsp-plug.in/plugins/lv2/limiter_stereo", "LSP Limiter Stereo", "/usr/lib/lv2/lsp-plugins.lv2"),
]
# The same limiters built for the other formats, taken from the scan by their files (the scan gives
# their class ids): each reports its delay its own format's way. DPF's VST2 build sets its delay
# field in a call of no frames, LSP's only as it processes its first block.
SCANNED = [
    ("vst2", "/usr/lib/vst/ZaMaximX2-vst.so"),
    ("vst2", "/usr/lib/vst/lsp-plugins/limiter-stereo.so"),
    ("vst3", "/usr/lib/vst3/ZaMaximX2.vst3"),
    ("clap", "/usr/lib/clap/ZaMaximX2.clap"),
    ("lv2", "/usr/lib/lv2/ZaMaximX2.lv2"),
]


class Driver:
    def __init__(self, program, env):
        self.proc = subprocess.Popen([program, "--audio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     env=env)

    def call(self, cmd, args=None):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args or {}}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the driver ended while " + cmd + " ran")
            message = json.loads(line)
            if "event" in message:
                continue
            if "ok" not in message:
                raise RuntimeError(cmd + ": " + json.dumps(message)[:400])
            return message["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(60)


# Held while the server lives, as the other tests' JACK servers hold it: dummy servers started side
# by side refuse each other's clients.
JACK_LOCK = os.path.join("/dev/shm" if os.environ.get("TUNVALE_E2E_OWN_SHM") else tempfile.gettempdir(),
                         "tunvale-jack-tests.lock")


class Jack:
    def __init__(self, folder):
        self.name = "tunvale-latency-%d" % os.getpid()
        self.env = {"JACK_DEFAULT_SERVER": self.name, "JACK_NO_START_SERVER": "1"}
        self.proc = None
        self.log = os.path.join(folder, "jackd.log")

    def start(self):
        self.lock = open(JACK_LOCK, "a")
        end = time.monotonic() + 120
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > end:
                    return False
                time.sleep(0.1)
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(["jackd", "--name", self.name, "--no-realtime", "--sync", "-d", "dummy", "-r",
                                          str(RATE), "-p", "256", "-P", "2"], stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                return False
            listed = subprocess.run(["jack_lsp"], env=dict(os.environ, **self.env), capture_output=True, text=True)
            if "system:playback_1" in listed.stdout:
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        if self.proc is not None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None
        if getattr(self, "lock", None) is not None:
            self.lock.close()
            self.lock = None


def home_on_jack(scratch, **paths):
    """A fresh home under scratch whose audio settings choose JACK, with a JACK server of its own:
    (the server, the driver's environment with the given paths), or None when no server could
    start here."""
    shutil.rmtree(scratch, ignore_errors=True)
    home = os.path.join(scratch, "home")
    data = os.path.join(home, "data", "com.nadrel.tunvale")
    os.makedirs(data)
    with open(os.path.join(data, "audio-settings.json"), "w") as settings:
        json.dump({"setup": {"driver": "jack"}}, settings)
    jack = Jack(scratch)
    if not jack.start():
        print("no JACK server could start here")
        jack.stop()
        return None
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), **paths, **jack.env)
    return jack, env


def write_click(path):
    frames = [0] * (RATE * 2)
    frames[CLICK] = 16000
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(frames), *frames))


def click_frame(path):
    """The frame of the largest sample of the export's first channel."""
    with wave.open(path) as take:
        channels, width, frames = take.getnchannels(), take.getsampwidth(), take.getnframes()
        data = take.readframes(frames)
    if width == 2:
        samples = struct.unpack("<%dh" % (len(data) // 2), data)
    elif width == 3:
        samples = [int.from_bytes(data[i:i + 3], "little", signed=True) for i in range(0, len(data), 3)]
    else:
        samples = struct.unpack("<%di" % (len(data) // 4), data)
    first = samples[::channels]
    return max(range(len(first)), key=lambda i: abs(first[i]))


def export(driver, folder):
    done = driver.call("export_audio", {"request": {"folder": folder, "what": "mix", "format": "wav",
                                                    "sampleRate": RATE}})
    return click_frame(done["files"][0]["path"])


def status_of(driver, key, reported=False):
    """The slot's status once it has started (and, with `reported`, once it shows a latency: a
    plug-in may give it only with its first blocks), or the last one seen after 20 s."""
    last = None
    for _ in range(200):
        for entry in driver.call("plugin_status"):
            if entry["key"] == key and entry["state"] != "starting":
                last = entry
                if not reported or entry.get("latency"):
                    return entry
        time.sleep(0.1)
    return last


def main(program, scratch, probe_folder):
    if shutil.which("jackd") is None or shutil.which("jack_lsp") is None:
        print("jackd is not installed (Debian package jackd2)")
        return SKIP
    probe_folder = os.path.abspath(probe_folder)
    probe_bundle = os.path.join(probe_folder, PROBE[3])
    if not os.path.isdir(probe_bundle):
        print("the latency probe is not built:", probe_bundle)
        return SKIP
    started = home_on_jack(scratch, LV2_PATH=probe_folder)
    if started is None:
        return SKIP
    jack, env = started
    click = os.path.join(scratch, "click.wav")
    write_click(click)
    driver = Driver(program, env)
    failures = []
    try:
        scanned = driver.call("rescan_plugins", {})["plugins"]
        driver.call("new_document", {"bars": 4})
        driver.call("add_audio_track", {"name": "Click"})
        track = driver.call("get_arrangement")["audioTracks"][0]["id"]
        driver.call("import_audio", {"track": track, "path": click, "start": 0})
        dry = export(driver, os.path.join(scratch, "dry"))
        plugins = [(PROBE[0], probe_bundle, PROBE[1], PROBE[2])]
        plugins += [(f, path, uri, name) for f, uri, name, path in LIMITERS if os.path.isdir(path)]
        for fmt, path in SCANNED:
            found = [p for p in scanned if p["format"] == fmt and os.path.realpath(p["path"]) == os.path.realpath(path)]
            if found:
                plugins.append((fmt, found[0]["path"], found[0]["cid"], "%s (%s)" % (found[0]["name"], fmt)))
            elif os.path.exists(path):
                failures.append("%s is installed but the scan did not list it" % path)
        for n, (fmt, path, uri, name) in enumerate(plugins):
            key = "master.fx-%d" % (n + 1)
            effect = {"id": "fx-%d" % (n + 1), "kind": "plugin",
                      "plugin": {"format": fmt, "path": path, "cid": uri, "name": name, "vendor": "", "state": key}}
            driver.call("set_master_effects", {"effects": [effect]})
            status = status_of(driver, key, reported=uri != PROBE[1])
            wet = export(driver, os.path.join(scratch, "wet-%d" % n))
            print("%s: status %s, latency %s; the click at %d, %d without it" %
                  (name, status and status["state"], status and status["latency"], wet, dry))
            if status is None or status["state"] != "running":
                failures.append("%s: its slot is not running: %s" % (name, status))
            elif uri == PROBE[1] and status["latency"] != 64:
                failures.append("%s: the status says %d frames, the probe reports 64" % (name, status["latency"]))
            elif status["latency"] == 0:
                failures.append("%s: the status says 0 frames of latency" % name)
            if wet != dry:
                failures.append("%s: the click lands %d frames late" % (name, wet - dry))
    finally:
        driver.close()
        jack.stop()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
