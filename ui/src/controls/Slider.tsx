// A range slider that commits its value only when the user lets go: while a gesture runs the
// moved value is shown and reported as input; pointer up, key up or blur commit it when it
// differs from the given value. Used for parameter controls.
// A slider that goes away mid-gesture lets go (a held automation target must not stay held).

import { useEffect, useRef, useState } from 'react';

export interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  /** The value a double-click commits. */
  reset: number;
  disabled?: boolean;
  className?: string;
  title?: string;
  commit(value: number): void;
  grab?(): void;
  input?(value: number): void;
  release?(): void;
}

const GESTURE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

export function valueText(v: number): string {
  return String(Math.round(v * 1000) / 1000);
}

export function CommitSlider(props: SliderProps) {
  const step = props.step ?? 1;
  const [pending, setPending] = useState<number | null>(null);
  const grabbed = useRef(false);
  const pendingRef = useRef<number | null>(null);
  const el = useRef<HTMLInputElement | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const setBoth = (v: number | null) => {
    pendingRef.current = v;
    setPending(v);
  };
  const grab = () => {
    if (grabbed.current) return;
    grabbed.current = true;
    latest.current.grab?.();
  };
  const release = () => {
    if (!grabbed.current) return;
    grabbed.current = false;
    latest.current.release?.();
  };
  const end = () => {
    const v = pendingRef.current;
    setBoth(null);
    if (v !== null && v !== latest.current.value) latest.current.commit(v);
    release();
  };

  useEffect(
    () => () => {
      if (grabbed.current) {
        grabbed.current = false;
        latest.current.release?.();
      }
    },
    [],
  );

  // The wheel steps the value only while the slider has the focus; the page does not scroll.
  useEffect(() => {
    const input = el.current;
    if (!input) return;
    const onWheel = (e: WheelEvent) => {
      const p = latest.current;
      if (p.disabled || document.activeElement !== input || e.deltaY === 0) return;
      e.preventDefault();
      const s = p.step ?? 1;
      const from = pendingRef.current ?? p.value;
      const v = Math.min(p.max, Math.max(p.min, from + (e.deltaY < 0 ? s : -s)));
      setBoth(null);
      p.input?.(v);
      p.commit(v);
    };
    input.addEventListener('wheel', onWheel, { passive: false });
    return () => input.removeEventListener('wheel', onWheel);
  }, []);

  const shown = pending ?? props.value;
  return (
    <input
      ref={el}
      type="range"
      className={props.className}
      title={props.title}
      aria-label={props.label}
      aria-valuetext={valueText(shown)}
      min={props.min}
      max={props.max}
      step={step}
      value={shown}
      disabled={props.disabled}
      onPointerDown={grab}
      onKeyDown={(e) => {
        if (!e.repeat && GESTURE_KEYS.has(e.key)) grab();
      }}
      onChange={(e) => {
        const v = Number(e.currentTarget.value);
        if (!Number.isFinite(v)) return;
        setBoth(v);
        props.input?.(v);
      }}
      onPointerUp={end}
      onKeyUp={end}
      onBlur={end}
      onPointerCancel={() => {
        setBoth(null);
        release();
      }}
      onDoubleClick={() => {
        setBoth(null);
        props.input?.(props.reset);
        props.commit(props.reset);
      }}
    />
  );
}
