// The small controls effect panels are built from: the hardware-style control with its one
// pointer, wheel and keyboard gesture, the plug-in panel control (sending once per animation
// frame with one request in flight), the catalogue parameter knob, the parameter slider, the
// automation mark and the live read-out.

import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type Ref } from 'react';
import { CommitSlider } from '../../controls/Slider';
import { errorText } from '../../shell/client';
import type { JsonValue } from '../../generated/commands';
import type { ParamSpec } from '../catalog';
import type { AutomationWriter } from './binding';
import {
  INVALID_PLUGIN_VALUE,
  ariaValueText,
  controlKind,
  controlSize,
  dragValue,
  isUnit,
  keyValue,
  knobAngles,
  meterLit,
  meterLitCount,
  normalSteps,
  paramDisplay,
  paramKind,
  paramSteps,
  percentText,
  pluginValueText,
  quantise,
  selectorNext,
  sliderStep,
  toUnit,
  fromUnit,
  updateFailure,
  wheelValue,
  type ControlKind,
  type ControlSize,
} from './controlMath';

// Faces --------------------------------------------------------------------------------------

export function HardwareFace(props: { kind: ControlKind; size: ControlSize; value: number; faceRef?: Ref<HTMLSpanElement> }) {
  const { kind, size, value } = props;
  if (kind === 'knob' || kind === 'pointer' || kind === 'selector') {
    const { angle, sweep } = knobAngles(value);
    return (
      <span
        className={`hardware-knob${kind !== 'knob' ? ' hardware-pointer' : ''}`}
        data-size={size}
        aria-hidden="true"
        style={{ '--knob-angle': `${angle}deg`, '--knob-sweep': `${sweep}deg` } as CSSProperties}
      >
        <span className="hardware-scale" />
        <span className="hardware-ring" />
        <span className="hardware-grip">
          <span className="hardware-cap" />
          <span className="hardware-index" />
        </span>
      </span>
    );
  }
  return (
    <span ref={props.faceRef} className={`hardware-face hardware-${kind}`} data-active={value >= 0.5 ? 'true' : 'false'} data-size={size} aria-hidden="true" style={{ '--hardware-position': String(value) } as CSSProperties}>
      {kind === 'meter' ? (
        meterLit(value).map((lit, d) => <span key={d} className="hardware-segment" data-lit={lit ? 'true' : 'false'} />)
      ) : (
        <>
          <span className="hardware-track" />
          <span className="hardware-handle" />
          <span className="hardware-jewel" />
        </>
      )}
    </span>
  );
}

// The hardware control -------------------------------------------------------------------------

export interface HardwareControlProps {
  label: string;
  kind: ControlKind;
  size?: ControlSize;
  value: number;
  valueText?: string;
  steps?: number;
  defaultValue?: number | null;
  disabled?: boolean;
  onChange(value: number): void;
  onGrab?(): void;
  onRelease?(): void;
}

export const CONTROL_TITLE = 'Drag to adjust · Shift for fine adjustment · double-click to reset';

export function HardwareControl(props: HardwareControlProps) {
  const kind = props.kind;
  const steps = normalSteps(props.steps);
  const size = controlSize(props.size);
  const el = useRef<HTMLDivElement | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const grabbed = useRef(false);
  const drag = useRef<{ x: number; y: number; value: number; width: number; pointer: number } | null>(null);
  const last = useRef(props.value);
  last.current = props.value;

  const grab = () => {
    if (grabbed.current) return;
    grabbed.current = true;
    latest.current.onGrab?.();
  };
  const end = () => {
    drag.current = null;
    if (!grabbed.current) return;
    grabbed.current = false;
    latest.current.onRelease?.();
  };
  const report = (v: number) => {
    const q = quantise(v, kind, steps);
    if (q === last.current) return;
    last.current = q;
    latest.current.onChange(q);
  };

  // Becoming disabled ends a gesture; going away lets go too.
  useEffect(() => {
    if (props.disabled) end();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.disabled]);
  useEffect(() => () => end(), []);

  // The wheel acts only while the control has the focus; the page does not scroll then.
  useEffect(() => {
    const node = el.current;
    if (!node) return;
    const onWheel = (e: WheelEvent) => {
      const p = latest.current;
      if (p.disabled || document.activeElement !== node || e.deltaY === 0) return;
      e.preventDefault();
      grab();
      report(wheelValue(e.deltaY, controlKind(p.kind), normalSteps(p.steps), last.current));
      end();
    };
    node.addEventListener('wheel', onWheel, { passive: false });
    return () => node.removeEventListener('wheel', onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const isSwitch = kind === 'toggle' || kind === 'button';
  const common = {
    ref: el,
    className: 'hardware-control',
    'data-kind': kind,
    'aria-label': props.label,
    'aria-disabled': props.disabled ? true : undefined,
    title: CONTROL_TITLE,
    tabIndex: props.disabled ? -1 : 0,
  };
  return (
    <div
      {...common}
      role={isSwitch ? 'switch' : 'slider'}
      aria-checked={isSwitch ? props.value >= 0.5 : undefined}
      aria-valuemin={isSwitch ? undefined : 0}
      aria-valuemax={isSwitch ? undefined : 1}
      aria-valuenow={isSwitch ? undefined : props.value}
      aria-valuetext={isSwitch ? undefined : ariaValueText(props.value, steps, props.valueText)}
      aria-orientation={isSwitch ? undefined : kind === 'fader' ? 'horizontal' : 'vertical'}
      onPointerDown={(e) => {
        if (props.disabled || e.button !== 0) return;
        el.current?.focus();
        grab();
        if (isSwitch) {
          report(props.value < 0.5 ? 1 : 0);
          return;
        }
        if (kind === 'selector') {
          report(selectorNext(props.value, steps));
          return;
        }
        e.preventDefault();
        el.current?.setPointerCapture?.(e.pointerId);
        drag.current = { x: e.clientX, y: e.clientY, value: props.value, width: el.current?.getBoundingClientRect().width ?? 0, pointer: e.pointerId };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || props.disabled) return;
        report(dragValue(kind, steps, d.value, e.clientX - d.x, e.clientY - d.y, d.width, e.shiftKey));
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      onPointerLeave={() => {
        if (!drag.current) end();
      }}
      onBlur={end}
      onKeyDown={(e) => {
        if (props.disabled) return;
        const next = keyValue(e.key, kind, steps, last.current);
        if (next === null) return;
        e.preventDefault();
        e.stopPropagation();
        grab();
        report(next);
      }}
      onKeyUp={(e) => {
        e.stopPropagation();
        end();
      }}
      onDoubleClick={() => {
        if (props.disabled || props.defaultValue === null || props.defaultValue === undefined) return;
        grab();
        report(props.defaultValue);
        end();
      }}
    >
      <HardwareFace kind={kind} size={size} value={props.value} />
    </div>
  );
}

// Plug-in panel control ------------------------------------------------------------------------

export interface PanelControlRecord {
  /** The parameter's id as its plug-in host gave it, sent back as it is (a built-in effect's is its parameter's). */
  id: JsonValue;
  label: string;
  kind: string;
  size?: string;
  value: unknown;
  display?: unknown;
  steps?: unknown;
  default?: unknown;
}

export interface SetReply {
  value?: unknown;
  display?: unknown;
}

export interface PluginPanelControlProps {
  control: PanelControlRecord;
  disabled?: boolean;
  /** A label for the hardware control other than "<label> value". */
  controlLabel?: string;
  set(id: JsonValue, value: number): Promise<SetReply | null | undefined | void>;
  grab?(): void;
  release?(): void;
  /** Shown beside the control (the automation mark). */
  extra?: ReactNode;
}

const frame = (f: () => void): number => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(f) : (setTimeout(f, 16) as unknown as number));

export function PluginPanelControl(props: PluginPanelControlProps) {
  const c = props.control;
  const kind = controlKind(c.kind);
  const steps = normalSteps(c.steps);
  const label = c.label !== '' ? c.label : `Parameter ${c.id}`;
  const [shown, setShown] = useState<{ value: unknown; display: unknown }>({ value: c.value, display: c.display });
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const pending = useRef<number | null>(null);
  const inFlight = useRef(false);
  const scheduled = useRef(false);
  const gone = useRef(false);
  const latest = useRef(props);
  latest.current = props;
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );

  // Values from outside replace the shown one only while nothing is pending or in flight. The
  // first values are already shown, and a meter shows the given values as they come.
  const given = useRef({ value: c.value, display: c.display });
  useEffect(() => {
    if (kind === 'meter' || (given.current.value === c.value && given.current.display === c.display)) return;
    given.current = { value: c.value, display: c.display };
    if (pending.current === null && !inFlight.current) setShown({ value: c.value, display: c.display });
  }, [c.value, c.display, kind]);

  const send = () => {
    scheduled.current = false;
    const v = pending.current;
    if (v === null || inFlight.current || gone.current) return;
    pending.current = null;
    inFlight.current = true;
    setBusy(true);
    Promise.resolve()
      .then(() => latest.current.set(c.id, v))
      .then((reply) => {
        inFlight.current = false;
        if (gone.current) return;
        if (pending.current !== null) {
          schedule();
          return;
        }
        setBusy(false);
        const value = reply && 'value' in reply && reply.value !== undefined ? reply.value : v;
        if (!isUnit(value)) throw new Error(INVALID_PLUGIN_VALUE);
        setShown({ value, display: reply && typeof reply.display === 'string' ? reply.display : null });
      })
      .catch((f: unknown) => {
        inFlight.current = false;
        pending.current = null;
        if (gone.current) return;
        setBusy(false);
        setFailure(updateFailure(errorText(f)));
      });
  };
  const schedule = () => {
    if (scheduled.current) return;
    scheduled.current = true;
    frame(send);
  };
  const change = (v: number) => {
    setShown({ value: v, display: null });
    pending.current = v;
    if (!inFlight.current) schedule();
  };

  const valueOk = isUnit(shown.value);
  const text = pluginValueText(shown.value, shown.display);
  if (kind === 'meter') return <PanelMeter control={c} />;
  if (!valueOk) {
    return (
      <div className="plugin-panel-control" data-kind={kind}>
        <span className="plugin-control-label">{label}</span>
        <output>Unavailable</output>
      </div>
    );
  }
  const value = shown.value as number;
  const off = props.disabled === true || failure !== '';
  const def = typeof c.default === 'number' && Number.isFinite(c.default) ? quantise(c.default, kind, steps) : null;
  return (
    <div className="plugin-panel-control" data-kind={kind}>
      <span className="plugin-control-label">{label}</span>
      <HardwareControl
        label={props.controlLabel ?? `${label} value`}
        kind={kind}
        size={controlSize(c.size)}
        value={value}
        valueText={text}
        steps={steps}
        defaultValue={def}
        disabled={off}
        onChange={change}
        onGrab={props.grab}
        onRelease={props.release}
      />
      <output>{text}</output>
      {props.extra}
      <small className="muted plugin-control-live">{busy ? `Updating… · ${percentText(value)}` : `Live · ${percentText(value)}`}</small>
      <button type="button" aria-label={`Default ${label}`} title={`Put ${label} back to its default`} disabled={off || def === null} onClick={() => def !== null && change(def)}>
        Default
      </button>
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
    </div>
  );
}

// Plug-in panel meter ----------------------------------------------------------------------------

/** A meter reading: a value from 0 to 1 and the plug-in's words for it. */
export interface MeterValue {
  value: unknown;
  display: unknown;
}

/**
 * Where a panel's meters read their live values, by the JSON text of the meter's id. A meter with
 * a source is drawn once and then writes each reading it is told of to its own elements, so a
 * meter reply costs no rendering at all.
 */
export interface MeterSource {
  reading(id: string): MeterValue | undefined;
  subscribe(id: string, listener: () => void): () => void;
}

export interface PanelMeterProps {
  control: PanelControlRecord;
  /** Without a source the meter shows the control's own value. A meter keeps the source it was made with. */
  source?: MeterSource;
}

/** What a meter shows of a reading: the face's value (0 when it is not one) and the read-out. */
function meterShown(m: MeterValue): { value: number; text: string } {
  return { value: isUnit(m.value) ? m.value : 0, text: pluginValueText(m.value, m.display) };
}

/**
 * A read-only meter of a plug-in panel. With a source, the elements React drew first are kept and
 * every later reading is written to them directly (the segments, the face's data and the read-out),
 * exactly as a render of that reading would draw them; React never draws them again, since what
 * it drew does not change.
 */
export const PanelMeter = memo(function PanelMeter(props: PanelMeterProps) {
  const c = props.control;
  const { source } = props;
  const label = c.label !== '' ? c.label : `Parameter ${c.id}`;
  const id = JSON.stringify(c.id ?? null);
  const face = useRef<HTMLSpanElement | null>(null);
  const out = useRef<HTMLOutputElement | null>(null);
  const own: MeterValue = { value: c.value, display: c.display };
  // What React drew first, and what the elements show now.
  const first = useRef<{ value: number; text: string } | null>(null);
  const shown = useRef<{ value: number; text: string } | null>(null);
  if (source && first.current === null) first.current = shown.current = meterShown(source.reading(id) ?? own);
  const drawn = source ? first.current! : meterShown(own);

  useLayoutEffect(() => {
    if (!source) return;
    const write = () => {
      const next = meterShown(source.reading(id) ?? { value: c.value, display: c.display });
      const last = shown.current!;
      const f = face.current;
      if (f && next.value !== last.value) {
        if (next.value >= 0.5 !== last.value >= 0.5) f.setAttribute('data-active', next.value >= 0.5 ? 'true' : 'false');
        f.style.setProperty('--hardware-position', String(next.value));
        // The lit segments are the first ones: only those between the two counts change.
        const was = meterLitCount(last.value);
        const now = meterLitCount(next.value);
        for (let d = Math.min(was, now); d < Math.max(was, now); d++) f.children[d]?.setAttribute('data-lit', d < now ? 'true' : 'false');
      }
      const o = out.current;
      if (o && next.text !== last.text) {
        // The read-out's one text node takes the new words (cheaper than replacing the node).
        const t = o.firstChild;
        if (t !== null && t.nodeType === 3 && t.nextSibling === null) t.nodeValue = next.text;
        else o.textContent = next.text;
      }
      shown.current = next;
    };
    write();
    return source.subscribe(id, write);
  }, [source, id, c.value, c.display]);

  return (
    <div className="plugin-panel-control" data-kind="meter">
      <span className="plugin-control-label">{label}</span>
      <HardwareFace kind="meter" size={controlSize(c.size)} value={drawn.value} faceRef={face} />
      <output ref={out}>{drawn.text}</output>
      <small className="muted">Read-only · updates while the panel is visible</small>
    </div>
  );
});

// Catalogue parameter knob ----------------------------------------------------------------------

export interface ParameterKnobProps {
  spec: ParamSpec;
  label: string;
  value: number;
  disabled?: boolean;
  /** Sends a value in the parameter's own units. */
  set(value: number): Promise<unknown> | unknown;
  writer?: AutomationWriter | null;
  automated?: boolean;
  onMark?(): void;
}

export function ParameterKnob(props: ParameterKnobProps) {
  const { spec, writer } = props;
  const steps = paramSteps(spec);
  const record: PanelControlRecord = {
    id: spec.id,
    label: props.label,
    kind: paramKind(spec),
    value: toUnit(spec, props.value),
    display: paramDisplay(spec, props.value),
    steps,
    default: spec.default === null ? null : toUnit(spec, spec.default),
  };
  const mark = props.automated ? <AutomationMark label={`${props.label} is automated: show its automation lane`} paramLabel={spec.label} onClick={() => props.onMark?.()} /> : null;
  const control = (
    <PluginPanelControl
      control={record}
      disabled={props.disabled || spec.max - spec.min <= 0}
      controlLabel={props.label}
      grab={() => writer?.grab()}
      release={() => writer?.release()}
      extra={mark}
      set={async (_id, u) => {
        const v = fromUnit(spec, u);
        writer?.input(v);
        if (!writer?.taken()) await props.set(v);
        return { value: toUnit(spec, v), display: paramDisplay(spec, v) };
      }}
    />
  );
  return props.automated ? <div className="fx-auto">{control}</div> : control;
}

// Parameter slider -------------------------------------------------------------------------------

export interface ParameterSliderProps {
  label: string;
  min: number;
  max: number;
  steps: number;
  value: number;
  /** The value shown when not moved (the automation's shown value). */
  shown?: number;
  disabled?: boolean;
  className?: string;
  title?: string;
  commit(value: number): void;
  writer?: AutomationWriter | null;
}

export function ParameterSlider(props: ParameterSliderProps) {
  const { writer } = props;
  return (
    <CommitSlider
      label={props.label}
      className={props.className}
      title={props.title}
      min={props.min}
      max={props.max}
      step={sliderStep(props.min, props.max, props.steps)}
      value={props.shown ?? props.value}
      reset={props.value}
      disabled={props.disabled}
      grab={() => writer?.grab()}
      input={(v) => writer?.input(v)}
      release={() => writer?.release()}
      commit={(v) => {
        if (!writer?.taken()) props.commit(v);
      }}
    />
  );
}

// Automation mark ------------------------------------------------------------------------------

export function AutomationMark(props: { label: string; paramLabel: string; onClick(): void }) {
  return (
    <button type="button" className="rig-auto-mark" aria-label={props.label} title={`${props.paramLabel} is automated. Click to show its automation lane.`} onClick={props.onClick}>
      A
    </button>
  );
}

// Read-out ---------------------------------------------------------------------------------------

export function Readout(props: { text: string | null }) {
  if (props.text === null) return null;
  return (
    <p className="fx-readout" role="status" aria-live="off">
      {props.text}
    </p>
  );
}
