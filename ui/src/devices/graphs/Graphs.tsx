// The EQ, compressor and amp drawn as graphs: the curve comes from the back end for the stored
// values overlaid with the ones being edited; drags, wheel turns and keys edit those values and
// a batched send hands them to the owner.

import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { EffectInfo, ParamSpec } from '../catalog';
import { eqShownParams } from '../catalog';
import {
  AMP_LABEL,
  AMP_TITLE,
  BANDS,
  COMP_GRID,
  COMP_LABEL,
  COMP_TITLE,
  EQ_LABEL,
  EQ_TITLE,
  GRID_DB,
  GRID_HZ,
  TONE_POINTS,
  ampCaption,
  bandLabel,
  bandOfParams,
  bandPoint,
  bandReport,
  compCaption,
  compValues,
  compX,
  compY,
  curveAt,
  drawingDelta,
  dragStarted,
  eqCaption,
  eqCurvePoints,
  eqDrag,
  eqKey,
  eqWheel,
  eqX,
  eqY,
  hasGain,
  ratioDrag,
  ratioEditable,
  ratioKey,
  finitePairs,
  thresholdDrag,
  thresholdKey,
  toneDrag,
  toneKey,
  toneText,
  valueOf,
  type Band,
  type Params,
} from './graphMath';
import type { Args, Reply } from '../../generated/commands';
import { checked, type Sender } from '../../shell/commands';
import { CurveRequests, PendingEdits, sendChanged } from './pending';

export type CurveCommand = 'eq_response' | 'compressor_curve' | 'amp_tone';
/**
 * The curve requests a graph sends. The mixer's master effects hand a command run by name, whose
 * replies come unread, so the graphs take a sender and read each reply against its declared type
 * (a list of [x, y] points, a number that is not finite arriving as null); the graphs keep the
 * points they can draw.
 */
export type CurveSender = Sender<CurveCommand>;

export interface GraphProps {
  params: Record<string, unknown>;
  bypass: boolean;
  entry: EffectInfo | null;
  disabled?: boolean;
  invoke: CurveSender;
  /** One parameter at a time. */
  setOne?(id: string, value: number): Promise<unknown>;
  /** Every changed parameter at once. */
  setAll?(changed: Params): Promise<unknown>;
}

const numeric = (params: Record<string, unknown>): Params => {
  const out: Params = {};
  for (const [k, v] of Object.entries(params)) if (typeof v === 'number' && Number.isFinite(v)) out[k] = v;
  return out;
};

/** The stored values, the pending edits and their batched sending. */
function useEdits(props: GraphProps) {
  const stored = useMemo(() => numeric(props.params), [props.params]);
  const latest = useRef({ props, stored });
  latest.current = { props, stored };
  const [, setVersion] = useState(0);
  const [pending] = useState(
    () =>
      new PendingEdits({
        stored: () => latest.current.stored,
        send: (changed) => sendChanged(changed, latest.current.props.setOne, latest.current.props.setAll),
        changed: () => setVersion((n) => n + 1),
      }),
  );
  useEffect(() => pending.storedChanged(), [stored, pending]);
  useEffect(
    () => () => {
      void pending.flush();
      pending.dispose();
    },
    [pending],
  );
  return { pending, stored, merged: pending.merged(stored) };
}

/** The newest curve for a set of arguments; the previous one stays while the next loads. */
function useCurve<T, K extends CurveCommand>(send: CurveSender, command: K, args: Args[K], read: (reply: Reply[K]) => T | null) {
  const [state, setState] = useState<{ curve: T | null; failed: boolean }>({ curve: null, failed: false });
  const [requests] = useState(() => new CurveRequests<T>());
  const key = JSON.stringify(args);
  const latest = useRef({ send, read });
  latest.current = { send, read };
  useEffect(() => {
    requests.request(
      () => checked(latest.current.send)(command, JSON.parse(key) as Args[K]),
      (r) => latest.current.read(r),
      (curve, failed) => setState((old) => (failed ? { curve: old.curve, failed: true } : { curve, failed: false })),
    );
  }, [command, key, requests]);
  useEffect(() => () => requests.stop(), [requests]);
  return state;
}

interface DragState {
  id: string | number;
  pointer: number;
  x: number;
  y: number;
  started: boolean;
  before: Params;
  start: Params;
}

/** A drag of one point: starts after 3 px; movement scaled by 400 / the drawing's width. */
function usePointDrag(svg: React.RefObject<SVGSVGElement | null>, pending: PendingEdits, move: (id: string | number, start: Params, dx: number, dy: number) => Params | null, sendOnRelease: boolean) {
  const drag = useRef<DragState | null>(null);
  const begin = (e: React.PointerEvent, id: string | number, start: Params) => {
    if (e.button !== 0) return;
    e.preventDefault();
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    drag.current = { id, pointer: e.pointerId, x: e.clientX, y: e.clientY, started: false, before: pending.snapshot(), start };
  };
  const over = (e: React.PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (!d.started && !dragStarted(dx, dy)) return;
    d.started = true;
    const width = svg.current?.getBoundingClientRect().width ?? 0;
    const changes = move(d.id, d.start, drawingDelta(dx, width), drawingDelta(dy, width));
    if (changes) pending.hold(changes);
  };
  const up = (e: React.PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    drag.current = null;
    if (d.started && sendOnRelease) void pending.flush();
  };
  const cancel = () => {
    const d = drag.current;
    drag.current = null;
    if (d?.started) pending.restore(d.before);
  };
  return { begin, over, up, cancel, dragging: () => drag.current?.started === true };
}

/** The wheel over a point turns the value without scrolling the page. */
function useWheel(svg: React.RefObject<SVGSVGElement | null>, onWheel: (id: string, deltaY: number) => boolean) {
  const latest = useRef(onWheel);
  latest.current = onWheel;
  useEffect(() => {
    const node = svg.current;
    if (!node) return;
    const handler = (e: WheelEvent) => {
      const point = (e.target as Element | null)?.closest?.('[data-point]');
      if (!point) return;
      if (latest.current(point.getAttribute('data-point') ?? '', e.deltaY)) e.preventDefault();
    };
    node.addEventListener('wheel', handler, { passive: false });
    return () => node.removeEventListener('wheel', handler);
  }, [svg]);
}

const FrequencyGrid = memo(function FrequencyGrid() {
  return (
    <g aria-hidden="true">
      {GRID_DB.map((db) => (
        <g key={`db${db}`}>
          <line className={db === 0 ? 'eq-zero' : 'eq-grid'} x1={32} x2={382} y1={eqY(db)} y2={eqY(db)} />
          <text className="eq-label" x={27} y={eqY(db) + 3} textAnchor="end">
            {db > 0 ? `+${db}` : String(db)}
          </text>
        </g>
      ))}
      {GRID_HZ.map(([hz, label]) => (
        <g key={`hz${hz}`}>
          <line className="eq-grid" x1={eqX(hz)} x2={eqX(hz)} y1={16} y2={136} />
          <text className="eq-label" x={eqX(hz)} y={152} textAnchor="middle">
            {label}
          </text>
        </g>
      ))}
    </g>
  );
});

const polyline = (points: ReadonlyArray<readonly [number, number]>) => points.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(' ');

// EQ ---------------------------------------------------------------------------------------------

export interface EqGraphProps extends GraphProps {
  band: number;
  selectBand(n: number): void;
}

export function EqGraph(props: EqGraphProps) {
  const { pending, merged } = useEdits(props);
  const svg = useRef<SVGSVGElement | null>(null);
  const { entry } = props;
  const bands = BANDS.map((n) => bandOfParams(merged, n, entry));
  const full: Params = {};
  for (const b of bands) Object.assign(full, { [`b${b.n}on`]: b.on ? 1 : 0, [`b${b.n}type`]: b.type, [`b${b.n}freq`]: b.freq, [`b${b.n}gain`]: b.gain, [`b${b.n}q`]: b.q });
  for (const p of entry?.params ?? []) if (!(p.id in full)) full[p.id] = valueOf(merged, p.id, entry, p.default ?? 0);
  const curve = useCurve(props.invoke, 'eq_response', { params: full }, (r) => eqCurvePoints(r));
  const editable = !props.disabled;
  const drag = usePointDrag(
    svg,
    pending,
    (id, start, dx, dy) => {
      const b = bandOfParams({ ...merged, ...start }, Number(id), entry);
      const from = bandPoint(bandOfParams(start, Number(id), entry));
      return eqDrag(b, from, dx, dy);
    },
    true,
  );
  useWheel(svg, (id, deltaY) => {
    if (!editable) return false;
    const b = bands[Number(id) - 1];
    if (!b) return false;
    props.selectBand(b.n);
    pending.change({ [`b${b.n}q`]: eqWheel(b.q, deltaY) });
    return true;
  });
  const selected = bands[props.band - 1] ?? null;
  const caption = eqCaption({ bypass: props.bypass, band: selected, failed: pending.failed, loading: curve.curve === null && !curve.failed, curveFailed: curve.failed });
  const pointFor = (b: Band) => {
    const { x, y } = bandPoint(b);
    const flat = !hasGain(b.type);
    return (
      <g
        key={b.n}
        className={`eq-node${b.n === props.band ? ' selected' : ''}${flat ? ' eq-node-flat' : ''}`}
        data-point={String(b.n)}
        role="slider"
        tabIndex={editable ? 0 : -1}
        aria-label={bandLabel(b)}
        aria-valuetext={bandReport(b)}
        aria-valuenow={Math.round(b.freq)}
        aria-valuemin={20}
        aria-valuemax={20000}
        transform={`translate(${x.toFixed(2)} ${y.toFixed(2)})`}
        onPointerDown={(e) => {
          if (!editable) return;
          props.selectBand(b.n);
          drag.begin(e, b.n, { [`b${b.n}freq`]: b.freq, [`b${b.n}gain`]: b.gain, [`b${b.n}type`]: b.type });
        }}
        onPointerMove={drag.over}
        onPointerUp={drag.up}
        onPointerCancel={drag.cancel}
        onFocus={() => props.selectBand(b.n)}
        onBlur={() => void pending.flush()}
        onKeyDown={(e) => {
          if (!editable || e.ctrlKey || e.altKey || e.metaKey) return;
          const changes = eqKey(e.key, b);
          if (!changes) return;
          e.preventDefault();
          e.stopPropagation();
          pending.change(changes);
        }}
        onDoubleClick={() => {
          if (!editable || flat) return;
          const id = `b${b.n}gain`;
          const d = entry?.params.find((p) => p.id === id)?.default;
          pending.change({ [id]: typeof d === 'number' ? d : 0 });
          void pending.flush();
        }}
      >
        <circle r={9} />
        <text textAnchor="middle" y={3.5}>
          {b.n}
        </text>
      </g>
    );
  };
  return (
    <figure className={`eq-response${editable ? ' eq-draggable' : ''}`} title={EQ_TITLE} aria-label="EQ graph">
      <svg ref={svg} viewBox="0 0 400 160" role="group" aria-label={EQ_LABEL}>
        <FrequencyGrid />
        {curve.curve ? <polyline className="eq-curve" points={polyline(curve.curve)} /> : null}
        {bands.filter((b) => b.on).map(pointFor)}
      </svg>
      <figcaption>{caption}</figcaption>
    </figure>
  );
}

/** The eight band buttons; the parameters of the selected band go to the children. */
export function EqBands(props: { params: Record<string, unknown>; entry: EffectInfo | null; band: number; selectBand(n: number): void; disabled?: boolean; children?: (shown: ParamSpec[]) => ReactNode }) {
  const p = numeric(props.params);
  return (
    <>
      <div className="eq-bands" role="group" aria-label="EQ band selection">
        {BANDS.map((n) => {
          const on = valueOf(p, `b${n}on`, props.entry, 0) !== 0;
          return (
            <button key={n} type="button" aria-pressed={n === props.band} aria-label={`Edit EQ band ${n}, ${on ? 'enabled' : 'disabled'}`} onClick={() => props.selectBand(n)}>
              <span className={on ? 'band-on' : 'band-off'}>●</span> {n}
            </button>
          );
        })}
      </div>
      {props.children?.(eqShownParams(props.entry?.params ?? [], props.band))}
    </>
  );
}

// Compressor -------------------------------------------------------------------------------------

export function CompressorGraph(props: GraphProps) {
  const { pending, merged } = useEdits(props);
  const svg = useRef<SVGSVGElement | null>(null);
  const v = compValues(merged, props.entry);
  const curve = useCurve(props.invoke, 'compressor_curve', { params: { threshold: v.threshold, ratio: v.ratio, knee: v.knee, makeup: v.makeup } }, finitePairs);
  const editable = !props.disabled;
  const lastNudged = useRef<string | null>(null);
  const drag = usePointDrag(
    svg,
    pending,
    (id, start, dx, dy): Params | null => {
      if (id === 'T') return { threshold: thresholdDrag(start.threshold!, dx) };
      if (!ratioEditable(start.threshold!)) return null;
      return { ratio: ratioDrag(start.threshold!, start.ratio!, dy) };
    },
    true,
  );
  const def = (id: string, fallback: number) => props.entry?.params.find((p) => p.id === id)?.default ?? fallback;
  const points = curve.curve;
  const point = (id: 'T' | 'R') => {
    const input = id === 'T' ? v.threshold : 0;
    const out = points ? curveAt(points, input) : input;
    const live = editable && (id === 'T' || ratioEditable(v.threshold));
    return (
      <g
        key={id}
        className={`comp-node${live ? '' : ' comp-node-off'}`}
        data-point={id}
        role="slider"
        tabIndex={live ? 0 : -1}
        aria-label={id === 'T' ? 'Compressor threshold' : 'Compressor ratio'}
        aria-orientation={id === 'T' ? 'horizontal' : 'vertical'}
        aria-disabled={live ? undefined : true}
        aria-valuenow={id === 'T' ? v.threshold : v.ratio}
        aria-valuetext={id === 'T' ? `${v.threshold} dB` : `${v.ratio}:1`}
        transform={`translate(${compX(input).toFixed(2)} ${compY(out).toFixed(2)})`}
        onPointerDown={(e) => live && drag.begin(e, id, { threshold: v.threshold, ratio: v.ratio })}
        onPointerMove={drag.over}
        onPointerUp={drag.up}
        onPointerCancel={drag.cancel}
        onBlur={() => void pending.flush()}
        onKeyDown={(e) => {
          if (!live || e.ctrlKey || e.altKey || e.metaKey) return;
          const next = id === 'T' ? thresholdKey(e.key, v.threshold) : ratioKey(e.key, v.ratio);
          if (next === null) return;
          e.preventDefault();
          e.stopPropagation();
          if (lastNudged.current !== null && lastNudged.current !== id) void pending.flush();
          lastNudged.current = id;
          pending.change(id === 'T' ? { threshold: next } : { ratio: next });
        }}
        onDoubleClick={() => {
          if (!live) return;
          pending.change(id === 'T' ? { threshold: def('threshold', -18) } : { ratio: def('ratio', 4) });
          void pending.flush();
        }}
      >
        <circle r={9} />
        <text textAnchor="middle" y={3.5}>
          {id}
        </text>
      </g>
    );
  };
  const caption = compCaption(v, { bypass: props.bypass, failed: pending.failed, curveFailed: curve.failed, loading: points === null && !curve.failed });
  return (
    <figure className={`eq-response comp-graph${editable ? ' eq-draggable' : ''}`} title={COMP_TITLE} aria-label="Compressor graph">
      <svg ref={svg} viewBox="0 0 400 176" role="group" aria-label={COMP_LABEL}>
        <g aria-hidden="true">
          {COMP_GRID.map((d) => (
            <g key={d}>
              <line className="eq-grid" x1={compX(d)} x2={compX(d)} y1={14} y2={158} />
              <line className={d === 0 ? 'eq-zero' : 'eq-grid'} x1={32} x2={382} y1={compY(d)} y2={compY(d)} />
              <text className="eq-label" x={compX(d)} y={171} textAnchor="middle">
                {d}
              </text>
              <text className="eq-label" x={27} y={compY(d) + 3} textAnchor="end">
                {d}
              </text>
            </g>
          ))}
          <line className="comp-unity" x1={compX(-60)} y1={compY(-60)} x2={compX(0)} y2={compY(0)} />
        </g>
        {points ? <polyline className="eq-curve" points={polyline(points.map(([i, o]) => [compX(i), compY(o)] as const))} /> : null}
        {points ? [point('T'), point('R')] : null}
      </svg>
      <figcaption>{caption}</figcaption>
    </figure>
  );
}

// Amp --------------------------------------------------------------------------------------------

export function AmpGraph(props: GraphProps) {
  const { pending, merged } = useEdits(props);
  const svg = useRef<SVGSVGElement | null>(null);
  const values: Params = {};
  for (const p of TONE_POINTS) values[p.id] = valueOf(merged, p.id, props.entry, p.fallback);
  const curve = useCurve(props.invoke, 'amp_tone', { params: values }, (r) => eqCurvePoints(r));
  const editable = !props.disabled;
  const drag = usePointDrag(
    svg,
    pending,
    (id, start, _dx, dy) => {
      const p = TONE_POINTS.find((t) => t.id === id)!;
      return { [p.id]: toneDrag(p, start[p.id]!, dy) };
    },
    true,
  );
  const caption = ampCaption(values, { bypass: props.bypass, failed: pending.failed, curveFailed: curve.failed });
  return (
    <figure className={`eq-response amp-graph${editable ? ' eq-draggable' : ''}`} title={AMP_TITLE} aria-label="Amp graph">
      <svg ref={svg} viewBox="0 0 400 160" role="group" aria-label={AMP_LABEL}>
        <FrequencyGrid />
        {curve.curve ? <polyline className="eq-curve" points={polyline(curve.curve)} /> : null}
        {TONE_POINTS.map((p) => {
          const v = values[p.id]!;
          return (
            <g
              key={p.id}
              className="eq-node amp-node"
              data-point={p.id}
              role="slider"
              tabIndex={editable ? 0 : -1}
              aria-label={`Amp ${p.name.toLowerCase()}`}
              aria-valuenow={v}
              aria-valuemin={p.min}
              aria-valuemax={p.max}
              aria-valuetext={toneText(v)}
              transform={`translate(${eqX(p.hz).toFixed(2)} ${eqY(v).toFixed(2)})`}
              onPointerDown={(e) => editable && drag.begin(e, p.id, { [p.id]: v })}
              onPointerMove={drag.over}
              onPointerUp={drag.up}
              onPointerCancel={drag.cancel}
              onBlur={() => void pending.flush()}
              onKeyDown={(e) => {
                if (!editable || e.ctrlKey || e.altKey || e.metaKey) return;
                const next = toneKey(p, e.key, v);
                if (next === null) return;
                e.preventDefault();
                e.stopPropagation();
                pending.change({ [p.id]: next });
              }}
              onDoubleClick={() => {
                if (!editable) return;
                const d = props.entry?.params.find((s) => s.id === p.id)?.default;
                pending.change({ [p.id]: typeof d === 'number' ? d : p.fallback });
                void pending.flush();
              }}
            >
              <circle r={9} />
              <text textAnchor="middle" y={3.5}>
                {p.letter}
              </text>
            </g>
          );
        })}
      </svg>
      <figcaption>{caption}</figcaption>
    </figure>
  );
}


/** The graph of an EQ (above its band faders), compressor or amp effect; nothing for another kind or without a catalogue entry. */
export function EffectGraph(props: EqGraphProps & { kind: unknown }) {
  const { kind, band, selectBand, ...graph } = props;
  if (!props.entry) return null;
  if (kind === 'eq.parametric')
    return (
      <>
        <EqGraph {...graph} band={band} selectBand={selectBand} />
        <EqBands params={props.params} entry={props.entry} band={band} selectBand={selectBand} disabled={props.disabled} />
      </>
    );
  if (kind === 'dyn.compressor') return <CompressorGraph {...graph} />;
  if (kind === 'amp.amp') return <AmpGraph {...graph} />;
  return null;
}
