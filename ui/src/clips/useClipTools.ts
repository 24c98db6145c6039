// The clip tools' controller: the form open below the row, the busy flag, the error and the
// result notice, what the shown clip and track are in the window store's arrangement, and the
// actions. Every action runs one at a time through the document client, and ends only once the
// store's reads after it are in, so that the next click acts on the clip as it now is.

import { useEffect, useRef, useState } from 'react';
import type { Song } from '../document/types';
import { useStore, useWindowStore } from '../document/hooks';
import { operation } from '../document/client';
import type { ArgsOf, CommandName, Reply } from '../generated/commands';
import { firstKey } from '../keys/display';
import { errorText } from '../shell/client';
import { chosenClips, extentOf } from './model';
import { clipToolActions } from './clipToolActions';
import type { ClipToolsProps, Form } from './toolTypes';

export type { ClipToolsProps, Form, FormOf } from './toolTypes';

export type ClipToolsController = ReturnType<typeof useClipTools>;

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
  const send = <K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<Reply[K]> => client.command(operation(name, ...args));
  const close = () => setForm({ tool: '' });

  const { open, importWav, newMidiClip, bounce, takeToTab, removeTrack, cancelBounce } = clipToolActions({
    props,
    store,
    gone,
    busyRef,
    stopProgress,
    latest,
    setForm,
    setError,
    setNotice,
    run,
    send,
    audioTrack,
    midiTrack,
    audioClip,
    clip,
    clipId,
    extent,
    tabTracks,
    trackName,
    undo,
  });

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
