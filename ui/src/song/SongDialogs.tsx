// The song dialogs of the Song, Insert and File menus that change the whole song: Title &
// Comments, New Song, Add Bars, Remove Unused Bars, Recreate Bar Lines, Tempo, Transpose and
// Repeat Close. Each checks its fields and sends its edits as one undo step.

import { useEffect, useState } from 'react';
import type { Song } from '../document/types';
import type { EditOperation } from '../generated/commands';
import { addBars, cursorBar, recreateBarLines, removeBarsAfter, repeatClose } from '../tab/builders';
import type { Cursor } from '../tab/cursor';
import { beatsOf, beatsSpaces, droppedText, drumHint, isError, repeatNote, SENTENCES, transposePreview, wholeNumber, type BeatsValue, type SongKey } from './checks';
import { BeatsField, DialogTapButton, SongDialogFrame, useEditSender } from './frame';

export interface SongDialogProps {
  song: Song;
  cursor: Cursor;
  /** The document client's edit: one undo step. */
  apply(edits: EditOperation[]): Promise<unknown>;
  close(): void;
}

type Info = Song & { album?: string; transcribedBy?: string; comment?: string };

export function TitleDialog(props: SongDialogProps) {
  const song = props.song as Info;
  const [fields, setFields] = useState({ title: song.title ?? '', artist: song.artist ?? '', album: song.album ?? '', transcribedBy: song.transcribedBy ?? '', comment: song.comment ?? '' });
  const sender = useEditSender(props.apply, props.close);
  const line = (label: string, key: 'title' | 'artist' | 'album' | 'transcribedBy') => (
    <label>
      {label}
      <input type="text" maxLength={255} value={fields[key]} onChange={(e) => setFields({ ...fields, [key]: e.currentTarget.value })} />
    </label>
  );
  return (
    <SongDialogFrame id="title-dialog" eyebrow="SONG" title="Title & Comments" error={sender.error} busy={sender.busy} close={props.close} onSubmit={() => sender.send({ edits: [{ op: 'setSongInfo', ...fields }] })}>
      {line('Title', 'title')}
      {line('Artist', 'artist')}
      {line('Album', 'album')}
      {line('Transcribed By', 'transcribedBy')}
      <label className="stacked">
        Comments
        <textarea rows={6} maxLength={32767} value={fields.comment} onChange={(e) => setFields({ ...fields, comment: e.currentTarget.value })} />
      </label>
    </SongDialogFrame>
  );
}

export function NewSongDialog(props: { create(bars: number, spaces: number): Promise<unknown>; close(): void }) {
  const [bars, setBars] = useState('32');
  const [every, setEvery] = useState<BeatsValue>(beatsOf(16));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const submit = () => {
    const count = wholeNumber(bars, 1, 1000, 'Number of bars');
    if (isError(count)) return sender.setError(count.error);
    const spaces = beatsSpaces(every);
    if (isError(spaces)) return sender.setError(spaces.error);
    if (spaces < 1 || spaces > 64) return sender.setError(SENTENCES.newSongBars);
    sender.run(() => props.create(count, spaces));
  };
  return (
    <SongDialogFrame id="new-song" eyebrow="FILE" title="New Song" ok="Create" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Number of bars
        <input type="number" min={1} max={1000} value={bars} onChange={(e) => setBars(e.currentTarget.value)} />
      </label>
      <BeatsField label="Create bar lines every" value={every} onChange={setEvery} />
    </SongDialogFrame>
  );
}

/** The length of the cursor's bar, or the last bar's when the cursor's has none. */
function cursorBarLength(song: Song, cursor: Cursor): number {
  const b = cursorBar(song, cursor);
  const bars = song.bars;
  const start = bars[b]?.space ?? 0;
  const next = bars[b + 1]?.space;
  if (next !== undefined && next > start) return next - start;
  return bars.length >= 2 ? bars[bars.length - 1]!.space - bars[bars.length - 2]!.space : 16;
}

export function AddBarsDialog(props: SongDialogProps) {
  const [bars, setBars] = useState('4');
  const [every, setEvery] = useState<BeatsValue>(() => beatsOf(cursorBarLength(props.song, props.cursor)));
  const sender = useEditSender(props.apply, props.close);
  const submit = () => {
    const count = wholeNumber(bars, 1, 10000, 'Number of bars');
    if (isError(count)) return sender.setError(count.error);
    const spaces = beatsSpaces(every);
    if (isError(spaces)) return sender.setError(spaces.error);
    sender.send(addBars(props.song, count, spaces));
  };
  return (
    <SongDialogFrame id="add-bars" eyebrow="SONG" title="Add Bars" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Number of bars
        <input type="number" min={1} max={10000} value={bars} onChange={(e) => setBars(e.currentTarget.value)} />
      </label>
      <BeatsField label="Create bar lines every" value={every} onChange={setEvery} />
    </SongDialogFrame>
  );
}

export function RemoveBarsDialog(props: SongDialogProps) {
  const sender = useEditSender(props.apply, props.close);
  const n = cursorBar(props.song, props.cursor) + 1;
  return (
    <SongDialogFrame id="remove-bars" eyebrow="SONG" title="Remove Unused Bars" ok="Remove Bars" error={sender.error} busy={sender.busy} close={props.close} onSubmit={() => sender.send(removeBarsAfter(props.song, props.cursor))}>
      <p>Remove every bar after bar {n}, making it the last bar of the song? Undo brings them back.</p>
    </SongDialogFrame>
  );
}

export function RecreateBarsDialog(props: SongDialogProps) {
  const [none, setNone] = useState(false);
  const [every, setEvery] = useState<BeatsValue>(beatsOf(16));
  const sender = useEditSender(props.apply, props.close);
  const n = cursorBar(props.song, props.cursor) + 1;
  const submit = () => {
    if (none) return sender.send(recreateBarLines(props.song, props.cursor, 0));
    const spaces = beatsSpaces(every);
    if (isError(spaces)) return sender.setError(spaces.error);
    if (spaces < 1) return sender.setError(SENTENCES.recreateQuarter);
    sender.send(recreateBarLines(props.song, props.cursor, spaces));
  };
  return (
    <SongDialogFrame id="recreate-bars" eyebrow="SONG" title="Recreate Bar Lines" ok="Recreate" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <p>Replaces the bar lines from the start of bar {n} onward. Undo brings them back.</p>
      <label className="check">
        <input type="checkbox" checked={none} onChange={(e) => setNone(e.currentTarget.checked)} /> None
      </label>
      {none ? null : <BeatsField label="Create every" value={every} onChange={setEvery} />}
    </SongDialogFrame>
  );
}

export function TempoDialog(props: SongDialogProps & { now?: () => number }) {
  const [tempo, setTempo] = useState(String(Math.round(props.song.tempo)));
  const sender = useEditSender(props.apply, props.close);
  const submit = () => {
    const bpm = wholeNumber(tempo, 30, 500, 'Tempo');
    if (isError(bpm)) return sender.setError(bpm.error);
    sender.send({ edits: [{ op: 'setTempo', bpm }] });
  };
  return (
    <SongDialogFrame id="tempo-dialog" eyebrow="SONG" title="Tempo" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Tempo (30–500 BPM)
        <input type="number" min={30} max={500} value={tempo} onChange={(e) => setTempo(e.currentTarget.value)} />
      </label>
      <DialogTapButton onTempo={(bpm) => setTempo(String(bpm))} {...(props.now ? { now: props.now } : {})} />
    </SongDialogFrame>
  );
}

export interface TransposeDialogProps {
  song: Song;
  close(): void;
  /** Reads the song's key (`song_key`). */
  songKey(): Promise<SongKey>;
  /** Runs `transpose_song` through the document client's queue; the reply. */
  transpose(args: { semitones: number; tracks: number[]; useCapo: boolean }): Promise<unknown>;
  /** Shows the warning box after notes were dropped. */
  warn(title: string, text: string): void;
}

export function TransposeDialog(props: TransposeDialogProps) {
  const { song } = props;
  const offered = song.tracks.flatMap((t, i) => (t.percussion ? [] : [i]));
  const drums = song.tracks.length - offered.length;
  const [chosen, setChosen] = useState<number[]>(offered);
  const [text, setText] = useState('0');
  const [useCapo, setUseCapo] = useState(false);
  const [key, setKey] = useState<SongKey | null>(null);
  const sender = useEditSender(() => Promise.resolve(), props.close);
  useEffect(() => {
    // A key that arrives after the dialog closed sets nothing: React drops it.
    props.songKey().then(
      (reply) => setKey(reply),
      () => {},
    );
    // The key is read once, on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const parsed = wholeNumber(text, -24, 24, 'Semitones');
  const value = isError(parsed) ? null : parsed;
  const step = (d: number) => setText(String(Math.min(24, Math.max(-24, (value ?? 0) + d))));
  const submit = () => {
    if (value === null) return sender.setError(SENTENCES.semitones);
    if (value === 0) return props.close();
    if (chosen.length === 0) return sender.setError(SENTENCES.noTransposeTrack);
    sender.run(async () => {
      const reply = (await props.transpose({ semitones: value, tracks: [...chosen].sort((a, b) => a - b), useCapo })) as { dropped?: unknown } | null;
      const dropped = typeof reply?.dropped === 'number' ? reply.dropped : 0;
      if (dropped > 0) props.warn('Transpose', droppedText(dropped)!);
    });
  };
  const preview = transposePreview({ semitones: value, offered, chosen, useCapo, key });
  return (
    <SongDialogFrame
      id="transpose-dialog"
      eyebrow="SONG"
      title="Transpose"
      error={sender.error}
      busy={sender.busy}
      close={props.close}
      onSubmit={submit}
      onKeyDown={(e) => {
        if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && !(e.target instanceof HTMLSelectElement) && !(e.target instanceof HTMLTextAreaElement)) {
          e.preventDefault();
          step(e.key === 'ArrowUp' ? 1 : -1);
        }
      }}
    >
      <fieldset>
        <legend>Tracks</legend>
        {offered.map((i) => (
          <label key={i} className="check">
            <input type="checkbox" checked={chosen.includes(i)} onChange={(e) => setChosen(e.currentTarget.checked ? [...chosen, i] : chosen.filter((c) => c !== i))} /> {i + 1}. {song.tracks[i]!.name}
          </label>
        ))}
      </fieldset>
      {drums > 0 ? <p className="muted">{drumHint(drums)}</p> : null}
      <label>
        Semitones (−24 to 24)
        <span className="stepper">
          <button type="button" aria-label="Down a semitone" disabled={sender.busy || (value ?? 0) <= -24} onClick={() => step(-1)}>
            −
          </button>
          <input type="number" min={-24} max={24} value={text} onChange={(e) => setText(e.currentTarget.value)} />
          <button type="button" aria-label="Up a semitone" disabled={sender.busy || (value ?? 0) >= 24} onClick={() => step(1)}>
            +
          </button>
        </span>
      </label>
      <fieldset>
        <legend>How</legend>
        <label className="check">
          <input type="radio" name="transpose-how" checked={!useCapo} onChange={() => setUseCapo(false)} /> Move the notes (refinger where a note leaves the neck)
        </label>
        <label className="check">
          <input type="radio" name="transpose-how" checked={useCapo} onChange={() => setUseCapo(true)} /> Move the capo instead (the tab and chord shapes stay)
        </label>
      </fieldset>
      <p role="status">{preview}</p>
      <p className="muted">One undo step. MIDI and audio tracks in the arrangement are not changed.</p>
    </SongDialogFrame>
  );
}

export function RepeatCloseDialog(props: SongDialogProps) {
  const [count, setCount] = useState('1');
  const sender = useEditSender(props.apply, props.close);
  const submit = () => {
    const n = wholeNumber(count, 1, 255, 'Repeats');
    if (isError(n)) return sender.setError(n.error);
    const built = repeatClose(props.song, props.cursor, n);
    sender.send('needsCount' in built ? { edits: [] } : built);
  };
  return (
    <SongDialogFrame id="repeat-close" eyebrow="INSERT" title="Repeat Close" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Repeats
        <input type="number" min={1} max={255} value={count} onChange={(e) => setCount(e.currentTarget.value)} />
      </label>
      <p className="muted">{repeatNote(count)}</p>
    </SongDialogFrame>
  );
}
