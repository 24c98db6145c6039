// The row of tools above the clip detail views: they act on the shown clip or its track, at once
// or through one small form below the row. Every action runs one at a time through the document
// client; the arrangement is the window store's, and an action ends only once the store's reads
// after it are in, so that the next click acts on the clip as it now is.

import { useEffect, useRef, useState, type ReactElement } from 'react';
import type { Song } from '../document/types';
import { useStore, useWindowStore } from '../document/hooks';
import { operation } from '../document/client';
import type { ArgsOf, CommandName, KeyEstimate, TempoEstimate } from '../generated/commands';
import { firstKey } from '../keys/display';
import type { ArrangementStore } from '../arrangement/store';
import { errorText, type Shell } from '../shell/client';
import { DismissableNotice } from '../shell/notices';
import { ChordReview } from './ChordReview';
import type { ToolsClient } from './toolsClient';
import {
  chosenClips,
  compTake,
  crossfadePair,
  extentOf,
  fixed,
  lastClipEnd,
  newClipPlace,
  round3,
  splitPoint,
  takeSpan,
} from './model';
import type { ClipTool } from './target';

export type { ToolsClient } from './toolsClient';

export interface ClipToolsProps {
  song: Song;
  shell: Pick<Shell, 'command' | 'on' | 'openDialog'>;
  client: ToolsClient;
  kind: 'audio' | 'midi' | 'tab';
  /** The audio or MIDI track id, or the tab track's id. */
  track: string;
  /** The tab track's index (tab tools). */
  tabIndex?: number;
  clip: string | null;
  tool: ClipTool;
  /** The playhead in song seconds, or null. */
  playhead: number | null;
  store: Pick<ArrangementStore, 'get' | 'update'>;
  done(): void;
  undoKey?: string;
}

type Form =
  | { tool: '' }
  | { tool: 'chords' }
  | { tool: 'transpose'; semitones: string }
  | { tool: 'tempo'; running: boolean; detection: TempoEstimate | null; bpm: string; firstBeat: string }
  | { tool: 'key'; running: boolean; detection: KeyEstimate | null }
  | { tool: 'comp'; take: string; from: string; to: string }
  | { tool: 'tab'; target: number; range: 'selection' | 'all'; grid: 1 | 2; keep: boolean }
  | { tool: 'bounce'; mute: boolean; progress: number | null }
  | { tool: 'remove' };

export const TOOL_TEXTS = {
  lowConfidence: 'Low confidence — check this guess.',
  detected: 'Detected tempo — check the beat before warping.',
  detectingTempo: 'Detecting tempo…',
  noTempo: 'No tempo detected.',
  listening: 'Listening for the key…',
  noKey: 'No key found.',
  transposeNote: '0 restores the original pitch. Timing stays unchanged.',
  inputNote: 'If its instrument takes its Input from another channel, that sound is in the bounce too, as you hear it.',
} as const;

const WAVE_FILTER = [{ name: 'Wave audio', extensions: ['wav'] }];

/** The tab tracks a transcription may go to: not drum tracks. */
function stringTracks(song: Song): Array<{ index: number; name: string; id: string }> {
  return song.tracks.flatMap((t, index) => (t.percussion === true ? [] : [{ index, name: t.name, id: String(t.id ?? '') }]));
}

export function ClipTools(props: ClipToolsProps) {
  const { song, shell, client, kind } = props;
  const store = useWindowStore();
  const arrangement = useStore((s) => s.arrangement);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [form, setForm] = useState<Form>({ tool: '' });
  const gone = useRef(false);
  const busyRef = useRef(false);
  const latest = useRef(props);
  latest.current = props;
  const stopProgress = useRef<(() => void) | null>(null);

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      stopProgress.current?.();
      stopProgress.current = null;
    };
  }, []);
  const audioTrack = kind === 'audio' ? (arrangement?.audioTracks?.find((t) => t.id === props.track) ?? null) : null;
  const midiTrack = kind === 'midi' ? (arrangement?.midiTracks?.find((t) => t.id === props.track) ?? null) : null;
  // The clip's id as the tools send it: an audio or MIDI target always names one.
  const clipId = props.clip ?? '';
  const audioClip = props.clip ? (audioTrack?.clips?.find((c) => c.id === props.clip) ?? null) : null;
  const midiClip = props.clip ? (midiTrack?.clips?.find((c) => c.id === props.clip) ?? null) : null;
  const clip = audioClip ?? midiClip;
  const trackName = kind === 'tab' ? (song.tracks[props.tabIndex ?? 0]?.name ?? '') : ((audioTrack ?? midiTrack)?.name ?? '');
  const selected = props.store.get().selection.filter((r) => r.kind === 'audio' && r.track === props.track).map((r) => r.clip);
  const chosen = audioTrack ? chosenClips(audioTrack, selected, props.clip) : [];
  const extent = extentOf(chosen);
  const undo = props.undoKey || firstKey('edit.undo') || 'Edit > Undo';

  /** Runs one action: one at a time, through the document client, until the store's reads after it are in. */
  const run = async <T,>(operation: () => Promise<T>, after?: (reply: T) => void | Promise<void>): Promise<boolean> => {
    if (busyRef.current || !store.snapshot().arrangement || client.changingDocument) return false;
    busyRef.current = true;
    setBusy(true);
    setError('');
    setNotice('');
    try {
      const reply = await operation();
      await after?.(reply);
      if (!gone.current) setForm({ tool: '' });
      return true;
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
      return false;
    } finally {
      await store.settled();
      busyRef.current = false;
      if (!gone.current) setBusy(false);
    }
  };
  const send = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => client.command(operation(name, ...args));

  // The tool the target started with runs once the arrangement is there.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || !arrangement) return;
    started.current = true;
    const tool = props.tool;
    if (tool === 'import') void importWav();
    else if (tool === 'newClip') void newMidiClip();
    else if (tool) open(tool);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [arrangement]);

  function open(tool: ClipTool) {
    setError('');
    switch (tool) {
      case 'transpose': {
        const take = audioTrack?.takes?.find((t) => t.id === (audioClip?.take ?? ''));
        const now = take?.transposed?.semitones ?? 0;
        setForm({ tool: 'transpose', semitones: String(now) });
        return;
      }
      case 'tempo':
        return void detectTempo();
      case 'key':
        return void detectKey();
      case 'comp': {
        if (!audioTrack) return;
        const take = compTake(audioTrack, audioClip);
        const span = extent ?? (take ? takeSpan(take) : { from: 0, to: 0 });
        setForm({ tool: 'comp', take: take?.id ?? '', from: String(round3(span.from)), to: String(round3(span.to)) });
        return;
      }
      case 'tab': {
        const tracks = stringTracks(song);
        const linked = tracks.find((t) => t.id !== '' && t.id === (audioTrack?.linkedTrack ?? ''));
        setForm({ tool: 'tab', target: (linked ?? tracks[0])?.index ?? -1, range: extent ? 'selection' : 'all', grid: 1, keep: false });
        return;
      }
      case 'bounce':
        setForm({ tool: 'bounce', mute: true, progress: null });
        return;
      case 'chords':
      case 'remove':
        setForm({ tool });
        return;
      default:
        setForm({ tool: '' });
    }
  }

  async function detectTempo() {
    if (!clip || busyRef.current) return;
    setForm({ tool: 'tempo', running: true, detection: null, bpm: '', firstBeat: '' });
    try {
      const reply = await shell.command('clip_tempo', { track: props.track, clip: clipId });
      if (gone.current) return;
      setForm({ tool: 'tempo', running: false, detection: reply, bpm: String(reply.bpm), firstBeat: String(reply.firstBeat) });
    } catch (failure) {
      if (gone.current) return;
      setForm({ tool: 'tempo', running: false, detection: null, bpm: '', firstBeat: '' });
      setError(errorText(failure));
    }
  }

  async function detectKey() {
    if (!clip || busyRef.current) return;
    setForm({ tool: 'key', running: true, detection: null });
    try {
      const reply = await shell.command('audio_clip_key', { clip: clipId });
      if (!gone.current) setForm({ tool: 'key', running: false, detection: reply });
    } catch (failure) {
      if (gone.current) return;
      setForm({ tool: '' });
      setError(errorText(failure));
    }
  }

  async function importWav() {
    if (!audioTrack || busyRef.current) return;
    let path: string | string[] | null;
    try {
      path = await shell.openDialog({ multiple: false, filters: WAVE_FILTER });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    const file = Array.isArray(path) ? path[0] : path;
    if (!file) return;
    const { arrangement: now } = await store.settled();
    const start = lastClipEnd(now?.audioTracks?.find((t) => t.id === props.track) ?? null);
    await run(() => send('import_audio', { track: props.track, path: file, start }));
  }

  async function newMidiClip() {
    if (!midiTrack) return;
    const place = newClipPlace(song, lastClipEnd(midiTrack));
    await run(() => send('add_midi_clip', { track: props.track, start: place.start, length: place.length }));
  }

  async function bounce(mute: boolean) {
    if (busyRef.current || !store.snapshot().arrangement || client.changingDocument) return;
    const tab = kind === 'tab';
    const name = trackName;
    setForm({ tool: 'bounce', mute, progress: 0 });
    const unlisten = await shell.on('export-progress', ({ fraction }) => {
      if (!gone.current) setForm((f) => (f.tool === 'bounce' ? { ...f, progress: Math.max(0, Math.min(1, fraction)) } : f));
    });
    stopProgress.current = unlisten;
    if (gone.current) {
      unlisten();
      return;
    }
    const ended = () => {
      unlisten();
      if (stopProgress.current === unlisten) stopProgress.current = null;
    };
    const ok = await run(
      () => send('bounce_track', { track: props.track, muteSource: tab ? false : mute }),
      async (reply) => {
        ended();
        const { track: made, seconds, notes } = reply;
        if (tab && !mute) await send('update_audio_track', { id: made, patch: { guide: 'alwaysPlay' } });
        let text = `Bounced ${name}: ${fixed(seconds)} s of audio on a new track.`;
        if (tab) text += mute ? " The tab's own sound is muted under it." : " The tab's own sound still plays.";
        else if (mute) text += ' The original track is muted.';
        if (notes.length > 0) text += ` ${notes.join(' ')}`;
        if (!gone.current) setNotice(text);
      },
    );
    ended();
    if (!ok && !gone.current) setForm((f) => (f.tool === 'bounce' ? { ...f, progress: null } : f));
  }

  const reversed = audioClip?.reversed === true;
  const button = (label: string, action: () => void, extra: { disabled?: boolean; title?: string; pressed?: boolean } = {}) => (
    <button type="button" disabled={busy || extra.disabled === true} title={extra.title} aria-pressed={extra.pressed} onClick={action}>
      {label}
    </button>
  );
  const tabTracks = stringTracks(song);
  const buttons: ReactElement[] = [];
  const add = (key: string, el: ReactElement) => buttons.push(<span key={key}>{el}</span>);

  if (kind === 'audio' && audioClip) {
    const clip = audioClip;
    const pair = crossfadePair(chosen);
    const ids = chosen.map((c) => c.id ?? '');
    add('mute', button(clip.muted === true ? 'Unmute' : 'Mute', () => void run(() => send('update_clip', { track: props.track, clip: clipId, patch: { muted: clip.muted !== true } }))));
    add('reverse', button('Reverse', () => void run(() => send('reverse_clips', { track: props.track, clips: ids })), { pressed: reversed }));
    add('normalise', button('Normalise', () => void run(() => send('normalise_clips', { track: props.track, clips: ids, targetDb: null }))));
    add(
      'crossfade',
      button('Crossfade', () => pair && void run(() => send('crossfade_clips', { track: props.track, left: pair[0].id ?? '', right: pair[1].id ?? '', length: null })), {
        disabled: pair === null,
        title: 'Choose two touching clips',
      }),
    );
    add('transpose', button('Transpose…', () => open('transpose')));
    add('tempo', button('Detect tempo → Warp…', () => open('tempo'), { disabled: reversed }));
    add('chords', button('Detect chords…', () => open('chords'), { disabled: reversed }));
    add('key', button('Detect key', () => open('key')));
    add('melody', button('To MIDI: melody', () => void run(() => send('audio_to_midi_track', { clip: clipId, kind: 'melody' })), { disabled: reversed }));
    add('drums', button('To MIDI: drums', () => void run(() => send('audio_to_midi_track', { clip: clipId, kind: 'drums' })), { disabled: reversed }));
  }
  if (kind === 'midi' && midiClip) {
    const clip = midiClip;
    const at = splitPoint(song, clip, props.playhead);
    add('mute', button(clip.muted === true ? 'Unmute' : 'Mute', () => void run(() => send('update_midi_clip', { id: clipId, patch: { muted: clip.muted !== true } }))));
    add('split', button('Split at playhead', () => at !== null && void run(() => send('split_midi_clip', { id: clipId, at })), { disabled: at === null }));
    add('chords', button('Detect chords…', () => open('chords')));
  }
  if (kind === 'audio' && audioTrack) {
    add('comp', button('Comp a range…', () => open('comp'), { disabled: (audioTrack.takes ?? []).length === 0 }));
    add('tab', button('Take to tab…', () => open('tab'), { disabled: (audioTrack.clips ?? []).length === 0 || tabTracks.length === 0 }));
    add('import', button('Import WAV…', () => void importWav()));
    add('bounce', button('Bounce in place…', () => open('bounce')));
  }
  if (kind === 'midi' && midiTrack) {
    add('new', button('New MIDI clip', () => void newMidiClip()));
    add('bounce', button('Bounce in place…', () => open('bounce')));
  }
  if (kind === 'tab') add('bounce', button('Bounce in place…', () => open('bounce')));
  if ((kind === 'audio' && audioTrack) || (kind === 'midi' && midiTrack)) add('remove', button('Remove track…', () => open('remove')));

  const cancel = (
    <button type="button" onClick={() => setForm({ tool: '' })}>
      Cancel
    </button>
  );

  let body: ReactElement | null = null;
  if (form.tool === 'transpose') {
    const semitones = Number(form.semitones);
    const valid = form.semitones.trim() !== '' && Number.isFinite(semitones) && Math.abs(semitones) <= 24;
    body = (
      <div className="clip-tool" role="group" aria-label="Transpose">
        <label>
          Transpose (semitones){' '}
          <input type="number" min={-24} max={24} step={0.01} value={form.semitones} onChange={(e) => setForm({ ...form, semitones: e.target.value })} />
        </label>
        <p className="muted">{TOOL_TEXTS.transposeNote}</p>
        <button type="button" disabled={busy || !valid} onClick={() => valid && void run(() => send('transpose_clip', { track: props.track, clip: clipId, semitones }))}>
          Apply transpose
        </button>
        {cancel}
      </div>
    );
  } else if (form.tool === 'tempo') {
    const d = form.detection;
    const bpm = Number(form.bpm);
    const beat = Number(form.firstBeat);
    const valid = form.bpm.trim() !== '' && bpm > 0 && form.firstBeat.trim() !== '' && Number.isFinite(beat);
    body = (
      <div className="clip-tool" role="group" aria-label="Detect tempo">
        {d ? (
          <>
            <p>{d.confidence < 0.3 ? TOOL_TEXTS.lowConfidence : TOOL_TEXTS.detected}</p>
            <label>
              Clip BPM <input type="number" min={0} step="any" value={form.bpm} onChange={(e) => setForm({ ...form, bpm: e.target.value })} />
            </label>
            <label>
              First beat (song seconds) <input type="number" step="any" value={form.firstBeat} onChange={(e) => setForm({ ...form, firstBeat: e.target.value })} />
            </label>
            {d.alternatives.filter((a) => Number.isFinite(a)).map((a, i) => (
              <button key={i} type="button" onClick={() => setForm({ ...form, bpm: String(a) })}>
                {fixed(a)} BPM
              </button>
            ))}
            <button type="button" disabled={busy || !valid} onClick={() => valid && void run(() => send('warp_clip', { track: props.track, clip: clipId, bpm, firstBeat: beat }))}>
              Warp to song
            </button>
          </>
        ) : (
          <p>{form.running ? TOOL_TEXTS.detectingTempo : TOOL_TEXTS.noTempo}</p>
        )}
        <button type="button" onClick={() => setForm({ tool: '' })}>
          Close
        </button>
      </div>
    );
  } else if (form.tool === 'key') {
    const d = form.detection;
    const alternatives = d ? d.alternatives.slice(0, 3) : [];
    body = (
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
        <button type="button" onClick={() => setForm({ tool: '' })}>
          Close
        </button>
      </div>
    );
  } else if (form.tool === 'comp' && audioTrack) {
    const from = Number(form.from);
    const to = Number(form.to);
    const valid = form.from.trim() !== '' && form.to.trim() !== '' && from >= 0 && to > from;
    const takes = audioTrack.takes ?? [];
    body = (
      <div className="clip-tool" role="group" aria-label="Comp a range">
        <p>Comp on {trackName}: the take plays over the range (or drag across a take lane: the track&apos;s Takes button).</p>
        <label>
          Take{' '}
          <select value={form.take} onChange={(e) => setForm({ ...form, take: e.target.value })}>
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
          From (song seconds) <input type="number" min={0} step="any" value={form.from} onChange={(e) => setForm({ ...form, from: e.target.value })} />
        </label>
        <label>
          To (song seconds) <input type="number" min={0} step="any" value={form.to} onChange={(e) => setForm({ ...form, to: e.target.value })} />
        </label>
        <button type="button" disabled={busy || !valid} onClick={() => valid && void run(() => send('comp_range', { track: props.track, take: form.take, from, to }))}>
          Comp this range
        </button>
        {cancel}
      </div>
    );
  } else if (form.tool === 'tab' && audioTrack) {
    const target = tabTracks.find((t) => t.index === form.target);
    const range = form.range === 'selection' && extent ? extent : null;
    body = (
      <div className="clip-tool" role="group" aria-label="Take to tab">
        <p>Make tab from {trackName}&apos;s unmuted clips. A transcription aid: check the result.</p>
        <label>
          Onto tab track{' '}
          <select value={form.target} onChange={(e) => setForm({ ...form, target: Number(e.target.value) })}>
            {tabTracks.map((t) => (
              <option key={t.index} value={t.index}>
                {t.index + 1}. {t.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Range{' '}
          <select value={form.range} onChange={(e) => setForm({ ...form, range: e.target.value === 'selection' ? 'selection' : 'all' })}>
            {extent ? <option value="selection">Chosen clips ({fixed(extent.from)}–{fixed(extent.to)} s)</option> : null}
            <option value="all">The whole track</option>
          </select>
        </label>
        <label>
          Grid{' '}
          <select value={form.grid} onChange={(e) => setForm({ ...form, grid: e.target.value === '2' ? 2 : 1 })}>
            <option value={1}>16ths</option>
            <option value={2}>8ths</option>
          </select>
        </label>
        <label>
          <input type="checkbox" checked={form.keep} onChange={(e) => setForm({ ...form, keep: e.target.checked })} /> Keep the tab already there
        </label>
        <button
          type="button"
          disabled={busy || !target}
          onClick={() =>
            target &&
            void run(
              () => send('take_to_tab', { audioTrack: props.track, track: target.index, from: range?.from ?? null, to: range?.to ?? null, grid: form.grid, keep: form.keep }),
              (reply) => {
                const { notes } = reply;
                if (!gone.current) setNotice(`Take to tab: ${notes} notes written on ${target.name}. Check the result; ${undo} undoes it.`);
              },
            )
          }
        >
          Make tab
        </button>
        {cancel}
      </div>
    );
  } else if (form.tool === 'bounce') {
    const tab = kind === 'tab';
    body = (
      <div className="clip-tool" role="group" aria-label="Bounce in place">
        <p>Render {trackName} (its sound and effects, not its fader, buses or sends) into a new audio track. One undo step.</p>
        {kind !== 'audio' ? <p className="muted">{TOOL_TEXTS.inputNote}</p> : null}
        <label>
          <input type="checkbox" checked={form.mute} disabled={form.progress !== null} onChange={(e) => setForm({ ...form, mute: e.target.checked })} /> {tab ? "Mute the tab's own sound" : 'Mute the original track'}
        </label>
        {form.progress !== null ? (
          <>
            <progress aria-label="Bounce progress" max={1} value={form.progress} />
            <button type="button" onClick={() => void shell.command('cancel_export').catch((f: unknown) => setError(errorText(f)))}>
              Cancel bounce
            </button>
          </>
        ) : (
          <button type="button" disabled={busy} onClick={() => void bounce(form.mute)}>
            Bounce
          </button>
        )}
        <button type="button" disabled={form.progress !== null} onClick={() => setForm({ tool: '' })}>
          Close
        </button>
      </div>
    );
  } else if (form.tool === 'remove' && (audioTrack ?? midiTrack)) {
    const audio = kind === 'audio';
    body = (
      <div className="clip-tool" role="alertdialog" aria-label="Remove track">
        <p>
          Remove the {audio ? 'audio' : 'MIDI'} track {trackName} and its clips? {audio ? 'Its take files stay on disk. ' : ''}
          {undo} brings it back.
        </p>
        <button
          type="button"
          disabled={busy}
          onClick={() =>
            void run(
              () => send(audio ? 'remove_audio_track' : 'remove_midi_track', { id: props.track }),
              () => {
                props.store.update({ selection: [] });
                latest.current.done();
              },
            )
          }
        >
          Remove track
        </button>
        {cancel}
      </div>
    );
  } else if (form.tool === 'chords' && clip && kind !== 'tab') {
    body = <ChordReview song={song} shell={shell} client={client} kind={kind} clip={props.clip!} close={() => setForm({ tool: '' })} />;
  }

  return (
    <div className="clip-tools" role="group" aria-label={`${trackName} clip tools`}>
      <div className="clip-tools-row">{buttons}</div>
      {body}
      {error ? (
        <p className="clip-error" role="alert">
          {error}
        </p>
      ) : null}
      {notice ? <DismissableNotice className="clip-notice" label="Result" text={notice} onDismiss={() => setNotice('')} /> : null}
    </div>
  );
}
