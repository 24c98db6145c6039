#!/usr/bin/env python3
"""Two command-driver processes share one song through a small sequencer of this script, as the
Hub would: A shares its song and edits it; each outgoing change of A is given the next sequence
number, received by B and acknowledged to A. Both copies must then report the same checksum,
and the song files both save must read the same.

usage: collab_two_peers.py <command-driver> <songfile> <scratch folder>
"""

import shutil
import subprocess
import sys

from driver_process import Driver


def note(track, space, fret):
    return {"op": "setNote", "track": track, "space": space, "string": 0, "value": {"fret": fret}}


def main():
    driver, songfile, scratch = sys.argv[1:4]
    shutil.rmtree(scratch, ignore_errors=True)
    a = Driver(driver, f"{scratch}/a")
    b = Driver(driver, f"{scratch}/b")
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
