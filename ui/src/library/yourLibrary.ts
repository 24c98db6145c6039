// Your Library without its drawing: the scan as the back end declares it (library_scan), the
// stored sort, and the filter and sort of the table.

import type { LibraryEntry, LibraryScan } from '../generated/commands';

export type { LibraryEntry, LibraryScan };

export const EMPTY_SCAN: LibraryScan = { folders: [], items: [], missing: [], truncated: [] };

export type SortKey = 'name' | 'artist' | 'kind' | 'modified';

export interface LibrarySort {
  key: SortKey;
  descending: boolean;
}

export const SORT_STORAGE_KEY = 'tunvale.yourLibrary.sort';
const SORT_KEYS: readonly SortKey[] = ['name', 'artist', 'modified', 'kind'];

/** The stored sort: a known key (else "modified"), descending as stored or by default. */
export function readSort(text: string | null): LibrarySort {
  let stored: unknown = null;
  try {
    stored = text === null ? null : JSON.parse(text);
  } catch {
    return { key: 'modified', descending: true };
  }
  const record = stored !== null && typeof stored === 'object' ? (stored as Record<string, unknown>) : {};
  const key = SORT_KEYS.find((k) => k === record.key) ?? 'modified';
  const descending = typeof record.descending === 'boolean' ? record.descending : key === 'modified';
  return { key, descending };
}

export function loadSort(storage: Storage | null): LibrarySort {
  try {
    return readSort(storage?.getItem(SORT_STORAGE_KEY) ?? null);
  } catch {
    return readSort(null);
  }
}

export function saveSort(storage: Storage | null, sort: LibrarySort): void {
  try {
    storage?.setItem(SORT_STORAGE_KEY, JSON.stringify({ key: sort.key, descending: sort.descending }));
  } catch {
    // A setting that cannot be stored is used for this session only.
  }
}

/** A click on a header: the same key turns the order round, another starts descending only for "modified". */
export function nextSort(current: LibrarySort, key: SortKey): LibrarySort {
  if (current.key === key) return { key, descending: !current.descending };
  return { key, descending: key === 'modified' };
}

export function displayName(item: LibraryEntry): string {
  return item.title !== '' ? item.title : item.name;
}

/** The text the search looks in, one per item: name, title, artist, instrument, kind and folder. */
export function searchIndex(items: readonly LibraryEntry[]): string[] {
  return items.map((item) => [item.name, item.title, item.artist, item.instrument, item.kind, item.folder].join(' ').toLowerCase());
}

/** The items whose search text holds the query, in their order; `index` is searchIndex(items). */
export function filterIndexed(items: readonly LibraryEntry[], index: readonly string[], search: string): LibraryEntry[] {
  const query = search.trim().toLowerCase();
  if (query === '') return [...items];
  const found: LibraryEntry[] = [];
  for (let i = 0; i < items.length; i++) if (index[i].includes(query)) found.push(items[i]);
  return found;
}

/** The items the search text lets through, in their order. */
export function filterItems(items: readonly LibraryEntry[], search: string): LibraryEntry[] {
  return filterIndexed(items, searchIndex(items), search);
}

/** The comparisons the table sorts with, made once per view (a collator is costly to build). */
export interface Comparers {
  text: (a: string, b: string) => number;
  base: (a: string, b: string) => number;
}

export function makeComparers(locale?: string | string[]): Comparers {
  return { text: new Intl.Collator(locale).compare, base: new Intl.Collator(locale, { sensitivity: 'base' }).compare };
}

/**
 * The items sorted by the key, ties by display name, turned round when descending. The sort is
 * stable, so sorting once and filtering the sorted list per keystroke shows the same rows as
 * sorting what the filter let through.
 */
export function sortItems(items: readonly LibraryEntry[], sort: LibrarySort, comparers: Comparers): LibraryEntry[] {
  const keyed = items.map((item) => {
    const shown = displayName(item);
    let value: string | number;
    if (sort.key === 'modified') value = item.modified;
    else if (sort.key === 'name') value = shown.toLowerCase();
    else if (sort.key === 'artist') value = item.artist.toLowerCase();
    else value = item.kind.toLowerCase();
    return { item, value, shown };
  });
  const sign = sort.descending ? -1 : 1;
  keyed.sort((a, b) => {
    const first =
      typeof a.value === 'number' ? a.value - (b.value as number) : comparers.text(a.value, b.value as string);
    return sign * (first !== 0 ? first : comparers.base(a.shown, b.shown));
  });
  return keyed.map((k) => k.item);
}

/** How a file is handed to the main window, by its extension. */
export function openRoute(item: LibraryEntry): { event: 'library-import'; payload: { path: string; kind: string } } | { event: 'open-file'; payload: string } {
  const ext = item.ext.toLowerCase().replace(/^\./, '');
  const kind =
    ext === 'mid' || ext === 'midi'
      ? 'midi'
      : ext === 'musicxml' || ext === 'mxl' || ext === 'xml'
        ? 'musicxml'
        : ['gp', 'gp3', 'gp4', 'gp5', 'gpx'].includes(ext)
          ? 'guitarpro'
          : null;
  return kind ? { event: 'library-import', payload: { path: item.path, kind } } : { event: 'open-file', payload: item.path };
}

/** The count beside the search box. */
export function countText(shown: number, total: number): string {
  if (shown === total) return `${total} ${total === 1 ? 'file' : 'files'}`;
  return `${shown} of ${total} files`;
}
