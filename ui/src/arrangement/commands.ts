// The keyboard commands of the clip lanes and of the grid. The lane rows area calls the lane
// handler first for each key press that does not come from a field, button or menu; the first
// command that matches wins.

import type { Song } from '../document/types';
import type { KeyPress } from '../keys/chords';
import { firstKey, keyInParentheses } from '../keys/display';
import { matches, matchScoped } from '../keys/match';
import { keyStore, type KeyStore } from '../keys/store';
import type { Lane } from '../mirror/lanes';
import type { ArrangementReply } from '../generated/commands';
import { playOrder, positionAt } from '../mirror/songTime';
import { errorText } from '../shell/client';
import { barOf, barStarts, laneUnit, stepLevel } from './grid';
import { applyClipOps, clear, consolidate, copyToClipboard, duplicate, extent, laneFocus, paste, remove, restoreLaneFocus, split, type OpsClient, type OpsContext } from './ops';
import type { ArrangementStore } from './store';
import { buildTimeEdit, timeNotice, TIME_TEXTS } from './timeEdit';

export const LANE_TEXTS = {
  split: 'Choose clips, then put the insert marker (a click in the lane) or the playhead where to split them.',
  duplicate: 'Choose clips to duplicate first.',
  copy: 'Choose clips to copy first.',
  copyFirst: (key: string) => `Copy clips first${key}.`,
  noPosition: 'Click in a lane where the clips should go.',
} as const;

/** Makes the grid finer, wider, or turns snapping on or off. True for the three grid ids. */
export function gridCommand(id: string, zoom: number, store: ArrangementStore): boolean {
  const { grid } = store.get();
  if (id === 'grid.narrower' || id === 'grid.wider') {
    const level = stepLevel(laneUnit(zoom), grid.level, id === 'grid.narrower' ? -1 : 1);
    if (level !== grid.level) store.update({ grid: { ...grid, level } });
    return true;
  }
  if (id === 'grid.snap') {
    store.update({ grid: { ...grid, snap: !grid.snap } });
    return true;
  }
  return false;
}

export interface LaneContext {
  song: Song;
  client: OpsClient;
  store: ArrangementStore;
  arrangement: ArrangementReply | null;
  order: readonly Lane[];
  /** The playhead in seconds, or null. */
  playhead: number | null;
  zoom: number;
  selectedLane: { kind: string; id: string } | null;
  onError(text: string): void;
  onNotice(text: string): void;
  keys?: KeyStore;
}

/** Inserts or deletes the time the store's time selection names. */
export async function runTimeEdit(ctx: LaneContext, del: boolean): Promise<boolean> {
  const keys = ctx.keys ?? keyStore();
  const time = ctx.store.get().time;
  if (!time) {
    ctx.onError(del ? TIME_TEXTS.noDeleteTime : TIME_TEXTS.noInsertMarker);
    return false;
  }
  let length = time.to - time.from;
  if (!del && length === 0) {
    const starts = barStarts(ctx.song);
    const bar = barOf(starts, time.from);
    length = bar.index + 1 < starts.length ? bar.length : 16;
  }
  const built = buildTimeEdit(ctx.song, time.from, length, del);
  if ('refusal' in built) {
    ctx.onError(built.refusal);
    return false;
  }
  if (ctx.client.changingDocument) return false;
  const focused = laneFocus();
  try {
    await ctx.client.command({ name: 'edit_time', args: { ...built } });
  } catch (failure) {
    ctx.onError(errorText(failure));
    return false;
  }
  ctx.store.update({ selection: [], time: { from: time.from, to: del ? time.from : time.from + built.length, lanes: time.lanes } });
  restoreLaneFocus(focused);
  ctx.onNotice(timeNotice(ctx.song, built, firstKey('edit.undo', keys)));
  return true;
}

/** Where pasted clips go: the time selection's start, else the playhead, else nowhere. */
function pastePosition(ctx: LaneContext): number | null {
  const time = ctx.store.get().time;
  if (time) return time.from;
  if (ctx.playhead !== null && Number.isFinite(ctx.playhead)) return positionAt(playOrder(ctx.song), ctx.playhead);
  return null;
}

const GRID_IDS = ['grid.narrower', 'grid.wider', 'grid.snap'];

/** Handles a key press in the lanes; true when it was a lane or grid command. */
export function handleLaneKey(press: KeyPress, ctx: LaneContext): boolean {
  const keys = ctx.keys ?? keyStore();
  const gridId = GRID_IDS.find((id) => matches(press, id, keys));
  if (gridId) return gridCommand(gridId, ctx.zoom, ctx.store);
  const id = matchScoped(press, 'lanes', keys);
  if (!id) return false;
  const { store } = ctx;
  const state = store.get();
  if (id === 'lanes.insertTime' || id === 'lanes.deleteTime') {
    void runTimeEdit(ctx, id === 'lanes.deleteTime');
    return true;
  }
  if (id === 'lanes.deselect') {
    store.update({ selection: [], time: null, clipboard: state.clipboard?.cut ? null : state.clipboard });
    return true;
  }
  if (!ctx.arrangement) return false;
  const ops: OpsContext = { song: ctx.song, arrangement: ctx.arrangement, order: ctx.order };
  const time = state.time;
  const timeLength = time ? time.to - time.from : 0;
  switch (id) {
    case 'lanes.delete':
      if (state.selection.length > 0) {
        void applyClipOps(ctx.client, store, remove(state.selection), ctx.onError, false).then((ok) => {
          if (ok) store.update({ selection: [] });
        });
      } else if (time && timeLength > 0) {
        void applyClipOps(ctx.client, store, clear(ctx.song, time), ctx.onError);
      }
      return true;
    case 'lanes.split': {
      const positions = time && timeLength > 0 ? [time.from, time.to] : [pastePosition(ctx)].filter((p): p is number => p !== null);
      if (state.selection.length === 0 || positions.length === 0) ctx.onError(LANE_TEXTS.split);
      else void applyClipOps(ctx.client, store, split(ops, state.selection, positions), ctx.onError);
      return true;
    }
    case 'lanes.duplicate': {
      const span = extent(ops, state.selection);
      const length = timeLength > 0 ? timeLength : span ? span[1] - span[0] : 0;
      if (state.selection.length === 0 || !(length > 0)) {
        ctx.onError(LANE_TEXTS.duplicate);
        return true;
      }
      void applyClipOps(ctx.client, store, duplicate(ops, state.selection, length), ctx.onError).then((ok) => {
        if (ok && time && timeLength > 0) store.update({ time: { ...time, from: time.from + length, to: time.to + length } });
      });
      return true;
    }
    case 'lanes.consolidate':
      void consolidate(ctx.client, store, state.selection, ctx.onError);
      return true;
    case 'lanes.copy':
    case 'lanes.cut': {
      const board = copyToClipboard(ops, state.selection, id === 'lanes.cut');
      if (!board) ctx.onError(LANE_TEXTS.copy);
      else store.update({ clipboard: board });
      return true;
    }
    case 'lanes.paste': {
      const board = state.clipboard;
      if (!board) {
        ctx.onError(LANE_TEXTS.copyFirst(keyInParentheses('lanes.copy', keys)));
        return true;
      }
      const p = pastePosition(ctx);
      if (p === null) {
        ctx.onError(LANE_TEXTS.noPosition);
        return true;
      }
      const batch = paste(ops, board, p, ctx.selectedLane);
      void applyClipOps(ctx.client, store, batch, ctx.onError).then((ok) => {
        if (!ok) return;
        const at = p + board.length;
        const patch = { time: { from: at, to: at, lanes: time?.lanes ?? [] } };
        // A cut's clips have moved: the clipboard now names them as a plain copy would.
        store.update(board.cut ? { ...patch, clipboard: { items: board.items, length: board.length } } : patch);
      });
      return true;
    }
  }
  return false;
}
