// The plug-in tree: classifying a plug-in without credits, the row data (built-in entry, pack
// entry per plug-in, pack, classification), the tree of the program's instruments, the included
// plug-ins and the user's plug-ins, the stored open folders and the status lines.

import type { BuiltinPluginsReply, BundledCredit, BundledCreditsReply, CreditPlugin, PluginList as PluginListReply, PluginListEntry } from '../generated/commands';
import { readJson, writeText } from '../settings/store';

export interface PluginInfo {
  format: string;
  path: string;
  cid: string;
  name: string;
  vendor: string;
  kind: 'effect' | 'instrument' | 'other';
  categories: string[];
  included: string | null;
  builtin: string | null;
  /** The info as the list gave it, passed on unchanged. */
  raw: Record<string, unknown>;
}

export interface PluginList {
  plugins: PluginInfo[];
  folders: Array<{ path: string; standard: boolean }>;
  skipped: Array<{ path: string; reason: string }>;
  scanning: boolean;
}

const optText = (value: string | null | undefined): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** A listed plug-in as the tree holds it; null when it lacks a format or a path. */
export function toPluginInfo(entry: PluginListEntry): PluginInfo | null {
  const { format, path } = entry;
  if (format === '' || path === '') return null;
  const kind = entry.kind === 'effect' || entry.kind === 'instrument' ? entry.kind : 'other';
  return {
    format,
    path,
    cid: entry.cid,
    name: entry.name || path.slice(path.lastIndexOf('/') + 1),
    vendor: entry.vendor,
    kind,
    categories: entry.categories.slice(0, 64),
    included: optText(entry.included),
    builtin: optText(entry.builtin),
    raw: { ...entry },
  };
}

/** The plug-in list as the tree holds it: entries without a format or path left out, folders without a path too. */
export function toPluginList(list: PluginListReply): PluginList {
  const plugins = list.plugins.map(toPluginInfo).filter((p): p is PluginInfo => p !== null);
  const folders = list.folders.map((f) => ({ path: f.path, standard: f.standard })).filter((f) => f.path !== '');
  const skipped = list.skipped.map((s) => ({ path: s.path, reason: s.reason }));
  return { plugins, folders, skipped, scanning: list.scanning };
}

// Classification -------------------------------------------------------------------------------

export interface Placement {
  section: string;
  group: string;
}

const INSTRUMENT_GROUPS: Array<[string[], string]> = [
  [['sampler'], 'Samplers'],
  [['drum', 'percussion'], 'Drums'],
  [['piano', 'keys', 'organ'], 'Keys'],
  [['synth', 'generator'], 'Synths'],
];

const EFFECT_GROUPS: Array<[string[], string, string]> = [
  [['reverb'], 'Effects', 'Reverb'],
  [['delay', 'echo'], 'Effects', 'Delay'],
  [['dynamics', 'compress', 'limit', 'gate', 'expand'], 'Effects', 'Dynamics'],
  [['eq', 'equaliz', 'filter'], 'Effects', 'EQ & Filter'],
  [['distortion', 'saturat', 'drive', 'amp'], 'Effects', 'Distortion & Saturation'],
  [['modulation', 'chorus', 'flanger', 'phaser', 'tremolo'], 'Effects', 'Modulation'],
  [['pitch'], 'Effects', 'Pitch'],
  [['spatial', 'surround', 'stereo'], 'Effects', 'Spatial'],
  [['mastering'], 'Effects', 'Mastering'],
  [['restoration'], 'Utilities', 'Restoration'],
  [['analyzer', 'analyser', 'tools', 'utility', 'network', 'external'], 'Utilities', 'Tools'],
  [['generator'], 'Utilities', 'Generators'],
];

/** Where a plug-in without credit data goes, by its categories; the tests run in order. */
export function classify(kind: PluginInfo['kind'], categories: readonly string[]): Placement {
  const lower = categories.map((c) => c.toLowerCase());
  const has = (words: string[]) => lower.some((c) => words.some((w) => c.includes(w)));
  if (kind === 'instrument') {
    const found = INSTRUMENT_GROUPS.find(([words]) => has(words));
    return { section: 'Instruments', group: found ? found[1] : 'Other instruments' };
  }
  if (kind === 'other') return { section: 'Utilities', group: 'Other' };
  const found = EFFECT_GROUPS.find(([words]) => has(words));
  return found ? { section: found[1], group: found[2] } : { section: 'Effects', group: 'Other effects' };
}

// Credits and row data -------------------------------------------------------------------------

export interface CreditEntry {
  section: string;
  group: string;
  blurb: string;
  description: string;
}

export interface PackCredit extends CreditEntry {
  id: string;
  by: string;
  plugins: Array<CreditEntry & { name: string }>;
}

export interface BuiltinEntry {
  id: string;
  by: string;
  blurb: string;
  description: string;
  hasGuide: boolean;
}

const creditEntry = (r: CreditPlugin | BundledCredit): CreditEntry => ({ section: r.section, group: r.group, blurb: r.blurb, description: r.description });

/** The packs of `bundled_credits` by id. */
export function toCredits(reply: BundledCreditsReply): Map<string, PackCredit> {
  const out = new Map<string, PackCredit>();
  for (const entry of reply.plugins) {
    const plugins = entry.plugins.map((p) => ({ ...creditEntry(p), name: p.name }));
    out.set(entry.id, { ...creditEntry(entry), id: entry.id, by: entry.by, plugins });
  }
  return out;
}

/** The program's own plug-ins of `builtin_plugins` by id. */
export function toBuiltins(reply: BuiltinPluginsReply): Map<string, BuiltinEntry> {
  const out = new Map<string, BuiltinEntry>();
  for (const entry of reply.plugins) out.set(entry.id, { id: entry.id, by: entry.by, blurb: entry.blurb, description: entry.description, hasGuide: entry.hasGuide });
  return out;
}

export interface PluginRow {
  info: PluginInfo;
  section: string;
  group: string;
  blurb: string;
  description: string;
  by: string;
  builtin: BuiltinEntry | null;
  /** Lower-cased words the search looks in. */
  words: string;
}

export const FORMAT_ORDER = ['vst3', 'vst2', 'clap', 'lv2'];
const FORMAT_LABELS: Record<string, string> = { vst3: 'VST3', vst2: 'VST2', clap: 'CLAP', lv2: 'LV2' };

export function formatLabel(format: string): string {
  return FORMAT_LABELS[format] ?? format.toUpperCase();
}

/** The row of a plug-in, from its built-in entry, else its pack's entry for it, else its pack, else its classification. */
export function rowOf(info: PluginInfo, credits: ReadonlyMap<string, PackCredit>, builtins: ReadonlyMap<string, BuiltinEntry>): PluginRow {
  const builtin = info.builtin !== null ? (builtins.get(info.builtin) ?? null) : null;
  const placed = classify(info.kind, info.categories);
  let section = placed.section;
  let group = placed.group;
  let blurb = '';
  let description = '';
  let by = '';
  if (info.builtin !== null) {
    section = 'Tunvale instruments';
    group = '';
    blurb = builtin?.blurb ?? '';
    description = builtin?.description ?? '';
  } else if (info.included !== null) {
    const pack = credits.get(info.included);
    if (pack) {
      const own = pack.plugins.find((p) => p.name === info.name);
      const pick = (field: keyof CreditEntry) => own?.[field] || pack[field] || '';
      section = pick('section') || section;
      group = pick('group') || group;
      blurb = pick('blurb');
      description = pick('description');
      by = pack.by;
    }
  }
  const words = [info.name, info.vendor, info.format, formatLabel(info.format), by, builtin?.by ?? '', section, group, blurb, ...info.categories].join(' ').toLowerCase();
  return { info, section, group, blurb, description, by, builtin, words };
}

// The tree -----------------------------------------------------------------------------------

export interface TreeNode {
  id: string;
  label: string;
  entries: PluginRow[];
  children: TreeNode[];
  count: number;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
// Vendors sort without regard to case (accents still count).
const caseless = new Intl.Collator(undefined, { sensitivity: 'accent' });

function node(id: string, label: string, entries: PluginRow[], children: TreeNode[]): TreeNode {
  return { id, label, entries, children, count: entries.length + children.reduce((n, c) => n + c.count, 0) };
}

function groupBy<T>(items: readonly T[], key: (item: T) => string): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const item of items) {
    const k = key(item);
    const list = out.get(k);
    if (list) list.push(item);
    else out.set(k, [item]);
  }
  return out;
}

const SECTION_ORDER = ['Effects', 'Utilities', 'Instruments'];

function ordered(keys: Iterable<string>, first: readonly string[]): string[] {
  const all = [...keys];
  return [...first.filter((k) => all.includes(k)), ...all.filter((k) => !first.includes(k))];
}

const byNameThenFormat = (a: PluginRow, b: PluginRow) =>
  collator.compare(a.info.name, b.info.name) || rank(a.info.format) - rank(b.info.format) || (a.info.format < b.info.format ? -1 : a.info.format > b.info.format ? 1 : 0);
const rank = (format: string) => {
  const at = FORMAT_ORDER.indexOf(format);
  return at < 0 ? FORMAT_ORDER.length : at;
};

// The rows' order is the same for every search: sorted once per list of rows, then filtered.
const sortedRows = new WeakMap<readonly PluginRow[], { builtins: PluginRow[]; others: PluginRow[] }>();

function ordering(rows: readonly PluginRow[]): { builtins: PluginRow[]; others: PluginRow[] } {
  let found = sortedRows.get(rows);
  if (!found) {
    found = { builtins: rows.filter((r) => r.info.builtin !== null), others: rows.filter((r) => r.info.builtin === null).sort(byNameThenFormat) };
    sortedRows.set(rows, found);
  }
  return found;
}

// The tree without a search, kept per list of rows (clearing the search shows it again at once).
const unsearched = new WeakMap<readonly PluginRow[], Map<boolean, TreeNode[]>>();

/** Builds the tree of the rows that match the search (lower-cased, trimmed); empty nodes are left out. */
export function buildTree(rows: readonly PluginRow[], search: string, offerInstruments: boolean): TreeNode[] {
  if (search !== '') return treeOf(rows, search, offerInstruments);
  let kept = unsearched.get(rows);
  if (!kept) {
    kept = new Map();
    unsearched.set(rows, kept);
  }
  let tree = kept.get(offerInstruments);
  if (!tree) {
    tree = treeOf(rows, '', offerInstruments);
    kept.set(offerInstruments, tree);
  }
  return tree;
}

function treeOf(rows: readonly PluginRow[], search: string, offerInstruments: boolean): TreeNode[] {
  const keep = (r: PluginRow) => (offerInstruments || r.info.kind !== 'instrument') && (search === '' || r.words.includes(search));
  const order = ordering(rows);
  const builtins = order.builtins.filter(keep);
  const others = order.others.filter(keep);
  const included = others.filter((r) => r.info.included !== null);
  const user = others.filter((r) => r.info.included === null);
  const tree: TreeNode[] = [];
  if (builtins.length > 0) tree.push(node('tunvale', 'Tunvale instruments', builtins, []));
  const bySection = groupBy(included, (r) => r.section);
  const sections = ordered(bySection.keys(), SECTION_ORDER).map((section) => {
    const byGroup = groupBy(bySection.get(section) ?? [], (r) => r.group);
    const groups = [...byGroup.keys()].sort((a, b) => collator.compare(a, b));
    const loose = byGroup.get('') ?? [];
    const children = groups.filter((g) => g !== '').map((g) => node(`included/${section}/${g}`, g, byGroup.get(g) ?? [], []));
    return node(`included/${section}`, section, loose, children);
  });
  if (sections.length > 0) tree.push(node('included', 'Included with Tunvale', [], sections));
  const byFormat = groupBy(user, (r) => r.info.format);
  const formats = ordered(byFormat.keys(), FORMAT_ORDER).map((format) => {
    const byVendor = groupBy(byFormat.get(format) ?? [], (r) => r.info.vendor || 'Unknown vendor');
    const vendors = [...byVendor.keys()].sort(caseless.compare);
    return node(`user/${format}`, formatLabel(format), [], vendors.map((v) => node(`user/${format}/${v}`, v, byVendor.get(v) ?? [], [])));
  });
  if (formats.length > 0) tree.push(node('user', 'User VSTs', [], formats));
  return tree;
}

// Open folders ---------------------------------------------------------------------------------

export const TREE_KEY = 'tunvale.pluginTree';
export const TUNVALE_CLOSED = 'tunvale:closed';
const MAX_OPEN_IDS = 2000;

/** Reads the stored open folder ids; what is not an array of texts reads as empty. */
export function readOpenFolders(storage: Storage | null): Set<string> {
  const value = readJson(storage, TREE_KEY);
  if (!Array.isArray(value)) return new Set();
  return new Set(value.filter((v): v is string => typeof v === 'string' && v.length <= 1000).slice(0, MAX_OPEN_IDS));
}

export function writeOpenFolders(storage: Storage | null, open: ReadonlySet<string>): void {
  writeText(storage, TREE_KEY, JSON.stringify([...open]));
}

/** Whether a folder shows open: with a search every folder is. */
export function folderOpen(open: ReadonlySet<string>, id: string, search: string): boolean {
  if (search !== '') return true;
  if (id === 'tunvale') return !open.has(TUNVALE_CLOSED);
  return open.has(id);
}

/** The set after a click on a folder; unchanged (the same set) while a search is typed. */
export function toggledFolders(open: ReadonlySet<string>, id: string, search: string): ReadonlySet<string> {
  if (search !== '') return open;
  const next = new Set(open);
  const key = id === 'tunvale' ? TUNVALE_CLOSED : id;
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

// Statuses -------------------------------------------------------------------------------------

export type BusyKind = 'scan' | 'folders' | 'refresh' | null;

export interface StatusState {
  inserting: boolean;
  error: string;
  loaded: boolean;
  busy: BusyKind;
  scanning: boolean;
  /** Plug-ins found by the rescan that just finished, or null. */
  scanFound: number | null;
  foldersSaved: boolean;
  total: number;
  shown: number;
  creditsFailed: boolean;
  hasIncluded: boolean;
}

/** The status lines under the buttons, in order. */
export function statusLines(s: StatusState): string[] {
  const lines: string[] = [];
  if (s.inserting) lines.push('Loading plugin…');
  if (s.error !== '') lines.push(s.error);
  if (!s.loaded) {
    lines.push('Loading plugins…');
    return lines;
  }
  if (s.busy === 'scan' || s.scanning) lines.push('Scanning plugins…');
  else if (s.busy === 'folders') lines.push('Saving search folders…');
  else if (s.busy === 'refresh') lines.push('Refreshing list…');
  else if (s.scanFound !== null) lines.push(`Scan complete · ${s.scanFound} plugins found.`);
  if (s.foldersSaved && s.busy === null) lines.push('Folders saved. Rescan to update the plugin list.');
  if (!s.scanning && s.busy === null && s.total === 0) lines.push('No plugins found.');
  else if (s.total > 0 && s.shown === 0) lines.push('No plugins match your search.');
  if (s.creditsFailed && s.hasIncluded) lines.push('Author credits are unavailable. Refresh list to try again.');
  return lines;
}

export const RESCAN_POLL_MS = 2000;

/** The folder toggle's label. */
export function folderLabel(label: string, count: number): string {
  return `${label}, ${count} ${count === 1 ? 'plugin' : 'plugins'}`;
}

/** The row's tooltip: the description, else the blurb, else the name with its author. */
export function rowTitle(row: PluginRow): string {
  return row.description || row.blurb || `${row.info.name}${row.by ? ` by ${row.by}` : ''}`;
}

/** The last part of a path (either separator). */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
