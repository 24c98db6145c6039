// The clip launcher: one column per track and one row per scene, the main column with the scene
// launches, "Stop all" and "Back to Arrangement", a small mixer under each column, the message
// line and the actions. The session is the window store's (read by the store after each change
// while the view shows); launching and stopping go straight to the back end, edits of the session through the document
// client. Slots are dragged to other slots and to the Arrangement; arrangement clips carried
// here land in a slot of their own track.

import { memo, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { MuteSolo, ArmButton, HeaderMixer, MasterGain, type HeaderContext } from '../arrangement/headers/controls';
import type { ArrangementStore } from '../arrangement/store';
import { DRAG, MAX_PAYLOAD, slotDrags } from '../browser/drag';
import type { ClipTargetStore } from '../clips/target';
import { operation, type DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import { shownKeys } from '../keys/display';
import { matchScoped } from '../keys/match';
import type { KeyStore } from '../keys/store';
import { stripColor, strips as allStrips, type Strip } from '../mirror/strips';
import { chainChoices, chainOf, MixStripTools, useStripDrop, type MixStrip, type StripContext } from '../mixer/stripTools';
import type { SelectedLaneStore } from '../practice/actions';
import { useBestsVersion } from '../practice/bests';
import { bestBadge, sectionBests, type Best } from '../practice/playAlong';
import { isRecord, pageStorage } from '../settings/store';
import { errorText, type Shell } from '../shell/client';
import type { ArgsOf, CommandName } from '../generated/commands';
import type { TransportStore } from '../transport/store';
import {
  actionsText,
  badgeText,
  carryRefusal,
  columnTitle,
  FOOT_PX,
  insertAt,
  launchTitle,
  liveOf,
  LOADING_SESSION,
  moveChoice,
  practiceTexts,
  recordedMessage,
  releases,
  scenePlaying,
  slotLabel,
  slotState,
  TITLE_PX,
  trackLiveKey,
  visibleRows,
  type Session,
  type SessionSlot,
  type SessionTrack,
} from './session';
import { DEFAULT_GEOMETRY, DRAWN_MARGIN, gridWindow, keptWindow, NO_MARGIN, revealScroll, skipped, viewOf, windowView, type DrawnWindow, type GridGeometry, type Viewport } from './window';
import { useSessionFailure } from '../document/hooks';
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

interface Choice {
  track: number;
  row: number;
}

/** The arrangement clip being carried here, from the slot drag store. */
function carried(): { kind: string; track: string; clip: string } | null {
  const held = slotDrags.get();
  if (!held || held.from !== 'arrangement') return null;
  const clip = held.clip;
  return clip ? { kind: clip.kind, track: clip.track, clip: clip.clip } : null;
}

export function SessionView(props: SessionViewProps) {
  const { client, shell, transport } = props;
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
  const [sizes, setSizes] = useState({ height: 0, foot: FOOT_PX, title: TITLE_PX });
  const grid = useRef<HTMLDivElement | null>(null);
  const view = useRef<HTMLElement | null>(null);
  const dragged = useRef<{ track: string; row: number } | null>(null);
  const latest = useRef({ session, props, choice });
  latest.current = { session, props, choice };
  // The drawn part of the grid (see window.ts): the grid's latest scroll position and size, where
  // its columns and rows lie (measured), and what the last render drew. A scroll or a resize
  // draws again only when the view nears the edge of what is drawn.
  const viewport = useRef<Viewport | null>(null);
  const geometry = useRef<GridGeometry>(DEFAULT_GEOMETRY);
  const drawn = useRef<DrawnWindow | null>(null);
  // The first draw holds only what is in view, to be on screen the sooner; the margin follows
  // once that has been painted.
  const painted = useRef(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const carry = useSyncExternalStore(
    (l) => slotDrags.subscribe(l),
    () => slotDrags.get(),
  );
  const carrying = carry?.from === 'arrangement' ? carried() : null;
  const handlers = useRef<Omit<SlotActions, 'dragged'> | null>(null);
  const [actions] = useState<SlotActions>(() => ({
    choose: (track, row) => handlers.current?.choose(track, row),
    launch: (t, row, down) => handlers.current?.launch(t, row, down),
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
  const mirrorState = header?.mirrorState ?? null;
  const columnStrips = useMemo(() => (mirrorState ? allStrips(props.song, mirrorState) : []), [props.song, mirrorState]);
  const choices = useMemo(() => chainChoices(props.song, mirrorState?.arrangement ?? null), [props.song, mirrorState]);
  // Each column's strip and its track number in slot drags, looked up once per session read.
  const columns = useMemo(() => {
    if (!session) return [];
    const studioStrips = columnStrips.filter((c) => c.kind !== 'tab');
    let tabs = 0;
    return session.tracks.map((t, column) => {
      if (t.kind === 'tab') {
        const index = tabs++;
        return { strip: columnStrips.find((s) => s.kind === 'tab' && s.index === index) ?? null, dragTrack: column };
      }
      const at = studioStrips.findIndex((c) => c.id === t.id);
      return { strip: columnStrips.find((s) => s.kind === t.kind && s.id === t.id) ?? null, dragTrack: at >= 0 ? at : column };
    });
  }, [session, columnStrips]);

  // Each tab column's best play-along results on its sections, read again on every new best.
  const bestsVersion = useBestsVersion();
  const storage = useMemo(() => pageStorage(), []);
  const bests = useMemo(() => {
    if (!session) return [];
    let tabs = 0;
    return session.tracks.map((t) => {
      if (t.kind !== 'tab') return null;
      const index = tabs++;
      const track = props.song.tracks[index];
      if (!track) return null;
      const name = track.name || `Track ${index + 1}`;
      const sections = t.slots.flatMap((slot) => (slot && slot.kind === 'section' ? [slot.name] : []));
      return { track: name, scores: sectionBests(storage, props.song, index, name, sections) };
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session, props.song, storage, bestsVersion]);

  // The rows that fit follow the view's height and the first column's measured parts.
  useLayoutEffect(() => {
    const el = view.current;
    if (!el) return;
    const measure = () => {
      // The first column (the main one when there are no tracks) holds the parts measured; while
      // it is scrolled out of the drawn part, the sizes measured before stand.
      const shown = drawn.current;
      const first = !shown || shown.win.cols[0] === 0 ? (grid.current?.querySelector(':scope > .session-column') ?? el.querySelector('.session-column')) : null;
      const part = (name: string) => (first ? Array.from(first.children).find((c) => c.classList.contains(name)) : undefined) as HTMLElement | undefined;
      const height = grid.current?.clientHeight ?? el.clientHeight;
      setSizes((s) => {
        const foot = first ? part('session-foot')?.offsetHeight || FOOT_PX : s.foot;
        const title = first ? part('session-title')?.offsetHeight || TITLE_PX : s.title;
        return s.height === height && s.foot === foot && s.title === title ? s : { height, foot, title };
      });
      followRef.current();
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [session !== null]);

  /** Reads where the drawn columns and rows lie; sizes that cannot be measured (0) keep the ones before. */
  const measureGeometry = () => {
    const g = grid.current;
    const shown = drawn.current;
    if (!g || !shown) return;
    const column = g.querySelector<HTMLElement>(':scope > .session-column[data-track]');
    if (!column) return;
    const base = g.getBoundingClientRect();
    const box = column.getBoundingClientRect();
    const next = { ...geometry.current };
    if (box.width > 0) {
      const gap = parseFloat(getComputedStyle(g).columnGap) || 0;
      next.colGap = gap;
      next.colPitch = box.width + gap;
      next.colStart = box.left - base.left - g.clientLeft + g.scrollLeft - shown.win.cols[0] * next.colPitch;
    }
    const slots = column.querySelector<HTMLElement>(':scope > .session-slots');
    const slot = slots?.querySelector<HTMLElement>(':scope > .session-slot');
    const cell = slot?.getBoundingClientRect();
    if (slots && cell && cell.height > 0) {
      const gap = parseFloat(getComputedStyle(slots).rowGap) || 0;
      next.rowGap = gap;
      next.rowPitch = cell.height + gap;
      next.rowStart = cell.top - base.top - g.clientTop + g.scrollTop - shown.win.rows[0] * next.rowPitch;
    }
    const before = geometry.current;
    const same = (Object.keys(next) as (keyof GridGeometry)[]).every((k) => Math.abs(next[k] - before[k]) < 0.5);
    if (!same) geometry.current = next;
    return same;
  };

  /**
   * The grid's view: its scroll position and size as last read, while it has a size; else the
   * view's own size, and before the view has one the window's (see the draw).
   */
  const portOf = (): Viewport | null => {
    const v = viewport.current;
    return (v && v.width > 0 && v.height > 0 ? v : null) ?? viewOf(view.current) ?? windowView();
  };

  /** Takes the grid's scroll position and size; draws again when the view nears the edge of what is drawn (or the sizes moved). */
  const follow = (now = false) => {
    const g = grid.current;
    const shown = drawn.current;
    if (!g || !shown) return;
    viewport.current = { left: g.scrollLeft, top: g.scrollTop, width: g.clientWidth, height: g.clientHeight };
    const same = measureGeometry() !== false;
    if (same && keptWindow(shown, portOf(), geometry.current, shown.columns, shown.rows, painted.current)) return;
    if (now) flushSync(redraw);
    else redraw();
  };
  const followRef = useRef(follow);
  followRef.current = follow;

  // A scroll draws what comes into view before the frame is painted.
  useLayoutEffect(() => {
    const g = grid.current;
    if (!g) return;
    const onScroll = () => followRef.current(true);
    g.addEventListener('scroll', onScroll, { passive: true });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        painted.current = true;
        followRef.current();
      }, 0);
    });
    return () => {
      g.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [session !== null]);

  // After each draw: the sizes measured there, and the grid's view, may ask for another part.
  useLayoutEffect(() => {
    follow();
  });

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
    // eslint-disable-next-line react-hooks/exhaustive-deps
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

  if (!session) {
    return (
      <section className="session-view" aria-label="Session" data-help="sessionView" ref={view}>
        <p className="muted pane-empty" role="status">
          {LOADING_SESSION}
        </p>
      </section>
    );
  }

  const rows = visibleRows(session.scenes.length, sizes.height || (view.current?.clientHeight ?? 0), sizes.foot, sizes.title);
  // Until the grid has been laid out, the view's own size stands for the grid's; before the view
  // has a size (its first draw, which a session the store holds makes as the view opens), the
  // window's, which the grid never exceeds. That first draw then holds the part that can be in
  // view, not the whole grid (64 × 33 slots with a mixer under each column are some 7,600
  // elements: about half a second in the click that opened the view on a loaded machine), and the
  // layout pass fits it to the grid before the frame is painted.
  const port = portOf();
  // The main column is the last one, as wide as a track's.
  const gridColumns = session.tracks.length + 1;
  const win = keptWindow(drawn.current, port, geometry.current, gridColumns, rows, painted.current) ?? gridWindow(port, geometry.current, gridColumns, rows, painted.current ? DRAWN_MARGIN : NO_MARGIN);
  drawn.current = { win, columns: gridColumns, rows, geometry: geometry.current };
  const g = geometry.current;
  const [firstColumn, pastColumns] = win.cols;
  const mainDrawn = pastColumns === gridColumns && firstColumn < pastColumns;
  // One spacer holds every column when none is drawn.
  const skippedBefore = pastColumns > firstColumn ? firstColumn : gridColumns;
  const skippedAfter = pastColumns > firstColumn ? gridColumns - pastColumns : 0;
  const launchKey = shownKeys('session.launch', props.keys);
  const fail = (f: unknown) => props.onError(errorText(f));
  const direct = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => void shell.command(name, ...args).catch(fail);
  const edit = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => client.command(operation(name, ...args));

  const choose = (track: number, row: number, focus = true) => {
    setChoice({ track, row });
    const t = session.tracks[track];
    if (t) {
      if (t.kind === 'tab') {
        props.selectedLane?.set(null);
        const index = session.tracks.filter((c) => c.kind === 'tab').indexOf(t);
        if (index >= 0) props.selectTabTrack(index);
      } else props.selectedLane?.set({ kind: t.kind, id: t.id });
      props.target?.open({ kind: 'slot', track: t.id, row });
    }
    if (focus) grid.current?.focus();
  };

  // A slot chosen by the arrows is scrolled into view (and so drawn).
  const reveal = (track: number, row: number) => {
    const el = grid.current;
    if (!el || !(el.clientWidth > 0) || !(el.clientHeight > 0)) return;
    const now = { left: el.scrollLeft, top: el.scrollTop, width: el.clientWidth, height: el.clientHeight };
    const to = revealScroll(now, geometry.current, track, row, sizes.foot);
    if (to.left !== now.left) el.scrollLeft = to.left;
    if (to.top !== now.top) el.scrollTop = to.top;
    viewport.current = { ...now, left: el.scrollLeft, top: el.scrollTop };
  };

  const launch = (t: SessionTrack, row: number, down: boolean) => direct('launch_clip', { track: t.id, row, down });

  const onKey = (e: React.KeyboardEvent) => {
    if (e.target !== grid.current && (e.target as Element).closest('input, select, textarea')) return;
    const id = matchScoped(e.nativeEvent, 'session', props.keys);
    if (!id) return;
    const c = choice;
    let handled = true;
    if (id.startsWith('session.scene.')) {
      const n = Number(id.slice('session.scene.'.length));
      if (n >= 1 && n <= session.scenes.length) direct('launch_scene', { row: n - 1 });
    } else if (id === 'session.launch' && c) {
      const t = session.tracks[c.track];
      if (t) launch(t, c.row, true);
    } else if (id === 'session.delete' && c) {
      const t = session.tracks[c.track];
      if (t?.slots[c.row]) void edit('delete_slot_clip', { track: t.id, row: c.row }).catch(fail);
    } else if (id === 'session.duplicate' && c) {
      const t = session.tracks[c.track];
      if (t?.slots[c.row])
        void edit('duplicate_slot_clip', { track: t.id, row: c.row }).then((reply) => choose(c.track, reply.row), fail);
    } else if (id === 'session.left' || id === 'session.right' || id === 'session.up' || id === 'session.down') {
      const from = c ?? { track: 0, row: 0 };
      const step = { 'session.left': [-1, 0], 'session.right': [1, 0], 'session.up': [0, -1], 'session.down': [0, 1] }[id] as [number, number];
      const next = moveChoice(from, step[0], step[1], session.tracks.length, session.scenes.length);
      reveal(next.track, next.row);
      choose(next.track, next.row);
    } else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  const actionsNow: Omit<SlotActions, 'dragged'> = {
    choose: (track, row) => choose(track, row),
    launch,
    direct,
    setDrop,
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
  handlers.current = actionsNow;

  const chosenSlot = choice ? (session.tracks[choice.track]?.slots[choice.row] ?? null) : null;
  const copyToArrangement = () => {
    const t = choice ? session.tracks[choice.track] : null;
    if (!t || !choice) return;
    const time = props.store?.get().time ?? null;
    const position = transport.position;
    const at = insertAt(time ? time.from : null, position?.playing ? position.space : position ? position.space : null);
    void edit('slot_to_arrangement', { track: t.id, row: choice.row, at }).catch(fail);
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
    const c = carried();
    if (!c) return;
    slotDrags.set(null);
    setDrop(null);
    const refusal = carryRefusal(c.track, t.id, t.slots[row] !== null && t.slots[row] !== undefined);
    if (refusal) {
      setMessage(refusal);
      return;
    }
    void edit('arrangement_clip_to_slot', { track: t.id, clip: c.clip, row }).then(() => choose(session.tracks.indexOf(t), row, false), fail);
  };

  const carryName = carrying ? columnTitle(session.tracks.find((t) => t.id === carrying.track)?.name ?? carrying.track) : '';

  return (
    <section className="session-view" aria-label="Session" data-help="sessionView" ref={view}>
      {carrying ? (
        <p className="session-notice carry" role="status" aria-label="Carrying a clip">
          Drop the clip on an empty slot of {carryName} (Esc cancels).
        </p>
      ) : message ? (
        <p className="session-notice" role="status" aria-label="Session message">
          {message}{' '}
          <button type="button" onClick={() => setMessage('')}>
            Dismiss
          </button>
        </p>
      ) : null}
      <div className="session-grid" tabIndex={0} role="grid" aria-label="Clip slots" ref={grid} onKeyDown={onKey}>
        {skippedBefore > 0 ? <div className="session-skipped" aria-hidden="true" style={{ width: skipped(skippedBefore, g.colPitch, g.colGap) }} /> : null}
        {session.tracks.slice(firstColumn, Math.min(pastColumns, session.tracks.length)).map((t, at) => {
          const ti = firstColumn + at;
          return (
            <SessionColumn
              key={t.id}
              transport={transport}
              dragTrack={columns[ti]?.dragTrack ?? ti}
              track={t}
              index={ti}
              scenes={session.scenes.length}
              quantise={session.launchQuantise}
              rows={rows}
              firstRow={win.rows[0]}
              pastRows={win.rows[1]}
              rowPitch={g.rowPitch}
              rowGap={g.rowGap}
              strip={columns[ti]?.strip ?? null}
              header={header}
              tools={stripTools}
              mixer={props.options?.mixer ?? true}
              all={columnStrips}
              choices={choices}
              chosenRow={choice?.track === ti ? choice.row : null}
              dropRow={drop?.track === ti ? drop.row : null}
              carrying={carrying ? carrying.track : null}
              launchKey={launchKey}
              disabled={client.changingDocument}
              actions={actions}
              bests={bests[ti] ?? null}
            />
          );
        })}
        {skippedAfter > 0 ? <div className="session-skipped" aria-hidden="true" style={{ width: skipped(skippedAfter, g.colPitch, g.colGap) }} /> : null}
        {mainDrawn ? <MainColumn session={session} rows={rows} transport={transport} header={header} masterMode={props.masterMode?.() ?? 'read'} disabled={client.changingDocument} actions={actions} /> : null}
      </div>
      <div className="session-actions">
        {chosenSlot?.id ? (
          <button type="button" disabled={client.changingDocument} onClick={copyToArrangement}>
            Copy the chosen clip to the Arrangement (at the insert marker or playhead)
          </button>
        ) : null}
        <span>{actionsText(session.launchQuantise, launchKey, shownKeys('session.scene.1', props.keys), shownKeys('session.scene.9', props.keys))}</span>
      </div>
    </section>
  );
}

/** What a slot does, through the view's latest handlers: the object itself never changes, so a snapshot re-renders only the slots whose state moved. */
interface SlotActions {
  choose(track: number, row: number): void;
  launch(t: SessionTrack, row: number, down: boolean): void;
  direct<K extends CommandName>(name: K, ...args: ArgsOf<K>): void;
  setDrop(at: Choice | null): void;
  move(track: number, from: { track: string; row: number }, row: number): void;
  importAt(track: number, row: number, path?: string): void;
  carryRelease(track: number, row: number): void;
  addScene(): void;
  dragged: { current: { track: string; row: number } | null };
}

/**
 * A context object that stays the same while its data does: a fresh object with the same data
 * (and any functions) gives back the one before, whose functions call the newest ones.
 */
function useSteady<T extends object>(value: T | null | undefined): T | null {
  const latest = useRef(value);
  latest.current = value;
  const held = useRef<{ source: T; steady: T } | null>(null);
  if (!value) {
    held.current = null;
    return null;
  }
  const before = held.current;
  if (before && sameData(before.source, value)) return before.steady;
  const steady = { ...value } as Record<string, unknown>;
  for (const [key, v] of Object.entries(value)) {
    if (typeof v === 'function') steady[key] = (...args: unknown[]) => ((latest.current as Record<string, unknown> | null | undefined)?.[key] as ((...a: unknown[]) => unknown) | undefined)?.(...args);
  }
  held.current = { source: value, steady: steady as T };
  return steady as T;
}

const isPlain = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && Object.getPrototypeOf(v) === Object.prototype;

/** The same fields with the same values; functions count as the same, plain objects one level down. */
function sameData(a: object, b: object, deep = true): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(y);
  if (Object.keys(x).length !== keys.length) return false;
  for (const key of keys) {
    if (!(key in x)) return false;
    const [u, v] = [x[key], y[key]];
    if (Object.is(u, v) || (typeof u === 'function' && typeof v === 'function')) continue;
    if (deep && isPlain(u) && isPlain(v) && sameData(u, v, false)) continue;
    return false;
  }
  return true;
}

/** The scene launches, "+ Scene", "Stop all" and "Back to Arrangement": drawn again only when a scene starts or stops playing. */
const MainColumn = memo(function MainColumn(p: { session: Session; rows: number; transport: TransportStore; header: HeaderContext | null; masterMode: string; disabled: boolean; actions: SlotActions }) {
  const { session, transport } = p;
  // Which scenes play, and whether the session is active, as one text per snapshot.
  const state = useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => {
      const live = transport.position?.session ?? null;
      let key = live?.active ? 'a' : '-';
      for (let row = 0; row < session.scenes.length; row++) key += scenePlaying(session, live, row) ? '1' : '0';
      return key;
    },
  );
  const active = state[0] === 'a';
  const direct = p.actions.direct;
  return (
    <div className="session-column session-main" role="row" aria-label="Main">
      <div className="session-title">Main</div>
      <div className="session-slots">
        {Array.from({ length: p.rows }, (_, row) => {
          const scene = session.scenes[row];
          if (!scene) {
            return (
              <div key={row} className="session-scene empty" data-row={row}>
                {row === session.scenes.length ? (
                  <button type="button" className="scene-add" title="A new scene in this row: a row of slots to record or drop clips into" disabled={p.disabled} onClick={() => p.actions.addScene()}>
                    + Scene
                  </button>
                ) : null}
              </div>
            );
          }
          const playing = state[row + 1] === '1';
          return (
            <div key={row} className={`session-scene${scene.section ? '' : ' extra'}${playing ? ' playing' : ''}`} aria-current={playing || undefined} data-row={row}>
              <button
                type="button"
                className="scene-launch"
                aria-label={`Launch scene ${scene.name}`}
                title={`Launch every track's clip in this row${row < 9 ? ` (${row + 1})` : ''}`}
                onClick={() => direct('launch_scene', { row })}
              >
                ▶
              </button>
              <span className="scene-name">{scene.name}</span>
              {scene.section && scene.rigs.length > 0 ? (
                <span className="scene-rig" data-help="sectionRig" title={`Launching this section changes the guitar to the ${scene.rigs.join(' and ')} rig`}>
                  {scene.rigs.join(' · ')}
                </span>
              ) : null}
              {scene.tempo !== null ? <span className="scene-tempo">{`${Math.round(scene.tempo * 100) / 100} BPM`}</span> : null}
            </div>
          );
        })}
      </div>
      <div className="session-foot">
        <button type="button" className="session-stop all" aria-label="Stop all clips" title="Stop every launched clip (at the launch quantise)" onClick={() => direct('stop_all')}>
          Stop all
        </button>
        <button
          type="button"
          className={`back-to-arrangement${active ? ' lit' : ''}`}
          aria-pressed={active}
          disabled={!active}
          title="Every track plays the Arrangement again"
          onClick={() => direct('back_to_arrangement')}
        >
          Back to Arrangement
        </button>
        {p.header ? (
          <div className="session-mixer main">
            <MasterGain ctx={p.header} mode={p.masterMode} />
          </div>
        ) : null}
      </div>
    </div>
  );
});

/** A playing slot's progress bar, written straight from each snapshot. */
function SlotProgress(props: { transport: TransportStore; track: string }) {
  const el = useRef<HTMLSpanElement | null>(null);
  useEffect(() => {
    const bar = el.current;
    if (!bar) return;
    let last = -1;
    const show = () => {
      const v = Math.round((liveOf(props.transport.position?.session, props.track)?.progress ?? 0) * 100);
      if (v === last) return;
      last = v;
      bar.style.width = `${v}%`;
    };
    show();
    return props.transport.subscribe('position', show);
  }, [props.transport, props.track]);
  return <span className="slot-progress" ref={el} />;
}

interface ColumnProps {
  transport: TransportStore;
  dragTrack: number;
  track: SessionTrack;
  index: number;
  /** How many scenes the session has. */
  scenes: number;
  quantise: string;
  rows: number;
  /** The rows drawn, [firstRow, pastRows); the others keep their room. */
  firstRow: number;
  pastRows: number;
  rowPitch: number;
  rowGap: number;
  strip: Strip | null;
  header: HeaderContext | null;
  tools: StripContext | null;
  mixer: boolean;
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  /** The chosen slot's row when it is in this column. */
  chosenRow: number | null;
  /** The row a drop would land in, in this column. */
  dropRow: number | null;
  carrying: string | null;
  launchKey: string;
  disabled: boolean;
  actions: SlotActions;
  /** A tab column's best play-along results per section name. */
  bests: SectionBests | null;
}

type SectionBests = { track: string; scores: ReadonlyMap<string, Best> };

function readPath(e: React.DragEvent): string {
  try {
    const text = e.dataTransfer.getData(DRAG.sample);
    return text.length <= MAX_PAYLOAD ? text : '';
  } catch {
    return '';
  }
}

function readSlotPayload(e: React.DragEvent): { track: string; row: number } | null {
  try {
    const text = e.dataTransfer.getData(DRAG.slot);
    if (text.length > MAX_PAYLOAD) return null;
    // Text another view put on the drop: open JSON, checked member by member.
    const v: unknown = JSON.parse(text);
    if (isRecord(v) && typeof v.trackId === 'string' && typeof v.row === 'number') return { track: v.trackId, row: v.row };
  } catch {
    /* not a slot of this view */
  }
  return null;
}

/** One track's column: drawn again when its props change or a snapshot moves its track's launcher state. */
const SessionColumn = memo(function SessionColumn(p: ColumnProps) {
  const { track: t, transport } = p;
  useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => trackLiveKey(liveOf(transport.position?.session, t.id)),
  );
  const live = liveOf(transport.position?.session, t.id);
  const name = columnTitle(t.name);
  const color = t.color || (p.strip ? p.strip.color : '') || (t.kind !== 'tab' ? stripColor(t.kind, t.id, p.index) : '');
  const mixStrip = useMemo<MixStrip | null>(() => (p.strip ? { kind: p.strip.kind, id: p.strip.id, name: p.strip.name, index: p.strip.index } : null), [p.strip]);
  const strips = p.tools;
  const dropper = useStripDrop(strips ?? NO_STRIPS, mixStrip ?? { kind: 'tab', id: '', name: '' }, strips && mixStrip ? chainOf(mixStrip) : null, null);
  const armed = p.strip?.armed === true;
  // A slot whose props are the same as in the column's last draw keeps its element, so a
  // snapshot that moves this track's playing row touches only the two slots concerned. What
  // every slot of the column shares is compared once.
  const shared = { track: t, name, index: p.index, transport, carrying: p.carrying, dragTrack: p.dragTrack, launchKey: p.launchKey, quantise: p.quantise, disabled: p.disabled, actions: p.actions, bests: p.bests };
  const drawn = useRef<{ shared: typeof shared | null; slots: ({ props: SlotProps; node: ReactNode } | undefined)[] }>({ shared: null, slots: [] });
  if (!drawn.current.shared || !sameData(drawn.current.shared, shared, false)) drawn.current = { shared, slots: [] };
  const kept = drawn.current.slots;
  const slots: ReactNode[] = [];
  const pastRows = Math.min(p.pastRows, p.rows);
  for (let row = p.firstRow; row < pastRows; row++) {
    const state = slotState(live, row);
    const slot = t.slots[row] ?? null;
    const pass = state.playing ? (live?.pass ?? 1) : 1;
    const chosen = p.chosenRow === row;
    const dropHere = p.dropRow === row;
    const recordable = armed && (t.kind === 'audio' || t.kind === 'midi') && row < p.scenes;
    const before = kept[row]?.props;
    if (
      before &&
      before.slot === slot &&
      before.playing === state.playing &&
      before.queued === state.queued &&
      before.recording === state.recording &&
      before.pass === pass &&
      before.chosen === chosen &&
      before.dropHere === dropHere &&
      before.recordable === recordable
    ) {
      slots.push(kept[row]!.node);
      continue;
    }
    const props: SlotProps = { ...shared, row, slot, playing: state.playing, queued: state.queued, recording: state.recording, pass, chosen, dropHere, recordable };
    const node = <SlotCell key={row} {...props} />;
    kept[row] = { props, node };
    slots.push(node);
  }
  // Rows scrolled out of the drawn part are let go.
  kept.length = pastRows;
  kept.fill(undefined, 0, Math.min(p.firstRow, pastRows));
  return (
    <div
      className={`session-column${dropper.over ? ' drop-target' : ''}`}
      role="row"
      data-track={t.id}
      data-kind={t.kind}
      style={{ ['--track' as string]: color || 'var(--muted)' } as React.CSSProperties}
      {...(strips && mixStrip ? dropper.handlers : {})}
    >
      <div className="session-title" title={t.name}>
        {name}
        {live?.offArrangement ? (
          <span className="session-off" title="Playing clips, not the Arrangement (Back to Arrangement brings it back)">
            {' '}
            ●
          </span>
        ) : null}
      </div>
      <div className="session-slots" style={p.firstRow > 0 || pastRows < p.rows ? { paddingTop: p.firstRow * p.rowPitch, paddingBottom: Math.max(0, (p.rows - pastRows) * p.rowPitch - (pastRows > p.firstRow ? 0 : p.rowGap)) } : undefined}>
        {slots}
      </div>
      <ColumnFoot trackId={t.id} name={name} index={p.index} strip={p.strip} mixStrip={mixStrip} header={p.header} tools={strips} all={p.all} choices={p.choices} mixer={p.mixer} disabled={p.disabled} actions={p.actions} />
    </div>
  );
});

interface FootProps {
  trackId: string;
  name: string;
  index: number;
  strip: Strip | null;
  mixStrip: MixStrip | null;
  header: HeaderContext | null;
  tools: StripContext | null;
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  mixer: boolean;
  disabled: boolean;
  actions: SlotActions;
}

const ColumnFoot = memo(function ColumnFoot(p: FootProps) {
  return (
    <div className="session-foot">
      <button type="button" className="session-stop" aria-label={`Stop ${p.name}`} title="Stop this track's clip (at the launch quantise)" onClick={() => p.actions.direct('stop_track', { track: p.trackId })}>
        ■
      </button>
      {p.header && p.strip ? (
        <div className="session-mixer" role="group" aria-label={`${p.name} mixer`}>
          {p.tools && p.mixStrip ? <MixStripTools ctx={p.tools} strip={p.mixStrip} chain={chainOf(p.mixStrip)} choices={p.choices} disabled={p.disabled} /> : null}
          {p.mixer ? <HeaderMixer strip={p.strip} ctx={p.header} /> : null}
          <div className="session-buttons">
            <MuteSolo strip={p.strip} all={p.all} ctx={p.header} />
            {p.strip.kind !== 'tab' ? <ArmButton strip={p.strip} ctx={p.header} /> : null}
          </div>
        </div>
      ) : null}
      <span className="session-number">{p.index + 1}</span>
    </div>
  );
});

interface SlotProps {
  track: SessionTrack;
  name: string;
  index: number;
  row: number;
  slot: SessionSlot | null;
  playing: boolean;
  queued: boolean;
  recording: boolean;
  pass: number;
  transport: TransportStore;
  chosen: boolean;
  dropHere: boolean;
  carrying: string | null;
  recordable: boolean;
  /** The track's number in slot drags. */
  dragTrack: number;
  launchKey: string;
  quantise: string;
  disabled: boolean;
  actions: SlotActions;
  bests: SectionBests | null;
}

const SlotCell = memo(function SlotCell(p: SlotProps) {
  const { track: t, slot, row, name, actions: a } = p;
  const state = { playing: p.playing, queued: p.queued, recording: p.recording };
  const classes = ['session-slot', slot ? 'filled' : '', p.playing ? 'playing' : '', p.queued ? 'queued' : '', p.recording ? 'recording' : '', p.chosen ? 'chosen' : '', p.dropHere ? 'drop-target' : ''].filter(Boolean).join(' ');
  const empty = !slot;
  const practice = slot ? practiceTexts(slot) : null;
  const badge = slot ? badgeText(slot, p.playing, p.pass) : null;
  const best = slot && slot.kind === 'section' ? (p.bests?.scores.get(slot.name) ?? null) : null;
  return (
    <div
      className={classes}
      role="gridcell"
      aria-label={slotLabel(name, row, slot, state)}
      data-row={row}
      style={slot?.color ? ({ ['--clip' as string]: slot.color } as React.CSSProperties) : undefined}
      draggable={!!slot?.id && !p.disabled}
      onClick={(e) => {
        if ((e.target as Element).closest('button')) return;
        a.choose(p.index, row);
      }}
      onDoubleClick={(e) => {
        if ((e.target as Element).closest('button') || !empty || t.kind !== 'audio') return;
        a.importAt(p.index, row);
      }}
      onDragStart={(e) => {
        if (!slot?.id) return;
        // The arrangement's lanes know a session track by its place among the audio and MIDI strips.
        e.dataTransfer.setData(DRAG.slot, JSON.stringify({ track: p.dragTrack, row, trackId: t.id }));
        e.dataTransfer.effectAllowed = 'copyMove';
        a.dragged.current = { track: t.id, row };
        slotDrags.set({ from: 'session', track: p.dragTrack, row });
      }}
      onDragEnd={() => {
        a.dragged.current = null;
        slotDrags.set(null);
        a.setDrop(null);
      }}
      onDragOver={(e) => {
        if (!empty || p.disabled) return;
        const types = Array.from(e.dataTransfer.types);
        const sample = types.includes(DRAG.sample) && t.kind === 'audio';
        const moving = types.includes(DRAG.slot);
        if (!sample && !moving) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = sample ? 'copy' : 'move';
        if (!p.dropHere) a.setDrop({ track: p.index, row });
      }}
      onDragLeave={() => {
        if (p.dropHere) a.setDrop(null);
      }}
      onDrop={(e) => {
        if (!empty || p.disabled) return;
        const types = Array.from(e.dataTransfer.types);
        if (types.includes(DRAG.sample) && t.kind === 'audio') {
          e.preventDefault();
          a.setDrop(null);
          const path = readPath(e);
          if (path) a.importAt(p.index, row, path);
          return;
        }
        if (types.includes(DRAG.slot)) {
          e.preventDefault();
          a.setDrop(null);
          const from = readSlotPayload(e) ?? a.dragged.current;
          a.dragged.current = null;
          slotDrags.set(null);
          if (from) a.move(p.index, from, row);
        }
      }}
      onPointerEnter={() => {
        if (p.carrying === null) return;
        a.setDrop(p.carrying === t.id && empty ? { track: p.index, row } : null);
      }}
      onPointerUp={() => {
        if (p.carrying !== null) a.carryRelease(p.index, row);
      }}
    >
      {slot ? (
        <button
          type="button"
          className="slot-launch"
          aria-label={`Launch ${name} ${slot.name}`}
          title={launchTitle(slot, p.quantise, p.launchKey)}
          onPointerDown={(e) => {
            if (e.button === 0) a.launch(t, row, true);
          }}
          onPointerUp={(e) => {
            if (e.button === 0 && releases(slot)) a.launch(t, row, false);
          }}
          onKeyDown={(e) => {
            if ((e.key === 'Enter' || e.key === ' ') && !e.repeat) {
              e.preventDefault();
              a.launch(t, row, true);
            }
          }}
          onKeyUp={(e) => {
            if ((e.key === 'Enter' || e.key === ' ') && releases(slot)) a.launch(t, row, false);
          }}
        >
          ▶
        </button>
      ) : p.recordable ? (
        <button type="button" className="slot-record" aria-label={`Record into ${name} slot ${row + 1}`} title="Record into this slot from the next launch step" onClick={() => a.direct('record_slot', { track: t.id, row })}>
          ●
        </button>
      ) : (
        <button
          type="button"
          className="slot-stop"
          aria-label={`Stop ${name} (slot ${row + 1})`}
          title={t.kind === 'audio' ? 'Stops the track. Double-click the slot to import a WAV into it.' : 'Stops the track'}
          onClick={() => a.direct('launch_clip', { track: t.id, row, down: true })}
        >
          ■
        </button>
      )}
      {slot ? <span className="slot-name">{slot.name}</span> : null}
      {best && p.bests ? <SlotBest best={best} section={slot!.name} track={p.bests.track} /> : null}
      {slot && badge ? (
        <span className="slot-badge" title={practice?.long ?? badge} aria-label={`Practice: ${practice?.long ?? badge}`}>
          {badge}
        </span>
      ) : null}
      {slot && p.playing ? <SlotProgress transport={p.transport} track={t.id} /> : null}
    </div>
  );
});

/** A section slot's best play-along result: its stars and rank, the whole result in its title. */
function SlotBest(p: { best: Best; section: string; track: string }) {
  const badge = bestBadge(p.best, p.section, p.track);
  return (
    <span className="slot-best" role="img" aria-label={badge.title} title={badge.title}>
      {badge.text}
    </span>
  );
}

// Columns without strip tools still call the drop hook (hooks run in a fixed order); this
// context takes nothing, as the document always counts as changing.
const EMPTY_STATE = { project: null, arrangement: null, armed: [], midi: null, generation: 0 };
const NO_STRIPS: StripContext = {
  song: { tracks: [] } as unknown as Song,
  shell: { command: (() => Promise.resolve(null)) as never },
  client: { changingDocument: true, command: (() => Promise.resolve(null)) as never },
  mirror: { snapshot: () => EMPTY_STATE, refreshAndAnnounce: () => Promise.resolve(EMPTY_STATE) },
  onError: () => {},
};
