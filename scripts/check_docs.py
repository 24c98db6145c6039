#!/usr/bin/env python3
"""Checks the repository's Markdown: every relative link resolves (the file or folder exists inside
the tree, and a "#anchor" names a heading of the Markdown file it points into), every folder the
root README's table names exists, and every top-level folder of the tree is named there.

    scripts/check_docs.py [ROOT]

Prints one line per fault ("path:line: …") and exits with 1 when there is any, 0 otherwise.
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

# Folders that are not part of the tree's text: build output, installed packages, caches.
SKIPPED_DIRS = {".git", "node_modules", ".cache", "__pycache__"}
SKIPPED_TOP = re.compile(r"^(build|build-.*|Testing)$")

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*(<[^>]*>|[^()\s]*(?:\([^()\s]*\)[^()\s]*)*)(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
TABLE_HEAD = re.compile(r"^\|\s*folder\s*\|")


def markdown_files(root: Path) -> list[Path]:
    found = []
    for here, dirs, files in os.walk(root):
        rel = Path(here).relative_to(root)
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIPPED_DIRS and not (rel == Path(".") and SKIPPED_TOP.match(d)))
        found.extend(Path(here) / f for f in sorted(files) if f.endswith(".md"))
    return found


def prose_lines(text: str):
    """(line number, line) of the text outside fenced and indented code blocks, code spans removed."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        marker = re.match(r"^(```+|~~~+)", stripped)
        if fence:
            if marker and stripped.startswith(fence):
                fence = None
            previous_blank = False
            continue
        if marker:
            fence = marker.group(1)
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and (previous_blank or in_indented):
            in_indented = True
            continue
        in_indented = False
        previous_blank = line.strip() == ""
        yield number, CODE_SPAN.sub("", line)


def slug(heading: str) -> str:
    """The anchor a heading gets: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path: Path, cache: dict[Path, set[str]]) -> set[str]:
    if path not in cache:
        seen: dict[str, int] = {}
        names = set()
        text = path.read_text(encoding="utf-8", errors="replace")
        fence = None
        for line in text.split("\n"):
            stripped = line.lstrip()
            marker = re.match(r"^(```+|~~~+)", stripped)
            if fence:
                if marker and stripped.startswith(fence):
                    fence = None
                continue
            if marker:
                fence = marker.group(1)
                continue
            m = HEADING.match(line)
            if not m:
                continue
            base = slug(m.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            names.add(base if count == 0 else f"{base}-{count}")
        cache[path] = names
    return cache[path]


def check_links(root: Path) -> list[str]:
    faults = []
    cache: dict[Path, set[str]] = {}
    resolved_root = root.resolve()
    for md in markdown_files(root):
        text = md.read_text(encoding="utf-8", errors="replace")
        where = md.relative_to(root)
        for number, line in prose_lines(text):
            for m in LINK.finditer(line):
                target = m.group(1).strip("<>")
                if not target or SCHEME.match(target) or target.startswith("//"):
                    continue
                path_part, _, anchor = target.partition("#")
                if path_part:
                    base = root if path_part.startswith("/") else md.parent
                    dest = (base / path_part.lstrip("/")).resolve()
                    try:
                        dest.relative_to(resolved_root)
                    except ValueError:
                        faults.append(f"{where}:{number}: link `{target}` leaves the tree")
                        continue
                    if not dest.exists():
                        faults.append(f"{where}:{number}: link `{target}` names nothing")
                        continue
                else:
                    dest = md
                if anchor and dest.suffix == ".md" and dest.is_file() and anchor not in anchors(dest, cache):
                    faults.append(f"{where}:{number}: link `{target}` names no heading of {dest.name}")
    return faults


def table_folders(readme: Path) -> list[tuple[int, str]]:
    """(line number, path) of each row of the root README's folder table."""
    rows = []
    in_table = False
    for number, line in enumerate(readme.read_text(encoding="utf-8").split("\n"), 1):
        if TABLE_HEAD.match(line):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            if rows:
                break
            continue
        first = line.split("|")[1].strip()
        if set(first) <= set("-: "):
            continue
        m = re.search(r"`([^`]+)`", first) or re.search(r"\[([^\]]+)\]", first)
        rows.append((number, (m.group(1) if m else first).strip().rstrip("/")))
    return rows


def top_level_folders(root: Path) -> list[str]:
    """The tree's top-level folders: those git tracks files in, else every folder but build output."""
    if (root / ".git").exists():
        try:
            listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                                    capture_output=True).stdout.decode("utf-8", "replace")
            return sorted({p.split("/", 1)[0] for p in listed.split("\0") if "/" in p})
        except (OSError, subprocess.CalledProcessError):
            pass
    return sorted(d.name for d in root.iterdir()
                  if d.is_dir() and d.name not in SKIPPED_DIRS and not SKIPPED_TOP.match(d.name))


def check_table(root: Path) -> list[str]:
    readme = root / "README.md"
    if not readme.is_file():
        return ["README.md: missing"]
    rows = table_folders(readme)
    if not rows:
        return ["README.md: no table with a `folder` column"]
    faults = [f"README.md:{n}: the table names `{p}`, which does not exist"
              for n, p in rows if not (root / p).exists()]
    named = {p for _, p in rows}
    for folder in top_level_folders(root):
        if not any(p == folder or p.startswith(folder + "/") for p in named):
            faults.append(f"README.md: the table does not name the top-level folder `{folder}`")
    return faults


def main(argv: list[str]) -> int:
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    faults = check_links(root) + check_table(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
