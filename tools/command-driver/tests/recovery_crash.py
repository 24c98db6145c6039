#!/usr/bin/env python3
"""A killed program's work comes back. Driver A edits a new song and waits for its recovery
snapshot (the real 5 s ticks: about 15 s), then is killed with SIGKILL; driver D does the same
but ends normally, which must remove its folder. Driver B then lists A's snapshot under A's run
id ("{seconds}-{pid}"), restores it and saves it; the saved song reads (songfile read) the same
as the edit saved by a driver that never crashed. The snapshot is a sound zip (unzip -t), and an
exercise opened by B reads back with its twelve notes.

usage: recovery_crash.py <command-driver> <songfile> <scratch folder>
"""

import os
import shutil
import signal
import subprocess
import sys
import time

from driver_process import Driver

EDITS = [{"op": "setNote", "track": 0, "space": s, "string": 0, "value": {"fret": f}}
         for s, f in ((0, 3), (4, 5), (9, 7))]


def read_song(songfile, path):
    return subprocess.run([songfile, "read", path], capture_output=True, text=True, check=True).stdout


def wait_for(condition, what, limit=120):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.2)
    raise SystemExit(f"gave up waiting for {what}")


def main():
    driver, songfile, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    home = f"{scratch}/home"
    os.makedirs(home)
    recovery = f"{home}/data/com.nadrel.tunvale/Recovery"

    # The reference: the same edit, saved by a driver that does not crash.
    ref = Driver(driver, f"{scratch}/ref")
    ref.call("new_document", bars=4, spaces=16)
    ref.call("edit", edits=EDITS, merge=False)
    ref.call("save", path=f"{scratch}/ref.kve")
    ref.close()

    a = Driver(driver, home)
    d = Driver(driver, home)
    for peer in (a, d):
        peer.call("new_document", bars=4, spaces=16)
        peer.call("edit", edits=EDITS, merge=False)
    folder_a = None
    folder_d = None

    def snapshots():
        nonlocal folder_a, folder_d
        if not os.path.isdir(recovery):
            return False
        for name in os.listdir(recovery):
            if not os.path.isfile(f"{recovery}/{name}/meta.json"):
                continue
            if name.endswith(f"-{a.proc.pid}"):
                folder_a = name
            if name.endswith(f"-{d.proc.pid}"):
                folder_d = name
        return folder_a is not None and folder_d is not None

    wait_for(snapshots, "both recovery snapshots")
    a.proc.send_signal(signal.SIGKILL)
    a.proc.wait(timeout=60)
    d.close()
    if os.path.exists(f"{recovery}/{folder_d}"):
        raise SystemExit("a normal exit left its recovery folder behind")
    subprocess.run(["unzip", "-tq", f"{recovery}/{folder_a}/snapshot.ortle"], check=True)

    b = Driver(driver, home)
    entries = b.call("recovery_list")
    if [e["id"] for e in entries] != [folder_a]:
        raise SystemExit(f"the list should hold only the killed run's {folder_a}: {entries}")
    entry = entries[0]
    if entry["title"] != "Untitled" or entry["originalPath"] is not None or entry["app"] != "Tunvale 0.1.0":
        raise SystemExit(f"unexpected entry {entry}")
    view = b.call("recovery_restore", id=folder_a)
    if not view["status"]["dirty"]:
        raise SystemExit("the restored song should count as unsaved")
    if b.call("recovery_list") != []:
        raise SystemExit("the restored entry is still listed")
    b.call("save", path=f"{scratch}/restored.kve")
    exercise = b.call("training_open_exercise", id="open-strings", file=None)
    b.close()
    if os.listdir(recovery):
        raise SystemExit(f"folders left after the normal exit: {os.listdir(recovery)}")

    restored = read_song(songfile, f"{scratch}/restored.kve")
    expected = read_song(songfile, f"{scratch}/ref.kve")
    if restored != expected:
        raise SystemExit("the restored song differs from the edit:\n" + restored + "\n---\n" + expected)
    if '"note_count": 3' not in restored:
        raise SystemExit("the restored song lacks the edit:\n" + restored)
    song = read_song(songfile, exercise)
    if '"note_count": 12' not in song or '"tempo": 70' not in song:
        raise SystemExit("the exercise song lacks its notes:\n" + song)
    print(f"{folder_a} restored; {folder_d} removed at its exit")


if __name__ == "__main__":
    main()
