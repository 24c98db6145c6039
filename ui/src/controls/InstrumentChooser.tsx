// The chooser of built-in instruments inside a track's sound-source panel: the list read with
// `builtin_instruments`, the chosen instrument's note and one commit-on-release slider per
// parameter. Changes go through the pane's change runner.

import { useMemo, useState } from 'react';
import { useCatalogue } from '../document/hooks';
import { useCatalogueFailure } from './catalogueFailure';
import type { BuiltinInstrument, BuiltinInstrumentParam as InstrumentParam, SoundSource } from '../generated/commands';
import type { Shell } from '../shell/client';
import { CommitSlider } from './Slider';

export type { BuiltinInstrument, InstrumentParam };

export const TAPE_NOTE = 'Each tape note stops after eight seconds. Velocity sensitivity is off by default.';

const finite = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The `builtin_instruments` reply as the chooser shows it: entries without a kind left out, each range ordered and each default inside it (a number that was not finite arrives as null). */
export function readInstruments(list: readonly BuiltinInstrument[]): BuiltinInstrument[] {
  return list.filter((i) => i.kind !== '').map((i) => ({
    kind: i.kind,
    name: i.name || i.kind,
    params: i.params.map((p) => {
      const min = finite(p.min, 0);
      const max = Math.max(min, finite(p.max, 1));
      return { id: p.id, label: p.label, min, max, default: Math.min(max, Math.max(min, finite(p.default, min))), unit: p.unit };
    }),
  }));
}

/** Toggles and keys move in whole steps; other parameters in a hundredth of their range, at most 1. */
export function paramStep(p: InstrumentParam): number {
  if (p.unit === 'toggle' || p.unit === 'key') return 1;
  return Math.min(1, (p.max - p.min) / 100);
}

export interface InstrumentChooserProps {
  shell: Pick<Shell, 'command'>;
  source: SoundSource | null;
  disabled: boolean;
  run(change: () => Promise<unknown>): unknown;
  setSource(source: SoundSource): Promise<unknown>;
}

export function InstrumentChooser(props: InstrumentChooserProps) {
  const [attempt, setAttempt] = useState(0);
  const reply = useCatalogue('builtin_instruments');
  const failure = useCatalogueFailure('builtin_instruments', attempt);
  const list = useMemo<BuiltinInstrument[] | null>(() => (reply ? readInstruments(reply) : null), [reply]);

  const source = props.source;
  const instrument = source?.type === 'instrument' ? source : null;
  const kind = instrument?.kind ?? '';
  const chosen = list?.find((i) => i.kind === kind) ?? null;
  const reading = list === null && failure === '';
  const settings = instrument?.settings ?? {};

  return (
    <section className="builtin-instruments" aria-label="Built-in instruments">
      {reading ? <p role="status">Reading instruments…</p> : null}
      {failure !== '' ? (
        <p className="notice error">
          {`Could not read instruments: ${failure}`}{' '}
          <button type="button" onClick={() => setAttempt((n) => n + 1)}>
            Retry instruments
          </button>
        </p>
      ) : null}
      <label>
        Instrument{' '}
        <select
          value={kind}
          disabled={props.disabled || reading || failure !== ''}
          onChange={(e) => {
            const next = e.currentTarget.value;
            if (next === '' || next === kind || !list?.some((i) => i.kind === next)) return;
            props.run(() => props.setSource({ type: 'instrument', kind: next, settings: {} }));
          }}
        >
          <option value="">Choose an instrument…</option>
          {kind !== '' && list !== null && !chosen ? <option value={kind}>{`${kind} (unavailable)`}</option> : null}
          {(list ?? []).map((i) => (
            <option key={i.kind} value={i.kind}>
              {i.name}
            </option>
          ))}
        </select>
      </label>
      {chosen ? (
        <div className="builtin-instrument">
          <h4>{chosen.name}</h4>
          {chosen.kind.startsWith('tape-') ? <p className="note">{TAPE_NOTE}</p> : null}
          {chosen.params.map((p) => (
            <CommitSlider
              key={p.id}
              label={`${chosen.name} ${p.label}`}
              value={finite(settings[p.id], p.default)}
              min={p.min}
              max={p.max}
              step={paramStep(p)}
              reset={p.default}
              disabled={props.disabled}
              commit={(v) => props.run(() => props.setSource({ ...instrument, type: 'instrument', kind: chosen.kind, settings: { ...settings, [p.id]: v } }))}
            />
          ))}
        </div>
      ) : null}
    </section>
  );
}
