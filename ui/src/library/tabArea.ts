// The TabArea panel without its drawing: the TabArea replies as the back end declares them, the
// listing cache key, the filter, the shown slice of a folder and the texts that count.

import type { FolderListing, TabAreaFolder, TabAreaHit, TabAreaSearch, TabAreaStatus, TabAreaTab } from '../generated/commands';

export type { FolderListing, TabAreaStatus };
/** One tab of the collection, as tabarea_browse and tabarea_search give it. */
export type TabSummary = TabAreaTab;
export type FolderEntry = TabAreaFolder;
export type SearchHit = TabAreaHit;
export type SearchResult = TabAreaSearch;

/** Folders and tabs shown at first, and the step of "Show more". */
export const TABAREA_PAGE = 300;
/** The most hits a search asks for. */
export const SEARCH_LIMIT = 200;

/** The listing cache's key of a folder path. */
export function cacheKey(path: readonly string[]): string {
  return path.join('\u0000');
}

export function filterQuery(text: string): string {
  return text.trim().toLowerCase();
}

export function folderPasses(folder: FolderEntry, query: string): boolean {
  return query === '' || folder.name.toLowerCase().includes(query);
}

export function tabPasses(tab: TabSummary, query: string): boolean {
  return query === '' || [tab.name, tab.title, tab.artist, tab.by].join(' ').toLowerCase().includes(query);
}

/** The filtered folders and tabs a folder shows within the limit, and how many are left over. */
export function shownItems(
  listing: FolderListing,
  filterText: string,
  limit: number,
): { folders: FolderEntry[]; tabs: TabSummary[]; left: number; matched: number; passing: FolderEntry[] } {
  const query = filterQuery(filterText);
  const folders = listing.folders.filter((f) => folderPasses(f, query));
  const tabs = listing.tabs.filter((t) => tabPasses(t, query));
  const shownFolders = folders.slice(0, limit);
  const shownTabs = limit > folders.length ? tabs.slice(0, limit - folders.length) : [];
  const matched = folders.length + tabs.length;
  return { folders: shownFolders, tabs: shownTabs, left: Math.max(0, matched - limit), matched, passing: folders };
}

/** How a folder's sub-folders are laid out: letters when every name is at most 3 characters. */
export function gridStyle(folders: readonly FolderEntry[], atTop: boolean): 'letters' | 'headings' | 'folders' {
  if (folders.every((f) => [...f.name].length <= 3)) return 'letters';
  return atTop ? 'headings' : 'folders';
}

/** The line above the hits of a search. */
export function searchLine(query: string, result: SearchResult, format: (n: number) => string = (n) => n.toLocaleString()): string {
  if (result.hits.length === 0) return `No TabArea tabs match "${query}".`;
  const hint = result.more ? ` (the first ${format(SEARCH_LIMIT)} shown; add a word to narrow it)` : '';
  return `${format(result.hits.length)}${result.more ? '+' : ''} tabs match "${query}"${hint}.`;
}
