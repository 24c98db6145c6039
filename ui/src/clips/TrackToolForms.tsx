// The forms of the clip tools that act on the whole track: comp a range of a take, take to tab,
// bounce in place (with its progress) and remove the track.

import { fixed, takeSpan } from './model';
import type { ClipToolsController, FormOf } from './useClipTools';
import { CancelButton, TOOL_TEXTS } from './toolParts';

type AudioTrack = NonNullable<ClipToolsController['audioTrack']>;

export function CompForm({ c, form, track }: { c: ClipToolsController; form: FormOf<'comp'>; track: AudioTrack }) {
  const from = Number(form.from);
  const to = Number(form.to);
  const valid = form.from.trim() !== '' && form.to.trim() !== '' && from >= 0 && to > from;
  const takes = track.takes ?? [];
  return (
    <div className="clip-tool" role="group" aria-label="Comp a range">
      <p>Comp on {c.trackName}: the take plays over the range (or drag across a take lane: the track&apos;s Takes button).</p>
      <label>
        Take{' '}
        <select value={form.take} onChange={(e) => c.setForm({ ...form, take: e.target.value })}>
          {takes.map((t, i) => {
            const span = takeSpan(t);
            return (
              <option key={t.id ?? ''} value={t.id ?? ''}>
                Take {i + 1} · {t.file || t.id || ''} ({fixed(span.from)}–{fixed(span.to)} s)
              </option>
            );
          })}
        </select>
      </label>
      <label>
        From (song seconds) <input type="number" min={0} step="any" value={form.from} onChange={(e) => c.setForm({ ...form, from: e.target.value })} />
      </label>
      <label>
        To (song seconds) <input type="number" min={0} step="any" value={form.to} onChange={(e) => c.setForm({ ...form, to: e.target.value })} />
      </label>
      <button type="button" disabled={c.busy || !valid} onClick={() => valid && void c.run(() => c.send('comp_range', { track: c.props.track, take: form.take, from, to }))}>
        Comp this range
      </button>
      <CancelButton c={c} />
    </div>
  );
}

export function TabForm({ c, form }: { c: ClipToolsController; form: FormOf<'tab'> }) {
  const { extent } = c;
  const target = c.tabTracks.find((t) => t.index === form.target);
  const range = form.range === 'selection' && extent ? extent : null;
  return (
    <div className="clip-tool" role="group" aria-label="Take to tab">
      <p>Make tab from {c.trackName}&apos;s unmuted clips. A transcription aid: check the result.</p>
      <label>
        Onto tab track{' '}
        <select value={form.target} onChange={(e) => c.setForm({ ...form, target: Number(e.target.value) })}>
          {c.tabTracks.map((t) => (
            <option key={t.index} value={t.index}>
              {t.index + 1}. {t.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Range{' '}
        <select value={form.range} onChange={(e) => c.setForm({ ...form, range: e.target.value === 'selection' ? 'selection' : 'all' })}>
          {extent ? <option value="selection">Chosen clips ({fixed(extent.from)}–{fixed(extent.to)} s)</option> : null}
          <option value="all">The whole track</option>
        </select>
      </label>
      <label>
        Grid{' '}
        <select value={form.grid} onChange={(e) => c.setForm({ ...form, grid: e.target.value === '2' ? 2 : 1 })}>
          <option value={1}>16ths</option>
          <option value={2}>8ths</option>
        </select>
      </label>
      <label>
        <input type="checkbox" checked={form.keep} onChange={(e) => c.setForm({ ...form, keep: e.target.checked })} /> Keep the tab already there
      </label>
      <button type="button" disabled={c.busy || !target} onClick={() => target && c.takeToTab(target, range, form.grid, form.keep)}>
        Make tab
      </button>
      <CancelButton c={c} />
    </div>
  );
}

export function BounceForm({ c, form }: { c: ClipToolsController; form: FormOf<'bounce'> }) {
  const tab = c.kind === 'tab';
  return (
    <div className="clip-tool" role="group" aria-label="Bounce in place">
      <p>Render {c.trackName} (its sound and effects, not its fader, buses or sends) into a new audio track. One undo step.</p>
      {c.kind !== 'audio' ? <p className="muted">{TOOL_TEXTS.inputNote}</p> : null}
      <label>
        <input type="checkbox" checked={form.mute} disabled={form.progress !== null} onChange={(e) => c.setForm({ ...form, mute: e.target.checked })} /> {tab ? "Mute the tab's own sound" : 'Mute the original track'}
      </label>
      {form.progress !== null ? (
        <>
          <progress aria-label="Bounce progress" max={1} value={form.progress} />
          <button type="button" onClick={c.cancelBounce}>
            Cancel bounce
          </button>
        </>
      ) : (
        <button type="button" disabled={c.busy} onClick={() => void c.bounce(form.mute)}>
          Bounce
        </button>
      )}
      <button type="button" disabled={form.progress !== null} onClick={c.close}>
        Close
      </button>
    </div>
  );
}

export function RemoveForm({ c }: { c: ClipToolsController }) {
  const audio = c.kind === 'audio';
  return (
    <div className="clip-tool" role="alertdialog" aria-label="Remove track">
      <p>
        Remove the {audio ? 'audio' : 'MIDI'} track {c.trackName} and its clips? {audio ? 'Its take files stay on disk. ' : ''}
        {c.undo} brings it back.
      </p>
      <button type="button" disabled={c.busy} onClick={c.removeTrack}>
        Remove track
      </button>
      <CancelButton c={c} />
    </div>
  );
}
