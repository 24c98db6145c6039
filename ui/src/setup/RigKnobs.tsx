// The rig knobs: four macro knobs (Gain, Tone, Space, Level) that each turn several parameters of
// an audio track's effect chain at once. Used by the guitar set-up and the track's device view.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import type { FaderRecorder } from '../automation/fader';
import { laneTarget, type AutoRow } from '../automation/lanes';
import { target, type Target } from '../automation/targets';
import type { Writer } from '../document/store';
import { macroSettings, macroValues, setMacro, type ChainEffect, type MacroId } from '../mirror/macros';

const clamp01 = (x: number) => Math.min(1, Math.max(0, x));
const round3 = (x: number) => Math.round(x * 1000) / 1000;

/** The value a drag gives: vertical, 150 px for the whole range (600 with Shift), clamped. */
export function dragValue(start: number, startY: number, y: number, fine: boolean): number {
  return round3(clamp01(start + (startY - y) / (fine ? 600 : 150)));
}

/** The value a key gives, or null for a key the knob does not take. */
export function keyValue(value: number, key: string): number | null {
  const step: Record<string, number> = { ArrowUp: 0.02, ArrowRight: 0.02, ArrowDown: -0.02, ArrowLeft: -0.02, PageUp: 0.1, PageDown: -0.1 };
  if (key === 'Home') return 0;
  if (key === 'End') return 1;
  const by = step[key];
  return by === undefined ? null : round3(clamp01(value + by));
}

export interface RigKnobProps {
  label: string;
  title: string;
  /** 0–1, or null when nothing in the rig answers to it. */
  value: number | null;
  disabled?: boolean;
  /** A turn; answers whether automation took the move (then the knob returns to its value at the end). */
  onChange(v: number): boolean;
  onGrab?(): void;
  onRelease?(): void;
}

export function RigKnob(props: RigKnobProps) {
  const [shown, setShown] = useState<number | null>(null);
  const gesture = useRef<{ taken: boolean } | null>(null);
  const drag = useRef<{ value: number; y: number } | null>(null);
  const value = shown ?? props.value;
  const off = props.disabled === true || props.value === null;

  const begin = () => {
    if (gesture.current) return;
    gesture.current = { taken: false };
    props.onGrab?.();
  };
  const end = () => {
    const g = gesture.current;
    drag.current = null;
    if (!g) return;
    gesture.current = null;
    props.onRelease?.();
    if (g.taken) setShown(null);
  };
  const turn = (v: number) => {
    setShown(v);
    const taken = props.onChange(v);
    if (gesture.current && taken) gesture.current.taken = true;
  };
  // A new value from outside replaces the one shown, unless a gesture is running.
  useEffect(() => {
    if (!gesture.current) setShown(null);
  }, [props.value]);

  const valueText = value === null ? 'Not in this rig' : (value * 10).toFixed(1);
  const angle = -135 + 270 * (value ?? 0);
  return (
    <div className="rig-knob" title={props.title}>
      <div
        role="slider"
        tabIndex={off ? -1 : 0}
        aria-label={props.label}
        aria-valuemin={0}
        aria-valuemax={10}
        aria-valuenow={value === null ? undefined : Number((value * 10).toFixed(1))}
        aria-valuetext={valueText}
        aria-disabled={off || undefined}
        onPointerDown={(e: PointerEvent<HTMLDivElement>) => {
          if (off || value === null) return;
          begin();
          drag.current = { value, y: e.clientY };
          (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
        }}
        onPointerMove={(e: PointerEvent<HTMLDivElement>) => {
          const d = drag.current;
          if (!d || off) return;
          const v = dragValue(d.value, d.y, e.clientY, e.shiftKey);
          if (v !== value) turn(v);
        }}
        onPointerUp={end}
        onPointerCancel={end}
        onBlur={end}
        onDoubleClick={() => {
          if (off) return;
          begin();
          turn(0.5);
          end();
        }}
        onKeyDown={(e: KeyboardEvent<HTMLDivElement>) => {
          if (off || value === null) return;
          const v = keyValue(value, e.key);
          if (v === null) return;
          e.preventDefault();
          e.stopPropagation();
          begin();
          turn(v);
        }}
        onKeyUp={end}
      >
        <svg viewBox="0 0 100 100" width="48" height="48" aria-hidden="true" className={off ? 'off' : undefined}>
          <circle className="rig-knob-body" cx="50" cy="50" r="40" />
          <path className="rig-knob-track" d="M 21.7 78.3 A 40 40 0 1 1 78.3 78.3" fill="none" />
          <line className="rig-knob-pointer" x1="50" y1="50" x2="50" y2="16" transform={`rotate(${angle} 50 50)`} />
        </svg>
      </div>
      <div className="rig-knob-label">{props.label}</div>
      <div className="rig-knob-value">{value === null ? '–' : (value * 10).toFixed(1)}</div>
    </div>
  );
}

/**
 * Sends macro turns one at a time per macro: while a send runs only the latest value waits, and
 * each send sets every matched parameter in turn on the chain the previous send left.
 */
export class MacroSender {
  private running = new Set<MacroId>();
  private waiting = new Map<MacroId, number>();

  constructor(
    private readonly shell: Writer,
    private readonly track: () => string,
    private readonly chain: () => readonly ChainEffect[],
    private readonly changed: (chain: ChainEffect[]) => void,
  ) {}

  turn(macro: MacroId, value: number): void {
    this.waiting.set(macro, value);
    if (!this.running.has(macro)) void this.drain(macro);
  }

  /** Whether any send is running or waiting (for tests and for a view going away). */
  get idle(): boolean {
    return this.running.size === 0 && this.waiting.size === 0;
  }

  private async drain(macro: MacroId): Promise<void> {
    this.running.add(macro);
    try {
      while (this.waiting.has(macro)) {
        const value = this.waiting.get(macro)!;
        this.waiting.delete(macro);
        try {
          this.changed(await setMacro(this.shell, this.track(), this.chain(), macro, value));
        } catch {
          // A failed send leaves the chain as it was; the next turn tries again.
        }
      }
    } finally {
      this.running.delete(macro);
    }
  }
}

export interface RigKnobsProps {
  shell: Writer;
  /** The audio track's id. */
  track: string;
  effects: readonly ChainEffect[];
  onChange(effects: ChainEffect[]): void;
  disabled?: boolean;
  /** The track's automation row and recorder: a turn goes to the lanes the recorder is writing. */
  automation?: { row: AutoRow; recorder: FaderRecorder } | null;
}

/** The automation targets of the parameters a macro turns, each with its value for x. */
export function macroTargets(row: AutoRow, chain: readonly ChainEffect[], macro: MacroId, x: number): Array<{ target: Target; value: number }> {
  return macroSettings(chain, macro, x)
    .filter((s) => s.effect !== '')
    .map((s) => {
      const stored = chain[s.slot]?.params?.[s.param];
      const current = typeof stored === 'number' && Number.isFinite(stored) ? stored : s.value;
      return { target: target(row.id, laneTarget(row, s.effect, s.param), null, Math.min(s.at0, s.at1), Math.max(s.at0, s.at1), current), value: s.value };
    });
}

export function RigKnobs(props: RigKnobsProps) {
  const latest = useRef(props);
  latest.current = props;
  const chain = useRef<readonly ChainEffect[]>(props.effects);
  useEffect(() => {
    chain.current = props.effects;
  }, [props.effects]);
  const [sender] = useState(
    () =>
      new MacroSender(
        latest.current.shell,
        () => latest.current.track,
        () => chain.current,
        (next) => {
          chain.current = next;
          latest.current.onChange(next);
        },
      ),
  );
  const macros = macroValues(props.effects);
  return (
    <div className="rig-knobs" role="group" aria-label="Rig knobs">
      {macros.map((m) => (
        <RigKnob
          key={m.id}
          label={m.label}
          title={m.value === null ? `${m.label}: nothing in this rig to turn` : `${m.label}: ${m.turns}`}
          value={m.value}
          disabled={props.disabled === true || m.value === null}
          onChange={(v) => {
            // While the recorder writes a parameter the macro turns, the turn goes to the lanes only.
            const auto = latest.current.automation;
            if (auto) {
              const targets = macroTargets(auto.row, chain.current, m.id, v);
              if (targets.some((t) => auto.recorder.isCapturing(t.target.key))) {
                for (const t of targets) auto.recorder.move(t.target, t.value);
                return true;
              }
            }
            sender.turn(m.id, v);
            return false;
          }}
          onGrab={() => {
            const auto = latest.current.automation;
            if (auto) for (const t of macroTargets(auto.row, chain.current, m.id, m.value ?? 0)) auto.recorder.grab(t.target);
          }}
          onRelease={() => {
            const auto = latest.current.automation;
            if (auto) for (const t of macroTargets(auto.row, chain.current, m.id, m.value ?? 0)) auto.recorder.release(t.target);
          }}
        />
      ))}
    </div>
  );
}
