// How a window shows its tab editor: the zoom, the four view switches (rewind, highlight, follow,
// note preview), the rows the editor last laid out, the heights the arrangement's lanes ask of
// them and the editor's scrolling element. The zoom and the switches are read from the page's
// storage at start and written back on each change; the rest lives only as long as the window.

import { useRef, useSyncExternalStore } from 'react';
import { readFlag, readPreviewNotes, readZoom, writeFlag, writePreviewNotes, writeZoom, type FlagKey, type PreviewNotes } from '../settings/registry';
import { clampZoom, type Row } from './geometry';

export type ViewSwitch = 'rewind' | 'highlight' | 'follow';

const SWITCH_KEYS: Record<ViewSwitch, FlagKey> = { rewind: 'ortle.rewind', highlight: 'ortle.highlight', follow: 'ortle.follow' };

/** The heights the arrangement's lanes ask of the tab rows around them. */
export interface LaneInputs {
  folded: boolean[];
  extra: number[];
  extraBelow: number[];
  headerHeights?: number[];
}

export interface TabViewSnapshot {
  zoom: number;
  rewind: boolean;
  highlight: boolean;
  follow: boolean;
  preview: PreviewNotes;
  rows: readonly Row[];
  lanes: LaneInputs | null;
  editor: HTMLDivElement | null;
}

const ROW_FIELDS = ['track', 'top', 'staff', 'bottom', 'height', 'base', 'folded', 'line', 'hasChords', 'hasLyrics'] as const satisfies readonly (keyof Row)[];

function sameRows(a: readonly Row[], b: readonly Row[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((row, i) => ROW_FIELDS.every((k) => row[k] === b[i]![k]));
}

export class TabViewState {
  private current: TabViewSnapshot;
  private readonly listeners = new Set<() => void>();
  private pendingEditor: HTMLDivElement | null = null;

  constructor(private readonly storage: Storage | null) {
    this.current = {
      zoom: readZoom(storage),
      rewind: readFlag(storage, SWITCH_KEYS.rewind),
      highlight: readFlag(storage, SWITCH_KEYS.highlight),
      follow: readFlag(storage, SWITCH_KEYS.follow),
      preview: readPreviewNotes(storage),
      rows: [],
      lanes: null,
      editor: null,
    };
  }

  get state(): TabViewSnapshot {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Sets the zoom within its bounds and keeps it. */
  setZoom(zoom: number): void {
    const next = clampZoom(zoom);
    writeZoom(this.storage, next);
    this.patch({ zoom: next });
  }

  setSwitch(which: ViewSwitch, on: boolean): void {
    writeFlag(this.storage, SWITCH_KEYS[which], on);
    this.patch({ [which]: on });
  }

  setPreview(preview: PreviewNotes): void {
    writePreviewNotes(this.storage, preview);
    this.patch({ preview });
  }

  /** The editor's rows; rows the same as those held change nothing (an edit lays the rows out
   *  again, mostly to the same places, and the lanes around the editor need not draw again). */
  setRows(rows: readonly Row[]): void {
    if (sameRows(this.current.rows, rows)) return;
    this.patch({ rows });
  }

  setLanes(lanes: LaneInputs | null): void {
    this.patch({ lanes });
  }

  /** The editor's element. React hands a ref callback made anew null and then the same element on
   *  every render of the editor: a null is taken only when no element followed it in the same
   *  task, so that the pair changes nothing. */
  setEditor(editor: HTMLDivElement | null): void {
    this.pendingEditor = editor;
    if (editor !== null) {
      this.patch({ editor });
      return;
    }
    queueMicrotask(() => {
      if (this.pendingEditor === null) this.patch({ editor: null });
    });
  }

  private patch(change: Partial<TabViewSnapshot>): void {
    const keys = Object.keys(change) as (keyof TabViewSnapshot)[];
    if (keys.every((k) => Object.is(this.current[k], change[k]))) return;
    this.current = { ...this.current, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}

/** What only a drawn tab editor and the lanes around it read: its rows, the lanes' inputs, its element. */
const EDITOR_PARTS: ReadonlySet<keyof TabViewSnapshot> = new Set(['rows', 'lanes', 'editor']);

/**
 * The view state for a component: it renders again on each change. With `editorShown` false (the
 * window shows no tab editor), a change of the editor's own parts alone is not one: the snapshot
 * keeps them as they were. Leaving the arrangement takes its editor and lanes away, and each hands
 * its going (no element, no lanes) to the view state; without this the whole window would draw
 * again for it in the task that switches the view, drawing nothing different.
 */
export function useTabView(view: TabViewState, editorShown = true): TabViewSnapshot {
  const held = useRef<TabViewSnapshot | null>(null);
  const shownRef = useRef(editorShown);
  shownRef.current = editorShown;
  return useSyncExternalStore(
    (l) => view.subscribe(l),
    () => {
      const now = view.state;
      const last = held.current;
      if (last && !shownRef.current && (Object.keys(now) as (keyof TabViewSnapshot)[]).every((k) => EDITOR_PARTS.has(k) || Object.is(now[k], last[k]))) return last;
      held.current = now;
      return now;
    },
  );
}
