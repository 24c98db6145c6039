// The clip tools' actions that open a form or run more than one command: the forms' first
// values, the tempo and key detections, the WAV import, the new MIDI clip, the bounce with its
// progress, take to tab and the track's removal. The controller (useClipTools.ts) gives them its
// state setters, its refs and its one-at-a-time runner.

import type { Dispatch, MutableRefObject, SetStateAction } from 'react';
import type { WindowStore } from '../document/store';
import type { ArgsOf, ArrangementReply, CommandName, Reply } from '../generated/commands';
import { errorText } from '../shell/client';
import { compTake, fixed, lastClipEnd, newClipPlace, round3, takeSpan } from './model';
import type { ClipTool } from './target';
import type { ClipToolsProps, Form } from './toolTypes';

type AudioTrack = NonNullable<ArrangementReply['audioTracks']>[number];
type MidiTrack = NonNullable<ArrangementReply['midiTracks']>[number];
type AudioClip = NonNullable<AudioTrack['clips']>[number];
type MidiClip = NonNullable<MidiTrack['clips']>[number];

export interface ToolContext {
  props: ClipToolsProps;
  store: WindowStore;
  gone: MutableRefObject<boolean>;
  busyRef: MutableRefObject<boolean>;
  stopProgress: MutableRefObject<(() => void) | null>;
  latest: MutableRefObject<ClipToolsProps>;
  setForm: Dispatch<SetStateAction<Form>>;
  setError(text: string): void;
  setNotice(text: string): void;
  run<T>(operation: () => Promise<T>, after?: (reply: T) => void | Promise<void>): Promise<boolean>;
  send<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<Reply[K]>;
  audioTrack: AudioTrack | null;
  midiTrack: MidiTrack | null;
  audioClip: AudioClip | null;
  clip: AudioClip | MidiClip | null;
  clipId: string;
  extent: { from: number; to: number } | null;
  tabTracks: Array<{ index: number; name: string; id: string }>;
  trackName: string;
  undo: string;
}

const WAVE_FILTER = [{ name: 'Wave audio', extensions: ['wav'] }];

export function clipToolActions(x: ToolContext) {
  const { props, store, gone, busyRef, stopProgress, latest, setForm, setError, setNotice, run, send, audioTrack, midiTrack, audioClip, clip, clipId, extent, tabTracks, trackName, undo } = x;
  const { song, shell, client, kind } = props;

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

  return { open, importWav, newMidiClip, bounce, takeToTab, removeTrack, cancelBounce };
}
