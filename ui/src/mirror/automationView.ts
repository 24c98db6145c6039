// Which automation lanes each track or bus row shows, and its automation mode. Kept in the
// project's view-state object under `automation` and written back with every change, through
// the window's writer (a project write, followed by a status read).

import type { Writer } from '../document/store';
import { isRecord } from '../settings/store';
import { jsonRecord } from '../shell/jsonValue';

export const AUTOMATION_MODES = ['off', 'write', 'touch', 'latch'] as const;
export type AutomationMode = (typeof AUTOMATION_MODES)[number];

export interface AutomationRow {
  open: boolean;
  lanes: string[];
  /** None means "read". */
  mode?: AutomationMode;
}

export const LANE_HEIGHT = 40;
export const OPEN_LANES_EXTRA = 24;

/** The height the automation lanes add under a row. */
export function automationHeight(row: AutomationRow | undefined): number {
  return row?.open ? row.lanes.length * LANE_HEIGHT + OPEN_LANES_EXTRA : 0;
}

function readRow(value: unknown): AutomationRow {
  const v = isRecord(value) ? value : {};
  const row: AutomationRow = {
    open: v.open === true,
    lanes: Array.isArray(v.lanes) ? v.lanes.filter((l): l is string => typeof l === 'string') : [],
  };
  if (AUTOMATION_MODES.includes(v.mode as AutomationMode)) row.mode = v.mode as AutomationMode;
  return row;
}

const CLOSED: AutomationRow = Object.freeze({ open: false, lanes: [] }) as AutomationRow;

export interface AutomationViewHooks {
  /** A row was closed: its extra lane height goes back to 0. */
  closed?(rowId: string): void;
  /** Fires the page event that lays the tab rows out again. */
  relayout?(): void;
}

export class AutomationViewState {
  private key: string | null = null;
  private view: Record<string, unknown> = {};
  private byRow = new Map<string, AutomationRow>();
  private shown = new Map<string, number>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;
  // The back end runs each write on its own thread, so two in flight could land in either order:
  // one write at a time, and the latest state once it is done.
  private writing = false;
  private rewrite = false;

  constructor(
    private readonly writer: Writer,
    private readonly hooks: AutomationViewHooks = { relayout: () => window.dispatchEvent(new Event('ortle-theme')) },
  ) {}

  /** The key of the project last loaded (the song's path). */
  get loadedKey(): string | null {
    return this.key;
  }

  /** Takes the stored state of a project, keyed by the song's path; the caller loads whenever the path changes. */
  load(projectKey: string | null, view: unknown): void {
    this.key = projectKey;
    // A write still owed belongs to the project left; the one loaded is already stored.
    this.rewrite = false;
    this.view = isRecord(view) ? { ...view } : {};
    const stored = isRecord(this.view.automation) ? this.view.automation : {};
    const before = this.byRow;
    this.byRow = new Map();
    this.shown = new Map();
    for (const [id, row] of Object.entries(stored)) this.byRow.set(id, readRow(row));
    const heightsChanged = [...new Set([...before.keys(), ...this.byRow.keys()])].some((id) => automationHeight(before.get(id)) !== automationHeight(this.byRow.get(id)));
    this.notify();
    if (heightsChanged) this.hooks.relayout?.();
  }

  /** Counts the changes told to the listeners (a snapshot for `useSyncExternalStore`). */
  get revision(): number {
    return this.changes;
  }

  rows(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  row(id: string): AutomationRow {
    return this.byRow.get(id) ?? CLOSED;
  }

  /** A row's mode; "read" when it has none. */
  mode(id: string): AutomationMode | 'read' {
    return this.byRow.get(id)?.mode ?? 'read';
  }

  /** The rows with a mode other than read. */
  activeModes(): Map<string, AutomationMode> {
    const out = new Map<string, AutomationMode>();
    for (const [id, row] of this.byRow) if (row.mode) out.set(id, row.mode);
    return out;
  }

  height(id: string): number {
    const row = this.byRow.get(id);
    const shown = this.shown.get(id);
    return row?.open && shown !== undefined ? shown * LANE_HEIGHT + OPEN_LANES_EXTRA : automationHeight(row);
  }

  /**
   * The lane area of an open row reports how many lanes it shows (its stored lanes and those
   * with points); the row's height follows that count.
   */
  reportShown(id: string, count: number): void {
    const before = this.height(id);
    if (this.shown.get(id) === count) return;
    this.shown.set(id, count);
    if (this.height(id) !== before) {
      this.notify();
      this.hooks.relayout?.();
    }
  }

  /** Merges fields into a row, notifies, and writes the view state back (failures ignored). */
  setRow(id: string, fields: Partial<AutomationRow> | { mode?: AutomationMode | 'read' }): void {
    const before = this.row(id);
    const next: AutomationRow = { ...before, ...(fields as Partial<AutomationRow>) };
    if ((next.mode as string | undefined) === 'read' || (next.mode !== undefined && !AUTOMATION_MODES.includes(next.mode))) delete next.mode;
    this.byRow.set(id, next);
    this.notify();
    const automation: Record<string, AutomationRow> = {};
    for (const [rowId, row] of this.byRow) automation[rowId] = row;
    this.view = { ...this.view, automation };
    this.write();
    if (before.open && !next.open) this.hooks.closed?.(id);
    if (automationHeight(before) !== automationHeight(next)) this.hooks.relayout?.();
  }

  private write(): void {
    if (this.writing) {
      this.rewrite = true;
      return;
    }
    this.writing = true;
    this.writer
      .command('set_view_state', { view: jsonRecord(this.view, 'view') })
      .catch(() => {})
      .finally(() => {
        this.writing = false;
        if (this.rewrite) {
          this.rewrite = false;
          this.write();
        }
      });
  }

  private notify(): void {
    this.changes += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
