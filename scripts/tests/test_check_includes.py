"""scripts/check_includes.py over small planted trees: each case writes a few files, runs the
script as the test run does and compares its exit status and the faults it names."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "check_includes.py"
ORDER = "base,core,audio"


def plant(root: Path, files: dict[str, str]) -> None:
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(root: Path, *args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=root, capture_output=True, text=True, check=False)


# (files, whether the check passes, texts its output must hold)
TREES = {
    "folders in layers": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": '#include "c/z.hpp"\n', "c/z.hpp": ""},
        True, []),
    "two folders including each other": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": "", "b/w.cpp": '\n#include "a/v.hpp"\n', "a/v.hpp": ""},
        False, ["2 folders include each other: a b", "a -> b: a/x.cpp:1", "b -> a: b/w.cpp:2"]),
    "three folders in a ring, one beside them": (
        {"a/x.hpp": '#include "b/y.hpp"\n', "b/y.hpp": '#include "c/z.hpp"\n',
         "c/z.hpp": '# include "a/x.hpp"\n', "d/u.cpp": '#include "a/x.hpp"\n'},
        False, ["3 folders include each other: a b c"]),
    "a subfolder and its parent": (
        {"a/x.cpp": '#include "a/b/y.hpp"\n', "a/b/y.hpp": '#include "a/x.hpp"\n', "a/x.hpp": ""},
        False, ["2 folders include each other: a a/b"]),
    # a/x.cpp's "sub/y.hpp" is a/sub/y.hpp (found beside it first), not the top folder sub/.
    "an include found beside the file before the root": (
        {"a/x.cpp": '#include "sub/y.hpp"\n', "a/sub/y.hpp": "", "sub/y.hpp": "",
         "sub/s.cpp": '#include "a/x.hpp"\n', "a/x.hpp": ""},
        True, []),
    "includes of other libraries and angle includes": (
        {"a/x.cpp": '#include <b/y.hpp>\n#include "gtk/gtk.h"\n', "b/y.hpp": '#include "a/x.hpp"\n', "a/x.hpp": ""},
        True, []),
    # b/y.hpp declares f(), which only a/w.cpp defines: b needs a at link time, and a includes b.
    "a declaration defined in another folder": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": 'namespace n {\nconst std::vector<E>& f(int a,\n    int b);\n}\n',
         "a/w.cpp": 'namespace n {\nconst std::vector<E>& f(int a, int b) {\n    return g(a);\n}\n}\n'},
        False, ["2 folders include each other: a b", "b -> a: b/y.hpp declares f(), defined in a/w.cpp"]),
    "a declaration defined beside its header": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": 'int f(int a);\n', "b/y.cpp": 'int f(int a) {\n    return a;\n}\n',
         "b/z.cpp": '#include "a/x.hpp"\n', "a/x.hpp": ''},
        False, ["2 folders include each other: a b", "b -> a: b/z.cpp:1"]),
    # A name declared in two headers, or defined twice, is some overload or namespace's own: no tie.
    "a name declared or defined more than once": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": 'int f(int a);\nint g();\n', "c/v.hpp": 'int f(double a);\n',
         "a/w.cpp": 'int f(int a) {\n    return a;\n}\nint g() { return 1; }\n', "c/g.cpp": 'int g() { return 2; }\n'},
        True, []),
    "declarations in comments, calls and members": (
        {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": '// int f(int a);\nstruct S {\n    int f(int a);\n};\n',
         "a/w.cpp": 'int S::f(int a) {\n    return a;\n}\n'},
        True, []),
    "an include in a comment": (
        {"a/x.cpp": '// #include "b/y.hpp"\n', "b/y.hpp": '#include "a/x.hpp"\n', "a/x.hpp": ""},
        True, []),
}


@pytest.mark.parametrize("case", TREES, ids=list(TREES))
def test_tree(tmp_path: Path, case: str) -> None:
    files, passes, texts = TREES[case]
    plant(tmp_path / "src", files)
    result = run(tmp_path, "--tree", "src")
    assert result.returncode == (0 if passes else 1), result.stdout + result.stderr
    for text in texts:
        assert text in result.stdout


# (files, whether the check passes, texts its output must hold) for --families src cmd root
FAMILIES = {
    "each family its own, the root all of them": (
        {"cmd/a/x.cpp": '#include "cmd/a/x.hpp"\n#include "low/u.hpp"\n', "cmd/a/x.hpp": "",
         "cmd/b/y.cpp": '#include "cmd/b/sub/z.hpp"\n', "cmd/b/sub/z.hpp": "", "low/u.hpp": "",
         "root/r.cpp": '#include "cmd/a/x.hpp"\n#include "cmd/b/sub/z.hpp"\n'},
        True, []),
    "one family including another": (
        {"cmd/a/x.cpp": '#include "cmd/b/y.hpp"\n', "cmd/b/y.hpp": ""},
        False, ["src/cmd/a/x.cpp:1: includes cmd/b/y.hpp of the family cmd/b from the family cmd/a"]),
    "a family's sub-folder including another family": (
        {"cmd/a/deep/x.hpp": '\n#include "cmd/b/y.hpp"\n', "cmd/b/y.hpp": ""},
        False, ["src/cmd/a/deep/x.hpp:2: includes cmd/b/y.hpp of the family cmd/b from the family cmd/a"]),
    "a feature folder including a family": (
        {"feature/f.cpp": '#include "cmd/a/x.hpp"\n', "cmd/a/x.hpp": ""},
        False, ["src/feature/f.cpp:1: includes cmd/a/x.hpp of the family cmd/a from outside the families"]),
    "a folder whose name starts as the root's": (
        {"rooted/f.cpp": '#include "cmd/a/x.hpp"\n', "cmd/a/x.hpp": ""},
        False, ["from outside the families"]),
    # a header straight in cmd/ belongs to no family, and a family's "x.hpp" found beside it is its own.
    "a header of the families' folder itself and one found beside": (
        {"cmd/common.hpp": "", "cmd/a/x.cpp": '#include "cmd/common.hpp"\n#include "x.hpp"\n', "cmd/a/x.hpp": "",
         "feature/f.cpp": '#include "cmd/common.hpp"\n'},
        True, []),
}


@pytest.mark.parametrize("case", FAMILIES, ids=list(FAMILIES))
def test_families(tmp_path: Path, case: str) -> None:
    files, passes, texts = FAMILIES[case]
    plant(tmp_path / "src", files)
    result = run(tmp_path, "--families", "src", "cmd", "root")
    assert result.returncode == (0 if passes else 1), result.stdout + result.stderr
    for text in texts:
        assert text in result.stdout


def library(name: str, includes: list[str]) -> dict[str, str]:
    return {f"{name}/CMakeLists.txt": "",
            f"{name}/src/{name}.cpp": "".join(f'#include "{i}"\n' for i in includes),
            f"{name}/include/ortle/{name}/{name}.hpp": ""}


LIBRARIES = {
    "each including those below it": (
        {**library("base", ["ortle/base/base.hpp"]), **library("core", ["ortle/base/base.hpp"]),
         **library("audio", ["ortle/core/core.hpp", "ortle/base/base.hpp"])},
        True, []),
    "a library including one above it": (
        {**library("base", []), **library("core", ["ortle/base/base.hpp", "ortle/audio/audio.hpp"]),
         **library("audio", [])},
        False, ["libs/core/src/core.cpp:2: libs/core includes ortle/audio/audio.hpp, and audio is above core"]),
    "two libraries including each other": (
        {**library("base", ["ortle/core/core.hpp"]), **library("core", ["ortle/base/base.hpp"]), **library("audio", [])},
        False, ["libs/base includes ortle/core/core.hpp, and core is above base"]),
    "an include of a library not in the order": (
        {**library("base", []), **library("core", ["ortle/net/net.hpp"]), **library("audio", [])},
        False, ["libs/core includes ortle/net/net.hpp, of a library not in the order"]),
    "a library the order leaves out": (
        {**library("base", []), **library("core", []), **library("audio", []), **library("net", [])},
        False, ["libs/net is not in the library order (base,core,audio)"]),
    "a library the order names but the tree lacks": (
        {**library("base", []), **library("audio", ["ortle/base/base.hpp"])},
        True, []),
}


@pytest.mark.parametrize("case", LIBRARIES, ids=list(LIBRARIES))
def test_libraries(tmp_path: Path, case: str) -> None:
    files, passes, texts = LIBRARIES[case]
    plant(tmp_path / "libs", files)
    result = run(tmp_path, "--libs", "libs", "--order", ORDER)
    assert result.returncode == (0 if passes else 1), result.stdout + result.stderr
    for text in texts:
        assert text in result.stdout


def test_order_as_cmake_list(tmp_path: Path) -> None:
    plant(tmp_path / "libs", {**library("base", ["ortle/core/core.hpp"]), **library("core", [])})
    assert run(tmp_path, "--libs", "libs", "--order", "base;core").returncode == 1
    assert run(tmp_path, "--libs", "libs", "--order", "core;base").returncode == 0


def test_both_checks_in_one_run_report_both(tmp_path: Path) -> None:
    plant(tmp_path / "libs", {**library("base", ["ortle/core/core.hpp"]), **library("core", [])})
    plant(tmp_path / "src", {"a/x.cpp": '#include "b/y.hpp"\n', "b/y.hpp": '#include "a/x.cpp"\n'})
    result = run(tmp_path, "--tree", "src", "--libs", "libs", "--order", "base,core")
    assert result.returncode == 1
    assert "folders include each other" in result.stdout
    assert "core is above base" in result.stdout


@pytest.mark.parametrize("args", [[], ["--libs", "libs"]])
def test_nothing_to_check_is_a_usage_fault(tmp_path: Path, args: list[str]) -> None:
    (tmp_path / "libs").mkdir()
    assert run(tmp_path, *args).returncode == 2
