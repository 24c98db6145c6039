// The clip tools' controller: the form open below the row, the busy flag, the error and the
// result notice, what the shown clip and track are in the window store's arrangement, and the
// actions. Every action runs one at a time through the document client, and ends only once the
// store's reads after it are in, so that the next click acts on the clip as it now is.

import { useEffect, useRef, useState } from 'react';
import type { Song } from '../document/types';
import { useStore, useWindowStore } from '../document/hooks';
import { operation } from '../document/client';
import type { ArgsOf, CommandName, KeyEstimate, TempoEstimate } from '../generated/commands';
import { firstKey } from '../keys/display';
import type { ArrangementStore } from '../arrangement/store';
import { errorText, type Shell } from '../shell/client';
import type { ToolsClient } from './toolsClient';
import { chosenClips, compTake, extentOf, fixed, lastClipEnd, newClipPlace, round3, takeSpan } from './model';
import type { ClipTool } from './target';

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

export type Form =
  | { tool: '' }
  | { tool: 'chords' }
  | { tool: 'transpose'; semitones: string }
  | { tool: 'tempo'; running: boolean; detection: TempoEstimate | null; bpm: string; firstBeat: string }
  | { tool: 'key'; running: boolean; detection: KeyEstimate | null }
  | { tool: 'comp'; take: string; from: string; to: string }
  | { tool: 'tab'; target: number; range: 'selection' | 'all'; grid: 1 | 2; keep: boolean }
  | { tool: 'bounce'; mute: boolean; progress: number | null }
  | { tool: 'remove' };

/** The form of one tool. */
export type FormOf<T extends Form['tool']> = Extract<Form, { tool: T }>;

export type ClipToolsController = ReturnType<typeof useClipTools>;

const WAVE_FILTER = [{ name: 'Wave audio', extensions: ['wav'] }];

/** The tab tracks a transcription may go to: not drum tracks. */
function stringTracks(song: Song): Array<{ index: number; name: string; id: string }> {
  return song.tracks.flatMap((t, index) => (t.percussion === true ? [] : [{ index, name: t.name, id: String(t.id ?? '') }]));
}

export function useClipTools(props: ClipToolsProps) {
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
  const tabTracks = stringTracks(song);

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
  const close = () => setForm({ tool: '' });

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
        const linked = tabTracks.find((t) => t.id !== '' && t.id === (audioTrack?.linkedTrack ?? ''));
        setForm({ tool: 'tab', target: (linked ?? tabTracks[0])?.index ?? -1, range: extent ? 'selection' : 'all', grid: 1, keep: false });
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

  /** Take to tab onto the chosen tab track, over `range` (the whole track when null). */
  const takeToTab = (target: { index: number; name: string }, range: { from: number; to: number } | null, grid: 1 | 2, keep: boolean) =>
    void run(
      () => send('take_to_tab', { audioTrack: props.track, track: target.index, from: range?.from ?? null, to: range?.to ?? null, grid, keep }),
      (reply) => {
        const { notes } = reply;
        if (!gone.current) setNotice(`Take to tab: ${notes} notes written on ${target.name}. Check the result; ${undo} undoes it.`);
      },
    );

  /** Removes the shown audio or MIDI track, then clears the selection and closes the tools. */
  const removeTrack = () =>
    void run(
      () => send(kind === 'audio' ? 'remove_audio_track' : 'remove_midi_track', { id: props.track }),
      () => {
        props.store.update({ selection: [] });
        latest.current.done();
      },
    );

  const cancelBounce = () => void shell.command('cancel_export').catch((f: unknown) => setError(errorText(f)));

  return {
    props,
    song,
    shell,
    client,
    kind,
    busy,
    error,
    notice,
    setNotice,
    form,
    setForm,
    close,
    audioTrack,
    midiTrack,
    clipId,
    audioClip,
    midiClip,
    clip,
    trackName,
    chosen,
    extent,
    undo,
    tabTracks,
    run,
    send,
    open,
    importWav,
    newMidiClip,
    bounce,
    takeToTab,
    removeTrack,
    cancelBounce,
  };
}
