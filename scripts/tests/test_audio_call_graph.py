"""scripts/audio_call_graph.py over small planted trees compiled by clang: an entry point in a
marked file whose calls reach a file that is not marked, or a call that allocates, locks or does
I/O (itself or inside the standard library), fails the check; an allowed call passes and is not
followed, and an allowance that meets no call fails the strict check."""

from __future__ import annotations

import importlib.util
import json
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "audio_call_graph.py"
MARK = "// The output on the audio thread: nothing here allocates, locks or does I/O.\n"

spec = importlib.util.spec_from_file_location("audio_call_graph", SCRIPT)
assert spec is not None and spec.loader is not None
audio_call_graph = importlib.util.module_from_spec(spec)
spec.loader.exec_module(audio_call_graph)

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

MIX_LOCKS = (MARK + '#include <pthread.h>\n#include "mix.hpp"\n'
             "static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;\n"
             "void mix(float* out, int n) { pthread_mutex_lock(&m); out[0] = 0; pthread_mutex_unlock(&m); (void)n; }\n")
MIX_GROWS = (MARK + '#include <vector>\n#include "mix.hpp"\n'
             "static std::vector<float> kept;\nvoid mix(float* out, int n) { kept.push_back(out[0]); (void)n; }\n")
MIX_TWO_CALLERS = (MARK + '#include <cstdlib>\n#include "mix.hpp"\n'
                   "void first(float* out) { std::free(std::malloc(4)); out[0] = 0; }\n"
                   "void second(float* out) { std::free(std::malloc(8)); out[0] = 1; }\n"
                   "void mix(float* out, int n) { first(out); second(out); (void)n; }\n")
DEEP = '#include "mix.hpp"\nvoid deep(float* out) { out[0] = 0; }\n'
MIX_THROUGH = (MARK + '#include "mix.hpp"\nvoid deep(float* out);\n'
               "void mix(float* out, int n) { deep(out); (void)n; }\n")

# (the mix file, whether the check passes, texts its output must hold)
CASES = {
    "an entry point whose calls stay in marked files": (MIX_MARKED, True, ["holds the rule"]),
    "a call into a file that is not marked": (
        MIX_UNMARKED, False, ["src/mix.cpp:2: mix(float*, int) runs on the audio thread (called by render_output(float*, int)) but its file is not marked"]),
    "a planted allocation": (MIX_ALLOCATES, False, ["mix(float*, int) runs on the audio thread and calls malloc, which allocates"]),
    "a planted write": (MIX_WRITES, False, ["mix(float*, int) runs on the audio thread and calls write, which does I/O"]),
    "a planted lock": (MIX_LOCKS, False, ["mix(float*, int) runs on the audio thread and calls pthread_mutex_lock, which locks"]),
    "an allocation inside the standard library": (
        MIX_GROWS, False, ["mix(float*, int) runs on the audio thread and calls std::vector<float, std::allocator<float> >::push_back",
                           "which allocates (through operator new(unsigned long))"]),
    "a second caller of a forbidden call already reached": (
        MIX_TWO_CALLERS, False, ["first(float*) runs on the audio thread and calls malloc",
                                 "second(float*) runs on the audio thread and calls malloc"]),
    "an unmarked file reached through a marked one": (
        MIX_THROUGH, False, ["src/deep.cpp:2: deep(float*) runs on the audio thread (called by mix(float*, int)) but its file is not marked"]),
}


def plant(root: Path, mix: str) -> Path:
    src = root / "src"
    src.mkdir(parents=True)
    (src / "output_audio.cpp").write_text(ENTRY)
    (src / "mix.hpp").write_text(HEADER)
    (src / "mix.cpp").write_text(mix)
    (src / "deep.cpp").write_text(DEEP)
    build = root / "build"
    build.mkdir()
    commands = [{"directory": str(build), "file": str(src / name),
                 "command": f"/usr/bin/c++ -I{src} -std=c++20 -Wall -O2 -g -o {name}.o -c {src / name}"}
                for name in ("output_audio.cpp", "mix.cpp", "deep.cpp")]
    (build / "compile_commands.json").write_text(json.dumps(commands))
    return build


def run(root: Path, build: Path) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, str(SCRIPT), "--build", str(build), "--tree", str(root / "src"),
                           "--root", str(root), "--jobs", "2"],
                          capture_output=True, text=True, check=False)


@pytest.mark.parametrize("name", list(CASES))
def test_planted_calls(tmp_path: Path, name: str) -> None:
    mix, passes, texts = CASES[name]
    build = plant(tmp_path, mix)
    done = run(tmp_path, build)
    assert (done.returncode == 0) == passes, done.stdout + done.stderr
    for text in texts:
        assert text in done.stdout, done.stdout


# (the allowances, strict or not, the faults expected: texts each must hold, in order)
ALLOWANCES = {
    "an allowed forbidden call": ({("first(", "malloc"): "why"}, False, ["second(float*) runs on the audio thread and calls malloc"]),
    "every forbidden call allowed": ({("first(", "malloc"): "why", ("second(", "malloc"): "why"}, False, []),
    "an allowed call of ours is not followed": (
        {("first(", "malloc"): "why", ("mix(", "second("): "why"}, False, []),
    "an allowance that meets no call, strict": (
        {("first(", "malloc"): "why", ("second(", "malloc"): "why", ("mix(", "free"): "why"}, True,
        ["the allowance of free called by mix( meets no call the audio thread makes"]),
    "an allowance that meets no call, not strict": (
        {("first(", "malloc"): "why", ("second(", "malloc"): "why", ("mix(", "free"): "why"}, False, []),
}


@pytest.mark.parametrize("name", list(ALLOWANCES))
def test_allowances(tmp_path: Path, name: str) -> None:
    allowed, strict, expected = ALLOWANCES[name]
    build = plant(tmp_path, MIX_TWO_CALLERS)
    trees = [str(tmp_path / "src")]
    paths = audio_call_graph.compile_all(str(build), trees, 2, str(build))
    texts = [Path(p).read_text() for p in paths]
    faults = audio_call_graph.check(texts, trees, str(tmp_path), allowed=allowed, strict=strict)
    assert len(faults) == len(expected), faults
    for fault, text in zip(faults, expected):
        assert text in fault, faults


def test_the_real_allowances_each_give_a_reason() -> None:
    for (caller, callee), why in audio_call_graph.ALLOWED.items():
        assert caller and callee and len(why.split()) >= 5, (caller, callee, why)
