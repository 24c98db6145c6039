// The automation lanes under an arrangement row, the row's two buttons ("Auto" and the
// automation mode with its menu) and the picker that adds lanes. Each point edit is one
// document command; the window's store reads the arrangement after the stamp it moved.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import type { Song } from '../document/types';
import type { AutomationMode, AutomationViewState } from '../mirror/automationView';
import type { OperationClient } from '../document/client';
import type { MirrorState } from '../mirror/mirror';
import { errorText, type Shell } from '../shell/client';
import type { AutomationCaches } from './caches';
import {
  drawnPoints,
  laneDefs,
  lanePath,
  laneValue,
  laneX,
  laneY,
  pluginEffects,
  POINT_RADIUS,
  removePointCommand,
  rowChain,
  setPointCommand,
  shownLanes,
  snappedSpace,
  valueText,
  writtenTime,
  type AutoRow,
  type DrawnPoint,
  type LaneDef,
  type PointCommand,
} from './lanes';
import type { AutomationRecorder } from './recorder';
import { clamp } from './targets';

export const MODES: ReadonlyArray<{ mode: AutomationMode | 'read'; letter: string; label: string; hint: string }> = [
  { mode: 'read', letter: 'R', label: 'Read', hint: 'Plays the lanes.' },
  { mode: 'off', letter: 'O', label: 'Off', hint: 'Ignores the fader, pan and send lanes: the controls as set.' },
  { mode: 'write', letter: 'W', label: 'Write', hint: 'While playing, writes the controls over the lanes from play to stop.' },
  { mode: 'touch', letter: 'T', label: 'Touch', hint: 'Writes while you hold a control; let go and the lane plays again.' },
  { mode: 'latch', letter: 'L', label: 'Latch', hint: 'Writes from the first touch until stop.' },
];

export const PICKER_LIMIT = 300;

export interface AutomationContext {
  song: Song;
  mirrorState: MirrorState;
  client: OperationClient & { changingDocument?: boolean };
  shell: Pick<Shell, 'command'>;
  view: AutomationViewState;
  recorder: Pick<AutomationRecorder, 'setRowMode'>;
  caches: AutomationCaches;
  zoom: number;
  scroll: number;
  onError(text: string): void;
}

// Re-renders on every change of the rows. A change between this render and the subscription
// (a pick made before the effects ran) is seen, as the store's snapshot is compared again.
function useViewRows(view: AutomationViewState): void {
  const subscribe = useCallback((listener: () => void) => view.rows(listener), [view]);
  useSyncExternalStore(subscribe, () => view.revision);
}

export function autoToggleTitle(row: AutoRow, open: boolean): string {
  if (open) return 'Hide the automation lanes';
  if (row.kind === 'bus') return 'Show the automation lanes (gain, pan, effect parameters)';
  if (row.kind === 'master') return 'Show the automation lanes (gain, master effect parameters)';
  return 'Show the automation lanes (volume, pan, effect parameters, sends)';
}

/** Where the mode menu opens: below the button with more than 200 px to spare, else above; left edge kept on screen. */
export function menuPlace(button: { left: number; top: number; bottom: number }, win: { width: number; height: number }): { left: number; top?: number; bottom?: number } {
  const left = Math.min(Math.max(4, button.left), win.width - 250);
  return win.height - button.bottom > 200 ? { left, top: button.bottom + 4 } : { left, bottom: win.height - button.top + 4 };
}

// Row buttons -------------------------------------------------------------------------------------

export function AutoButtons(props: { row: AutoRow; view: AutomationViewState; recorder: Pick<AutomationRecorder, 'setRowMode'> }) {
  const { row, view } = props;
  useViewRows(view);
  const state = view.row(row.id);
  const mode = view.mode(row.id);
  const current = MODES.find((m) => m.mode === mode)!;
  const [menu, setMenu] = useState<{ left: number; top?: number; bottom?: number } | null>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!menu) return;
    list.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
    const outside = (e: Event) => {
      const t = e.target as Node;
      if (!list.current?.contains(t) && !button.current?.contains(t)) setMenu(null);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [menu]);

  const choose = (m: AutomationMode | 'read') => {
    setMenu(null);
    props.recorder.setRowMode(row.id, m);
  };
  const onMenuKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const items = [...(list.current?.querySelectorAll<HTMLElement>('[role=menuitemradio]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const next = items[(at + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length];
      next?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setMenu(null);
      button.current?.focus();
    }
    if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
  };

  return (
    <span className="auto-group" data-help="headerAutomation">
      <button
        type="button"
        className="auto-toggle"
        aria-label={`Automation lanes for ${row.name}`}
        aria-pressed={state.open}
        title={autoToggleTitle(row, state.open)}
        onClick={() => view.setRow(row.id, { open: !state.open })}
      >
        Auto
      </button>
      <button
        type="button"
        ref={button}
        className={`auto-mode mode-${mode}`}
        aria-label={`Automation mode for ${row.name}: ${current.label}`}
        aria-haspopup="menu"
        aria-expanded={menu !== null}
        title={`Automation: ${current.label}. ${current.hint}`}
        onClick={() => {
          if (menu) return setMenu(null);
          const r = button.current!.getBoundingClientRect();
          setMenu(menuPlace(r, { width: window.innerWidth, height: window.innerHeight }));
        }}
      >
        {current.letter}
      </button>
      {menu
        ? createPortal(
            <div className="track-input-popover auto-mode-menu" role="menu" aria-label={`Automation mode for ${row.name}`} ref={list} style={{ position: 'fixed', ...menuStyle(menu) }} onKeyDown={onMenuKey}>
              {MODES.map((m) => (
                <button key={m.mode} type="button" role="menuitemradio" aria-checked={m.mode === mode} className="auto-mode-item" onClick={() => choose(m.mode)}>
                  <b>{m.letter}</b> <span className="auto-mode-label">{m.label}</span> <span className="muted">{m.hint}</span>
                </button>
              ))}
            </div>,
            document.body,
          )
        : null}
    </span>
  );
}

function menuStyle(place: { left: number; top?: number; bottom?: number }): Record<string, string> {
  const out: Record<string, string> = { left: `${place.left}px` };
  if (place.top !== undefined) out.top = `${place.top}px`;
  if (place.bottom !== undefined) out.bottom = `${place.bottom}px`;
  return out;
}

// Lane area ---------------------------------------------------------------------------------------

interface Selected {
  key: string;
  at: number;
}

/** The editor's scroll as the lanes follow it: its left edge, and a listener told when it moves. */
export interface LeftEdge {
  readonly left: number;
  subscribe(listener: () => void): () => void;
}

export function AutoLanes(props: { row: AutoRow; ctx: AutomationContext; place?: LeftEdge }) {
  const { row, place } = props;
  let ctx = props.ctx;
  useViewRows(ctx.view);
  useSyncExternalStore(
    (l) => ctx.caches.subscribe(l),
    () => ctx.caches.version,
  );
  useEffect(() => void ctx.caches.loadCatalog(), [ctx.caches]);
  const state = ctx.view.row(row.id);
  // With the editor's scroll given, the lanes take its left edge while they are open: a closed
  // row's lanes draw nothing and are not drawn again as the editor scrolls across.
  const left = useSyncExternalStore(
    (l) => (place ? place.subscribe(l) : () => {}),
    () => (place && state.open ? place.left : ctx.scroll),
  );
  if (left !== ctx.scroll) ctx = { ...ctx, scroll: left };
  const inputs = { song: ctx.song, mirror: ctx.mirrorState, catalog: ctx.caches.catalog, plugins: ctx.caches.plugins };
  const lanes = state.open ? shownLanes(inputs, row, state.lanes) : [];
  const [selected, setSelected] = useState<Selected | null>(null);
  const running = useRef(false);

  useLayoutEffect(() => {
    ctx.view.reportShown(row.id, state.open ? lanes.length : 0);
  });
  // The titles of shown plug-in parameters come from their slot's list, read once per page.
  const slots = state.open ? pluginEffects(rowChain(ctx.song, ctx.mirrorState, row)).filter((p) => lanes.some((d) => d.key.startsWith(`${p.id}|`))).map((p) => p.slot) : [];
  const slotKey = slots.join('\u0000');
  useEffect(() => {
    for (const slot of slotKey === '' ? [] : slotKey.split('\u0000')) void ctx.caches.pluginParams(slot);
  }, [slotKey, ctx.caches]);
  if (!state.open) return null;

  /** Runs one edit; ignored while another runs or the document is changing. */
  const run = (op: PointCommand) => {
    if (running.current || ctx.client.changingDocument) return;
    running.current = true;
    ctx.client
      .command(op)
      .catch((f: unknown) => ctx.onError(errorText(f)))
      .finally(() => {
        running.current = false;
      });
  };

  return (
    <div
      className="auto-lanes"
      data-row={row.id}
      role="group"
      aria-label={`Automation lanes for ${row.name}`}
      onKeyDown={(e) => {
        if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
      }}
    >
      {lanes.map((def) => (
        <AutoLane
          key={def.key}
          def={def}
          row={row}
          ctx={ctx}
          selected={selected?.key === def.key ? selected.at : null}
          select={(at) => setSelected(at === null ? null : { key: def.key, at })}
          run={run}
          hide={() => ctx.view.setRow(row.id, { lanes: state.lanes.filter((k) => k !== def.key) })}
        />
      ))}
      <Picker row={row} ctx={ctx} shown={lanes} stored={state.lanes} />
    </div>
  );
}

function AutoLane(props: { def: LaneDef; row: AutoRow; ctx: AutomationContext; selected: number | null; select(at: number | null): void; run(op: PointCommand): void; hide(): void }) {
  const { def, row, ctx } = props;
  const points = useMemo(() => drawnPoints(ctx.song, ctx.mirrorState.arrangement, def.lane), [ctx.song, ctx.mirrorState.arrangement, def.lane]);
  const [drag, setDrag] = useState<{ index: number; plain: number; value: number } | null>(null);
  const svg = useRef<SVGSVGElement | null>(null);
  const [width, setWidth] = useState(4000);
  useEffect(() => {
    const el = svg.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth || 4000));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const shown = points.map((p, i) => ({ ...p, ...(drag && drag.index === i ? { plain: drag.plain, value: drag.value } : {}), index: i })).sort((a, b) => a.plain - b.plain);
  const xy = shown.map((p) => ({ x: laneX(p.plain, ctx.zoom, ctx.scroll), y: laneY(p.value, def.min, def.max), ramp: p.ramp, point: p }));
  const last = points[points.length - 1];
  const at = (e: { clientX: number; clientY: number }) => {
    const r = svg.current!.getBoundingClientRect();
    const x = e.clientX - r.left;
    const y = e.clientY - r.top;
    return { x, y, plain: snappedSpace(x, ctx.zoom, ctx.scroll, ctx.song.length), value: clamp(laneValue(y, def.min, def.max), def.min, def.max) };
  };
  const selectedPoint = props.selected === null ? null : (points.find((p) => p.at === props.selected) ?? null);
  const write = (plain: number, value: number, ramp: boolean, old: DrawnPoint | null) => {
    const time = writtenTime(ctx.song, def.lane, plain, old, selectedPoint?.at ?? null);
    props.run(setPointCommand(def.lane, time, clamp(value, def.min, def.max), ramp, old ? old.at : undefined));
  };
  const pointIndexAt = (x: number, y: number) => xy.findIndex((p) => Math.abs(p.x - x) <= 6 && Math.abs(p.y - y) <= 6);

  const onPress = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    const target = (e.target as Element).closest('[data-point]');
    const pos = at(e);
    if (!target) {
      write(pos.plain, pos.value, false, null);
      props.select(null);
      return;
    }
    const index = Number(target.getAttribute('data-point'));
    const point = points[index];
    if (!point) return;
    props.select(point.at);
    if (e.altKey) {
      props.run(setPointCommand(def.lane, point.at, point.value, !point.ramp, point.at));
      return;
    }
    const el = svg.current!;
    el.setPointerCapture?.(e.pointerId);
    let moved = false;
    let now = { plain: point.plain, value: point.value };
    setDrag({ index, ...now });
    const move = (ev: PointerEvent) => {
      const p = at(ev);
      moved = true;
      now = { plain: p.plain, value: p.value };
      setDrag({ index, ...now });
    };
    const end = (commit: boolean) => () => {
      el.removeEventListener('pointermove', move);
      el.removeEventListener('pointerup', up);
      el.removeEventListener('pointercancel', cancel);
      setDrag(null);
      if (commit && moved && (now.plain !== point.plain || Math.abs(now.value - point.value) > 1e-9)) write(now.plain, now.value, point.ramp, point);
    };
    const up = end(true);
    const cancel = end(false);
    el.addEventListener('pointermove', move);
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', cancel);
  };

  const label = `${def.label} automation of ${row.name}: ${points.length} points`;
  return (
    <div className="auto-lane" data-lane={def.key}>
      <div className="auto-lane-label">
        <span className="auto-lane-name" title={def.label}>
          {def.label}
        </span>
        <span className="auto-lane-value">{last ? valueText(last.value, def) : '—'}</span>
        <button
          type="button"
          className="auto-lane-remove"
          aria-label={`Remove the ${def.label} lane of ${row.name}`}
          title={points.length > 0 ? 'Delete its points first' : 'Hide this lane'}
          disabled={points.length > 0}
          onClick={props.hide}
        >
          ×
        </button>
      </div>
      <svg
        ref={svg}
        className="auto-lane-svg"
        tabIndex={0}
        role="img"
        aria-label={label}
        height={40}
        onPointerDown={onPress}
        onDoubleClick={(e) => {
          const p = at(e);
          const i = pointIndexAt(p.x, p.y);
          const point = i >= 0 ? points[xy[i]!.point.index] : undefined;
          if (point) props.run(removePointCommand(def.lane, point.at));
        }}
        onKeyDown={(e) => {
          if ((e.key === 'Delete' || e.key === 'Backspace') && selectedPoint) {
            e.preventDefault();
            props.run(removePointCommand(def.lane, selectedPoint.at));
            props.select(null);
          }
        }}
      >
        <line className="auto-mid" x1={0} x2={width} y1={laneY((def.min + def.max) / 2, def.min, def.max)} y2={laneY((def.min + def.max) / 2, def.min, def.max)} />
        {xy.length > 0 ? <path className="auto-path" d={lanePath(xy)} /> : null}
        {xy.length > 0 ? <path className="auto-path hold" d={`M${xy[xy.length - 1]!.x} ${xy[xy.length - 1]!.y} H${Math.max(width, xy[xy.length - 1]!.x)}`} /> : null}
        {xy.map((p) => {
          const isSelected = props.selected !== null && points[p.point.index]!.at === props.selected;
          return (
            <circle key={p.point.index} data-point={p.point.index} className={`auto-point${isSelected ? ' selected' : ''}${p.ramp ? ' ramp' : ''}`} cx={p.x} cy={p.y} r={POINT_RADIUS}>
              <title>{`${def.label} → ${valueText(p.point.value, def)}${p.ramp ? ' (ramp)' : ''}. Drag to move, double-click to delete, Alt-click to toggle the ramp.`}</title>
            </circle>
          );
        })}
      </svg>
    </div>
  );
}

// Picker ------------------------------------------------------------------------------------------

function Picker(props: { row: AutoRow; ctx: AutomationContext; shown: readonly LaneDef[]; stored: readonly string[] }) {
  const { row, ctx } = props;
  const [plugin, setPlugin] = useState<{ id: string; name: string; slot: string } | null>(null);
  const [search, setSearch] = useState('');
  const shownKeys = new Set(props.shown.map((d) => d.key));
  const inputs = { song: ctx.song, mirror: ctx.mirrorState, catalog: ctx.caches.catalog, plugins: ctx.caches.plugins };
  const plugins = row.kind === 'tab' || row.kind === 'midi' || row.kind === 'audio' ? pluginEffects(rowChain(ctx.song, ctx.mirrorState, row)) : [];
  const add = (key: string) => ctx.view.setRow(row.id, { lanes: [...props.stored.filter((k) => k !== key), key] });

  useEffect(() => {
    if (plugin) void ctx.caches.pluginParams(plugin.slot);
  }, [plugin, ctx.caches]);

  if (plugin) {
    const list = ctx.caches.plugins.get(plugin.slot);
    const free = (list?.params ?? []).filter((p) => !shownKeys.has(`${plugin.id}|${p.id}`));
    const needle = search.trim().toLowerCase();
    const matches = free.filter((p) => needle === '' || p.title.toLowerCase().includes(needle) || p.id.toLowerCase().includes(needle));
    const listed = matches.slice(0, PICKER_LIMIT);
    const total = list?.params.length ?? 0;
    const back = () => {
      setPlugin(null);
      setSearch('');
    };
    return (
      <div className="auto-picker">
        <button type="button" aria-label="Back to the parameter list" title="Back" onClick={back}>
          ‹
        </button>
        {!list ? (
          <span role="status">{`Reading ${plugin.name}'s parameters…`}</span>
        ) : (
          <>
            <input
              type="search"
              aria-label={`Find a parameter of ${plugin.name}`}
              placeholder={`Find (${total} parameters)`}
              value={search}
              onChange={(e) => setSearch(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.preventDefault();
                  back();
                }
              }}
            />
            <select
              aria-label={`Add a ${plugin.name} parameter lane for ${row.name}`}
              value=""
              onChange={(e) => {
                const id = e.currentTarget.value;
                if (id === '') return;
                add(`${plugin.id}|${id}`);
                back();
              }}
            >
              <option value="">{`+ ${plugin.name} parameter…`}</option>
              {listed.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.title || `Parameter ${p.id}`}
                </option>
              ))}
            </select>
            <span className="muted">
              {list.failure !== ''
                ? `The plugin's parameters could not be read: ${list.failure}`
                : matches.length > listed.length
                  ? `Showing ${listed.length} of ${matches.length}: type to find the rest. Values 0-1.`
                  : `${total} parameters; values 0-1 (the plugin's own range).`}
            </span>
          </>
        )}
      </div>
    );
  }

  const free = laneDefs(inputs, row).filter((d) => !shownKeys.has(d.key));
  return (
    <div className="auto-picker">
      <select
        aria-label={`Add automation lane for ${row.name}`}
        value=""
        onChange={(e) => {
          const value = e.currentTarget.value;
          if (value.startsWith('plugin:')) {
            const found = plugins.find((p) => p.id === value.slice(7));
            if (found) setPlugin(found);
          } else if (value !== '') add(value);
        }}
      >
        <option value="">+ Parameter…</option>
        {free.map((d) => (
          <option key={d.key} value={d.key}>
            {d.label}
          </option>
        ))}
        {plugins.map((p) => (
          <option key={`plugin:${p.id}`} value={`plugin:${p.id}`}>
            {`${p.name} (plugin) ›`}
          </option>
        ))}
      </select>
      <span className="muted">{props.shown.length > 0 ? 'Click a lane to add a point; drag, double-click, Alt-click.' : 'Pick a parameter to automate.'}</span>
    </div>
  );
}
