// The panels under a hosted plug-in: its health line, the button that opens and closes its own
// editor window, the built-in parameter panel ("Tunvale panel") whose controls drive it live, the
// read-only parameter inspector, and for an instrument that takes audio the input chooser with
// its level meter.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type FocusEvent as ReactFocusEvent } from 'react';
import { useCommand } from '../../document/hooks';
import { flushSync } from 'react-dom';
import type { DocumentClient } from '../../document/client';
import type { MeterReading } from '../../generated/commands';
import { errorText } from '../../shell/client';
import { isRecord } from '../../settings/store';
import { DOCUMENT_UNAVAILABLE } from '../../document/changes';
import type { TransportSnapshot } from '../../transport/store';
import { PanelMeter, PluginPanelControl, type MeterSource, type PanelControlRecord, type SetReply } from '../controls/Controls';
import {
  FERNHOLLOW,
  METER_POLL_MS,
  PAGE,
  TEXTS,
  healthLine,
  levelWidth,
  matchingParams,
  nextCount,
  nextLevel,
  panelHasMeters,
  paramTitle,
  paramValueText,
  meterMap,
  readPanel,
  shownInput,
  slotOf,
  MeterStore,
  type Health,
  type InputChoices,
  type PanelReply,
  type SlotStatus,
} from './pluginMath';
import type { Command } from '../../shell/commands';
import { Poller, useEditorOpen } from './pollers';
import { drawnRows, PanelLayout, panelRows, rowEnd, rowOf, rowsBetween, runHeight, shapeOf, takesFocus, type ListFrame, type ListView, type Rows, type ShapeSize } from './panelRows';
import { jsonValue } from '../../shell/jsonValue';

/** The commands of a slot's panels: its editor window, its built-in panel, meters and parameters, and the slot status. */
export type SlotCommand = Command<'plugin_status' | 'plugin_editor_open' | 'open_plugin_editor' | 'close_plugin_editor' | 'plugin_panel' | 'plugin_meters' | 'plugin_params'>;
/** Sets one plug-in parameter (the owner's `plugin_set_param` through the document client). */
export type SetPluginParam = (key: string, id: unknown, value: number) => Promise<SetReply | null | undefined | void>;

export const PRESET_LOADED = 'ortle-plugin-preset-loaded';
export const TRACK_BUSY = 'Track is busy';

/**
 * The owner's parameter set: refused while its view is disabled or the document changes, else
 * `plugin_set_param` through the document client and then the document's status; the set's reply
 * goes back to the panel.
 */
export function documentParamSetter(client: Pick<DocumentClient, 'command' | 'refreshStatus' | 'changingDocument'>, disabled: () => boolean): SetPluginParam {
  return async (key, id, value) => {
    // Refusals are sentences, shown as they stand (as the back end's are).
    if (disabled() || client.changingDocument) throw TRACK_BUSY;
    const reply = await client.command({ name: 'plugin_set_param', args: { key, id: jsonValue(id, 'id'), value } });
    try {
      await client.refreshStatus();
    } catch {
      throw DOCUMENT_UNAVAILABLE;
    }
    return isRecord(reply) ? (reply as SetReply) : null;
  };
}

/** Calls `then` whenever a preset is loaded into the slot `key`. */
function usePresetLoaded(key: string, then: () => void): void {
  const latest = useRef(then);
  latest.current = then;
  useEffect(() => {
    const on = (e: Event) => {
      if ((e as CustomEvent).detail === key) latest.current();
    };
    window.addEventListener(PRESET_LOADED, on);
    return () => window.removeEventListener(PRESET_LOADED, on);
  }, [key]);
}

/** A mounted flag for dropping late replies. */
function useGone(): { readonly current: boolean } {
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);
  return gone;
}

// Health line --------------------------------------------------------------------------------

export function HealthLine(props: { health: Health | null; signature: string; slotKey: string }) {
  const line = healthLine(props.health, props.signature, props.slotKey);
  return (
    <p className={`plugin-health${line.failed ? ' plugin-health-failed' : ''}`} title={line.title} role="status">
      {line.text}
    </p>
  );
}

// Slot panel: health, editor control and the panels under it -------------------------------

export interface SlotPanelProps {
  command: SlotCommand;
  health: Health | null;
  signature: string;
  /** The slot key ('' while the slot is not there yet). */
  slotKey: string;
  name: string;
  format: string;
  disabled?: boolean;
  set: SetPluginParam;
}

export function SlotPanel(props: SlotPanelProps) {
  return (
    <div className="plugin-slot-panel">
      {props.slotKey !== '' ? <HealthLine health={props.health} signature={props.signature} slotKey={props.slotKey} /> : null}
      <EditorControl
        command={props.command}
        slotKey={props.slotKey}
        name={props.name}
        format={props.format}
        disabled={props.disabled}
        set={props.set}
        editor={slotOf(props.health, props.signature, props.slotKey)?.editor === true}
      />
    </div>
  );
}

export interface EditorControlProps {
  command: SlotCommand;
  slotKey: string;
  name: string;
  format: string;
  disabled?: boolean;
  set: SetPluginParam;
  /** The slot's host reported an editor window: only then is "Original panel" offered. */
  editor?: boolean;
}

export function EditorControl(props: EditorControlProps) {
  const { command, slotKey, name } = props;
  // Without a key the button shows, disabled, until the slot is there; with one, only a plug-in
  // that has a window of its own offers it.
  const offered = slotKey === '' || props.editor === true;
  const [open, setOpen] = useState(false);
  const [toggling, setToggling] = useState(false);
  const [failure, setFailure] = useState('');
  const togglingRef = useRef(false);
  const gone = useGone();
  useEditorOpen(command, offered ? slotKey : '', () => togglingRef.current, setOpen);

  const toggle = () => {
    if (togglingRef.current || slotKey === '' || props.disabled) return;
    togglingRef.current = true;
    setToggling(true);
    setFailure('');
    const closing = open;
    command(closing ? 'close_plugin_editor' : 'open_plugin_editor', { key: slotKey }).then(
      () => {
        togglingRef.current = false;
        if (gone.current) return;
        setOpen(!closing);
        setToggling(false);
      },
      (f: unknown) => {
        togglingRef.current = false;
        if (gone.current) return;
        setToggling(false);
        setFailure(errorText(f));
      },
    );
  };

  const label = toggling ? TEXTS.wait : open ? TEXTS.closeEditor : TEXTS.openEditor;
  return (
    <div className="plugin-editor-control">
      {offered ? (
        <button
          type="button"
          className="plugin-editor-toggle"
          aria-label={open ? `Close ${name} editor` : `Open ${name} editor`}
          disabled={slotKey === '' || props.disabled || toggling}
          onClick={toggle}
        >
          {label}
        </button>
      ) : null}
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
      {slotKey === '' ? (
        <p className="muted">{TEXTS.noEditor}</p>
      ) : (
        <>
          <BuiltInPanel command={command} slotKey={slotKey} name={name} startOpen={props.format.toLowerCase() === 'lv2'} disabled={props.disabled === true || open || toggling} set={props.set} />
          <ParameterInspector slotKey={slotKey} name={name} />
        </>
      )}
    </div>
  );
}

// Built-in panel -------------------------------------------------------------------------------

/** Whether an element is at least partly inside the viewport, as an IntersectionObserver says. */
function useOnScreen(element: HTMLElement | null): boolean {
  const [on, setOn] = useState(true);
  useEffect(() => {
    if (!element || typeof IntersectionObserver !== 'function') return;
    const observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1];
      if (last) setOn(last.isIntersecting);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return on;
}

function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => typeof document === 'undefined' || document.visibilityState !== 'hidden');
  useEffect(() => {
    const on = () => setVisible(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', on);
    return () => document.removeEventListener('visibilitychange', on);
  }, []);
  return visible;
}

export interface BuiltInPanelProps {
  command: SlotCommand;
  slotKey: string;
  name: string;
  startOpen: boolean;
  disabled: boolean;
  set: SetPluginParam;
}

export function BuiltInPanel(props: BuiltInPanelProps) {
  const { command, slotKey, name } = props;
  const [open, setOpen] = useState(props.startOpen);
  const [panel, setPanel] = useState<PanelReply | null>(null);
  const [reads, setReads] = useState(0);
  const [reading, setReading] = useState(false);
  const [readFailure, setReadFailure] = useState('');
  const [applying, setApplying] = useState(0);
  // The meters read their readings from here themselves: a meter reply renders nothing.
  const [meters] = useState(() => new MeterStore());
  // The controls' sizes and the lists' places, which the controls of the next read are drawn by.
  const [layout] = useState(() => new PanelLayout());
  const [meterFailure, setMeterFailure] = useState('');
  const [moreOpen, setMoreOpen] = useState(false);
  const [moreShown, setMoreShown] = useState(PAGE);
  const [section, setSection] = useState<HTMLElement | null>(null);
  const gone = useGone();
  const state = useRef({ reading, failed: false, disabled: props.disabled });
  state.current = { reading, failed: readFailure !== '', disabled: props.disabled };
  const readSeq = useRef(0);

  const read = () => {
    const seq = ++readSeq.current;
    setReading(true);
    command('plugin_panel', { key: slotKey }).then(
      (reply) => {
        if (gone.current || seq !== readSeq.current) return;
        setPanel(readPanel(reply));
        setReads((n) => n + 1);
        setReadFailure('');
        meters.clear();
        setMoreShown(PAGE);
        setReading(false);
      },
      (f: unknown) => {
        if (gone.current || seq !== readSeq.current) return;
        setReadFailure(errorText(f) || 'Unknown error');
        setReading(false);
      },
    );
  };
  useEffect(() => {
    if (open) read();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, slotKey]);
  usePresetLoaded(slotKey, () => {
    if (open) read();
  });

  // Meters: only while the panel shows meter controls, is read and on screen, and the page is visible.
  const onScreen = useOnScreen(section);
  const pageVisible = usePageVisible();
  const metersWanted = open && panelHasMeters(panel, moreOpen, moreShown) && !reading && readFailure === '' && meterFailure === '' && onScreen && pageVisible;
  const meterPoller = useRef<Poller<MeterReading[]> | null>(null);
  const meterKey = useRef({ slotKey, command });
  meterKey.current = { slotKey, command };
  if (meterPoller.current === null) {
    meterPoller.current = new Poller<MeterReading[]>({
      request: () => meterKey.current.command('plugin_meters', { key: meterKey.current.slotKey }),
      reply: (readings) => meters.set(meterMap(readings)),
      failure: (f) => {
        setMeterFailure(errorText(f) || 'Unknown error');
        return true;
      },
      period: METER_POLL_MS,
      immediate: false,
    });
  }
  useEffect(() => {
    const poller = meterPoller.current!;
    if (metersWanted) poller.start();
    else poller.stop();
  }, [metersWanted]);
  useEffect(() => () => meterPoller.current?.dispose(), []);

  // One function for the panel's life, so that the controls (memoised) are not drawn again when
  // the panel is: it reads the panel's latest state and owner.
  const owner = useRef({ set: props.set, slotKey });
  owner.current = { set: props.set, slotKey };
  const set = useCallback(async (id: unknown, value: number): Promise<SetReply | null | undefined | void> => {
    const s = state.current;
    if (s.reading || s.disabled || s.failed) throw TEXTS.refused;
    setApplying((n) => n + 1);
    try {
      return await owner.current.set(owner.current.slotKey, id, value);
    } finally {
      if (!gone.current) setApplying((n) => n - 1);
    }
  }, [gone]);
  const moreControls = useMemo(() => (panel ? panel.more.slice(0, moreShown) : []), [panel, moreShown]);


  const hasControls = panel !== null && (panel.sections.some((s) => s.controls.length > 0) || panel.more.length > 0);
  return (
    <div className="plugin-panel-box">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? TEXTS.hidePanel : TEXTS.showPanel}
      </button>
      {open ? (
        <section className="plugin-panel" aria-label={`${name} Tunvale panel`} ref={setSection}>
          <p className="muted">{TEXTS.panelNote}</p>
          <button type="button" disabled={reading || applying > 0 || props.disabled} onClick={read}>
            {readFailure !== '' ? TEXTS.retryPanel : TEXTS.refreshPanel}
          </button>
          {applying > 0 ? <p role="status">{TEXTS.applying}</p> : null}
          {reading ? <p role="status">{TEXTS.reading}</p> : null}
          {meterFailure !== '' ? (
            <p className="error" role="alert">
              {TEXTS.metersPaused}
              {meterFailure}{' '}
              <button type="button" onClick={() => setMeterFailure('')}>
                {TEXTS.retryMeters}
              </button>
            </p>
          ) : null}
          {readFailure !== '' ? (
            <p className="error" role="alert">
              {TEXTS.readFailed}
              {panel !== null ? TEXTS.lastRead : ''}
              {readFailure}
            </p>
          ) : null}
          {panel !== null ? (
            <div className="plugin-panel-body">
              <h5>{panel.plugin}</h5>
              {panel.credit ? (
                <p className="muted">
                  By {panel.credit.by} · {panel.credit.licence}
                </p>
              ) : null}
              {!panel.designed ? <p className="muted">{TEXTS.automatic}</p> : null}
              {panel.sections.map((s, i) => (
                <div key={`${reads}:${i}`} className="plugin-panel-section">
                  <h6>{s.title}</h6>
                  <PanelControls controls={s.controls} meters={meters} read={reads} disabled={props.disabled} set={set} layout={layout} place={`section:${i}`} />
                </div>
              ))}
              {panel.more.length > 0 ? (
                <details className="plugin-panel-more" open={moreOpen} onToggle={(e) => setMoreOpen((e.currentTarget as HTMLDetailsElement).open)}>
                  <summary>More parameters ({panel.more.length})</summary>
                  {moreOpen ? (
                    <>
                      <PanelControls controls={moreControls} meters={meters} read={reads} disabled={props.disabled} set={set} layout={layout} place="more" />
                      {nextCount(panel.more.length, moreShown) > 0 ? (
                        <button type="button" onClick={() => setMoreShown((n) => n + PAGE)}>
                          Show next {nextCount(panel.more.length, moreShown)}
                        </button>
                      ) : null}
                    </>
                  ) : null}
                </details>
              ) : null}
              {!hasControls ? <p className="muted">{TEXTS.noControls}</p> : null}
            </div>
          ) : null}
        </section>
      ) : null}
    </div>
  );
}

export interface PanelControlsProps {
  controls: readonly PanelControlRecord[];
  /** The latest meter readings, by the JSON text of their ids. */
  meters: MeterSource;
  /** The read they came from: a new read makes new controls. */
  read: number;
  disabled: boolean;
  set(id: unknown, value: number): Promise<SetReply | null | undefined | void>;
  /**
   * What the panel knows of its lists' layout and this list's name in it. With one, only the rows
   * in view are drawn at first (the rest follow as they come near, a few rows a frame); without
   * one, or where the page cannot tell sizes, every control is drawn.
   */
  layout?: PanelLayout;
  place?: string;
}

/** The size a control of a shape not measured yet is taken to have, until one of them is drawn. */
const UNMEASURED: ShapeSize = { width: 84, height: 140 };
/** How far beyond the view rows are drawn ahead of time, and how many controls a frame (at least a row). */
const AHEAD_PX = 800;
const AHEAD_CONTROLS_PER_FRAME = 16;
/** Layout passes in a row that may ask for another before the next frame (sizes still settling). */
const SETTLE_PASSES = 4;

type Entry = { control: number } | { run: [number, number] };

/** Reads the list's frame (which changes with the page's layout, not with scrolling). */
function frameOf(el: HTMLElement): ListFrame {
  const clips: Element[] = [];
  for (let a = el.parentElement; a !== null; a = a.parentElement) {
    const s = getComputedStyle(a);
    const o = s.overflowY || s.overflow;
    if (o !== '' && o !== 'visible') clips.push(a);
  }
  const style = getComputedStyle(el);
  return { clips, gap: parseFloat(style.columnGap) || 0, rowGap: parseFloat(style.rowGap) || 0 };
}

/** The part of a list (at `rect`) inside the viewport and every box of its frame that clips it, in the list's coordinates. */
function viewOf(rect: DOMRect, frame: ListFrame): ListView {
  let top = 0;
  let bottom = window.innerHeight;
  for (const a of frame.clips) {
    const r = a.getBoundingClientRect();
    top = Math.max(top, r.top);
    bottom = Math.min(bottom, r.bottom);
  }
  return { width: rect.width, gap: frame.gap, rowGap: frame.rowGap, top: top - rect.top, bottom: bottom - rect.top };
}

/** What a list's layout follows: its width, its gaps and its controls' sizes. */
function layoutKey(view: ListView, sizes: readonly ShapeSize[]): string {
  return `${view.width}|${view.gap}|${view.rowGap}|${sizes.map((s) => `${s.width}x${s.height}`).join(',')}`;
}

const FOCUSABLE = '[tabindex="0"], button:not(:disabled)';

/**
 * One section's controls; a meter shows its latest reading. Drawn again only when the controls,
 * the read or the disabled state change: the panel around them redraws for its own lines (the
 * sets in flight, the status and editor polls) without touching them.
 *
 * With a layout, the controls are drawn a row at a time: those in view first (and one of each
 * shape not measured yet, to learn its size), the others as scrolling or the keyboard's focus
 * brings them near. A drawn control stays until the next read, keeping what it shows. Each run of
 * rows not drawn yet is one block as tall as they will be, so the list keeps its size; the block
 * takes the keyboard focus in their place and hands it to the first (or, going back, the last)
 * control it then draws.
 */
export const PanelControls = memo(function PanelControls(props: PanelControlsProps) {
  const { controls, layout, place = '' } = props;
  const list = useRef<HTMLDivElement | null>(null);
  const [all] = useState(() => layout === undefined || typeof ResizeObserver === 'undefined');
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // The controls drawn since the read, by index; a new read starts again.
  const drawn = useRef({ read: props.read, set: new Set<number>() });
  if (drawn.current.read !== props.read) drawn.current = { read: props.read, set: new Set<number>() };
  // What the last render laid out, for the layout pass and the focus hand-over.
  const plan = useRef<{ entries: Entry[]; rows: Rows | null; key: string }>({ entries: [], rows: null, key: '' });
  const passes = useRef(0);
  const ahead = useRef(0);
  const frame = useRef<ListFrame | null>(null);

  const control = (i: number) => {
    const c = controls[i]!;
    const key = `${props.read}:${JSON.stringify(c.id ?? null)}`;
    return c.kind === 'meter' ? <PanelMeter key={key} control={c} source={props.meters} /> : <PluginPanelControl key={key} control={c} disabled={props.disabled} set={props.set} />;
  };

  // The rows this render lays out, or null when every control is drawn (or nothing can be yet).
  const view = all || !layout ? undefined : layout.views.get(place);
  const sizes = view ? layout!.sizes(controls, UNMEASURED) : null;
  let rows: Rows | null = null;
  let entries: Entry[];
  if (all || !layout) {
    entries = controls.map((_, i) => ({ control: i }));
  } else if (!view) {
    // Not measured yet: the layout pass right after this render measures and draws.
    entries = [];
  } else {
    rows = panelRows(sizes!, view.width, view.gap, view.rowGap);
    const shown = drawnRows(rows, drawn.current.set, controls.length);
    const wanted = rowsBetween(rows, view.top, view.bottom);
    if (wanted) shown.fill(1, wanted[0], wanted[1] + 1);
    for (const i of layout.unmeasured(controls)) shown[rowOf(rows, i)] = 1;
    entries = [];
    for (let r = 0; r < rows.starts.length; r++) {
      if (shown[r]) {
        const end = rowEnd(rows, r, controls.length);
        for (let i = rows.starts[r]!; i < end; i++) entries.push({ control: i });
        continue;
      }
      const last = entries[entries.length - 1];
      if (last && 'run' in last) last.run[1] = r;
      else entries.push({ run: [r, r] });
    }
  }
  const key = view ? layoutKey(view, sizes!) : '';
  plan.current = { entries, rows, key };

  // Measures the list and (after a render, when they may have changed) its drawn controls; draws
  // again (at once when `now`) when the sizes changed or rows in view are not drawn, and draws the
  // rows near the view in the frames after.
  const update = useRef<(now: boolean, rendered: boolean) => void>(() => {});
  update.current = (now: boolean, rendered: boolean) => {
    const el = list.current;
    if (all || !layout || !el || !el.isConnected) return;
    // Not laid out (out of the page, or in a hidden part of it): nothing to measure until it is.
    const rect = el.getBoundingClientRect();
    if (!(rect.width > 0)) return;
    // The list of the last read had the same frame, unless the page around it changed.
    if (frame.current === null) {
      const last = layout.frames.get(place);
      frame.current = last && last.clips.every((c) => c.contains(el)) ? last : frameOf(el);
      layout.frames.set(place, frame.current);
    }
    const measured = viewOf(rect, frame.current);
    layout.views.set(place, measured);
    // Each shape's size from its drawn controls (the smallest: a control showing a failure or a
    // read-out on two lines is taller than its shape).
    const p = plan.current;
    const seen = new Map<string, ShapeSize>();
    p.entries.forEach((e, k) => {
      if (!rendered || !('control' in e)) return;
      const child = el.children[k];
      if (!child) return;
      const r = child.getBoundingClientRect();
      if (!(r.width > 0)) return;
      const s = shapeOf(controls[e.control]!);
      const had = seen.get(s);
      if (!had || r.height < had.height) seen.set(s, { width: r.width, height: r.height });
    });
    for (const [s, size] of seen) layout.shapes.set(s, size);
    if (rendered) for (const e of p.entries) if ('control' in e) drawn.current.set.add(e.control);
    const sizesNow = layout.sizes(controls, UNMEASURED);
    const rowsNow = panelRows(sizesNow, measured.width, measured.gap, measured.rowGap);
    const keyNow = layoutKey(measured, sizesNow);
    const shown = drawnRows(rowsNow, drawn.current.set, controls.length);
    const wanted = rowsBetween(rowsNow, measured.top, measured.bottom);
    const missing = (wanted !== null && shown.subarray(wanted[0], wanted[1] + 1).includes(0)) || layout.unmeasured(controls).length > 0;
    if ((missing || keyNow !== p.key) && passes.current < SETTLE_PASSES) {
      if (passes.current++ === 0) requestAnimationFrame(() => (passes.current = 0));
      if (now) flushSync(redraw);
      else redraw();
      return;
    }
    // Rows near the view, nearest first, a few a frame.
    const near = rowsBetween(rowsNow, measured.top - AHEAD_PX, measured.bottom + AHEAD_PX);
    if (near === null || ahead.current !== 0) return;
    const centre = (measured.top + measured.bottom) / 2;
    const todo: number[] = [];
    for (let r = near[0]; r <= near[1]; r++) if (!shown[r]) todo.push(r);
    if (todo.length === 0) return;
    todo.sort((a, b) => Math.abs(rowsNow.tops[a]! - centre) - Math.abs(rowsNow.tops[b]! - centre));
    const size = (r: number) => rowEnd(rowsNow, r, controls.length) - rowsNow.starts[r]!;
    ahead.current = requestAnimationFrame(() => {
      ahead.current = 0;
      let budget = AHEAD_CONTROLS_PER_FRAME;
      for (const r of todo) {
        if (budget < size(r) && budget < AHEAD_CONTROLS_PER_FRAME) break;
        budget -= size(r);
        drawn.current.set.add(rowsNow.starts[r]!);
      }
      redraw();
    });
  };

  useLayoutEffect(() => {
    update.current(false, true);
  });
  useEffect(() => {
    if (all) return;
    const el = list.current;
    const again = () => update.current(true, false);
    // A change of the page's layout may change what clips the list, its gaps and its controls' sizes.
    const resized = () => {
      frame.current = null;
      update.current(true, true);
    };
    window.addEventListener('scroll', again, { capture: true, passive: true });
    window.addEventListener('resize', resized);
    const observer = new ResizeObserver(resized);
    if (el) observer.observe(el);
    return () => {
      window.removeEventListener('scroll', again, { capture: true });
      window.removeEventListener('resize', resized);
      observer.disconnect();
      if (ahead.current !== 0) cancelAnimationFrame(ahead.current);
    };
  }, [all]);

  // A run of rows not drawn takes the focus: it draws its first row with a control that takes
  // the focus (its last, when the focus comes from after it) and hands the focus on.
  const enter = (first: number, last: number, e: ReactFocusEvent<HTMLDivElement>) => {
    const rowsThen = plan.current.rows;
    if (!rowsThen) return;
    const from = e.relatedTarget;
    const forward = !(from instanceof Node) || (from.compareDocumentPosition(e.currentTarget) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const end = (r: number) => rowEnd(rowsThen, r, controls.length);
    let target = -1;
    for (let r = forward ? first : last; forward ? r <= last : r >= first; r += forward ? 1 : -1) {
      drawn.current.set.add(rowsThen.starts[r]!);
      const indices = Array.from({ length: end(r) - rowsThen.starts[r]! }, (_, k) => rowsThen.starts[r]! + k).filter((i) => takesFocus(controls[i]!));
      if (indices.length > 0) {
        target = forward ? indices[0]! : indices[indices.length - 1]!;
        break;
      }
    }
    flushSync(redraw);
    const k = plan.current.entries.findIndex((en) => 'control' in en && en.control === target);
    const el = k >= 0 ? list.current?.children[k] : undefined;
    const focusable = el ? [...el.querySelectorAll<HTMLElement>(FOCUSABLE)] : [];
    (forward ? focusable[0] : focusable[focusable.length - 1])?.focus();
  };

  return (
    <div className="plugin-panel-controls" ref={list}>
      {entries.map((e) => {
        if ('control' in e) return control(e.control);
        const [first, last] = e.run;
        const from = rows!.starts[first]!;
        const to = rowEnd(rows!, last, controls.length);
        const focusable = !props.disabled && controls.slice(from, to).some(takesFocus);
        return (
          <div
            key={`rows:${from}`}
            className="plugin-panel-rows"
            style={{ height: `${runHeight(rows!, first, last)}px` }}
            tabIndex={focusable ? 0 : undefined}
            onFocus={focusable ? (ev) => enter(first, last, ev) : undefined}
          />
        );
      })}
    </div>
  );
});

// Parameter inspector ------------------------------------------------------------------------

export function ParameterInspector(props: { slotKey: string; name: string }) {
  const { slotKey, name } = props;
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [shownCount, setShownCount] = useState(PAGE);
  // The slot's parameters, read while open and again after a preset loaded; a reply for another
  // slot or an older read is dropped.
  const [loads, setLoads] = useState(0);
  usePresetLoaded(slotKey, () => setLoads((n) => n + 1));
  const reply = useCommand('plugin_params', { key: slotKey }, { enabled: open, key: loads });
  const params = reply.value ?? null;
  const loading = reply.loading;
  const failure = reply.error;
  const read = reply.reload;

  const matches = params ? matchingParams(params, search) : [];
  const more = nextCount(matches.length, shownCount);
  return (
    <div className="plugin-parameters-box">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? TEXTS.hideParams : TEXTS.inspect}
      </button>
      {open ? (
        <section className="plugin-parameters" aria-label={`${name} parameters`}>
          <p className="muted">{TEXTS.paramsNote}</p>
          <input
            type="search"
            placeholder="Search parameters"
            aria-label={`Search ${name} parameters`}
            value={search}
            onChange={(e) => {
              setSearch(e.currentTarget.value);
              setShownCount(PAGE);
            }}
          />
          <button type="button" disabled={loading} onClick={read}>
            {TEXTS.refreshValues}
          </button>
          {loading ? <p role="status">{TEXTS.loadingParams}</p> : null}
          {failure ? (
            <p className="error" role="alert">
              {failure}
            </p>
          ) : null}
          {params !== null ? (
            <>
              <p className="muted plugin-parameters-count">{params.length === 0 ? TEXTS.noParams : `${matches.length} of ${params.length} parameters`}</p>
              {params.length > 0 && matches.length === 0 ? <p className="muted">{TEXTS.noMatch}</p> : null}
              <dl className="plugin-parameter-rows">
                {matches.slice(0, shownCount).map((p, i) => (
                  <div key={`${JSON.stringify(p.id)}:${i}`} className="plugin-parameter-row">
                    <dt title={p.title === '' ? paramTitle(p) : undefined}>{paramTitle(p)}</dt>
                    <dd>{paramValueText(p)}</dd>
                  </div>
                ))}
              </dl>
              {more > 0 ? (
                <button type="button" onClick={() => setShownCount((n) => n + PAGE)}>
                  Show next {more}
                </button>
              ) : null}
            </>
          ) : null}
        </section>
      ) : null}
    </div>
  );
}

// Instrument input -----------------------------------------------------------------------------

export interface InstrumentInputProps {
  /** The track's id ('' when it has none). */
  track: string;
  /** The chosen source's id, or null. */
  chosen: string | null;
  /** The slot's status (undefined while unread, null when not reported). */
  slot: SlotStatus | null | undefined;
  choices: InputChoices;
  /** The track's entry in `levels.inputs`. */
  rack: number;
  disabled?: boolean;
  /** Sends `set_instrument_input`. */
  send(source: string | null): Promise<unknown>;
  position(): TransportSnapshot | null;
  subscribePosition(listener: () => void): () => void;
}

export function InstrumentInput(props: InstrumentInputProps) {
  const { slot, choices } = props;
  const [failure, setFailure] = useState('');
  const [level, setLevel] = useState(0);
  const latest = useRef(props);
  latest.current = props;
  const chosen = props.chosen !== null && props.chosen !== '';
  useEffect(() => {
    if (!chosen) {
      setLevel(0);
      return;
    }
    return props.subscribePosition(() => {
      const p = latest.current.position();
      const inputs = p?.levels?.inputs;
      const pair = inputs ? inputs[latest.current.rack] : undefined;
      setLevel((prev) => nextLevel(pair, prev));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chosen, props.subscribePosition]);

  const hasInput = slot?.audioInput === true;
  if (props.track === '' || !(hasInput || chosen)) return null;
  const value = shownInput(choices, props.chosen);
  const width = chosen ? levelWidth(level) : 0;
  return (
    <section className="instrument-input" data-help="instrumentInput" aria-label="Instrument input">
      <label>
        Input from{' '}
        <select
          value={value}
          disabled={props.disabled}
          onChange={(e) => {
            const next = e.currentTarget.value === '' ? null : e.currentTarget.value;
            setFailure('');
            props.send(next).catch((f: unknown) => setFailure(errorText(f)));
          }}
        >
          <option value="">None</option>
          {choices.tracks.length > 0 ? (
            <optgroup label="Tracks">
              {choices.tracks.map((t) => (
                <option key={t.id} value={t.id}>
                  {t.name}
                </option>
              ))}
            </optgroup>
          ) : null}
          {choices.buses.length > 0 ? (
            <optgroup label="Buses and returns">
              {choices.buses.map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name}
                </option>
              ))}
            </optgroup>
          ) : null}
        </select>
      </label>
      <div
        className="instrument-input-meter"
        role="meter"
        aria-label="Input level"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(width)}
        title={chosen ? TEXTS.inputTitle : TEXTS.inputSilent}
      >
        <span className="instrument-input-bar" style={{ width: `${width}%` }} />
      </div>
      {hasInput && slot?.builtin === FERNHOLLOW ? <p className="muted">{TEXTS.gyreHint}</p> : null}
      {slot && !slot.audioInput ? <p className="muted">{TEXTS.noInput}</p> : null}
      {failure ? (
        <p className="error instrument-input-error" role="alert">
          {failure}
        </p>
      ) : null}
    </section>
  );
}
