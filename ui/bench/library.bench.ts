// @vitest-environment node
// Your Library with 20,000 items. Per keystroke the view filters the rows it sorted once (the
// sort is stable, so that equals sorting what the filter lets through): that must fit one 60 Hz
// frame (16.7 ms). A new sort (a header clicked, a rescan) sorts the whole list: that must stay
// within 3× of a bare Array.prototype.sort of the same keys with the same comparison. Run by hand:
// npx vitest bench --run bench/library.bench.ts (not in CI).

import { bench, describe } from 'vitest';
import { displayName, filterIndexed, filterItems, makeComparers, searchIndex, sortItems, type LibraryEntry } from '../src/library/yourLibrary';

const WORDS = ['Silver', 'Vintage', 'Ocean', 'Hyper', 'Tube', 'Crystal', 'Iron', 'Velvet', 'Nova', 'Quantum', 'Élan', 'river'];
const KINDS = ['Kelvane song', 'Tunvale project', 'Guitar Pro', 'MIDI', 'MusicXML'];

function items(count: number): LibraryEntry[] {
  return Array.from({ length: count }, (_, i) => {
    const name = `${WORDS[i % 12]} ${WORDS[Math.floor(i / 12) % 12]} ${(i * 7919) % count}`;
    return {
      path: `/music/folder ${i % 40}/${name}.kve`,
      name,
      ext: 'kve',
      kind: KINDS[i % 5]!,
      title: i % 3 === 0 ? '' : `${WORDS[(i * 5) % 12]} song ${i}`,
      artist: `Band ${(i * 31) % 500}`,
      instrument: i % 2 ? 'Guitar, Bass' : 'Guitar',
      modified: 1_700_000_000_000 + ((i * 104_729) % 90_000_000),
      size: 1000 + i,
      folder: `/music/folder ${i % 40}`,
    };
  });
}

const library = items(20_000);
const comparers = makeComparers();
const keystrokes = ['', 'r', 'ri', 'riv', 'rive', 'river', 'river ', 'river s', 'river so', ''];
const timing = { time: 2000, warmupIterations: 20 };

describe('Your Library, 20,000 items', () => {
  const sorted = sortItems(library, { key: 'name', descending: false }, comparers);
  const index = searchIndex(sorted);
  let k = 0;
  bench(
    'per keystroke: filter the sorted rows',
    () => {
      filterIndexed(sorted, index, keystrokes[k++ % keystrokes.length]!);
    },
    timing,
  );
  bench(
    'per keystroke without the kept order: filter, then sort by modified',
    () => {
      sortItems(filterItems(library, keystrokes[k++ % keystrokes.length]!), { key: 'modified', descending: true }, comparers);
    },
    timing,
  );
  bench(
    'a new sort: the whole list by name',
    () => {
      sortItems(library, { key: 'name', descending: false }, comparers);
    },
    timing,
  );
  const keys = library.map((item) => displayName(item).toLowerCase());
  bench(
    'a bare Array.prototype.sort of the same keys',
    () => {
      keys.slice().sort(comparers.text);
    },
    timing,
  );
});
