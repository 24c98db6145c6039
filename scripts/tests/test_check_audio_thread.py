"""scripts/check_audio_thread.py over small planted trees: each case writes a few files, runs the
check (as the test run does, or with entry points of its own) and compares whether it passes and
the faults it names."""

from __future__ import annotations

import importlib.util
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "check_audio_thread.py"
MARK = "// The gain on the audio thread: nothing here allocates, locks or does I/O.\n"

spec = importlib.util.spec_from_file_location("check_audio_thread", SCRIPT)
assert spec is not None and spec.loader is not None
check_audio_thread = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_audio_thread)


def plant(root: Path, files: dict[str, str]) -> None:
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


# (files, whether the check passes, texts its output must hold)
TREES = {
    "a marked file of plain headers": (
        {"a/gain_audio.cpp": MARK + "#include <algorithm>\n#include <atomic>\n"}, True, []),
    "a marked file that locks": (
        {"a/gain_audio.cpp": MARK + "#include <cmath>\n#include <mutex>\n"},
        False, ["a/gain_audio.cpp:3: runs on the audio thread but includes <mutex>, which locks"]),
    "a marked file that writes a file": (
        {"a/meter.cpp": "// Audio thread: no allocation.\n#  include <fstream>\n"},
        False, ["a/meter.cpp:2: runs on the audio thread but includes <fstream>, which does I/O"]),
    "a marked header that waits": (
        {"a/ring.hpp": "// The ring's audio-thread side.\n#include <condition_variable>\n"},
        False, ["a/ring.hpp:2: runs on the audio thread but includes <condition_variable>, which waits"]),
    "a forbidden header whose line says why": (
        {"a/gain_audio.cpp": MARK + "#include <cstdio>  // audio thread: snprintf into a stack buffer\n"}, True, []),
    "a forbidden header whose comment says nothing of it": (
        {"a/gain_audio.cpp": MARK + "#include <cstdio>  // for snprintf\n"},
        False, ["includes <cstdio>, which does I/O"]),
    "an unmarked file that locks": (
        {"a/loader.cpp": "// Loads the gain's table.\n#include <mutex>\n#include <fstream>\n"}, True, []),
    "an audio-thread file name without the mark": (
        {"a/gain_audio.cpp": "// The gain.\n#include <algorithm>\n"},
        False, ["a/gain_audio.cpp:1: an audio-thread file whose first line does not say it runs on the audio thread"]),
    "an empty audio-thread file": (
        {"a/gain_audio.cpp": ""}, False, ["a/gain_audio.cpp:1: an audio-thread file whose first line"]),
    "the mark on the second line only": (
        {"a/gain.cpp": "// The gain.\n// On the audio thread.\n#include <mutex>\n"}, True, []),
    "a test's folder": (
        {"a/tests/fake_audio.cpp": "#include <thread>\n", "a/tests/t.cpp": MARK + "#include <thread>\n"}, True, []),
}


@pytest.mark.parametrize("name", list(TREES))
def test_tree(tmp_path: Path, name: str) -> None:
    files, passes, texts = TREES[name]
    plant(tmp_path, files)
    run = subprocess.run([sys.executable, str(SCRIPT), "--tree", "a", "--no-entries"], cwd=tmp_path,
                         capture_output=True, text=True, check=False)
    assert run.returncode == (0 if passes else 1), run.stdout + run.stderr
    for text in texts:
        assert text in run.stdout


ENTRY = ("the output callback", r"\bvoid render_output\(")

# (files, faults the check names for the entry point)
ENTRIES = {
    "defined in a marked file": (
        {"a/out.hpp": "void render_output(float* b);\n", "a/out.cpp": MARK + "void render_output(float* b) {}\n"}, []),
    "defined in an unmarked file": (
        {"a/out.cpp": "// The output.\nvoid render_output(float* b) {}\n"},
        ["a/out.cpp:1: holds the output callback but its first line does not say it runs on the audio thread"]),
    "declared in a header and defined nowhere": (
        {"a/out.hpp": "void render_output(float* b);\n"},
        ["the output callback (\\bvoid render_output\\() is defined nowhere"]),
    "named only in a comment": (
        {"a/out.cpp": "// void render_output(float* b) {} was here.\n"}, ["is defined nowhere"]),
    "defined only in a test": (
        {"a/tests/out.cpp": "void render_output(float* b) {}\n"}, ["is defined nowhere"]),
}


@pytest.mark.parametrize("name", list(ENTRIES))
def test_entry_point(tmp_path: Path, name: str) -> None:
    files, faults = ENTRIES[name]
    plant(tmp_path, files)
    found = check_audio_thread.check([str(tmp_path / "a")], [ENTRY])
    found = [f.replace(str(tmp_path) + "/", "") for f in found]
    assert len(found) == len(faults), found
    for fault, text in zip(found, faults):
        assert text in fault

