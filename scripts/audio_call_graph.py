#!/usr/bin/env python3
"""Checks the audio-thread rule on calls: every function of ours that an audio-thread entry point
reaches lives in a file marked as audio-thread code, and every call it reaches that allocates,
locks or does I/O is listed below with its reason.

The call graph is the compiler's: each source file of the folders that hold the entry points
(`--tree`, as the build's compile_commands.json compiles it) is compiled again by clang to LLVM IR
at -O0 with line tables, so that no call is inlined away and each function knows its file. A call
is an edge from the calling function to the function it names (`call`/`invoke` of a known
symbol); a call through a pointer or a virtual function has no edge (an effect's `process` and a
hosted format's, which the graph reaches through one, are entry points of their own). A function
defined in no compiled file (a system library's, a source file's outside the trees) ends a path;
the standard library's inline code is followed to the calls it makes. A few calls allocate, lock
or do I/O (`FORBIDDEN_CALLS`): a function of ours that calls one, itself or through the standard
library's code below it, is a fault unless the call is listed in `ALLOWED` with its reason.

The entry points are those scripts/check_audio_thread.py names, found as it finds them; the
function that holds the matched line is the entry.

    audio_call_graph.py --build build/debug --tree libs/audio --tree libs/plughost --tree apps/plughost

  --jobs N      compilations at once (default 3)
  --ir DIR      a folder of .ll files to read instead of compiling
  --strict      an entry of ALLOWED that meets no call the audio thread makes fails too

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

# Calls the audio thread makes all the same, each with its reason: (a prefix of the calling
# function's demangled name, the callee's symbol or a prefix of its demangled name; a template's
# demangled name starts with its return type) → why. Such a call is not followed: what the callee
# reaches is judged only where another path reaches it. With --strict (the plain test) an entry
# that meets no call fails, so that the list says only what is true.
ALLOWED: dict[tuple[str, str], str] = {
    # The plug-in host, a process of its own per plug-in.
    ('ortle::plughost::(anonymous namespace)::process_block(', 'ortle::base::Guarded<'):
        'the plug-in cell\'s lock, the host\'s one lock: held for each block, taken by the main thread '
        'only while a request uses the plug-in; the desktop waits for the host\'s block at most its deadline',
    ('bool ortle::plughost::UiWriteQueue::try_drain<', 'std::unique_lock<std::mutex>::unique_lock(std::mutex&, std::try_to_lock_t)'):
        'a try-lock, which never waits: when the editor holds the queue its writes wait for the next block',
    ('ortle::plughost::Vst3Plugin::', 'ortle::plughost::vst3_changes_'):
        'the parameter-change lists lock their own mutex (a plug-in may call them from any thread); the '
        'lists of a block are used only by it, so the lock is never contended',
    ('ortle::plughost::Vst3Plugin::', 'ortle::plughost::vst3_events_'):
        'the event list locks its own mutex like the change lists; a block\'s list is used only by it',
    ('ortle::plughost::Vst3Plugin::queue_editor_edits(', 'ortle::plughost::take_vst3_edits('):
        'the component handler\'s lock, held by the editor only to append one edit; the edits are '
        'copied into room made at load',
    ('ortle::plughost::ClapPlugin::process(', 'write'):
        'one line to the host\'s log, once, when the plug-in refuses to start processing (it is silent after)',
    ('ortle::plughost::(anonymous namespace)::take_block(', 'std::vector<'):
        'the parameter changes and MIDI events go into lists reserved at start for max_block_params and '
        'max_block_midi, the counts the exchange caps them at',
    ('ortle::plughost::Lv2Plugin::process(', 'std::vector<'):
        'the sequence writers and the MIDI order fill lists reserved at load for every atom input and '
        'max_block_midi events',
    ('ortle::plughost::Lv2Plugin::process(', 'ortle::plughost::Lv2SequenceWriter& std::vector<'):
        'a sequence writer for each atom input, in the list reserved at load for all of them',
    ('ortle::plughost::FakePlugin::process(', 'std::vector<'):
        'the test plug-in orders at most max_block_midi events, the room reserved when it is made',
    ('ortle::plughost::(anonymous namespace)::add_note(', 'std::vector<'):
        'at most max_block_midi notes into the event list reserved at load for vst3_event_cap',
    ('ortle::plughost::(anonymous namespace)::order_events(', 'std::vector<'):
        'the spare list takes as many events as the event list, within the vst3_event_cap reserved at load',
    ('ortle::plughost::(anonymous namespace)::queue_change(', 'std::vector<'):
        'kept under vst3_change_cap, the room reserved at load',
    # The engine.
    ('ortle::audio::WsolaStretcher::scan_transients(', 'ortle::audio::WsolaStretcher::write_'):
        'the debug lines, formatted and written to the standard error only when WSOLA_DBG held valid text '
        'when the stretcher was made: a developer\'s trace, never in normal use',
    ('ortle::audio::(anonymous namespace)::block_entry(', 'ortle::audio::rebuild_pdc_plan('):
        'without a planner (the offline render, a graph set up alone) the block rebuilds the delay plan '
        'itself when the graph changed; the live output always has one',
    ('ortle::audio::follow_pdc_plan(', 'ortle::audio::rebuild_pdc_plan('):
        'the plan is built in place only when a count is past the planner\'s room, once per such change',
    ('ortle::audio::(anonymous namespace)::grow_buffers(', 'std::vector<'):
        'a block longer than any before grows the buffers, once; the device\'s period is known at start',
    ('ortle::audio::(anonymous namespace)::grow_buffers(', 'ortle::audio::resize_hw_outputs('):
        'a block longer than any before grows the hardware outputs\' buffers, once',
    ('ortle::audio::SourceRack::reserve_frames(', 'std::vector<'):
        'a block longer than any before grows the slot buffers, once',
    ('ortle::audio::SourceRack::rack_render_with_hook(', 'std::vector<'):
        'a block longer than any before, or more slots than before, grows the pool\'s buffers once',
    ('ortle::audio::SourceRack::open_stream(', 'std::vector<'):
        'more slots than before grow the idle counts once (room for every slot is reserved when the rack is made)',
    ('ortle::audio::SourceRack::rack_ahead_begin(', 'std::vector<'):
        'the lists of a run rendered ahead are reserved when the stream is set up; a run with more '
        'messages than that grows them once',
    ('ortle::audio::SourceRack::rack_ahead_begin(', '__gnu_cxx::__normal_iterator<'):
        'the kept messages go into the run\'s list, reserved when the stream is set up',
    ('ortle::audio::SourceRack::rack_ahead_chunk(', 'std::vector<'):
        'the chunk list is reserved when the stream is set up; a run with more chunks grows it once',
    ('ortle::audio::SourceRack::rack_ahead_start(', 'std::vector<'):
        'the run\'s buffers and peaks are made when the stream is set up; a longer run grows them once',
    ('ortle::audio::SourceRack::record(', 'std::vector<'):
        'the message lists are reserved when the stream is set up; more messages grow them once',
    ('ortle::audio::AheadBlocks::control(', 'std::vector<'):
        'the records of a run rendered ahead grow the first time a run needs more room, then keep it',
    ('ortle::audio::(anonymous namespace)::add_clock_mark(', 'std::vector<'):
        'appends only below the capacity reserved for the block\'s clock marks',
    ('ortle::audio::loudness_meter_push(', 'std::vector<'):
        'the live meter\'s history is reserved for its cap and trimmed before it reaches it; the offline '
        'render\'s meter, off the audio thread, keeps every block',
    ('ortle::audio::Tuner::append(', 'std::vector<'):
        'the window is reserved for kCapacity and trimmed before it passes it',
    ('ortle::audio::(anonymous namespace)::keep_newest(', 'std::vector<'):
        'shrinks the window, which never allocates',
}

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


def check(ir_texts: list[str], trees: list[str], marked_root: str,
          allowed: dict[tuple[str, str], str] | None = None, strict: bool = False) -> list[str]:
    """The faults; with `strict`, an allowance that no reached call uses is one too."""
    allowed = ALLOWED if allowed is None else allowed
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
            continue
        entries.append((what, starts[-1][1]))
    if not entries:
        faults.append('no entry point was found in the compiled files')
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
    symbols = set(defined)
    for callees in calls.values():
        symbols.update(callees)
    names = demangle(sorted(symbols))
    used: set[tuple[str, str]] = set()

    def allowance(caller: str, callee: str) -> tuple[str, str] | None:
        for key in allowed:
            prefix, target = key
            if names[caller].startswith(prefix) and (callee == target or names[callee].startswith(target)):
                return key
        return None

    while stack:
        symbol = stack.pop()
        for callee in sorted(calls.get(symbol, ())):
            if callee in reached:
                continue
            key = allowance(symbol, callee)
            if key is not None:
                used.add(key)
                continue
            reached[callee] = symbol
            if callee in defined:
                stack.append(callee)
    def ours_above(symbol: str) -> str | None:
        """The nearest function of ours on the path the walk reached `symbol` by (itself included)."""
        while symbol in defined:
            path = defined[symbol][0]
            if path != '?' and os.path.abspath(path).startswith(ours):
                return symbol
            symbol = reached[symbol]
        return None

    for symbol, caller in sorted(reached.items()):
        if symbol not in defined:
            continue
        path, line = defined[symbol]
        if path == '?':  # made by the compiler (the terminate handler), in no file
            continue
        path = os.path.abspath(path)
        if path.startswith(ours) and not is_marked(path):
            faults.append(f'{os.path.relpath(path, marked_root)}:{line}: {names[symbol]} runs on the audio thread '
                          f'(called by {names.get(caller, caller)}) but its file is not marked')
    def is_ours(symbol: str) -> bool:
        return symbol in defined and defined[symbol][0] != '?' and os.path.abspath(defined[symbol][0]).startswith(ours)

    below: dict[str, tuple[str, str] | None] = {}

    def forbidden_below(symbol: str) -> tuple[str, str] | None:
        """The first forbidden call (its symbol, what it does) that `symbol`, outside our code,
        makes itself or through other functions outside our code; None when it makes none."""
        if symbol in below:
            return below[symbol]
        below[symbol] = None  # a cycle ends here
        if symbol not in defined:
            found = next(((symbol, does) for pattern, does in FORBIDDEN_CALLS if pattern.match(symbol)), None)
        else:
            found = None
            for callee in sorted(calls.get(symbol, ())):
                if not is_ours(callee):
                    found = forbidden_below(callee)
                    if found is not None:
                        break
        below[symbol] = found
        return found

    # A call from our code into code outside it (the standard library's, a system call) that
    # allocates, locks or does I/O there or anywhere below it outside our code.
    for symbol in sorted(s for s in reached if is_ours(s)):
        for callee in sorted(calls.get(symbol, ())):
            if is_ours(callee) or allowance(symbol, callee) is not None:
                continue
            found = forbidden_below(callee)
            if found is None:
                continue
            forbidden, does = found
            through = '' if forbidden == callee else f' (through {names[forbidden]})'
            faults.append(f'{names[symbol]} runs on the audio thread and calls {names[callee]}, which {does}{through}: '
                          'take it off the audio thread or list it with its reason in ALLOWED '
                          '(scripts/audio_call_graph.py)')
    if strict:
        for prefix, target in sorted(set(allowed) - used):
            faults.append(f'the allowance of {target} called by {prefix} meets no call the audio thread makes: '
                          'take it out of ALLOWED')
    return faults


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build')
    parser.add_argument('--tree', action='append', required=True)
    parser.add_argument('--ir')
    parser.add_argument('--root', default='.')
    parser.add_argument('--jobs', type=int, default=3)
    parser.add_argument('--strict', action='store_true', help='an allowance no reached call uses fails too')
    args = parser.parse_args(argv)
    started = time.monotonic()
    if args.ir:
        paths = sorted(os.path.join(args.ir, n) for n in os.listdir(args.ir) if n.endswith('.ll'))
        texts = [open(p, encoding='utf-8').read() for p in paths]
        faults = check(texts, args.tree, args.root, strict=args.strict)
    else:
        with tempfile.TemporaryDirectory(prefix='audio-call-graph-') as folder:
            paths = compile_all(args.build, args.tree, args.jobs, folder)
            texts = [open(p, encoding='utf-8').read() for p in paths]
            faults = check(texts, args.tree, args.root, strict=args.strict)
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
