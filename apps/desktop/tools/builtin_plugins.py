#!/usr/bin/python3
"""Lays out the built-in plug-in folder of the program's resources: the built Fernhollow.vst3
bundle, the licence texts its catalogue names, and builtin.json, the catalogue record of
fernhollow.json with every file of the bundle and its SHA-256 added.

    builtin_plugins.py --bundle DIR --record fernhollow.json --licence NAME=FILE... --out FOLDER
"""

import argparse
import hashlib
import json
import os
import shutil
import sys


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--licence", action="append", default=[], help="relative name=source file")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.record, encoding="utf-8") as f:
        record = json.load(f)
    bundle_name = record["bundle"]
    os.makedirs(args.out, exist_ok=True)

    # The bundle is copied whole, links kept as links, so the folder holds what an installation does.
    target = os.path.join(args.out, bundle_name)
    staging = target + ".new"
    shutil.rmtree(staging, ignore_errors=True)
    shutil.copytree(args.bundle, staging, symlinks=True)
    shutil.rmtree(target, ignore_errors=True)
    os.replace(staging, target)

    for entry in args.licence:
        name, _, source = entry.partition("=")
        destination = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        with open(source, "rb") as f:
            write_if_changed(destination, f.read())

    files = []
    for root, dirs, names in os.walk(target):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            relative = os.path.relpath(path, args.out).replace(os.sep, "/")
            files.append({"path": relative, "sha256": sha256_of(path)})
    record["files"] = files
    text = json.dumps({"plugins": [record]}, indent=2, ensure_ascii=False) + "\n"
    write_if_changed(os.path.join(args.out, "builtin.json"), text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
