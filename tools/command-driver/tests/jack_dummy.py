"""A JACK dummy server of the scripted tests' own, named after the test and its process, started
under a scratch folder and waited for until jack_lsp finds it (or a short wait where jack_lsp is
missing)."""

import os
import shutil
import subprocess
import time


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
