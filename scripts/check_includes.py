#!/usr/bin/env python3
"""Checks the layering that the #include "..." lines give.

  --tree DIR     every directory under DIR is a node, and an include from a file in one directory of
                 a header in another is an edge; the check fails on a cycle of directories (a set of
                 two or more that reach each other).
  --libs DIR --order base,json,...
                 each library DIR/<L> may include ortle/<M>/... only for an M listed before L; the
                 check fails on an include of a library at or above it, of one not in the order, and
                 on a library folder the order leaves out.
  --families TREE FOLDER ROOT
                 each directory directly under TREE/FOLDER is a family (of commands); a file in one
                 family may include no other family's header, and a file outside FOLDER may include
                 a family's header only from TREE/ROOT (the composition root that registers them).

A --tree also counts the ties that no include shows: a function that a header of one directory
declares at namespace scope and that only a source file of another directory defines ties the
header's directory to the definer's, as an include would (a caller of the header links against
it). Only names declared in one header and defined in one source file of the tree are followed,
so that overloads and same-named helpers of other namespaces give no false edge.

Only quoted includes are read (the project's own headers are all included that way). A quoted
include is found beside the including file first and then from the tree's root, as the compiler
does with the root on the include path; one found in neither is some other library's and ignored.
Exits 1 when a check fails, printing each fault with the file and line that make it.
"""

from __future__ import annotations

import argparse
import collections
import os
import re
import sys
from collections.abc import Iterable, Iterator

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.hpp', '.cpp', '.h', '.c')
# How many places are printed for one edge of a cycle before the rest are counted.
PLACES_SHOWN = 6


def includes(root: str) -> Iterator[tuple[str, int, str]]:
    """Every quoted include under root: (file relative to root, line number, included name)."""
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    if match := INCLUDE.match(line):
                        yield os.path.relpath(path, root), number, match.group(1)


COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
# A declaration or definition that starts a line (namespace scope: the tree indents nothing there):
# a return type, the name (qualified in a definition), the parameters (one level of parentheses
# within), then ';' for a declaration or '{' for a definition.
FUNCTION = re.compile(
    r'^(?![ \t#}]|(?:return|using|typedef|template|friend|static_assert|namespace|struct|class|enum|'
    r'extern|inline|constexpr|static|if|for|while|switch|else|do)\b)[\w:<>,*&\[\] \t]*?'
    r'\b(?:\w+::)*(\w+)\s*\((?:[^;{}()]|\([^;{}()]*\))*\)\s*(?:const\s*)?(?:noexcept\s*)?([;{])', re.M)


def declared_and_defined(root: str) -> tuple[dict[str, set[str]], dict[str, set[str]]]:
    """Function names declared in headers and defined in source files under root, each with the
    files (relative to root) that do so."""
    declared: dict[str, set[str]] = collections.defaultdict(set)
    defined: dict[str, set[str]] = collections.defaultdict(set)
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            header = name.endswith(('.hpp', '.h'))
            if not header and not name.endswith(('.cpp', '.c')):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as text:
                code = COMMENT.sub(lambda m: '""' if m.group(0).startswith('"') else ' ', text.read())
            relative = os.path.relpath(path, root)
            for match in FUNCTION.finditer(code):
                if match.group(2) == ';' and header:
                    declared[match.group(1)].add(relative)
                elif match.group(2) == '{' and not header:
                    defined[match.group(1)].add(relative)
    return declared, defined


def cycles(edges: Iterable[tuple[str, str]]) -> list[list[str]]:
    """The strongly connected components of more than one node, each sorted (Tarjan's algorithm,
    without recursion so that a deep tree cannot overflow Python's stack)."""
    graph: dict[str, set[str]] = collections.defaultdict(set)
    for source, target in edges:
        graph[source].add(target)
    nodes = sorted(set(graph) | {t for targets in graph.values() for t in targets})
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    on_stack: set[str] = set()
    found: list[list[str]] = []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)

    for start in nodes:
        if start in index:
            continue
        visit(start)
        work = [(start, iter(sorted(graph[start])))]
        while work:
            node, successors = work[-1]
            successor = next(successors, None)
            if successor is not None:
                if successor not in index:
                    visit(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                elif successor in on_stack:
                    low[node] = min(low[node], index[successor])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def resolve(root: str, including: str, name: str) -> str | None:
    """The included file relative to root, or None when it is not under root."""
    for base in (os.path.dirname(including), ''):
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith('..') and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check_tree(root: str) -> bool:
    """Prints each cycle of directories under root; True when there is none."""
    edges: dict[tuple[str, str], list[str]] = collections.defaultdict(list)
    for path, number, name in includes(root):
        target = resolve(root, path, name)
        if target is None:
            continue
        source_dir = os.path.dirname(path) or '.'
        target_dir = os.path.dirname(target) or '.'
        if source_dir != target_dir:
            edges[(source_dir, target_dir)].append(f'{path}:{number}')
    declared, defined = declared_and_defined(root)
    for name, headers in sorted(declared.items()):
        definers = defined.get(name, set())
        if len(headers) != 1 or len(definers) != 1:
            continue
        header, source = next(iter(headers)), next(iter(definers))
        header_dir = os.path.dirname(header) or '.'
        source_dir = os.path.dirname(source) or '.'
        if header_dir != source_dir:
            edges[(header_dir, source_dir)].append(f'{header} declares {name}(), defined in {source}')
    found = cycles(edges)
    for component in found:
        members = set(component)
        print(f'{root}: {len(component)} folders include each other: {" ".join(component)}')
        for (source, target), places in sorted(edges.items()):
            if source in members and target in members:
                shown = ' '.join(places[:PLACES_SHOWN])
                rest = f' and {len(places) - PLACES_SHOWN} more' if len(places) > PLACES_SHOWN else ''
                print(f'  {source} -> {target}: {shown}{rest}')
    return not found


def family_of(path: str, folder: str) -> str | None:
    """The family a path relative to the tree lies in (folder/<family>/...), or None outside."""
    parts = path.split('/')
    if len(parts) >= 3 and parts[0] == folder:
        return parts[1]
    return None


def check_families(root: str, folder: str, composer: str) -> bool:
    """Prints each include of a family's header from another family, or from outside the
    families but for the composition root; True when there is none."""
    good = True
    composer = composer.rstrip('/')
    for path, number, name in includes(root):
        target = resolve(root, path, name)
        if target is None:
            continue
        theirs = family_of(target, folder)
        if theirs is None:
            continue
        ours = family_of(path, folder)
        if ours == theirs:
            continue
        if ours is None and (path == composer or path.startswith(composer + '/')):
            continue
        where = f'the family {folder}/{ours}' if ours is not None else 'outside the families'
        print(f'{root}/{path}:{number}: includes {name} of the family {folder}/{theirs} from {where}')
        good = False
    return good


def check_libs(root: str, order: list[str]) -> bool:
    """Prints each include of a library that is not below the including one; True when none."""
    rank = {lib: position for position, lib in enumerate(order)}
    good = True
    present = sorted(e for e in os.listdir(root) if os.path.isfile(os.path.join(root, e, 'CMakeLists.txt')))
    for lib in present:
        if lib not in rank:
            print(f'{root}/{lib} is not in the library order ({",".join(order)})')
            good = False
    for lib in order:
        folder = os.path.join(root, lib)
        if not os.path.isdir(folder):
            continue
        for path, number, name in includes(folder):
            parts = name.split('/')
            if len(parts) < 3 or parts[0] != 'ortle' or parts[1] == lib:
                continue
            other = parts[1]
            if other not in rank:
                print(f'{folder}/{path}:{number}: {root}/{lib} includes {name}, of a library not in the order')
                good = False
            elif rank[other] > rank[lib]:
                print(f'{folder}/{path}:{number}: {root}/{lib} includes {name}, and {other} is above {lib}')
                good = False
    return good


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--tree', action='append', default=[], help='a source tree whose folders may not form a cycle')
    parser.add_argument('--libs', help='the folder of the libraries')
    parser.add_argument('--order', default='', help='the libraries, lowest first, split by commas or semicolons')
    parser.add_argument('--families', nargs=3, action='append', default=[], metavar=('TREE', 'FOLDER', 'ROOT'),
                        help='the folder of TREE whose sub-folders are families, and the composition root')
    args = parser.parse_args(argv)
    order = [lib for lib in re.split(r'[,;]', args.order) if lib]
    if args.libs and not order:
        parser.error('--libs needs --order')
    if not args.tree and not args.libs and not args.families:
        parser.error('nothing to check: give --tree or --libs')
    good = True
    for tree in args.tree:
        good = check_tree(tree) and good
    for tree, folder, composer in args.families:
        good = check_families(tree, folder, composer) and good
    if args.libs:
        good = check_libs(args.libs, order) and good
    return 0 if good else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
