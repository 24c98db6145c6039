// What the launcher does on a choice, a key, a launch, a drop or a carried clip, worked out
// for the session as drawn: launching and stopping go straight to the back end, edits of the
// session through the document client.

import type { ArrangementStore } from '../arrangement/store';
import { slotDrags } from '../browser/drag';
import type { ClipTargetStore } from '../clips/target';
import { operation, type DocumentClient } from '../document/client';
import type { ArgsOf, CommandName } from '../generated/commands';
import { matchScoped } from '../keys/match';
import type { KeyStore } from '../keys/store';
import type { SelectedLaneStore } from '../practice/actions';
import { errorText, type Shell } from '../shell/client';
import type { TransportStore } from '../transport/store';
import { carryRefusal, insertAt, moveChoice, type Session, type SessionTrack } from './session';
import type { Choice, SlotActions } from './types';

/** The arrangement clip being carried here, from the slot drag store. */
export function carried(): { kind: string; track: string; clip: string } | null {
  const held = slotDrags.get();
  if (!held || held.from !== 'arrangement') return null;
  const clip = held.clip;
  return clip ? { kind: clip.kind, track: clip.track, clip: clip.clip } : null;
}

export interface ActionContext {
  session: Session;
  choice: Choice | null;
  shell: Shell;
  client: DocumentClient;
  transport: TransportStore;
  keys?: KeyStore;
  selectedLane?: SelectedLaneStore;
  target?: ClipTargetStore;
  store?: ArrangementStore;
  onError(text: string): void;
  selectTabTrack(index: number): void;
  setChoice(choice: Choice): void;
  setDrop(at: Choice | null): void;
  setMessage(text: string): void;
  /** Scrolls a slot into view. */
  reveal(track: number, row: number): void;
  /** The grid, which a choice focuses. */
  grid(): HTMLElement | null;
}

export function sessionActions(c: ActionContext) {
  const { session, client, shell } = c;
  const fail = (f: unknown) => c.onError(errorText(f));
  const direct = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => void shell.command(name, ...args).catch(fail);
  const edit = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => client.command(operation(name, ...args));

  const choose = (track: number, row: number, focus = true) => {
    c.setChoice({ track, row });
    const t = session.tracks[track];
    if (t) {
      if (t.kind === 'tab') {
        c.selectedLane?.set(null);
        const index = session.tracks.filter((x) => x.kind === 'tab').indexOf(t);
        if (index >= 0) c.selectTabTrack(index);
      } else c.selectedLane?.set({ kind: t.kind, id: t.id });
      c.target?.open({ kind: 'slot', track: t.id, row });
    }
    if (focus) c.grid()?.focus();
  };

  const launch = (track: string, row: number, down: boolean) => direct('launch_clip', { track, row, down });

  const onKey = (e: React.KeyboardEvent) => {
    if (e.target !== c.grid() && (e.target as Element).closest('input, select, textarea')) return;
    const id = matchScoped(e.nativeEvent, 'session', c.keys);
    if (!id) return;
    const at = c.choice;
    let handled = true;
    if (id.startsWith('session.scene.')) {
      const n = Number(id.slice('session.scene.'.length));
      if (n >= 1 && n <= session.scenes.length) direct('launch_scene', { row: n - 1 });
    } else if (id === 'session.launch' && at) {
      const t = session.tracks[at.track];
      if (t) launch(t.id, at.row, true);
    } else if (id === 'session.delete' && at) {
      const t = session.tracks[at.track];
      if (t?.slots[at.row]) void edit('delete_slot_clip', { track: t.id, row: at.row }).catch(fail);
    } else if (id === 'session.duplicate' && at) {
      const t = session.tracks[at.track];
      if (t?.slots[at.row]) void edit('duplicate_slot_clip', { track: t.id, row: at.row }).then((reply) => choose(at.track, reply.row), fail);
    } else if (id === 'session.left' || id === 'session.right' || id === 'session.up' || id === 'session.down') {
      const from = at ?? { track: 0, row: 0 };
      const step = { 'session.left': [-1, 0], 'session.right': [1, 0], 'session.up': [0, -1], 'session.down': [0, 1] }[id] as [number, number];
      const next = moveChoice(from, step[0], step[1], session.tracks.length, session.scenes.length);
      c.reveal(next.track, next.row);
      choose(next.track, next.row);
    } else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  const importWav = async (t: SessionTrack, row: number, path?: string) => {
    let chosen: unknown = path;
    if (chosen === undefined) {
      chosen = await shell.openDialog({ multiple: false, directory: false, filters: [{ name: 'Wave audio', extensions: ['wav'] }] }).catch(() => null);
      if (Array.isArray(chosen)) chosen = chosen[0];
    }
    if (typeof chosen !== 'string' || chosen === '') return;
    try {
      await edit('import_slot_audio', { track: t.id, row, path: chosen });
      choose(session.tracks.indexOf(t), row, false);
    } catch (f) {
      fail(f);
    }
  };

  const placeCarried = (t: SessionTrack, row: number) => {
    const clip = carried();
    if (!clip) return;
    slotDrags.set(null);
    c.setDrop(null);
    const refusal = carryRefusal(clip.track, t.id, t.slots[row] !== null && t.slots[row] !== undefined);
    if (refusal) {
      c.setMessage(refusal);
      return;
    }
    void edit('arrangement_clip_to_slot', { track: t.id, clip: clip.clip, row }).then(() => choose(session.tracks.indexOf(t), row, false), fail);
  };

  const handlers: Omit<SlotActions, 'dragged'> = {
    choose: (track, row) => choose(track, row),
    launch,
    direct,
    setDrop: c.setDrop,
    move: (track, from, row) => {
      const t = session.tracks[track];
      if (t) void edit('move_slot_clip', { track: from.track, row: from.row, toTrack: t.id, toRow: row }).then(() => choose(track, row, false), fail);
    },
    importAt: (track, row, path) => {
      const t = session.tracks[track];
      if (t) void importWav(t, row, path);
    },
    carryRelease: (track, row) => {
      const t = session.tracks[track];
      if (t) placeCarried(t, row);
    },
    addScene: () => void edit('set_scene', { scene: { row: session.scenes.length, name: `Scene ${session.scenes.length + 1}` } }).catch(fail),
  };

  const copyToArrangement = () => {
    const t = c.choice ? session.tracks[c.choice.track] : null;
    if (!t || !c.choice) return;
    const time = c.store?.get().time ?? null;
    const position = c.transport.position;
    const at = insertAt(time ? time.from : null, position?.playing ? position.space : position ? position.space : null);
    void edit('slot_to_arrangement', { track: t.id, row: c.choice.row, at }).catch(fail);
  };

  return { handlers, onKey, copyToArrangement };
}
