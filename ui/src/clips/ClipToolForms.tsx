// The forms of the clip tools that read or change the shown clip: transpose, the tempo found
// (and the warp to the song), the key found, and the chord review.

import { ChordReview } from './ChordReview';
import { fixed } from './model';
import type { ClipToolsController, FormOf } from './useClipTools';
import { CompForm, BounceForm, RemoveForm, TabForm } from './TrackToolForms';
import { CancelButton, TOOL_TEXTS } from './toolParts';

/** The open tool's form, or nothing. */
export function ClipToolForm({ c }: { c: ClipToolsController }) {
  const { form, kind } = c;
  if (form.tool === 'transpose') return <TransposeForm c={c} form={form} />;
  if (form.tool === 'tempo') return <TempoForm c={c} form={form} />;
  if (form.tool === 'key') return <KeyForm c={c} form={form} />;
  if (form.tool === 'comp' && c.audioTrack) return <CompForm c={c} form={form} track={c.audioTrack} />;
  if (form.tool === 'tab' && c.audioTrack) return <TabForm c={c} form={form} />;
  if (form.tool === 'bounce') return <BounceForm c={c} form={form} />;
  if (form.tool === 'remove' && (c.audioTrack ?? c.midiTrack)) return <RemoveForm c={c} />;
  if (form.tool === 'chords' && c.clip && kind !== 'tab') return <ChordReview song={c.song} shell={c.shell} client={c.client} kind={kind} clip={c.props.clip!} close={c.close} />;
  return null;
}

function TransposeForm({ c, form }: { c: ClipToolsController; form: FormOf<'transpose'> }) {
  const semitones = Number(form.semitones);
  const valid = form.semitones.trim() !== '' && Number.isFinite(semitones) && Math.abs(semitones) <= 24;
  return (
    <div className="clip-tool" role="group" aria-label="Transpose">
      <label>
        Transpose (semitones){' '}
        <input type="number" min={-24} max={24} step={0.01} value={form.semitones} onChange={(e) => c.setForm({ ...form, semitones: e.target.value })} />
      </label>
      <p className="muted">{TOOL_TEXTS.transposeNote}</p>
      <button type="button" disabled={c.busy || !valid} onClick={() => valid && void c.run(() => c.send('transpose_clip', { track: c.props.track, clip: c.clipId, semitones }))}>
        Apply transpose
      </button>
      <CancelButton c={c} />
    </div>
  );
}

function TempoForm({ c, form }: { c: ClipToolsController; form: FormOf<'tempo'> }) {
  const d = form.detection;
  const bpm = Number(form.bpm);
  const beat = Number(form.firstBeat);
  const valid = form.bpm.trim() !== '' && bpm > 0 && form.firstBeat.trim() !== '' && Number.isFinite(beat);
  return (
    <div className="clip-tool" role="group" aria-label="Detect tempo">
      {d ? (
        <>
          <p>{d.confidence < 0.3 ? TOOL_TEXTS.lowConfidence : TOOL_TEXTS.detected}</p>
          <label>
            Clip BPM <input type="number" min={0} step="any" value={form.bpm} onChange={(e) => c.setForm({ ...form, bpm: e.target.value })} />
          </label>
          <label>
            First beat (song seconds) <input type="number" step="any" value={form.firstBeat} onChange={(e) => c.setForm({ ...form, firstBeat: e.target.value })} />
          </label>
          {d.alternatives.filter((a) => Number.isFinite(a)).map((a, i) => (
            <button key={i} type="button" onClick={() => c.setForm({ ...form, bpm: String(a) })}>
              {fixed(a)} BPM
            </button>
          ))}
          <button type="button" disabled={c.busy || !valid} onClick={() => valid && void c.run(() => c.send('warp_clip', { track: c.props.track, clip: c.clipId, bpm, firstBeat: beat }))}>
            Warp to song
          </button>
        </>
      ) : (
        <p>{form.running ? TOOL_TEXTS.detectingTempo : TOOL_TEXTS.noTempo}</p>
      )}
      <button type="button" onClick={c.close}>
        Close
      </button>
    </div>
  );
}

function KeyForm({ c, form }: { c: ClipToolsController; form: FormOf<'key'> }) {
  const d = form.detection;
  const alternatives = d ? d.alternatives.slice(0, 3) : [];
  return (
    <div className="clip-tool" role="group" aria-label="Clip key">
      {d ? (
        <>
          <p>
            {d.key} · confidence {Math.round(d.confidence * 100)}%{alternatives.length > 0 ? ` · also likely: ${alternatives.join(', ')}` : ''}
          </p>
          <ul className="clip-key-scales">
            {d.scales.map((s, i) => (
              <li key={i}>
                {s.name}: {s.notes.join(' ')}
              </li>
            ))}
          </ul>
        </>
      ) : (
        <p>{form.running ? TOOL_TEXTS.listening : TOOL_TEXTS.noKey}</p>
      )}
      <button type="button" onClick={c.close}>
        Close
      </button>
    </div>
  );
}
