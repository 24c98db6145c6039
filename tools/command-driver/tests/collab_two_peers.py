#!/usr/bin/env python3
"""Two command-driver processes share one song through a small sequencer of this script, as the
Hub would: A shares its song and edits it; each outgoing change of A is given the next sequence
number, received by B and acknowledged to A. Both copies must then report the same checksum,
and the song files both save must read the same.

usage: collab_two_peers.py <command-driver> <songfile> <scratch folder>
"""

import json
import os
import shutil
import subprocess
import sys


class Peer:
    def __init__(self, driver, home):
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ)
        env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
        self.proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def call(self, cmd, **args):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit(f"{cmd}: the driver ended without an answer")
            reply = json.loads(line)
            if "event" in reply:
                continue
            if "error" in reply:
                raise SystemExit(f"{cmd}: {reply['error']}")
            return reply["ok"]

    def close(self):
        self.proc.stdin.close()
        if self.proc.wait(timeout=120) != 0:
            raise SystemExit("a driver ended with an error")


def note(track, space, fret):
    return {"op": "setNote", "track": track, "space": space, "string": 0, "value": {"fret": fret}}


def main():
    driver, songfile, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    a = Peer(driver, f"{scratch}/a")
    b = Peer(driver, f"{scratch}/b")
    seq = 0

    a.call("new_document", bars=4, spaces=16)
    a.call("edit", edits=[note(0, 0, 3)], merge=False)
    a.call("collab_attach", me="a", seq=seq, nextN=0)
    snap = a.call("collab_snapshot")
    b.call("new_document", bars=2, spaces=16)
    b.call("collab_join", me="b", nextN=0, snapshotSeq=snap["seq"],
           snapshot={"song": snap["song"], "project": snap["project"]}, changes=[])

    a.call("edit", edits=[note(0, 5, 7), note(0, 9, 12)], merge=False)
    a.call("edit", edits=[note(0, 2, 1)], merge=False)
    sent = 0
    while True:
        change = a.call("collab_outgoing")
        if change is None:
            break
        seq += 1
        b.call("collab_receive", seq=seq, change=change)
        a.call("collab_acked", n=change["id"]["n"], seq=seq)
        sent += 1
    if sent < 3:
        raise SystemExit(f"only {sent} changes went out")

    sa, sb = a.call("collab_status"), b.call("collab_status")
    if (sa["seq"], sa["pending"]) != (seq, 0) or sb["seq"] != seq:
        raise SystemExit(f"the sequence is off: {sa} {sb}")
    if sa["checksum"] != sb["checksum"]:
        raise SystemExit(f"the checksums differ: {sa['checksum']} {sb['checksum']}")

    reads = []
    for peer, name in ((a, "a"), (b, "b")):
        path = f"{scratch}/{name}.kve"
        peer.call("save", path=path)
        out = subprocess.run([songfile, "read", path], capture_output=True, text=True, check=True).stdout
        reads.append(out)
    a.close()
    b.close()
    if reads[0] != reads[1]:
        raise SystemExit("the two saved songs read differently:\n" + reads[0] + "\n---\n" + reads[1])
    if '"note_count": 4' not in reads[0]:
        raise SystemExit("the shared song lacks the edits:\n" + reads[0])
    print(f"{sent} changes, checksum {sa['checksum']}: both copies agree")


if __name__ == "__main__":
    main()
