// The piano roll's groove section: a preset or another clip's timing and accents, read with
// `midi_groove_of` and applied with the groove tool at the chosen strengths.

import type { ArrangementReply, Groove, GroovePreset, GrooveSource as GrooveSourceArg } from '../generated/commands';
import { useMemo, useState } from 'react';
import { useCommand } from '../document/hooks';

export interface GrooveSource {
  label: string;
  source: GrooveSourceArg;
}

/** The clips a groove may come from: every MIDI clip, and the audio clips that are not reversed. */
export function grooveClips(arrangement: ArrangementReply | null): GrooveSource[] {
  const out: GrooveSource[] = [];
  for (const t of arrangement?.midiTracks ?? []) {
    for (const c of t.clips ?? []) if (c.id !== undefined) out.push({ label: `${t.name ?? ''} · ${c.id}`, source: { kind: 'clip', clip: c.id } });
  }
  for (const t of arrangement?.audioTracks ?? []) {
    for (const c of t.clips ?? [])
      if (c.id !== undefined && c.reversed !== true) out.push({ label: `${t.name ?? ''} · ${(typeof c.start === 'number' ? c.start : 0).toFixed(2)} s`, source: { kind: 'audio', clip: c.id } });
  }
  return out;
}

/** The arguments while no source is chosen: never sent, as the read is off then. */
const NO_SOURCE: GrooveSourceArg = { kind: 'swing', grid: 1, amount: 0 };

export function presetSources(reply: readonly GroovePreset[]): GrooveSource[] {
  return reply.map((p) => ({ label: p.name, source: p.source }));
}

/** "<length / 4> beats · <n> steps · aligned to the song grid". */
export function grooveText(g: Groove): string {
  const { length } = g;
  const steps = g.offsets.length;
  return `${Math.round((length / 4) * 100) / 100} beats · ${steps} steps · aligned to the song grid`;
}

export function Grooves(props: { arrangement: ArrangementReply | null; disabled: boolean; apply(source: GrooveSourceArg, timing: number, velocity: number): void }) {
  const [chosen, setChosen] = useState('');
  const [timing, setTiming] = useState(100);
  const [velocity, setVelocity] = useState(100);
  const presetRead = useCommand('midi_groove_presets', {});
  const presets = useMemo(() => (presetRead.value === null ? null : presetSources(presetRead.value)), [presetRead.value]);
  const presetError = presetRead.error ? `Could not load groove presets: ${presetRead.error}` : null;

  const clips = grooveClips(props.arrangement);
  const options = [...(presets ?? []).map((p, i) => ({ value: `p${i}`, ...p })), ...clips.map((c, i) => ({ value: `c${i}`, ...c }))];
  const source = options.find((o) => o.value === chosen)?.source ?? null;
  // The chosen source's groove; a reply to a source chosen before is dropped by the hook.
  // Without a source nothing is read; the swing of none stands in for the arguments then.
  const groove = useCommand('midi_groove_of', { source: source ?? NO_SOURCE }, { enabled: source !== null });
  const read =
    source === null
      ? { state: 'none' as const }
      : groove.loading
        ? { state: 'reading' as const }
        : groove.error
          ? { state: 'failed' as const, text: groove.error }
          : groove.value !== null
            ? { state: 'read' as const, text: grooveText(groove.value) }
            : { state: 'none' as const };

  return (
    <details className="groove-controls">
      <summary>Groove</summary>
      {presetError ? (
        <p role="alert">
          {presetError}{' '}
          <button type="button" onClick={presetRead.reload}>
            Retry presets
          </button>
        </p>
      ) : null}
      <label>
        Preset / From clip…{' '}
        <select
          aria-label="Groove source"
          value={chosen}
          onChange={(e) => setChosen(e.target.value)}
        >
          <option value="">Choose a groove</option>
          <optgroup label="Presets">
            {(presets ?? []).map((p, i) => (
              <option key={i} value={`p${i}`}>
                {p.label}
              </option>
            ))}
          </optgroup>
          <optgroup label="From clip…">
            {clips.map((c, i) => (
              <option key={i} value={`c${i}`}>
                {c.label}
              </option>
            ))}
          </optgroup>
        </select>
      </label>
      {read.state === 'reading' ? <p className="muted">Reading groove…</p> : null}
      {read.state === 'read' ? <p className="muted groove-summary">{read.text}</p> : null}
      {read.state === 'failed' ? (
        <p role="alert">
          {read.text}{' '}
          <button type="button" onClick={groove.reload}>
            Retry groove
          </button>
        </p>
      ) : null}
      <label>
        Timing {timing}%{' '}
        <input type="range" min={0} max={100} value={timing} aria-label="Groove timing" onChange={(e) => setTiming(Number(e.target.value))} />
      </label>
      <label>
        Velocity {velocity}%{' '}
        <input type="range" min={0} max={100} value={velocity} aria-label="Groove velocity" onChange={(e) => setVelocity(Number(e.target.value))} />
      </label>
      <button type="button" disabled={props.disabled || read.state !== 'read' || source === null} onClick={() => source !== null && props.apply(source, timing / 100, velocity / 100)}>
        Apply groove
      </button>
    </details>
  );
}
