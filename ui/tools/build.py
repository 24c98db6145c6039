#!/usr/bin/env python3
"""Builds the front end into a build folder:

    build.py --ui UI --out OUT --cache CACHE --node NODE --npm NPM [--python PYTHON] [--tabarea-site URL]

1. Installs the Node packages from the committed lock (npm ci --ignore-scripts) when
   UI/node_modules was installed from another lock or not at all.
2. Draws the pictures and fonts (assets-src/draw.py) and runs vite build.
3. Leaves OUT/dist (the page, one script, one style sheet, the pictures and the tab font) and
   OUT/icons (the application icons), and rewrites OUT/ui.stamp only when they changed.

--tabarea-site is the address of the TabArea web site the TabArea panel links to (empty: no link).

Steps 2's results are kept in CACHE under a key made of every input, so another build folder
(another preset) with the same sources copies them instead of drawing and bundling again."""

from __future__ import annotations

import argparse
import contextlib
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# What goes into the bundle; tests and their helpers do not.
INPUT_FILES = ["package.json", "package-lock.json", "index.html", "vite.config.ts", "tsconfig.json", "tools/build.py"]
INPUT_TREES = ["src", "assets-src"]
KEEP_CACHED = 4


def is_input(rel: Path) -> bool:
    parts = rel.parts
    if any(p in ("tests", "testing", "__pycache__", "node_modules") for p in parts):
        return False
    name = parts[-1]
    return not (".test." in name or name.endswith(".pyc"))


def input_key(ui: Path, node: str, settings: dict[str, str]) -> str:
    digest = hashlib.sha256()
    version = subprocess.run([node, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    digest.update(f"node {version}\n".encode())
    for name, value in sorted(settings.items()):
        digest.update(f"{name}={value}\0".encode())
    files = [ui / f for f in INPUT_FILES]
    for tree in INPUT_TREES:
        files += sorted(p for p in (ui / tree).rglob("*") if p.is_file() and is_input(p.relative_to(ui)))
    for path in files:
        digest.update(str(path.relative_to(ui)).encode() + b"\0")
        digest.update(hashlib.sha256(path.read_bytes()).digest())
    return digest.hexdigest()[:32]


@contextlib.contextmanager
def locked(path: Path):
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w") as handle:
        fcntl.flock(handle, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(handle, fcntl.LOCK_UN)


def ensure_node_modules(ui: Path, npm: str, cache: Path) -> None:
    lock_hash = hashlib.sha256((ui / "package-lock.json").read_bytes()).hexdigest()
    stamp = ui / "node_modules" / ".tunvale-lock"
    with locked(cache / "npm.lock"):
        if stamp.exists() and stamp.read_text().strip() == lock_hash:
            return
        print("Installing the front end's Node packages from package-lock.json", flush=True)
        subprocess.run([npm, "ci", "--ignore-scripts", "--no-audit", "--no-fund"], cwd=ui, check=True)
        stamp.write_text(lock_hash + "\n")


def build_into(ui: Path, work: Path, node: str, python: str, settings: dict[str, str]) -> None:
    assets = work / "assets"
    subprocess.run([python, str(ui / "assets-src" / "draw.py"), "--out", str(assets), "--icons", str(work / "icons")], check=True)
    env = dict(os.environ, TUNVALE_UI_ASSETS=str(assets), TUNVALE_UI_OUT=str(work / "dist"), **settings)
    vite = ui / "node_modules" / "vite" / "bin" / "vite.js"
    subprocess.run([node, str(vite), "build", "--logLevel", "warn"], cwd=ui, env=env, check=True)
    shutil.rmtree(assets)


def prune(cache: Path, keep: str) -> None:
    entries = sorted((p for p in cache.glob("k-*") if p.is_dir()), key=lambda p: p.stat().st_mtime, reverse=True)
    for old in entries[KEEP_CACHED:]:
        if old.name != f"k-{keep}":
            shutil.rmtree(old, ignore_errors=True)


def replace_tree(source: Path, target: Path) -> None:
    fresh = target.with_name(target.name + ".new")
    shutil.rmtree(fresh, ignore_errors=True)
    shutil.copytree(source, fresh)
    stale = target.with_name(target.name + ".old")
    shutil.rmtree(stale, ignore_errors=True)
    if target.exists():
        target.rename(stale)
    fresh.rename(target)
    shutil.rmtree(stale, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ui", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--cache", required=True, type=Path)
    parser.add_argument("--node", required=True)
    parser.add_argument("--npm", required=True)
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--tabarea-site", default="")
    args = parser.parse_args()
    # The build's settings, handed to vite as environment variables (vite.config.ts reads them).
    settings = {"TUNVALE_TABAREA_SITE": args.tabarea_site}
    ui, out, cache = args.ui.resolve(), args.out.resolve(), args.cache.resolve()
    cache.mkdir(parents=True, exist_ok=True)
    out.mkdir(parents=True, exist_ok=True)

    ensure_node_modules(ui, args.npm, cache)
    key = input_key(ui, args.node, settings)
    entry = cache / f"k-{key}"
    if not (entry / "complete").exists():
        work = Path(tempfile.mkdtemp(prefix="work-", dir=cache))
        try:
            build_into(ui, work, args.node, args.python, settings)
            (work / "complete").write_text(key + "\n")
            try:
                work.rename(entry)
            except OSError:
                # Another build folder finished the same key first.
                if not (entry / "complete").exists():
                    raise
        finally:
            shutil.rmtree(work, ignore_errors=True)
    os.utime(entry)
    prune(cache, key)

    stamp = out / "ui.stamp"
    if stamp.exists() and stamp.read_text().strip() == key and (out / "dist" / "index.html").exists():
        return 0
    replace_tree(entry / "dist", out / "dist")
    replace_tree(entry / "icons", out / "icons")
    stamp.write_text(key + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
