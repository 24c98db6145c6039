"""A JACK dummy server of the scripted tests' own, named after the test and its process, started
under a scratch folder and waited for until jack_lsp finds it (or a short wait where jack_lsp is
missing)."""

import array
import json
import math
import os
import queue
import shutil
import subprocess
import threading
import time
import wave


def jack_programs():
    """jackd and jack_rec, or None (said on standard output) where either is missing."""
    jackd = shutil.which("jackd") or ("/usr/bin/jackd" if os.path.exists("/usr/bin/jackd") else None)
    jack_rec = shutil.which("jack_rec")
    if not jackd or not jack_rec:
        print("jackd or jack_rec is not installed (Debian package jackd2)")
        return None
    return jackd, jack_rec


def write_tone(path, rate, tone, seconds, click_every=None):
    """A mono 16-bit WAV of `seconds` of a sine at `tone` Hz (amplitude 8000), with a click
    (24000) every `click_every` frames from frame 100 where one is asked for."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        samples = array.array("h", (round(8000 * math.sin(2 * math.pi * tone * i / rate)) for i in range(rate * seconds)))
        if click_every:
            for at in range(100, len(samples), click_every):
                samples[at] = 24000
        out.writeframes(samples.tobytes())


def run_with_dummy_server(jackd, prefix, scratch, rate, period, run):
    """Starts the server and returns run(env) with the server's environment, or None when the
    server ended at once (its log printed); the server is ended afterwards either way."""
    name = f"{prefix}-{os.getpid()}"
    env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1")
    log_path = os.path.join(scratch, "jackd.log")
    with open(log_path, "w") as log:
        server = subprocess.Popen([jackd, "-n", name, "-d", "dummy", "-r", str(rate), "-p", str(period), "-C", "2", "-P", "2"],
                                  stdout=log, stderr=subprocess.STDOUT, env=env)
    try:
        lsp = shutil.which("jack_lsp")
        deadline = time.time() + 20
        while time.time() < deadline:
            if server.poll() is not None:
                print("jackd ended at once:", open(log_path).read())
                return None
            if lsp is None:
                time.sleep(2)
                break
            if subprocess.run([lsp], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.2)
        return run(env)
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()


def run_live(jackd, prefix, scratch, rate, period, run):
    """Empties the scratch folder and runs run(env) beside a dummy server: run's exit status, or
    77 (skipped) where the server ended at once."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    result = run_with_dummy_server(jackd, prefix, scratch, rate, period, run)
    return 77 if result is None else result


def block_levels(samples, window, hop):
    """The level in dB of the `window` frames from every `hop`-th frame."""
    levels = []
    for at in range(0, len(samples) - window + 1, hop):
        power = sum(x * x for x in samples[at:at + window]) / window
        levels.append(10 * math.log10(max(power, 1e-20)))
    return levels


def start_audio_driver(driver, scratch, env, timeout=300, on_event=None):
    """A command driver with its audio engine on the server of `env`, its home and XDG folders
    under `scratch`/home. Returns the process, a call(cmd, **args) that hands each event to
    `on_event`, ends the test on an error and gives the reply's value, and the driver's
    environment."""
    home = os.path.join(scratch, "home")
    env = dict(env, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    os.makedirs(home)
    proc = subprocess.Popen([driver, "--audio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(json.loads(l)) for l in proc.stdout], daemon=True).start()

    def call(cmd, **args):
        proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        proc.stdin.flush()
        while True:
            reply = lines.get(timeout=timeout)
            if "event" in reply:
                if on_event is not None:
                    on_event(reply)
                continue
            if "error" in reply:
                raise SystemExit(f"{cmd}: {reply['error']}")
            return reply["ok"]

    return proc, call, env


def read_capture(path, rate):
    """The two channels of a 16-bit stereo capture taken at `rate`, as floats in -1…1."""
    with wave.open(path) as take:
        assert take.getnchannels() == 2 and take.getsampwidth() == 2 and take.getframerate() == rate
        data = array.array("h")
        data.frombytes(take.readframes(take.getnframes()))
    return [x / 32768.0 for x in data[0::2]], [x / 32768.0 for x in data[1::2]]
