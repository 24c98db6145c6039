// Dropping browser items (instruments, sounds, effects) on the arrangement's tracks, buses, the
// master, or under the last tab track for a new MIDI track.

import { useState, type DragEvent } from 'react';
import { carriesTrackItem, decodeDrop, heldPayloads, runDrop, type DropTarget } from '../browser/drag';
import type { OperationClient } from '../document/client';
import type { WindowStore } from '../document/store';
import type { ArrangementReply, TrackSetup } from '../generated/commands';
import { errorText } from '../shell/client';

export const BUSY_DROP = 'Tunvale is busy with another change: try again in a moment.';

export type HostTarget = { kind: 'tab'; track: number } | { kind: 'audio'; id: string } | { kind: 'midi'; id: string } | { kind: 'bus'; id: string } | { kind: 'master' } | { kind: 'empty' };

export interface DropDeps {
  /** The window's catalogues (the effect catalogue, the plug-in list). */
  catalogues: Pick<WindowStore, 'catalogue'>;
  client: OperationClient & { readonly changingDocument: boolean };
  arrangement(): ArrangementReply | null;
  lastTabId(): string | null;
  /** A tab track's project settings (with its effects), or null while they load. */
  tabSettings(track: number): TrackSetup | null;
  onError(text: string): void;
  /** After a placed item: select that lane and refresh the mirror. */
  placed(target: HostTarget): void;
}

export function targetKey(t: HostTarget): string {
  return t.kind === 'tab' ? `tab:${t.track}` : t.kind === 'master' || t.kind === 'empty' ? t.kind : `${t.kind}:${t.id}`;
}

/** The drop rules' view of a target, with its current effects from the arrangement. */
export function dropTargetOf(t: HostTarget, arrangement: ArrangementReply | null, lastTab: string | null, tabSettings: TrackSetup | null): DropTarget {
  const find = <R extends { id?: string }>(list: readonly R[] | undefined, id: string) => list?.find((x) => x.id === id) ?? null;
  const effects = (x: { effects?: readonly unknown[] } | null | undefined) => x?.effects ?? [];
  switch (t.kind) {
    case 'tab':
      return { kind: 'tab', track: t.track, effects: tabSettings?.effects ?? null };
    case 'audio':
      return { kind: 'audio', id: t.id, effects: effects(find(arrangement?.audioTracks, t.id)) };
    case 'midi': {
      const m = find(arrangement?.midiTracks, t.id);
      return { kind: 'midi', id: t.id, effects: effects(m), midiEffects: m?.midiEffects ?? [] };
    }
    case 'bus': {
      const b = find(arrangement?.buses, t.id);
      return { kind: 'bus', id: t.id, name: b?.name ?? 'The bus', effects: effects(b) };
    }
    case 'master':
      return { kind: 'master', effects: effects(arrangement?.master) };
    case 'empty':
      return lastTab === null ? { kind: 'empty' } : { kind: 'empty', after: lastTab };
  }
}

/** The drop handlers for targets, and the key of the target an item is dragged over. */
export function useDropTarget(deps: DropDeps) {
  const [over, setOver] = useState<string | null>(null);
  const handlers = (target: HostTarget) => ({
    onDragOver(e: DragEvent<HTMLElement>) {
      if (!carriesTrackItem([...e.dataTransfer.types])) return;
      e.preventDefault();
      e.stopPropagation();
      e.dataTransfer.dropEffect = 'copy';
      const key = targetKey(target);
      if (over !== key) setOver(key);
    },
    onDragLeave() {
      setOver(null);
    },
    onDrop(e: DragEvent<HTMLElement>) {
      if (!carriesTrackItem([...e.dataTransfer.types])) return;
      e.preventDefault();
      e.stopPropagation();
      setOver(null);
      void drop(deps, target, heldPayloads(e.dataTransfer));
    },
  });
  return { over, handlers };
}

export async function drop(deps: DropDeps, target: HostTarget, read: (type: string) => string): Promise<void> {
  if (deps.client.changingDocument) {
    deps.onError(BUSY_DROP);
    return;
  }
  let kinds = new Set<string>();
  let names = new Map<string, string>();
  try {
    const catalog = await deps.catalogues.catalogue('effect_catalog');
    kinds = new Set(catalog.map((c) => c.kind));
    names = new Map(catalog.map((c) => [c.kind, c.name]));
  } catch {
    // Without the catalogue no built-in effect is known.
  }
  const item = decodeDrop(read, (k) => kinds.has(k), (k) => names.get(k) ?? k);
  if (!item) return;
  const tabSettings = target.kind === 'tab' ? deps.tabSettings(target.track) : null;
  try {
    const done = await runDrop(item, dropTargetOf(target, deps.arrangement(), deps.lastTabId(), tabSettings), null, {
      pluginList: () => deps.catalogues.catalogue('plugin_list'),
      send: (step) => deps.client.command(step),
    });
    if (done) deps.placed(target);
  } catch (failure) {
    deps.onError(errorText(failure));
  }
}
