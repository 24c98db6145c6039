"""A command driver run as its own process for the scripted tests: its home and XDG folders
under one scratch folder, one call at a time, events skipped, errors ending the test."""

import json
import os
import subprocess


class Driver:
    def __init__(self, driver, home):
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
        self.proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def reply(self, cmd, **args):
        """The whole reply of one call: {"ok": value} or {"error": sentence}."""
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit(f"{cmd}: the driver ended without an answer")
            reply = json.loads(line)
            if "event" not in reply:
                return reply

    def call(self, cmd, **args):
        reply = self.reply(cmd, **args)
        if "error" in reply:
            raise SystemExit(f"{cmd}: {reply['error']}")
        return reply["ok"]

    def close(self):
        self.proc.stdin.close()
        if self.proc.wait(timeout=120) != 0:
            raise SystemExit("a driver ended with an error")
