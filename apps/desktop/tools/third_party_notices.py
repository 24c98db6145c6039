#!/usr/bin/python3
"""Gathers THIRD-PARTY-NOTICES.txt: the Debian copyright file of every package whose shared
libraries the given programs load (as ldd resolves them) and of the packages named with --package
(libraries linked statically or used as headers only), one section per package, by name.

    third_party_notices.py --out FILE [--package NAME...] PROGRAM...
"""

import argparse
import os
import subprocess
import sys

HEADER = """Third-party notices

Tunvale is built with the software of the Debian 12 packages below. Each section is that package's
copyright file as Debian ships it in /usr/share/doc/<package>/copyright: who holds the rights to the
software and under which licences it is distributed.
"""


def libraries_of(program):
    output = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    for line in output.splitlines():
        parts = line.split("=>")
        if len(parts) == 2:
            path = parts[1].strip().split(" (")[0].strip()
            if path.startswith("/"):
                yield os.path.realpath(path)


def dpkg_owners(paths):
    """The packages dpkg records for each of the paths it knows (one dpkg call for them all)."""
    owners = {}
    if not paths:
        return owners
    found = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True)
    for line in found.stdout.splitlines():
        names, _, path = line.partition(": ")
        owners.setdefault(path.strip(), set()).update(name.split(":")[0] for name in names.split(", "))
    return owners


def packages_of(paths):
    """The Debian package of each path; a path under /usr/lib is also looked for under /lib,
    where the packages of a merged /usr record some of their files."""
    paths = sorted(set(paths))
    owners = dpkg_owners(paths)
    unknown = [p[len("/usr"):] for p in paths if p not in owners and p.startswith("/usr/lib/")]
    owners.update(dpkg_owners(unknown))
    packages = set()
    for names in owners.values():
        packages.update(names)
    return packages


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--package", action="append", default=[])
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()

    paths = [lib for program in args.programs for lib in libraries_of(program)]
    packages = packages_of(paths) | set(args.package)
    sections = [HEADER]
    for name in sorted(packages):
        copyright_file = os.path.join("/usr/share/doc", name, "copyright")
        try:
            with open(copyright_file, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        sections.append("=" * 100 + "\n" + name + "\n" + "=" * 100 + "\n\n" + text.rstrip() + "\n")
    data = "\n".join(sections).encode("utf-8")
    try:
        with open(args.out, "rb") as f:
            if f.read() == data:
                return 0
    except OSError:
        pass
    with open(args.out + ".tmp", "wb") as f:
        f.write(data)
    os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
