// The TabArea panel without its drawing: reading the TabArea replies, the listing cache key, the
// filter, the shown slice of a folder and the texts that count.

export interface TabAreaStatus {
  available: boolean;
  count: number;
  credit: string;
  problem: string;
}

export interface TabSummary {
  id: number;
  name: string;
  title: string;
  artist: string;
  by: string;
  instruments: string;
}

export interface FolderEntry {
  name: string;
  count: number;
}

export interface FolderListing {
  path: string[];
  folders: FolderEntry[];
  tabs: TabSummary[];
  total: number;
}

export interface SearchHit {
  tab: TabSummary;
  path: string[];
}

export interface SearchResult {
  hits: SearchHit[];
  more: boolean;
}

/** Folders and tabs shown at first, and the step of "Show more". */
export const TABAREA_PAGE = 300;
/** The most hits a search asks for. */
export const SEARCH_LIMIT = 200;

function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function str(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export function readStatus(value: unknown): TabAreaStatus {
  const v = record(value) ?? {};
  return { available: v.available === true, count: count(v.count), credit: str(v.credit), problem: str(v.problem) };
}

/** One tab; null without a numeric id, which opening it needs. */
export function readTab(value: unknown): TabSummary | null {
  const v = record(value);
  if (!v || typeof v.id !== 'number' || !Number.isInteger(v.id) || v.id < 0) return null;
  return { id: v.id, name: str(v.name), title: str(v.title), artist: str(v.artist), by: str(v.by), instruments: str(v.instruments) };
}

function readFolder(value: unknown): FolderEntry | null {
  const v = record(value);
  return v && typeof v.name === 'string' ? { name: v.name, count: count(v.count) } : null;
}

export function readListing(value: unknown, asked: readonly string[]): FolderListing {
  const v = record(value) ?? {};
  const folders = Array.isArray(v.folders) ? v.folders.map(readFolder).filter((f): f is FolderEntry => f !== null) : [];
  const tabs = Array.isArray(v.tabs) ? v.tabs.map(readTab).filter((t): t is TabSummary => t !== null) : [];
  return { path: Array.isArray(v.path) ? strings(v.path) : [...asked], folders, tabs, total: count(v.total) };
}

export function readSearch(value: unknown): SearchResult {
  const v = record(value) ?? {};
  const hits: SearchHit[] = [];
  if (Array.isArray(v.hits)) {
    for (const hit of v.hits) {
      const h = record(hit);
      const tab = h ? readTab(h.tab) : null;
      if (h && tab) hits.push({ tab, path: strings(h.path) });
    }
  }
  return { hits, more: v.more === true };
}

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
