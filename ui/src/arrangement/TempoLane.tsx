// The tempo lane: the song's tempo changes as a stepped line with draggable markers over a ruler
// of bars. A double-click adds a tempo change at the nearest beat, a marker opens its editor or
// is dragged to another beat, and a bar number opens that bar's time-signature editor. It sits at
// the top of the arrangement's rows (embedded, following the arrangement's scroll) or on its own.

import type { Shell } from '../shell/client';
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { operation, type Operation } from '../document/client';
import type { Song } from '../document/types';
import type { Args, ArgsOf, CommandName } from '../generated/commands';
import { errorText } from '../shell/client';
import { pageStorage, readText, writeText } from '../settings/store';
import {
  beatText,
  beatUnit,
  byLengthNotice,
  lengthSignature,
  nearestBeat,
  parseBeats,
  parseBpm,
  sortedTempoMap,
  signatureAt,
  songBars,
  songEnd,
  TEMPO_TEXTS,
  tempoAt,
  tempoSteps,
  xOf,
  laneWidth,
  type Beat,
  type TempoMap,
} from './tempo';

export const TEMPO_OPEN_KEY = 'tunvale.tempoLaneOpen';
const DRAG_PX = 3;
const LINE_HEIGHT = 44;

export interface TempoEmbedding {
  unit: number;
  scroll: number;
  origin: number;
  /** The header column's width. */
  gutter: number;
  /** Where editors are placed from. */
  headerOrigin: number;
}

export interface TempoLaneProps {
  song: Song;
  shell: Pick<Shell, 'command'>;
  disabled: boolean;
  /** Runs an edit through the document client. */
  run<K extends CommandName>(op: Operation<K>): Promise<unknown>;
  embedded?: TempoEmbedding;
  storage?: Storage | null;
}

type Popover =
  | { kind: 'tempo'; space: number; bar: number; beat: number; bpm: number; existing: boolean }
  | { kind: 'signature'; bar: number; space: number; numerator: number; denominator: number; loss?: string };

interface Drag {
  from: number;
  startX: number;
  moved: boolean;
  target: Beat;
  pointer: number;
}

export function TempoLane(props: TempoLaneProps) {
  const { song, embedded } = props;
  const storage = props.storage === undefined ? pageStorage() : props.storage;
  const [open, setOpenState] = useState(() => readText(storage, TEMPO_OPEN_KEY) !== '0');
  const [map, setMap] = useState<TempoMap | null>(null);
  const [readError, setReadError] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [popover, setPopover] = useState<Popover | null>(null);
  const [drag, setDragState] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const setDrag = (next: Drag | null | ((d: Drag | null) => Drag | null)) => {
    dragRef.current = typeof next === 'function' ? next(dragRef.current) : next;
    setDragState(dragRef.current);
  };
  const [ownScroll, setOwnScroll] = useState(0);
  const [areaWidth, setAreaWidth] = useState<number | null>(null);
  const request = useRef(0);
  const gone = useRef(false);
  const busyRef = useRef(false);
  const scrollEl = useRef<HTMLDivElement | null>(null);
  const trackEl = useRef<HTMLDivElement | null>(null);

  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );

  const readMap = () => {
    const id = ++request.current;
    return props.shell.command('song_tempo_map').then(
      (reply) => {
        // A reply to an older request is dropped.
        if (gone.current || id !== request.current) return null;
        const read = sortedTempoMap(reply);
        setMap(read);
        setReadError('');
        return read;
      },
      (failure: unknown) => {
        if (gone.current || id !== request.current) return null;
        setMap(null);
        setReadError(errorText(failure));
        return null;
      },
    );
  };
  useEffect(() => {
    void readMap();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [song]);

  useEffect(() => {
    const el = scrollEl.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setAreaWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, [open]);

  const bars = songBars(song);
  const end = songEnd(bars, song);
  const geometry = embedded ? { unit: embedded.unit, origin: embedded.origin, scroll: embedded.scroll, embedded: true } : { unit: 8, origin: 10, scroll: ownScroll, embedded: false };
  const x = (space: number) => xOf(geometry, space);
  const width = laneWidth(geometry, end);

  const setOpen = (next: boolean) => {
    setOpenState(next);
    setPopover(null);
    writeText(storage, TEMPO_OPEN_KEY, next ? '1' : '0');
  };

  // Every command: only when free; the lane is busy meanwhile and the messages are cleared.
  const runCommand = async <K extends CommandName>(name: K, args: Args[K]): Promise<{ ok: true } | { ok: false; text: string }> => {
    if (props.disabled || busyRef.current) return { ok: false, text: '' };
    busyRef.current = true;
    setBusy(true);
    setError('');
    setNotice('');
    try {
      await props.run(operation(name, ...([args] as ArgsOf<K>)));
      return { ok: true };
    } catch (failure) {
      return { ok: false, text: errorText(failure) };
    } finally {
      busyRef.current = false;
      if (!gone.current) setBusy(false);
    }
  };
  const simple = async <K extends CommandName>(name: K, args: Args[K]) => {
    const r = await runCommand(name, args);
    if (gone.current) return;
    if (r.ok) {
      setPopover(null);
      void readMap();
    } else if (r.text !== '') setError(r.text);
  };

  const setSignature = async (bar: number, numerator: number, denominator: number, allowLoss: boolean) => {
    const r = await runCommand('set_bar_signature', { bar, numerator, denominator, allowLoss });
    if (gone.current) return;
    if (!r.ok) {
      if (r.text === '') return;
      if (!allowLoss && r.text.includes('hold notes')) setPopover((p) => (p && p.kind === 'signature' ? { ...p, loss: r.text } : p));
      else setError(r.text);
      return;
    }
    setPopover(null);
    const read = await readMap();
    if (!read || gone.current) return;
    const shown = signatureAt(read, bar);
    if (shown && (shown.numerator !== numerator || shown.denominator !== denominator)) setNotice(byLengthNotice(bar, { numerator, denominator }, shown));
  };

  const openTempo = (space: number) => {
    const existing = map?.tempos.find((t) => t.space === space);
    if (existing) {
      setPopover({ kind: 'tempo', space, bar: existing.bar, beat: existing.beat, bpm: existing.bpm, existing: true });
      return;
    }
    const beat = nearestBeat(song, space, bars);
    setPopover({ kind: 'tempo', space: beat.space, bar: beat.bar, beat: beat.beat, bpm: tempoAt(map, beat.space, song.tempo), existing: false });
  };
  const openSignature = (n: number) => {
    const bar = bars[n - 1];
    if (!bar) return;
    const unit = beatUnit(bar.len);
    setPopover({ kind: 'signature', bar: n, space: bar.start, numerator: bar.len / unit, denominator: 16 / unit });
  };

  const spaceAt = (clientX: number) => {
    const rect = trackEl.current?.getBoundingClientRect();
    const left = rect ? rect.left : 0;
    return (clientX - left - geometry.origin) / geometry.unit;
  };

  const onTrackDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if ((e.target as Element).closest('button') || busy || !map || props.disabled) return;
    const beat = nearestBeat(song, spaceAt(e.clientX), bars);
    openTempo(beat.space);
  };

  const grabMarker = (space: number, first: boolean) => (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (first || e.button !== 0 || busy || props.disabled) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDrag({ from: space, startX: e.clientX, moved: false, target: nearestBeat(song, space, bars), pointer: e.pointerId });
  };
  const moveMarker = (e: ReactPointerEvent<HTMLButtonElement>) => {
    setDrag((d) => {
      if (!d || d.pointer !== e.pointerId) return d;
      const moved = d.moved || Math.abs(e.clientX - d.startX) > DRAG_PX;
      return { ...d, moved, target: moved ? nearestBeat(song, spaceAt(e.clientX), bars) : d.target };
    });
  };
  const releaseMarker = (e: ReactPointerEvent<HTMLButtonElement>) => {
    const d = dragRef.current;
    if (!d || d.pointer !== e.pointerId) return;
    setDrag(null);
    if (!d.moved) {
      openTempo(d.from);
      return;
    }
    if (d.target.space > 0 && d.target.space !== d.from) void simple('move_tempo', { from: d.from, to: d.target.space });
  };

  const scroll = geometry.scroll;
  const place = (space: number) => {
    const origin = embedded ? embedded.headerOrigin : 175;
    const room = (areaWidth ?? 600) - 260;
    return origin + Math.max(0, Math.min(x(space) - scroll - 20, room));
  };

  const summary = map
    ? `${map.tempos.length > 1 ? `${map.tempos.length - 1} ${map.tempos.length - 1 === 1 ? 'change' : 'changes'} · ` : ''}${map.tempos[0]?.bpm ?? song.tempo} BPM · ${map.signatures[0] ? `${map.signatures[0].numerator}/${map.signatures[0].denominator}` : `${lengthSignature(bars[0]!.len).numerator}/${lengthSignature(bars[0]!.len).denominator}`}`
    : 'Loading…';

  const classes = ['tempo-lane', !open && 'collapsed', embedded && 'embedded'].filter(Boolean).join(' ');
  const steps = map ? tempoSteps(map.tempos, end) : [];
  const keep = (e: ReactKeyboardEvent<HTMLElement>) => {
    if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
    if (e.key === 'Escape') setPopover(null);
  };

  return (
    <div className={classes} aria-label="Tempo track" role="group" onKeyDown={keep}>
      <div className="tempo-lane-head" style={embedded ? { width: `${embedded.gutter}px` } : undefined}>
        <button type="button" className="tempo-lane-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? '▾ Tempo' : '▸ Tempo'}
        </button>
        <span className="tempo-lane-summary">{summary}</span>
        {!embedded && open ? <span className="tempo-lane-hint">{TEMPO_TEXTS.hint}</span> : null}
      </div>
      {open ? (
        <div
          className="tempo-lane-scroll"
          ref={scrollEl}
          title={embedded ? TEMPO_TEXTS.hint : undefined}
          onScroll={embedded ? undefined : (e) => setOwnScroll(e.currentTarget.scrollLeft)}
        >
          <div className="tempo-lane-content" style={{ width: `${width}px`, transform: embedded ? `translateX(${-scroll}px)` : undefined }}>
            <div className="tempo-ruler" aria-label="Bars">
              {bars.map((bar, i) => (
                <button
                  key={bar.start}
                  type="button"
                  className="tempo-bar"
                  style={{ left: `${x(bar.start)}px`, width: `${bar.len * geometry.unit}px` }}
                  aria-label={`Bar ${i + 1} time signature`}
                  title={`Bar ${i + 1}: set its time signature`}
                  disabled={busy || !map || props.disabled}
                  onClick={() => openSignature(i + 1)}
                >
                  {i + 1}
                </button>
              ))}
              {(map?.signatures ?? []).map((s) => {
                const bar = bars[s.bar - 1];
                return bar ? (
                  <span key={`sig-${s.bar}`} className="tempo-signature" data-bar={s.bar} style={{ left: `${x(bar.start)}px` }}>
                    {s.numerator}/{s.denominator}
                  </span>
                ) : null;
              })}
            </div>
            <div className="tempo-track" data-testid="tempo-track" ref={trackEl} onDoubleClick={onTrackDoubleClick}>
              <svg className="tempo-line" width={width} height={LINE_HEIGHT} aria-hidden="true">
                {bars.map((bar) => (
                  <line key={bar.start} className="tempo-grid" x1={x(bar.start)} x2={x(bar.start)} y1={0} y2={LINE_HEIGHT} />
                ))}
                {steps.map((s, i) => (
                  <g key={s.from}>
                    {i > 0 ? <line className="tempo-step" x1={x(s.from)} x2={x(s.from)} y1={steps[i - 1]!.y} y2={s.y} /> : null}
                    <line className="tempo-step" x1={x(s.from)} x2={x(s.to)} y1={s.y} y2={s.y} />
                  </g>
                ))}
              </svg>
              {(map?.tempos ?? []).map((t, i) => {
                const first = i === 0;
                const dragged = drag !== null && drag.from === t.space && drag.moved;
                const label = first ? `Starting tempo ${t.bpm} BPM` : `Tempo ${t.bpm} BPM at bar ${t.bar} beat ${beatText(t.beat)}`;
                const at = dragged ? drag.target.space : t.space;
                return (
                  <button
                    key={t.space}
                    type="button"
                    className={`tempo-marker${first ? ' start' : ''}${dragged ? ' dragging' : ''}`}
                    data-space={t.space}
                    style={{ left: `${x(at)}px` }}
                    aria-label={label}
                    title={first ? label : `${label}. Drag to move.`}
                    disabled={props.disabled}
                    onPointerDown={grabMarker(t.space, first)}
                    onPointerMove={moveMarker}
                    onPointerUp={releaseMarker}
                    onPointerCancel={() => setDrag(null)}
                    onClick={(e) => {
                      // A click of the first marker, or a keyboard click, opens the editor; a
                      // pointer press of another marker opens it on release instead.
                      if (first || e.detail === 0) openTempo(t.space);
                    }}
                  >
                    {dragged ? `${t.bpm} → bar ${drag.target.bar}` : t.bpm}
                  </button>
                );
              })}
            </div>
          </div>
        </div>
      ) : null}
      {popover?.kind === 'tempo' ? (
        <TempoEditor
          key={`tempo-${popover.space}`}
          popover={popover}
          left={place(popover.space)}
          busy={busy}
          error={error}
          onCancel={() => setPopover(null)}
          onSave={(bpm) => void simple('set_tempo_at', { space: popover.space, bpm })}
          onDelete={() => void simple('remove_tempo_at', { space: popover.space })}
          onInvalid={() => setError(TEMPO_TEXTS.bpmRange)}
        />
      ) : null}
      {popover?.kind === 'signature' ? (
        <SignatureEditor
          key={`sig-${popover.bar}`}
          popover={popover}
          left={place(popover.space)}
          busy={busy}
          error={error}
          onChange={() => setPopover((p) => (p && p.kind === 'signature' && p.loss ? { ...p, loss: undefined } : p))}
          onCancel={() => setPopover(null)}
          onSet={(n, d, allowLoss) => {
            setPopover((p) => (p && p.kind === 'signature' ? { ...p, numerator: n, denominator: d } : p));
            void setSignature(popover.bar, n, d, allowLoss);
          }}
          onInvalid={() => setError(TEMPO_TEXTS.beatsRange)}
        />
      ) : null}
      {error !== '' && !popover ? (
        <p className="tempo-lane-message" role="alert">
          {error}
        </p>
      ) : null}
      {notice !== '' ? (
        <p className="tempo-lane-notice" role="status">
          {notice}
        </p>
      ) : null}
      {readError !== '' ? (
        <p className="tempo-lane-message" role="alert">
          {readError}
        </p>
      ) : null}
    </div>
  );
}

function TempoEditor(props: {
  popover: Extract<Popover, { kind: 'tempo' }>;
  left: number;
  busy: boolean;
  error: string;
  onSave(bpm: number): void;
  onDelete(): void;
  onCancel(): void;
  onInvalid(): void;
}) {
  const { popover } = props;
  const [bpm, setBpm] = useState(String(popover.bpm));
  const field = useRef<HTMLInputElement | null>(null);
  useEffect(() => field.current?.focus(), []);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const value = parseBpm(bpm);
    if (value === null) props.onInvalid();
    else props.onSave(value);
  };
  return (
    <form className="tempo-popover" role="dialog" aria-label={popover.existing ? 'Edit tempo change' : 'Add tempo change'} style={{ left: `${props.left}px` }} onSubmit={submit}>
      <h3>{popover.space === 0 ? 'Starting tempo' : `Bar ${popover.bar}, beat ${beatText(popover.beat)}`}</h3>
      <label>
        BPM
        <input ref={field} type="number" min={30} max={500} step={1} value={bpm} onChange={(e) => setBpm(e.currentTarget.value)} />
      </label>
      <p className="tempo-note">{TEMPO_TEXTS.ramps}</p>
      {props.error !== '' ? (
        <p className="tempo-lane-message" role="alert">
          {props.error}
        </p>
      ) : null}
      <div className="tempo-buttons">
        <button type="submit" disabled={props.busy}>
          {popover.existing ? 'Save' : 'Add'}
        </button>
        {popover.existing && popover.space !== 0 ? (
          <button type="button" disabled={props.busy} onClick={props.onDelete}>
            Delete
          </button>
        ) : null}
        <button type="button" onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

const NOTE_VALUES = [1, 2, 4, 8, 16] as const;

function SignatureEditor(props: {
  popover: Extract<Popover, { kind: 'signature' }>;
  left: number;
  busy: boolean;
  error: string;
  onSet(numerator: number, denominator: number, allowLoss: boolean): void;
  onChange(): void;
  onCancel(): void;
  onInvalid(): void;
}) {
  const { popover } = props;
  const [beats, setBeats] = useState(String(popover.numerator));
  const [value, setValue] = useState(popover.denominator);
  const field = useRef<HTMLInputElement | null>(null);
  useEffect(() => field.current?.focus(), []);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const n = parseBeats(beats);
    if (n === null) props.onInvalid();
    else props.onSet(n, value, false);
  };
  const label = `Bar ${popover.bar} time signature`;
  return (
    <form className="tempo-popover" role="dialog" aria-label={label} style={{ left: `${props.left}px` }} onSubmit={submit}>
      <h3>{label}</h3>
      <div className="tempo-signature-fields">
        <label>
          Beats
          <input
            ref={field}
            type="number"
            min={1}
            max={64}
            step={1}
            value={beats}
            onChange={(e) => {
              setBeats(e.currentTarget.value);
              props.onChange();
            }}
          />
        </label>
        <label>
          Note value
          <select
            value={value}
            onChange={(e) => {
              setValue(Number(e.currentTarget.value));
              props.onChange();
            }}
          >
            {NOTE_VALUES.map((v) => (
              <option key={v} value={v}>
                {v}
              </option>
            ))}
          </select>
        </label>
      </div>
      <p className="tempo-note">{TEMPO_TEXTS.thisBar}</p>
      {props.error !== '' ? (
        <p className="tempo-lane-message" role="alert">
          {props.error}
        </p>
      ) : null}
      {popover.loss ? (
        <div className="tempo-loss" role="alert">
          <p>{popover.loss}</p>
          <button type="button" disabled={props.busy} onClick={() => props.onSet(parseBeats(beats) ?? popover.numerator, value, true)}>
            Remove those notes and set {parseBeats(beats) ?? popover.numerator}/{value}
          </button>
          <button type="button" onClick={props.onCancel}>
            Keep the bar
          </button>
        </div>
      ) : (
        <div className="tempo-buttons">
          <button type="submit" disabled={props.busy}>
            Set
          </button>
          <button type="button" onClick={props.onCancel}>
            Cancel
          </button>
        </div>
      )}
    </form>
  );
}
