#!/usr/bin/env python3
"""Checks the audio-thread rule on calls: every function of ours that an audio-thread entry point
reaches lives in a file marked as audio-thread code, and every call it reaches that allocates,
locks or does I/O is listed below with its reason.

The call graph is the compiler's: each source file of the folders that hold the entry points
(`--tree`, as the build's compile_commands.json compiles it) is compiled again by clang to LLVM IR
at -O0 with line tables, so that no call is inlined away and each function knows its file. A call
is an edge from the calling function to the function it names (`call`/`invoke` of a known
symbol); a call through a pointer or a virtual function has no edge (an effect's `process`, which
the graph reaches through one, is an entry point of its own). A function defined in no compiled
file (the standard library's, a system library's) ends a path: a few of those allocate, lock or do
I/O (`FORBIDDEN_CALLS`), and reaching one is a fault unless the call is listed in `ALLOWED` with
its reason.

The entry points are those scripts/check_audio_thread.py names, found as it finds them; the
function that holds the matched line is the entry.

    audio_call_graph.py --build build/debug --tree libs/audio --tree libs/plughost --tree apps/plughost

  --jobs N      compilations at once (default 3)
  --ir DIR      a folder of .ll files to read instead of compiling (the tests' planted graphs)

Exits 1 when a check fails, printing each fault.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_audio_thread  # noqa: E402

# The symbols outside our code whose call allocates, locks or does I/O.
FORBIDDEN_CALLS = (
    (re.compile(r'^(_Znwm|_Znam|_ZnwmSt11align_val_t|_ZnamSt11align_val_t|malloc|calloc|realloc|'
                r'aligned_alloc|posix_memalign|strdup)$'), 'allocates'),
    (re.compile(r'^(pthread_mutex_lock|pthread_mutex_trylock|pthread_rwlock_\w*lock|pthread_cond_\w*wait|'
                r'_ZNSt5mutex4lockEv|sem_wait|sem_timedwait|pthread_join|_ZNSt6thread4joinEv)$'), 'locks or waits'),
    (re.compile(r'^(fopen|fopen64|fclose|fread|fwrite|fprintf|printf|puts|fputs|fflush|open|open64|read|write|'
                r'close|_ZNSo\w*|_ZNSi\w*|_ZSt4cout|_ZSt4cerr|_ZNSt13basic_filebuf\w*|'
                r'_ZNSt10filesystem\w*)$'), 'does I/O'),
)

# Calls reached from an entry point that allocate, lock or do I/O all the same: (the calling
# function's demangled name, a prefix of it, and the callee's symbol) → why.
ALLOWED: dict[tuple[str, str], str] = {}

# The faults the first run of this check found, each a file not yet marked or a call not yet
# reviewed (scripts/audio_call_graph_known.txt, one a line): they are reported apart and do not
# fail the check, so that what is new fails at once while the known ones are mended.
KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'audio_call_graph_known.txt')

KNOWN_HEAD = ('# The audio-thread call faults known when the call check came in: a file that the audio thread\n'
              '# reaches but is not marked ("file PATH"), or a call reached that allocates, locks or does I/O\n'
              '# ("call CALLER CALLEE", mangled). Each is to be mended (the file marked and its includes\n'
              '# checked, or the call moved off the audio thread or listed in ALLOWED with its reason) and\n'
              '# its line taken out; written by audio_call_graph.py --write-known.\n')

DEFINE = re.compile(r'^define [^@]*@("?[^"(]+"?)\(.*?(?:!dbg !(\d+))?\s*\{?\s*$')
CALL = re.compile(r'\b(?:call|invoke)\b[^@]*?@("?[\w.$]+"?)\(')
SUBPROGRAM = re.compile(r'^!(\d+) = distinct !DISubprogram\(.*?\bfile: !(\d+).*?\bline: (\d+)')
DIFILE = re.compile(r'^!(\d+) = !DIFile\(filename: "([^"]*)", directory: "([^"]*)"')


def read_ir(text: str) -> tuple[dict[str, tuple[str, int]], dict[str, set[str]]]:
    """The functions an IR text defines (symbol → file, line) and their calls (symbol → callees)."""
    files: dict[str, str] = {}
    programs: dict[str, tuple[str, int]] = {}
    for line in text.split('\n'):
        if line.startswith('!'):
            m = DIFILE.match(line)
            if m:
                files[m.group(1)] = os.path.normpath(os.path.join(m.group(3), m.group(2)))
                continue
            m = SUBPROGRAM.match(line)
            if m:
                programs[m.group(1)] = (m.group(2), int(m.group(3)))
    defined: dict[str, tuple[str, int]] = {}
    calls: dict[str, set[str]] = {}
    current = None
    for line in text.split('\n'):
        if line.startswith('define '):
            m = DEFINE.match(line)
            current = m.group(1).strip('"') if m else None
            if current is not None:
                program = programs.get(m.group(2) or '')
                defined[current] = (files.get(program[0], '?'), program[1]) if program else ('?', 0)
                calls.setdefault(current, set())
        elif line.startswith('}'):
            current = None
        elif current is not None and ('call ' in line or 'invoke ' in line):
            for callee in CALL.findall(line):
                calls[current].add(callee.strip('"'))
    return defined, calls


def compile_commands(build: str, trees: list[str]) -> list[dict]:
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    roots = [os.path.abspath(t) + os.sep for t in trees]

    def under(path: str) -> bool:
        path = os.path.abspath(path)
        return any(path.startswith(r) for r in roots) and os.sep + 'tests' + os.sep not in path

    chosen = []
    for e in entries:
        if e['file'].endswith(('.cpp', '.c')) and under(e['file']):
            chosen.append(e)
        elif os.sep + 'Unity' + os.sep in e['file'] and e['file'].endswith('.cxx'):
            # A build that batches a library's files compiles them through a unity file that
            # includes them: it is compiled whole when it holds a file of the trees.
            with open(e['file'], encoding='utf-8', errors='replace') as f:
                members = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
            if any(under(m) for m in members):
                chosen.append(e)
    return chosen


def clang_line(entry: dict, out: str) -> list[str]:
    """The entry's compilation as clang makes LLVM IR of it: its defines, include folders and
    language flags, no optimisation, line tables, no warnings."""
    args = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
    kept: list[str] = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ('-o', '-MF', '-MT', '-MQ', '-include'):
            skip = a != '-include'
            if a == '-include':
                kept.append(a)
            continue
        if a in ('-c', '-MD', '-MMD', '-pipe') or a.startswith(('-O', '-g', '-W', '-f', '-m')):
            continue
        if a == entry['file'] or os.path.abspath(os.path.join(entry['directory'], a)) == entry['file']:
            continue
        kept.append(a)
    # ccache and "cmake -E env" stand before the compiler in some lines: keep what follows it.
    while kept and not kept[0].startswith('-'):
        kept.pop(0)
    compiler = 'clang' if entry['file'].endswith('.c') else 'clang++'
    return [compiler, *kept, '-S', '-emit-llvm', '-O0', '-gline-tables-only', '-w', '-o', out, entry['file']]


def compile_all(build: str, trees: list[str], jobs: int, folder: str) -> list[str]:
    entries = compile_commands(build, trees)
    outs = [os.path.join(folder, f'{i}.ll') for i in range(len(entries))]

    def run(pair: tuple[dict, str]) -> str | None:
        entry, out = pair
        done = subprocess.run(clang_line(entry, out), cwd=entry['directory'], capture_output=True, text=True)
        return None if done.returncode == 0 else f'{entry["file"]}: clang could not compile it:\n{done.stderr[-2000:]}'

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        failures = [f for f in pool.map(run, zip(entries, outs)) if f]
    if failures:
        raise SystemExit('\n'.join(failures))
    return outs


def demangle(symbols: list[str]) -> dict[str, str]:
    done = subprocess.run(['c++filt'], input='\n'.join(symbols), capture_output=True, text=True, check=True)
    return dict(zip(symbols, done.stdout.split('\n')))


def entry_lines(trees: list[str]) -> list[tuple[str, str, int]]:
    """Where each entry point is: (what, file, line of the match)."""
    found = []
    for what, pattern in check_audio_thread.ENTRY_POINTS:
        for path in check_audio_thread.sources(trees):
            if not path.endswith(('.cpp', '.c')):
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            bare = check_audio_thread.COMMENT.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)
            for m in re.finditer(pattern, bare):
                found.append((what, os.path.abspath(path), bare.count('\n', 0, m.start()) + 1))
    return found


def check(ir_texts: list[str], trees: list[str], marked_root: str, keys: list[str] | None = None) -> list[str]:
    """The faults, and beside each (in `keys`) what names it in the list of known faults."""
    keys = [] if keys is None else keys
    defined: dict[str, tuple[str, int]] = {}
    calls: dict[str, set[str]] = {}
    for text in ir_texts:
        d, c = read_ir(text)
        for symbol, place in d.items():
            defined.setdefault(symbol, place)
            calls.setdefault(symbol, set()).update(c[symbol])
    faults: list[str] = []
    # The entry: the function of the entry's file that starts last at or before the matched line.
    by_file: dict[str, list[tuple[int, str]]] = {}
    for symbol, (path, line) in defined.items():
        by_file.setdefault(os.path.abspath(path), []).append((line, symbol))
    entries: list[tuple[str, str]] = []
    for what, path, line in entry_lines(trees):
        starts = sorted(p for p in by_file.get(path, []) if p[0] <= line)
        if not starts:
            faults.append(f'{path}:{line}: {what} is in no compiled function: compile its file')
            keys.append(f'entry {path}:{line}')
            continue
        entries.append((what, starts[-1][1]))
    if not entries:
        faults.append('no entry point was found in the compiled files')
        keys.append('entry none')
    marks: dict[str, bool] = {}

    def is_marked(path: str) -> bool:
        if path not in marks:
            try:
                with open(path, encoding='utf-8', errors='replace') as f:
                    marks[path] = bool(check_audio_thread.MARK.match(f.readline()))
            except OSError:
                marks[path] = False
        return marks[path]

    ours = os.path.abspath(marked_root) + os.sep
    reached: dict[str, str] = {}  # symbol → the caller it was first reached from
    stack = []
    for what, symbol in entries:
        if symbol not in reached:
            reached[symbol] = f'<{what}>'
            stack.append(symbol)
    while stack:
        symbol = stack.pop()
        for callee in sorted(calls.get(symbol, ())):
            if callee not in reached:
                reached[callee] = symbol
                if callee in defined:
                    stack.append(callee)
    names = demangle(sorted(reached))
    for symbol, caller in sorted(reached.items()):
        if symbol in defined:
            path, line = defined[symbol]
            if path == '?':  # made by the compiler (the terminate handler), in no file
                continue
            path = os.path.abspath(path)
            if path.startswith(ours) and not is_marked(path):
                faults.append(f'{os.path.relpath(path, marked_root)}:{line}: {names[symbol]} runs on the audio thread '
                              f'(called by {names.get(caller, caller)}) but its file is not marked')
                keys.append(f'file {os.path.relpath(path, marked_root)}')
            continue
        for pattern, does in FORBIDDEN_CALLS:
            if pattern.match(symbol):
                caller_name = names.get(caller, caller)
                if not any(caller_name.startswith(prefix) and symbol == callee for prefix, callee in ALLOWED):
                    faults.append(f'{caller_name} runs on the audio thread and calls {names[symbol]}, which {does}: '
                                  'list the call with its reason in scripts/audio_call_graph.py or take it out')
                    keys.append(f'call {caller} {symbol}')
    return faults


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build')
    parser.add_argument('--tree', action='append', required=True)
    parser.add_argument('--ir')
    parser.add_argument('--root', default='.')
    parser.add_argument('--jobs', type=int, default=3)
    parser.add_argument('--known', default=KNOWN, help='the list of known faults (none: "")')
    parser.add_argument('--write-known', action='store_true', help='writes the faults found as the known ones')
    args = parser.parse_args(argv)
    started = time.monotonic()
    keys: list[str] = []
    if args.ir:
        paths = sorted(os.path.join(args.ir, n) for n in os.listdir(args.ir) if n.endswith('.ll'))
        texts = [open(p, encoding='utf-8').read() for p in paths]
        faults = check(texts, args.tree, args.root, keys)
    else:
        with tempfile.TemporaryDirectory(prefix='audio-call-graph-') as folder:
            paths = compile_all(args.build, args.tree, args.jobs, folder)
            texts = [open(p, encoding='utf-8').read() for p in paths]
            faults = check(texts, args.tree, args.root, keys)
    if args.write_known:
        with open(args.known, 'w', encoding='utf-8') as f:
            f.write(KNOWN_HEAD + ''.join(f'{k}\n' for k in sorted(set(keys))))
    known: set[str] = set()
    if args.known and os.path.exists(args.known):
        with open(args.known, encoding='utf-8') as f:
            known = {line.strip() for line in f if line.strip() and not line.startswith('#')}
    old = [fault for fault, key in zip(faults, keys) if key in known]
    faults = [fault for fault, key in zip(faults, keys) if key not in known]
    if old:
        print(f'{len(old)} known faults ({len(known)} files and calls listed in {os.path.basename(args.known)})')
    for fault in faults:
        print(fault)
    seconds = time.monotonic() - started
    if faults:
        print(f'{len(faults)} audio-thread call faults ({len(texts)} files, {seconds:.0f} s)')
        return 1
    print(f'every call the audio thread reaches holds the rule ({len(texts)} files, {seconds:.0f} s)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
