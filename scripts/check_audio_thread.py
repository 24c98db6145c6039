#!/usr/bin/env python3
"""Checks the rule for code that runs on the audio thread.

A source file whose code runs on an audio thread (a device callback, the rendering thread, the
plug-in host's audio thread) says so on its first line: a comment naming the "audio thread" (or
"audio-thread"), which states that nothing there allocates, locks or does I/O. The check fails on

  - a marked file that includes a header that locks, waits or does I/O (<mutex>, <thread>,
    <fstream>, <cstdio> ...). A line that includes one all the same says why at its end, in a
    comment that starts "audio thread:" (a stack buffer formatted with snprintf, no stream opened);
  - a file named <unit>_audio.cpp whose first line does not say so;
  - a known audio-thread entry point (the device callbacks, the output callback, the block render,
    the effects' process calls, the plug-in host's audio thread, each hosted format's process, the
    exchange of a hosted plug-in's block) defined in a file that is not marked, or found nowhere (a
    renamed entry point must be named here anew, so that the check never passes over nothing).

  --tree DIR     a folder whose .cpp, .hpp, .h and .c files are read, its tests' folders left out
                 (given once or more)
  --no-entries   checks only the marks and the includes (the tests' planted trees)

Exits 1 when a check fails, printing each fault with its file (and line).
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from collections.abc import Iterable, Iterator

SOURCES = ('.hpp', '.cpp', '.h', '.c')
MARK = re.compile(r'^\s*//.*\baudio[- ]threads?\b', re.I)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>(.*)$')
EXCUSED = re.compile(r'//\s*audio thread:', re.I)

# The headers whose use locks, waits or does I/O.
FORBIDDEN = {
    'mutex': 'locks', 'shared_mutex': 'locks', 'condition_variable': 'waits', 'future': 'waits',
    'thread': 'waits', 'semaphore': 'waits', 'latch': 'waits', 'barrier': 'waits', 'stop_token': 'waits',
    'pthread.h': 'locks', 'fstream': 'does I/O', 'iostream': 'does I/O', 'istream': 'does I/O',
    'ostream': 'does I/O', 'sstream': 'does I/O', 'syncstream': 'locks', 'print': 'does I/O',
    'cstdio': 'does I/O', 'stdio.h': 'does I/O', 'filesystem': 'does I/O',
}

# The audio-thread entry points: what each is and the pattern of its definition (or of the call
# only it makes), matched against the sources with their comments taken out.
ENTRY_POINTS = (
    ('the output callback', r'\bvoid render_output\('),
    ('the block render', r'\bvoid render_graph\('),
    ('the rendering thread\'s block', r'\bbool block_entry\('),
    ('the JACK process callback', r'\bvoid process\(jack_nframes_t\b'),
    ('the ALSA stream\'s period loops', r'\bsnd_pcm_(?:writei|readi)\('),
    ('the engine\'s stream callbacks', r'\bvoid process\(void\* data, std::size_t samples, const BlockInstants& when\)'),
    ('the capture callbacks', r'\bvoid capture_block\('),
    ('the training recorder\'s input callbacks', r'\bvoid capture\(TrainingCaptureState&'),
    ('an effect\'s process', r'\bvoid \w+::process\(std::span<float> left, std::span<float> right\)'),
    ('the plug-in host\'s audio thread', r'\bvoid serve_blocks\('),
    ('a hosted plug-in\'s block (each format\'s process)', r'\bvoid \w+Plugin::process\(std::span<const float\* const> inputs'),
    ('a block through an LV2 instance', r'\bdescriptor_->run\(instance_,'),
    ('the exchange of a hosted plug-in\'s block', r'\bBlockStatus exchange_block\('),
)

COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def sources(trees: Iterable[str]) -> Iterator[str]:
    """The source files under the trees, their tests' folders left out (a test drives audio-thread
    code from its own threads, and a fake device's file is not one the rule speaks of)."""
    for tree in trees:
        for folder, dirs, files in os.walk(tree):
            dirs[:] = sorted(d for d in dirs if d != 'tests')
            for name in sorted(files):
                if name.endswith(SOURCES):
                    yield os.path.join(folder, name)


def check(trees: Iterable[str], entries: Iterable[tuple[str, str]]) -> list[str]:
    faults: list[str] = []
    texts: dict[str, str] = {}
    marked: set[str] = set()
    for path in sources(trees):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        texts[path] = text
        lines = text.split('\n')
        if MARK.match(lines[0]):
            marked.add(path)
        elif path.endswith('_audio.cpp'):
            faults.append(f'{path}:1: an audio-thread file whose first line does not say it runs on the audio thread')
    for path in sorted(marked):
        for number, line in enumerate(texts[path].split('\n'), 1):
            match = SYSTEM_INCLUDE.match(line)
            if match and match.group(1) in FORBIDDEN and not EXCUSED.search(match.group(2)):
                faults.append(f'{path}:{number}: runs on the audio thread but includes <{match.group(1)}>, '
                              f'which {FORBIDDEN[match.group(1)]}')
    # Entry points are looked for where they are defined: the headers only declare them.
    bare = {path: COMMENT.sub('', text) for path, text in texts.items() if path.endswith(('.cpp', '.c'))}
    for what, pattern in entries:
        found = sorted(path for path, text in bare.items() if re.search(pattern, text))
        if not found:
            faults.append(f'{what} ({pattern}) is defined nowhere: name it anew in scripts/check_audio_thread.py')
        for path in found:
            if path not in marked:
                faults.append(f'{path}:1: holds {what} but its first line does not say it runs on the audio thread')
    return faults


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--tree', action='append', required=True)
    parser.add_argument('--no-entries', action='store_true')
    args = parser.parse_args(argv)
    faults = check(args.tree, () if args.no_entries else ENTRY_POINTS)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} audio-thread faults')
        return 1
    print('the audio-thread files hold the rule')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
