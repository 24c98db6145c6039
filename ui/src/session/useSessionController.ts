// The clip launcher's controller: the session as the window's store holds it, the chosen slot,
// the drop target and the message line, the drawn part of the grid, what each column is given,
// the slots' actions (one object that never changes) and the events the view follows.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { HeaderContext } from '../arrangement/headers/controls';
import type { ArrangementStore } from '../arrangement/store';
import { slotDrags } from '../browser/drag';
import type { ClipTargetStore } from '../clips/target';
import type { DocumentClient } from '../document/client';
import { useSessionFailure } from '../document/hooks';
import type { Song } from '../document/types';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import type { StripContext } from '../mixer/stripTools';
import type { SelectedLaneStore } from '../practice/actions';
import type { Shell } from '../shell/client';
import type { TransportStore } from '../transport/store';
import { columnTitle, recordedMessage } from './session';
import { carried, sessionActions } from './sessionActions';
import { useSteady } from './steady';
import type { Choice, SlotActions } from './types';
import { useColumnData } from './useColumnData';
import { useGridWindow } from './useGridWindow';
import { useSession } from './useSession';

export interface SessionViewProps {
  song: Song;
  shell: Shell;
  client: DocumentClient;
  transport: TransportStore;
  onError(text: string): void;
  /** Makes a tab track the current one (the selected lane cleared). */
  selectTabTrack(index: number): void;
  /** The header controls' context for the column mixers; null leaves them out. */
  header: HeaderContext | null;
  /** The strip tools' context (grip, inserts and drops); null leaves them out. */
  strip: StripContext | null;
  keys?: KeyStore;
  selectedLane?: SelectedLaneStore;
  target?: ClipTargetStore;
  store?: ArrangementStore;
  /** What the layout shows under each column. */
  options?: { io: boolean; sends: boolean; mixer: boolean };
  masterMode?: () => string;
}

export function useSessionController(props: SessionViewProps) {
  const { shell } = props;
  // The view itself draws nothing from the snapshots: each column follows its own track's
  // launcher state, the main column the scenes' and each playing slot's bar its progress, so a
  // snapshot redraws only the columns and slots whose state moved.
  const session = useSession();
  // A failed read goes to the error sink, once for each failure, while the view keeps saying it is
  // loading the session.
  const failure = useSessionFailure();
  const onError = useRef(props.onError);
  onError.current = props.onError;
  useEffect(() => {
    if (failure !== null) onError.current(failure);
  }, [failure]);
  const [choice, setChoice] = useState<Choice | null>(null);
  const [drop, setDrop] = useState<Choice | null>(null);
  const [message, setMessage] = useState('');
  const dragged = useRef<{ track: string; row: number } | null>(null);
  const latest = useRef({ session, props });
  latest.current = { session, props };
  const carry = useSyncExternalStore(
    (l) => slotDrags.subscribe(l),
    () => slotDrags.get(),
  );
  const carrying = carry?.from === 'arrangement' ? carried() : null;
  // The slots' actions call the handlers of the latest render, so the object handed to every
  // slot stays the same.
  const handlers = useRef<Omit<SlotActions, 'dragged'> | null>(null);
  const [actions] = useState<SlotActions>(() => ({
    choose: (track, row) => handlers.current?.choose(track, row),
    launch: (track, row, down) => handlers.current?.launch(track, row, down),
    direct: (name, ...args) => handlers.current?.direct(name, ...args),
    setDrop: (at) => handlers.current?.setDrop(at),
    move: (track, from, row) => handlers.current?.move(track, from, row),
    importAt: (track, row, path) => handlers.current?.importAt(track, row, path),
    carryRelease: (track, row) => handlers.current?.carryRelease(track, row),
    addScene: () => handlers.current?.addScene(),
    dragged,
  }));
  // The studio builds these contexts afresh on every render of its own (each snapshot while
  // playing); kept while their data is the same, the column footers are not drawn again.
  const header = useSteady(props.header);
  const stripTools = useSteady(props.strip);
  const data = useColumnData(session, props.song, header);
  const { view, grid, part, reveal } = useGridWindow(session, shell);

  // A recorded slot reports here.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let cancelled = false;
    void shell
      .on('session-recorded', (p) => {
        const track = latest.current.session?.tracks.find((t) => t.id === p.track);
        const undo = shownKeys('edit.undo', latest.current.props.keys);
        setMessage(recordedMessage(track ? columnTitle(track.name) : p.track, p, undo));
      })
      .then((un) => {
        if (cancelled) un();
        else stop = un;
      });
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [shell]);

  // The clip detail's slot target, opened elsewhere, becomes the chosen slot.
  const target = props.target;
  useEffect(() => {
    if (!target) return;
    return target.subscribe(() => {
      const t = target.snapshot();
      const s = latest.current.session;
      if (t?.kind !== 'slot' || !s) return;
      const track = s.tracks.findIndex((c) => c.id === t.track);
      if (track >= 0) setChoice((c) => (c && c.track === track && c.row === t.row ? c : { track, row: t.row }));
    });
  }, [target]);

  // A carried arrangement clip: Escape cancels it, a release anywhere ends it.
  useEffect(() => {
    if (!carrying) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        slotDrags.set(null);
        setDrop(null);
      }
    };
    const onUp = () => {
      // Slots handle their own release first; this ends the carry wherever it was let go.
      setTimeout(() => {
        if (slotDrags.get()?.from === 'arrangement') slotDrags.set(null);
        setDrop(null);
      }, 0);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerup', onUp);
    };
  }, [carrying !== null]);

  const bound = session
    ? sessionActions({
        ...props,
        session,
        choice,
        setChoice,
        setDrop,
        setMessage,
        reveal,
        grid: () => grid.current,
      })
    : null;
  if (bound) handlers.current = bound.handlers;
  const launchKey = shownKeys('session.launch', props.keys);
  const carryName = carrying && session ? columnTitle(session.tracks.find((t) => t.id === carrying.track)?.name ?? carrying.track) : '';
  const chosenSlot = choice && session ? (session.tracks[choice.track]?.slots[choice.row] ?? null) : null;
  return {
    session,
    view,
    grid,
    part,
    choice,
    drop,
    message,
    dismiss: () => setMessage(''),
    carrying,
    carryName,
    chosenSlot,
    actions,
    header,
    stripTools,
    launchKey,
    onKey: bound?.onKey,
    copyToArrangement: bound?.copyToArrangement,
    ...data,
  };
}
