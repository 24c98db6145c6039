"""The Markdown check against small trees: a sound one passes, and each planted fault is found."""

import importlib.util
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parent.parent / "check_docs.py"
spec = importlib.util.spec_from_file_location("check_docs", SCRIPT)
check_docs = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_docs)

README = """# Tree

See [the map](ARCHITECTURE.md#the-layers), [libs](libs/a/README.md) and [a heading](#where-things-are).

## Where things are

| folder | what it holds |
|---|---|
| [`libs/a`](libs/a/README.md) | a library |
| `tools` | tools |
"""

ARCH = """# Map

## The layers

Back to the [README](README.md).
"""


def sound_tree(root: Path) -> None:
    (root / "libs" / "a").mkdir(parents=True)
    (root / "tools").mkdir()
    (root / "README.md").write_text(README, encoding="utf-8")
    (root / "ARCHITECTURE.md").write_text(ARCH, encoding="utf-8")
    (root / "libs" / "a" / "README.md").write_text("# a\n\nUp: [root](../../README.md).\n", encoding="utf-8")


def run(root: Path, capsys) -> tuple[int, str]:
    code = check_docs.main(["check_docs.py", str(root)])
    return code, capsys.readouterr().out


def test_a_sound_tree_passes(tmp_path, capsys):
    sound_tree(tmp_path)
    assert run(tmp_path, capsys) == (0, "")


def append(path: str, text: str):
    def plant(root: Path) -> None:
        with open(root / path, "a", encoding="utf-8") as f:
            f.write(text)
    return plant


def write(path: str, text: str):
    def plant(root: Path) -> None:
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text, encoding="utf-8")
    return plant


def replace(path: str, old: str, new: str):
    def plant(root: Path) -> None:
        text = (root / path).read_text(encoding="utf-8")
        assert old in text
        (root / path).write_text(text.replace(old, new), encoding="utf-8")
    return plant


# (what is planted, the text the fault line must hold)
FAULTS = [
    (append("libs/a/README.md", "A [broken link](missing.md).\n"), "libs/a/README.md:4: link `missing.md` names nothing"),
    (append("ARCHITECTURE.md", "A [folder](libs/b/).\n"), "link `libs/b/` names nothing"),
    (append("ARCHITECTURE.md", "[Anchor](README.md#nowhere)\n"), "link `README.md#nowhere` names no heading of README.md"),
    (append("README.md", "[Here](#no-such-heading)\n"), "link `#no-such-heading` names no heading"),
    (append("README.md", "[Out](../elsewhere.md)\n"), "link `../elsewhere.md` leaves the tree"),
    (write("docs/deep/page.md", "# Page\n\n[Up](../../../README.md)\n"), "leaves the tree"),
    (replace("README.md", "| `tools` | tools |", "| `tools` | tools |\n| `bench` | none |"),
     "the table names `bench`, which does not exist"),
    (write("plugin/README.md", "# plugin\n"), "does not name the top-level folder `plugin`"),
]


@pytest.mark.parametrize("plant,expected", FAULTS)
def test_each_planted_fault_is_found(tmp_path, capsys, plant, expected):
    sound_tree(tmp_path)
    plant(tmp_path)
    code, out = run(tmp_path, capsys)
    assert code == 1
    assert expected in out


# Text that looks like a link but is code, or points outside the tree on purpose, is not checked.
NOT_LINKS = [
    "Inline `[code](missing.md)` span.\n",
    "```\n[fenced](missing.md)\n```\n",
    "\n    [indented](missing.md)\n",
    "[web](https://example.invalid/missing.md) and [mail](mailto:a@example.invalid)\n",
]


@pytest.mark.parametrize("text", NOT_LINKS)
def test_code_and_outside_addresses_are_left_alone(tmp_path, capsys, text):
    sound_tree(tmp_path)
    append("ARCHITECTURE.md", text)(tmp_path)
    assert run(tmp_path, capsys) == (0, "")


def test_build_output_and_installed_packages_are_not_read(tmp_path, capsys):
    sound_tree(tmp_path)
    write("build/debug/notes.md", "[broken](missing.md)\n")(tmp_path)
    write("tools/node_modules/pkg/README.md", "[broken](missing.md)\n")(tmp_path)
    assert run(tmp_path, capsys) == (0, "")


def test_repeated_headings_take_numbered_anchors(tmp_path, capsys):
    sound_tree(tmp_path)
    append("ARCHITECTURE.md", "\n## The layers\n\n[second](#the-layers-1) [third](#the-layers-2)\n")(tmp_path)
    code, out = run(tmp_path, capsys)
    assert code == 1
    assert "#the-layers-2" in out and "#the-layers-1`" not in out

