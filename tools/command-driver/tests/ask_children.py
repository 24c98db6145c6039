#!/usr/bin/env python3
"""The assistant's commands through the driver, against a fake model server (the tests' own
python3 stand-in, installed where TUNVALE_ASK_DIR points): a question starts the server and is
answered; the installing commands answer and emit ask-install-done; no server process is left
after a driver that ends normally, nor after one killed with SIGKILL.

usage: ask_children.py <command-driver> <folder of the fake server and make_zip.py> <scratch folder>
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

ANSWER = {"choices": [{"message": {"role": "assistant", "content": "2"}}]}


def wait_for(condition, what, limit=60):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise SystemExit(f"gave up waiting for {what}")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is no process left running.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


class Driver:
    def __init__(self, driver, home, extra):
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config", **extra)
        os.makedirs(home, exist_ok=True)
        self.proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def reply(self, cmd, **args):
        """The reply and the events sent before it."""
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        events = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit(f"{cmd}: the driver ended without an answer")
            reply = json.loads(line)
            if "event" in reply:
                events.append(reply)
            else:
                return reply, events


def expect(what, got, wanted):
    if got != wanted:
        raise SystemExit(f"{what}: {got!r}, not {wanted!r}")


def main():
    driver, scripts, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    server = f"{scratch}/server"
    os.makedirs(server)
    with open(f"{scripts}/fake_llama_server.py") as f:
        source = f.read()
    with open(f"{server}/llama-server", "w") as f:
        f.write("#!/usr/bin/python3\n" + source)
    os.chmod(f"{server}/llama-server", 0o755)
    with open(f"{server}/model.gguf", "w") as f:
        json.dump({"health_delay": 0.2, "chat": {"body": json.dumps(ANSWER)}}, f)
    downloads = f"{scratch}/downloads"
    os.makedirs(downloads)
    extra = {"TUNVALE_ASK_DIR": server, "TUNVALE_PACKS_DOWNLOADS": downloads}

    def started():
        with open(f"{server}/starts.log") as f:
            return [json.loads(line) for line in f]

    for ending in ("normal", "killed"):
        d = Driver(driver, f"{scratch}/{ending}", extra)
        status, _ = d.reply("ask_status")
        expect("ask_status installed", status["ok"]["installed"], True)
        expect("ask_status busy", status["ok"]["busy"], False)
        expect("ask_available", d.reply("ask_available")[0], {"ok": True})
        expect("ask_chat", d.reply("ask_chat", messages=[["system", "Pick"], {"role": "user", "content": "1 or 2"}])[0],
               {"ok": "2"})
        expect("ask_chat again", d.reply("ask_chat", messages=[["user", "again"]])[0], {"ok": "2"})
        pid = started()[-1]["pid"]
        if not alive(pid):
            raise SystemExit("the server is not running after the answer")
        if ending == "normal":
            expect("ask_cancel", d.reply("ask_cancel")[0], {"ok": None})
            zip_path = f"{scratch}/some.zip"
            subprocess.run([sys.executable, f"{scripts}/make_zip.py", zip_path, "model.gguf=x"], check=True)
            reply, events = d.reply("ask_install_file", path=zip_path)
            expect("ask_install_file", "error" in reply and "isn't Ask's model for this version" in reply["error"], True)
            expect("ask_install_file events", [e["event"] for e in events], ["ask-install-progress", "ask-install-done"])
            reply, events = d.reply("ask_install")
            expect("ask_install", "error" in reply and reply["error"].startswith("Could not read "), True)
            expect("ask_install's last event", events[-1]["event"], "ask-install-done")
            expect("ask_remove", d.reply("ask_remove")[0], {"ok": None})
            wait_for(lambda: not alive(pid), "the removal to stop the server")
            expect("ask_remove leaves TUNVALE_ASK_DIR", os.path.exists(f"{server}/model.gguf"), True)
            expect("ask_chat after removal", d.reply("ask_chat", messages=[["user", "x"]])[0], {"ok": "2"})
            pid = started()[-1]["pid"]
            d.proc.stdin.close()
            expect("driver status", d.proc.wait(timeout=120), 0)
        else:
            d.proc.send_signal(signal.SIGKILL)
            d.proc.wait(timeout=60)
        wait_for(lambda: not alive(pid), f"the server to end after the driver ({ending})")
    print("ok")


if __name__ == "__main__":
    main()
