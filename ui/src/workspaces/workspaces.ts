// Workspaces: named set-ups of layout, bars, practice mode, theme and key set, six built in and up
// to 24 in all, kept under `tunvale.workspaces` (main window only). The current workspace follows
// every change of the layout and bars stores; switching to one applies it.

import type { Overrides } from '../keys/store';
import { isRecord, readJson, writeText } from '../settings/store';
import { DEFAULT_BARS, DEFAULT_LAYOUT, type Bars, type BarsStore, type Layout, type LayoutStore } from '../settings/layout';
import { cleanName, copySetup, defaultSetup, normaliseSetup, uniqueName, type Setup } from '../settings/setup';
import { parseFile, workspaceFileText } from './workspaceFile';
import type { Workspace } from './workspace';

export type { Setup } from '../settings/setup';

export const WORKSPACES_KEY = 'tunvale.workspaces';
export const MAX_WORKSPACES = 24;

export type { Workspace } from './workspace';

export interface WorkspaceList {
  current: string;
  list: Workspace[];
}

export const MINE_ID = 'mine';
export const MINE_NAME = 'My layout';

interface BuiltIn {
  id: string;
  name: string;
  about: string;
  layout: Partial<Layout>;
  bars?: Partial<Bars>;
}

export const BUILT_INS: readonly BuiltIn[] = [
  {
    id: 'practise',
    name: 'Practise',
    about: 'The tab and the control bar, nothing else',
    layout: { browser: false, detail: false, view: 'arrangement', tabEditor: false },
  },
  {
    id: 'write',
    name: 'Write tab',
    about: 'The tab with the browser for sounds beside it',
    layout: { browser: true, detail: false, view: 'arrangement', tabEditor: false },
  },
  {
    id: 'record',
    name: 'Record guitar',
    about: 'Inputs on the track headers, your rig under the tracks, meters on every track',
    layout: { browser: false, detail: true, detailTab: 'devices', io: true, mixer: true, view: 'arrangement', tabEditor: false },
  },
  {
    id: 'produce',
    name: 'Produce',
    about: 'The browser, the mixer under the tracks, sends and the tempo lane',
    layout: { browser: true, detail: true, detailTab: 'mixer', io: true, sends: true, mixer: true, tempoLane: true, view: 'arrangement', tabEditor: false },
  },
  {
    id: 'jam',
    name: 'Jam',
    about: 'The Session to launch and loop sections, with the mixer in its columns',
    layout: { browser: true, detail: true, detailTab: 'devices', view: 'session', mixer: true, mixerPlace: 'session', tabEditor: false },
  },
  {
    id: 'kelvane',
    name: 'Kelvane classic',
    about: "The tab over the whole window, with Kelvane's toolbar",
    layout: { browser: false, detail: false, view: 'arrangement', tabEditor: true, overview: false },
    bars: { mainToolbar: true },
  },
];

const BUILT_IN_IDS = new Set(BUILT_INS.map((b) => b.id));

export const REFUSALS = {
  noName: 'Give the workspace a name.',
  full: 'Tunvale keeps up to 24 workspaces: delete one first.',
  gone: 'That workspace is gone.',
  onlyOwn: "This is your only workspace of your own: it stays. Reset puts it back to a new install's layout.",
  builtInRename: (name: string) => `${name} is one of Tunvale's own: use Save As to make your own copy with another name.`,
  builtInDelete: (name: string) => `${name} is one of Tunvale's own: it can be reset, not deleted.`,
  taken: (name: string) => `There is already a workspace called ${name}.`,
};

export function builtInSetup(builtIn: BuiltIn): Setup {
  return {
    layout: { ...DEFAULT_LAYOUT, ...builtIn.layout },
    bars: { ...DEFAULT_BARS, ...(builtIn.bars ?? {}) },
    practiceMode: false,
    theme: null,
    keySet: null,
  };
}

function sameSetupPart<T extends object>(a: T, b: T): boolean {
  return (Object.keys(a) as Array<keyof T>).every((k) => Object.is(a[k], b[k]));
}

/** Reads a stored list; null when it is unusable (which includes a list of built-ins only). */
export function parseStoredList(value: unknown): WorkspaceList | null {
  if (!isRecord(value) || !Array.isArray(value.list)) return null;
  const entries = value.list.filter(isRecord);
  const list: Workspace[] = [];
  for (const builtIn of BUILT_INS) {
    const definition = builtInSetup(builtIn);
    const stored = entries.find((e) => e.id === builtIn.id);
    const setup = stored ? normaliseSetup(stored, definition) : definition;
    list.push({ id: builtIn.id, name: builtIn.name, builtIn: builtIn.id, ...setup, base: copySetup(definition) });
  }
  const seen = new Set<string>(BUILT_IN_IDS);
  for (const entry of entries) {
    if (list.length >= MAX_WORKSPACES) break;
    const id = entry.id;
    if (typeof id !== 'string' || id === '' || seen.has(id)) continue;
    seen.add(id);
    const setup = normaliseSetup(entry);
    const name = uniqueName(cleanName(entry.name) || 'My workspace', list.map((w) => w.name));
    const base = isRecord(entry.base) ? normaliseSetup(entry.base) : copySetup(setup);
    list.push({ id, name, builtIn: null, ...setup, base });
  }
  const own = list.filter((w) => w.builtIn === null);
  if (own.length === 0) return null;
  const current =
    typeof value.current === 'string' && list.some((w) => w.id === value.current)
      ? value.current
      : (own.find((w) => w.id === MINE_ID) ?? own[0]!).id;
  return { current, list };
}

export interface WorkspaceHooks {
  /** Makes a key set current. */
  chooseKeySet?(id: string): void;
  /** Puts a theme on when it differs from the one shown. */
  applyTheme?(id: string): void | Promise<void>;
  /** Opens practice mode when a song is open. */
  openPracticeMode?(): void;
  /** A failure while applying (the theme's), for the error notice. */
  onError?(failure: unknown): void;
}

export interface WorkspaceStoreOptions {
  storage: Storage | null;
  layout: LayoutStore;
  bars: BarsStore;
  hooks?: WorkspaceHooks;
  now?: () => number;
}

export class WorkspaceStore {
  private data: WorkspaceList | null = null;
  private applying = false;
  private counter = 0;
  private listeners = new Set<() => void>();
  private readonly storage: Storage | null;
  private readonly layout: LayoutStore;
  private readonly bars: BarsStore;
  private readonly now: () => number;
  hooks: WorkspaceHooks;

  constructor(options: WorkspaceStoreOptions) {
    this.storage = options.storage;
    this.layout = options.layout;
    this.bars = options.bars;
    this.hooks = options.hooks ?? {};
    this.now = options.now ?? Date.now;
  }

  /** The store, made on first use. */
  list(): WorkspaceList {
    return this.ensure();
  }

  /** The current workspace, else the first. */
  current(): Workspace {
    const data = this.ensure();
    return data.list.find((w) => w.id === data.current) ?? data.list[0]!;
  }

  byIndex(n: number): Workspace | undefined {
    return this.ensure().list[n];
  }

  switchTo(id: string): void {
    const data = this.ensure();
    const workspace = data.list.find((w) => w.id === id);
    if (!workspace) return;
    this.data = { ...data, current: id };
    this.save();
    this.apply(workspace);
  }

  saveAs(name: string, setup?: Setup): string {
    const data = this.ensure();
    const cleaned = cleanName(name);
    if (cleaned === '') return REFUSALS.noName;
    if (data.list.length >= MAX_WORKSPACES) return REFUSALS.full;
    const chosen = setup
      ? normaliseSetup(setup)
      : { ...copySetup(this.current()), layout: { ...this.layout.snapshot() }, bars: { ...this.bars.snapshot() } };
    const workspace: Workspace = {
      id: this.newId(),
      name: uniqueName(cleaned, data.list.map((w) => w.name)),
      builtIn: null,
      ...chosen,
      base: copySetup(chosen),
    };
    this.data = { current: workspace.id, list: [...data.list, workspace] };
    this.save();
    if (setup) this.apply(workspace);
    return '';
  }

  rename(id: string, name: string): string {
    const data = this.ensure();
    const workspace = data.list.find((w) => w.id === id);
    if (!workspace) return REFUSALS.gone;
    if (workspace.builtIn !== null) return REFUSALS.builtInRename(workspace.name);
    const cleaned = cleanName(name);
    if (cleaned === '') return REFUSALS.noName;
    if (data.list.some((w) => w.id !== id && w.name.toLowerCase() === cleaned.toLowerCase())) return REFUSALS.taken(cleaned);
    this.replace(id, { name: cleaned });
    return '';
  }

  reset(id: string): void {
    const workspace = this.ensure().list.find((w) => w.id === id);
    if (!workspace) return;
    this.replace(id, copySetup(workspace.base));
    if (this.current().id === id) this.apply(this.current());
  }

  delete(id: string): string {
    const data = this.ensure();
    const workspace = data.list.find((w) => w.id === id);
    if (!workspace) return REFUSALS.gone;
    if (workspace.builtIn !== null) return REFUSALS.builtInDelete(workspace.name);
    if (data.list.filter((w) => w.builtIn === null).length <= 1) return REFUSALS.onlyOwn;
    const list = data.list.filter((w) => w.id !== id);
    if (data.current !== id) {
      this.data = { ...data, list };
      this.save();
      return '';
    }
    const next = list.find((w) => w.id === MINE_ID) ?? list.find((w) => w.builtIn === null) ?? list[0]!;
    this.data = { current: next.id, list };
    this.save();
    this.apply(next);
    return '';
  }

  /** Merges set-up fields (theme, key set, practice mode…) into the current workspace. */
  patchCurrent(fields: Partial<Setup>): void {
    const current = this.current();
    const next = normaliseSetup({ ...copySetup(current), ...fields }, current);
    this.replace(current.id, next);
  }

  /** Sets a workspace's set-up (and its base, unless built in, when asked); applied when current. */
  replaceSetup(id: string, setup: Setup, alsoBase = true): void {
    const workspace = this.ensure().list.find((w) => w.id === id);
    if (!workspace) return;
    const next = normaliseSetup(setup, workspace);
    this.replace(id, alsoBase && workspace.builtIn === null ? { ...next, base: copySetup(next) } : next);
    if (this.current().id === id) this.apply(this.current());
  }

  /** The workspace file's text, or null when the id names no workspace. */
  exportText(id: string, keys?: Overrides | null): string | null {
    const workspace = this.ensure().list.find((w) => w.id === id);
    return workspace ? workspaceFileText(workspace, keys) : null;
  }

  /** Reads a workspace file and saves it as a new workspace, applied; "" or the refusal. */
  importFile(text: string): string {
    const parsed = parseFile(text);
    if (typeof parsed === 'string') return parsed;
    return this.saveAs(parsed.name, parsed.setup);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Applies a workspace: layout and bars (not copied back), then key set, theme and practice mode. */
  apply(workspace: Workspace): void {
    this.applying = true;
    try {
      this.layout.change({ ...workspace.layout });
      this.bars.change({ ...workspace.bars });
    } finally {
      this.applying = false;
    }
    if (workspace.keySet !== null) this.hooks.chooseKeySet?.(workspace.keySet);
    if (workspace.theme !== null) {
      try {
        const pending = this.hooks.applyTheme?.(workspace.theme);
        if (pending) pending.catch((failure: unknown) => this.hooks.onError?.(failure));
      } catch (failure) {
        this.hooks.onError?.(failure);
      }
    }
    if (workspace.practiceMode) this.hooks.openPracticeMode?.();
  }

  private ensure(): WorkspaceList {
    if (this.data) return this.data;
    const parsed = parseStoredList(readJson(this.storage, WORKSPACES_KEY));
    const firstStart = this.layout.layoutNeverStored();
    if (parsed) {
      this.data = parsed;
    } else {
      if (firstStart) this.bars.change({ mainToolbar: false });
      const builtIns = BUILT_INS.map((b): Workspace => {
        const setup = builtInSetup(b);
        return { id: b.id, name: b.name, builtIn: b.id, ...setup, base: copySetup(setup) };
      });
      const mine: Workspace = {
        id: MINE_ID,
        name: MINE_NAME,
        builtIn: null,
        layout: { ...this.layout.snapshot() },
        bars: { ...this.bars.snapshot() },
        practiceMode: false,
        theme: null,
        keySet: null,
        base: defaultSetup(),
      };
      this.data = { current: MINE_ID, list: [...builtIns, mine] };
    }
    this.save(false);
    if (firstStart) this.layout.storeLayoutNow();
    this.layout.subscribe(() => this.follow());
    this.bars.subscribe(() => this.follow());
    return this.data;
  }

  /** Copies the layout and bars into the current workspace. */
  private follow(): void {
    if (this.applying || !this.data) return;
    const current = this.current();
    const layout = this.layout.snapshot();
    const bars = this.bars.snapshot();
    if (sameSetupPart(current.layout, layout) && sameSetupPart(current.bars, bars)) return;
    this.replace(current.id, { layout: { ...layout }, bars: { ...bars } });
  }

  private replace(id: string, fields: Partial<Workspace>): void {
    const data = this.ensure();
    this.data = { ...data, list: data.list.map((w) => (w.id === id ? { ...w, ...fields } : w)) };
    this.save();
  }

  private newId(): string {
    const taken = new Set(this.ensure().list.map((w) => w.id));
    for (;;) {
      const id = `w-${this.now().toString(36)}-${(this.counter++).toString(36)}`;
      if (!taken.has(id)) return id;
    }
  }

  private save(notify = true): void {
    writeText(this.storage, WORKSPACES_KEY, JSON.stringify(this.data));
    if (notify) for (const listener of [...this.listeners]) listener();
  }
}
