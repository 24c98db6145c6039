"""scripts/test's second chance for tests that fail in the crowd, run against stand-ins: the script
itself in a folder of its own whose install-deps and jobs do nothing, with `cmake` and `ctest` on
PATH that build nothing and report the failures each case gives. A case is a series of runs
(the folder, and with it build/debug/forgiven.txt, is kept from one run to the next); each run
names the tests that fail in the crowd, those of them that fail alone too, and the arguments."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "test"

# ctest as scripts/test calls it: a run (with the arguments) that fails the crowd's failures and
# lists them as CTest does, and a run again of those alone (--rerun-failed) that fails when one
# of them fails alone too. Each call is logged, one JSON list of its arguments a line.
FAKE_CTEST = r"""#!/usr/bin/env python3
import json, os, sys
from pathlib import Path
plan = json.loads(Path(os.environ["FAKE_PLAN"]).read_text())
with open(os.environ["FAKE_CALLS"], "a") as calls:
    calls.write(json.dumps(sys.argv[1:]) + "\n")
if "--rerun-failed" in sys.argv:
    for name in plan["crowd"]:
        print(f"{name} ... {'Failed' if name in plan['alone'] else 'Passed'}")
    sys.exit(8 if plan["alone"] else 0)
temporary = Path("build/debug/Testing/Temporary")
temporary.mkdir(parents=True, exist_ok=True)
(temporary / "LastTestsFailed.log").unlink(missing_ok=True)
if plan["crowd"]:
    (temporary / "LastTestsFailed.log").write_text("".join(f"{i + 1}:{n}\n" for i, n in enumerate(plan["crowd"])))
    # Each test's output as CTest's log holds it, a passing neighbour's between.
    (temporary / "LastTest.log").write_text("".join(
        f"{i + 1}/9 Testing: {n}\nOutput:\nwhy {n} failed in the crowd\n\"{n}\" end time: now\n"
        f"{i + 2}/9 Testing: neighbour\nOutput:\nthe neighbour's own output\n\"neighbour\" end time: now\n"
        for i, n in enumerate(plan["crowd"])))
    sys.exit(8)
"""


@dataclass
class Run:
    crowd: list[str] = field(default_factory=list)  # the tests that fail in the crowd
    alone: list[str] = field(default_factory=list)  # those of them that fail alone too
    args: list[str] = field(default_factory=list)  # what is given to scripts/test
    passes: bool = True
    says: str = ""  # a line the output has
    hides: str = ""  # a text the output must not have
    forgiven_after: list[str] | None = None  # build/debug/forgiven.txt after the run; None: no file


CASES = {
    "a clean run forgives nothing": [Run(forgiven_after=None)],
    "one failing in the crowd and passing alone is forgiven and named": [
        Run(crowd=["ui_e2e_support"], says="run alone (timing-sensitive under load):\n  ui_e2e_support\n", forgiven_after=["ui_e2e_support"]),
    ],
    "a forgiven test's output in the crowd is shown": [
        Run(crowd=["ui_e2e_support"], says="in the crowd (the end of its output there; all of it in build/debug/crowd-LastTest.log)\n"
            "Output:\nwhy ui_e2e_support failed in the crowd\n", hides="the neighbour's own output",
            forgiven_after=["ui_e2e_support"]),
    ],
    "the same test forgiven in two runs in a row fails the second": [
        Run(crowd=["ui_e2e_support", "ui_e2e_automation"], forgiven_after=["ui_e2e_support", "ui_e2e_automation"]),
        Run(crowd=["ui_e2e_automation"], passes=False, says="forgiven in the run before this one too",
            forgiven_after=["ui_e2e_automation"]),
    ],
    "other tests forgiven in the next run pass": [
        Run(crowd=["ui_e2e_support"], forgiven_after=["ui_e2e_support"]),
        Run(crowd=["ui_e2e_automation"], forgiven_after=["ui_e2e_automation"]),
    ],
    "a clean whole run between two forgives the second": [
        Run(crowd=["ui_e2e_support"], forgiven_after=["ui_e2e_support"]),
        Run(forgiven_after=None),
        Run(crowd=["ui_e2e_support"], forgiven_after=["ui_e2e_support"]),
    ],
    "a clean run of a chosen few keeps the names of the run before": [
        Run(crowd=["ui_e2e_support"], forgiven_after=["ui_e2e_support"]),
        Run(args=["-R", "KveReader"], forgiven_after=["ui_e2e_support"]),
        Run(crowd=["ui_e2e_support"], passes=False, says="forgiven in the run before this one too",
            forgiven_after=["ui_e2e_support"]),
    ],
    "three are forgiven": [Run(crowd=["a", "b", "c"], forgiven_after=["a", "b", "c"])],
    "four failing in the crowd fail the run even when each passes alone": [
        Run(crowd=["a", "b", "c", "d"], passes=False, forgiven_after=None),
    ],
    "a test that fails alone too fails the run": [
        Run(crowd=["a", "b"], alone=["b"], passes=False, says="b ... Failed", forgiven_after=None),
    ],
}


def stage(folder: Path) -> tuple[Path, dict]:
    """A checkout of stand-ins around the real script; the script's path and the environment."""
    scripts = folder / "checkout" / "scripts"
    scripts.mkdir(parents=True)
    shutil.copy(SCRIPT, scripts / "test")
    (scripts / "install-deps").write_text("#!/bin/sh\nexit 0\n")
    (scripts / "jobs").write_text("#!/bin/sh\necho 1\n")
    tools = folder / "bin"
    tools.mkdir()
    (tools / "cmake").write_text("#!/bin/sh\nexit 0\n")
    (tools / "ctest").write_text(FAKE_CTEST)
    for path in (scripts / "test", scripts / "install-deps", scripts / "jobs", tools / "cmake", tools / "ctest"):
        path.chmod(0o755)
    env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}", FAKE_PLAN=str(folder / "plan.json"),
               FAKE_CALLS=str(folder / "calls.jsonl"))
    return scripts / "test", env


@pytest.mark.parametrize("runs", CASES.values(), ids=CASES.keys())
def test_forgiving(tmp_path, runs):
    script, env = stage(tmp_path)
    forgiven = script.parents[1] / "build" / "debug" / "forgiven.txt"
    for i, run in enumerate(runs):
        Path(env["FAKE_PLAN"]).write_text(json.dumps({"crowd": run.crowd, "alone": run.alone}))
        done = subprocess.run([str(script), *run.args], env=env, capture_output=True, text=True, timeout=60)
        output = done.stdout + done.stderr
        assert (done.returncode == 0) == run.passes, f"run {i + 1} exited {done.returncode}:\n{output}"
        if run.says:
            assert run.says in output, f"run {i + 1} did not say {run.says!r}:\n{output}"
        if run.hides:
            assert run.hides not in output, f"run {i + 1} said {run.hides!r}:\n{output}"
        if run.forgiven_after is None:
            assert not forgiven.exists(), f"run {i + 1} left {forgiven.read_text()!r}"
        else:
            assert forgiven.read_text().splitlines() == run.forgiven_after, f"run {i + 1}"


def test_the_failed_tests_run_again_one_at_a_time(tmp_path):
    script, env = stage(tmp_path)
    Path(env["FAKE_PLAN"]).write_text(json.dumps({"crowd": ["a"], "alone": []}))
    subprocess.run([str(script), "-R", "e2e"], env=env, capture_output=True, timeout=60, check=True)
    calls = [json.loads(line) for line in Path(env["FAKE_CALLS"]).read_text().splitlines()]
    assert len(calls) == 2, calls
    assert calls[0][-2:] == ["-R", "e2e"], calls
    assert "--rerun-failed" in calls[1] and calls[1][calls[1].index("-j") + 1] == "1", calls
