"""scripts/audio_call_graph.py over small planted trees compiled by clang: an entry point in a
marked file whose calls reach a file that is not marked, or a call that allocates, locks or does
I/O, fails the check; a listed known fault does not."""

from __future__ import annotations

import json
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "audio_call_graph.py"
MARK = "// The output on the audio thread: nothing here allocates, locks or does I/O.\n"

pytestmark = pytest.mark.skipif(shutil.which("clang++") is None, reason="needs clang++")

ENTRY = MARK + '#include "mix.hpp"\nvoid render_output(float* out, int n) { mix(out, n); }\n'
HEADER = "#pragma once\nvoid mix(float* out, int n);\n"
MIX_MARKED = MARK + '#include "mix.hpp"\nvoid mix(float* out, int n) { for (int i = 0; i < n; ++i) out[i] = 0; }\n'
MIX_UNMARKED = '#include "mix.hpp"\nvoid mix(float* out, int n) { for (int i = 0; i < n; ++i) out[i] = 0; }\n'
MIX_ALLOCATES = (MARK + '#include <cstdlib>\n#include "mix.hpp"\n'
                 "void mix(float* out, int n) { float* b = static_cast<float*>(std::malloc(4)); out[0] = *b; "
                 "std::free(b); (void)n; }\n")
MIX_WRITES = (MARK + '#include <unistd.h>\n#include "mix.hpp"\n'
              'void mix(float* out, int n) { ::write(2, "x", 1); out[0] = 0; (void)n; }\n')

# (the mix file, whether the check passes, texts its output must hold)
CASES = {
    "an entry point whose calls stay in marked files": (MIX_MARKED, True, ["holds the rule"]),
    "a call into a file that is not marked": (
        MIX_UNMARKED, False, ["src/mix.cpp:2: mix(float*, int) runs on the audio thread (called by render_output(float*, int)) but its file is not marked"]),
    "a planted allocation": (MIX_ALLOCATES, False, ["mix(float*, int) runs on the audio thread and calls malloc, which allocates"]),
    "a planted write": (MIX_WRITES, False, ["mix(float*, int) runs on the audio thread and calls write, which does I/O"]),
}


def plant(root: Path, mix: str) -> Path:
    src = root / "src"
    src.mkdir(parents=True)
    (src / "output_audio.cpp").write_text(ENTRY)
    (src / "mix.hpp").write_text(HEADER)
    (src / "mix.cpp").write_text(mix)
    build = root / "build"
    build.mkdir()
    commands = [{"directory": str(build), "file": str(src / name),
                 "command": f"/usr/bin/c++ -I{src} -std=c++20 -Wall -O2 -g -o {name}.o -c {src / name}"}
                for name in ("output_audio.cpp", "mix.cpp")]
    (build / "compile_commands.json").write_text(json.dumps(commands))
    return build


def run(root: Path, build: Path, known: str = "") -> subprocess.CompletedProcess[str]:
    known_file = root / "known.txt"
    known_file.write_text(known)
    return subprocess.run([sys.executable, str(SCRIPT), "--build", str(build), "--tree", str(root / "src"),
                           "--root", str(root), "--known", str(known_file), "--jobs", "2"],
                          capture_output=True, text=True, check=False)


@pytest.mark.parametrize("name", list(CASES))
def test_planted_calls(tmp_path: Path, name: str) -> None:
    mix, passes, texts = CASES[name]
    build = plant(tmp_path, mix)
    done = run(tmp_path, build)
    assert (done.returncode == 0) == passes, done.stdout + done.stderr
    for text in texts:
        assert text in done.stdout, done.stdout


def test_a_known_fault_is_reported_apart_and_does_not_fail(tmp_path: Path) -> None:
    build = plant(tmp_path, MIX_UNMARKED)
    done = run(tmp_path, build, known="file src/mix.cpp\n")
    assert done.returncode == 0, done.stdout + done.stderr
    assert "1 known faults" in done.stdout
