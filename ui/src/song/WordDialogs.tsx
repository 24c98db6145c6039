// The dialogs that put words on the song: Lyrics, Chord Name, Name All Chords, Lesson Links and
// Export Lead Sheet, and the hidden text that reads a track's chords and lyrics to screen readers.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useCommand } from '../document/hooks';
import type { Song } from '../document/types';
import type { Args, CommandName } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { savedText } from '../shell/notices';
import { exportTitle } from './effects';
import type { Cursor } from '../tab/cursor';
import { barAt, trackAnnotations, type Annotation } from '../tab/geometry';
import { SongDialogFrame, useEditSender } from './frame';
import { formatStartTime, lessonsFromRows, rowFromForm, shortLink, teachesChoices, teachesText, EXAMPLE_SHORT, type LessonRow, type LessonSection } from './lessons';
import { chordChange, chordsInside, counted, frettedSpaces, lyricsCount, lyricsText, lyricsWarning, namedText, positionLabel, rangeLabel, sameWords, syllables, trackWordsMap, type TrackWords } from './words';

/** Runs a command through the document client (its update applied at once); the reply. */
/** Runs a command with its declared arguments through the document client's queue. */
export type Perform = <K extends CommandName>(name: K, args: Args[K]) => Promise<unknown>;

interface WordsProps {
  song: Song;
  cursor: Cursor;
  /** The project settings (`project_settings`), for the tracks' words. */
  project: unknown;
  perform: Perform;
  warn(title: string, text: string): void;
  close(): void;
}

const listOf = (project: unknown, song: Song, key: 'chords' | 'lyrics', track: number): Annotation[] => trackAnnotations(song, project, key)[track] ?? [];

export function LyricsDialog(props: WordsProps) {
  const { song, cursor } = props;
  const track = song.tracks[cursor.track];
  const words = listOf(props.project, song, 'lyrics', cursor.track);
  const [fromCursor, setFromCursor] = useState(false);
  const from = fromCursor ? cursor.s : 0;
  const textFrom = (start: number) => lyricsText(words.filter((w) => w.space >= start).map((w) => w.text));
  const [text, setText] = useState(() => textFrom(0));
  const typed = useRef(false);
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const count = syllables(text).length;
  const place = () =>
    sender.run(async () => {
      const reply = (await props.perform('set_lyrics_text', { track: cursor.track, from, text })) as { placed?: unknown } | null;
      const placed = typeof reply?.placed === 'number' ? reply.placed : count;
      if (placed < count) props.warn('Lyrics', lyricsWarning(placed, count));
    });
  const start = (cursorStart: boolean) => {
    setFromCursor(cursorStart);
    if (!typed.current) setText(textFrom(cursorStart ? cursor.s : 0));
  };
  return (
    <SongDialogFrame id="lyrics-dialog" eyebrow={`TRACK ${cursor.track + 1}`} title="Lyrics" ok="Place lyrics" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={place}>
      <p id="lyrics-how" className="hint">
        One syllable per note, in order: each goes under the next space with a fretted note (muted and empty spaces are skipped). Split a word with hyphens, as in <b>hel-lo world</b>. The lyrics from the starting point on are replaced; the ones before it stay. One undo step.
      </p>
      <fieldset>
        <legend>Start at</legend>
        <label className="check">
          <input type="radio" name="lyrics-start" checked={!fromCursor} onChange={() => start(false)} /> The start of the track
        </label>
        <label className="check">
          <input type="radio" name="lyrics-start" checked={fromCursor} onChange={() => start(true)} /> The cursor ({positionLabel(song, track, cursor.s)})
        </label>
      </fieldset>
      <label className="stacked">
        Lyrics
        <textarea
          aria-label="Lyrics text"
          aria-describedby="lyrics-how"
          rows={6}
          spellCheck
          value={text}
          onChange={(e) => {
            typed.current = true;
            setText(e.currentTarget.value);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && e.ctrlKey) {
              e.preventDefault();
              if (!sender.busy) place();
            }
          }}
        />
      </label>
      <p role="status" aria-label="Lyrics count">
        {lyricsCount(count, frettedSpaces(track, from))}
      </p>
      {words.length > 0 ? (
        <button type="button" disabled={sender.busy} onClick={() => sender.run(() => props.perform('set_lyrics', { track: cursor.track, words: [] }))}>
          Clear all lyrics on this track
        </button>
      ) : null}
    </SongDialogFrame>
  );
}

const CHORD_HINT = 'Shown over the staff from this space on. Names come from the written shapes (from the capo). Empty and OK removes it. One undo step.';

export function ChordNameDialog(props: WordsProps) {
  const { song, cursor } = props;
  const track = song.tracks[cursor.track];
  const chords = listOf(props.project, song, 'chords', cursor.track);
  const here = chords.find((c) => c.space === cursor.s);
  const [text, setText] = useState(here?.text ?? '');
  const [hint, setHint] = useState(CHORD_HINT);
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const apply = (list: Annotation[]) => sender.run(() => props.perform('set_chords', { track: cursor.track, chords: list }));
  const submit = () => {
    const list = chordChange(chords, cursor.s, text);
    if (list === null) return props.close();
    apply(list);
  };
  return (
    <SongDialogFrame id="chord-name-dialog" eyebrow={`TRACK ${cursor.track + 1} · ${positionLabel(song, track, cursor.s).toUpperCase()}`} title="Chord Name" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Chord over this space
        <input
          type="text"
          autoFocus
          maxLength={20}
          placeholder="Am7, G/B, N.C."
          value={text}
          onChange={(e) => {
            setText(e.currentTarget.value);
            setHint(CHORD_HINT);
          }}
        />
      </label>
      <div className="dialog-inline">
        <button
          type="button"
          disabled={sender.busy}
          onClick={() =>
            void props.perform('chord_name_at', { track: cursor.track, space: cursor.s }).then(
              (name) => {
                if (typeof name === 'string' && name !== '') {
                  setText(name.slice(0, 20));
                  setHint(`The notes here make ${name}.`);
                } else setHint("The notes here don't make a chord Tunvale can name; type the name instead.");
              },
              (f: unknown) => sender.setError(errorText(f)),
            )
          }
        >
          Name it from the notes
        </button>
        {here ? (
          <button type="button" disabled={sender.busy} onClick={() => apply(chords.filter((c) => c.space !== cursor.s))}>
            Remove this chord
          </button>
        ) : null}
      </div>
      <p role="status" aria-label="Chord hint" className="muted">
        {hint}
      </p>
    </SongDialogFrame>
  );
}

export function NameChordsDialog(props: WordsProps & { selection: { from: number; to: number } | null; tell(title: string, text: string): void }) {
  const { song, cursor, selection } = props;
  const track = song.tracks[cursor.track];
  const chords = listOf(props.project, song, 'chords', cursor.track);
  const [inSelection, setInSelection] = useState(selection !== null);
  const range = inSelection ? selection : null;
  const label = selection ? rangeLabel(song, track, selection.from, selection.to) : '';
  const inside = chordsInside(chords, range);
  const n = cursor.track + 1;
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const submit = () =>
    sender.run(async () => {
      const reply = (await props.perform('name_chords', { track: cursor.track, from: range?.from ?? null, to: range?.to ?? null })) as { added?: unknown } | null;
      const added = typeof reply?.added === 'number' ? reply.added : 0;
      props.tell('Name All Chords', namedText(added, n, range ? label : 'the whole track'));
    });
  return (
    <SongDialogFrame id="name-chords-dialog" eyebrow={`TRACK ${n}`} title="Name All Chords" ok="Name chords" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <p className="hint">A chord symbol goes over each space where the notes make a chord different from the one before. The symbols already there are replaced. One undo step.</p>
      <fieldset>
        <legend>Where</legend>
        <label className="check">
          <input type="radio" name="name-chords-where" checked={!inSelection} onChange={() => setInSelection(false)} /> The whole track
        </label>
        <label className="check">
          <input type="radio" name="name-chords-where" disabled={!selection} checked={inSelection} onChange={() => setInSelection(true)} /> The selection{selection ? ` (${label})` : ' (nothing selected)'}
        </label>
      </fieldset>
      {inside.length > 0 ? (
        <button type="button" disabled={sender.busy} onClick={() => sender.run(() => props.perform('set_chords', { track: cursor.track, chords: chords.filter((c) => !inside.includes(c)) }))}>
          Clear {counted(inside.length, 'chord symbol')} in {range ? 'the selection' : 'the track'}
        </button>
      ) : null}
    </SongDialogFrame>
  );
}

// Track words text -------------------------------------------------------------------------------

/**
 * The hidden lists of every track's chord symbols and lyrics; when the words change, the tab
 * drawing is told to redraw (`ortle-theme`).
 */
export function TrackWordsText(props: { song: Song; project: unknown }) {
  const { song, project } = props;
  const stored = useRef<Map<string, TrackWords>>(new Map());
  const chords = useMemo(() => trackAnnotations(song, project, 'chords'), [song, project]);
  const lyrics = useMemo(() => trackAnnotations(song, project, 'lyrics'), [song, project]);
  const matches = chords.length === song.tracks.length && song.tracks.length > 0;
  useEffect(() => {
    if (!matches) return;
    const map = trackWordsMap(song, chords, lyrics);
    if (sameWords(map, stored.current)) return;
    stored.current = map;
    window.dispatchEvent(new Event('ortle-theme'));
  }, [song, chords, lyrics, matches]);
  const wordsOf = (i: number): TrackWords => {
    if (matches) return { chords: chords[i] ?? [], lyrics: lyrics[i] ?? [] };
    const t = song.tracks[i]!;
    return stored.current.get(typeof t.id === 'string' && t.id !== '' ? t.id : `#${i}`) ?? { chords: [], lyrics: [] };
  };
  return (
    <div className="track-words-text">
      {song.tracks.map((t, i) => {
        const w = wordsOf(i);
        return (
          <div key={i}>
            <ul aria-label={`Track ${i + 1} chord symbols`}>
              {w.chords.map((c) => (
                <li key={c.space}>
                  {c.text} at {positionLabel(song, t, c.space)}
                </li>
              ))}
            </ul>
            <ul aria-label={`Track ${i + 1} lyrics`}>
              {w.lyrics.map((l) => (
                <li key={l.space}>
                  {l.text} under {positionLabel(song, t, l.space)}
                </li>
              ))}
            </ul>
          </div>
        );
      })}
    </div>
  );
}

// Lesson links -----------------------------------------------------------------------------------

export function LessonLinksDialog(props: { song: Song; rows: readonly LessonRow[]; sections: readonly LessonSection[]; perform: Perform; close(): void }) {
  const { song, sections } = props;
  const [rows, setRows] = useState<LessonRow[]>(() => [...props.rows]);
  const [editing, setEditing] = useState<number | null>(null);
  const empty = { link: '', title: '', teaches: 'song', start: '' };
  const [form, setForm] = useState(empty);
  // Each field's change is made on the form as it then stands, so that two changes that come
  // before the dialog draws again both stay.
  const change = (key: keyof typeof empty) => (e: { currentTarget: { value: string } }) => {
    const value = e.currentTarget.value;
    setForm((f) => ({ ...f, [key]: value }));
  };
  const [problem, setProblem] = useState('');
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const barOf = (space: number) => barAt(song.bars, space) + 1;
  const teaches = (space: number | null) => teachesText(space, sections, barOf);
  const choices = teachesChoices(rows, sections, barOf);
  const addOrUpdate = () => {
    const built = rowFromForm({ link: form.link, title: form.title, teaches: form.teaches === 'song' ? null : Number(form.teaches), start: form.start });
    if ('problem' in built) return setProblem(built.problem);
    setRows((list) => (editing === null ? [...list, built] : list.map((r, i) => (i === editing ? built : r))));
    setEditing(null);
    setForm(empty);
    setProblem('');
  };
  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      addOrUpdate();
    }
  };
  const save = () => {
    if (JSON.stringify(rows) === JSON.stringify(props.rows)) return props.close();
    sender.run(() => props.perform('set_lessons', { lessons: lessonsFromRows(rows) }));
  };
  return (
    <SongDialogFrame id="lesson-links-dialog" eyebrow="SONG" title="Lesson Links" ok="Save links" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={save}>
      <p id="lesson-links-how" className="hint">
        Link your YouTube lessons to this tab. Each link can teach one section or the whole song, from a time in the video. While you practise, <b>▶ Watch the lesson</b> opens the lesson for the section you're on in your browser. Links are saved with the song and go along in share packages.
      </p>
      {rows.length === 0 ? (
        <p className="hint lesson-empty">No lessons linked yet.</p>
      ) : (
        <ul className="lesson-list" aria-label="Lesson links">
          {rows.map((r, i) => {
            const from = r.at > 0 ? formatStartTime(r.at) : '';
            return (
              <li key={i} className={editing === i ? 'editing' : undefined} aria-label={`${r.title}, ${teaches(r.space)}${from ? `, from ${from}` : ''}`}>
                <span className="lesson-play" aria-hidden="true">
                  ▶
                </span>
                <span className="lesson-text">
                  <b>{r.title}</b>{' '}
                  <small>
                    {teaches(r.space)}
                    {from ? ` · from ${from}` : ''} · {shortLink(r.videoId).replace(/^https:\/\//, '')}
                  </small>
                </span>
                <button
                  type="button"
                  aria-label={`Edit ${r.title}`}
                  disabled={sender.busy}
                  onClick={() => {
                    setEditing(i);
                    setProblem('');
                    setForm({ link: r.url, title: r.title, teaches: r.space === null ? 'song' : String(r.space), start: formatStartTime(r.at) });
                  }}
                >
                  Edit
                </button>
                <button
                  type="button"
                  aria-label={`Remove ${r.title}`}
                  disabled={sender.busy}
                  onClick={() => {
                    setRows((list) => list.filter((_, j) => j !== i));
                    if (editing === i) {
                      setEditing(null);
                      setForm(empty);
                    } else if (editing !== null && editing > i) setEditing(editing - 1);
                  }}
                >
                  Remove
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <fieldset className="lesson-form">
        <legend>{editing === null ? 'Add a link' : `Edit "${rows[editing]?.title ?? ''}"`}</legend>
        <label>
          YouTube link
          <input type="text" inputMode="url" autoFocus placeholder={EXAMPLE_SHORT} value={form.link} onKeyDown={onEnter} onChange={change('link')} />
        </label>
        <label>
          Title
          <input type="text" aria-label="Lesson title" placeholder="Lesson" maxLength={120} value={form.title} onKeyDown={onEnter} onChange={change('title')} />
        </label>
        <label>
          Teaches
          <select value={form.teaches} onChange={change('teaches')}>
            <option value="song">The whole song</option>
            {choices.map((c) => (
              <option key={c.space} value={String(c.space)}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Starts at (mm:ss)
          <input type="text" className="lesson-time" aria-label="Starts at" placeholder="0:00" value={form.start} onKeyDown={onEnter} onChange={change('start')} />
        </label>
        {sections.length === 0 ? <p className="hint">Name the song's sections (Insert &gt; Section…) to link a lesson to a verse, a solo or a riff.</p> : null}
        {problem ? (
          <p className="dialog-error" role="alert" aria-label="Link problem">
            {problem}
          </p>
        ) : null}
        <div className="dialog-inline">
          <button type="button" disabled={sender.busy} onClick={addOrUpdate}>
            {editing === null ? 'Add link' : 'Update link'}
          </button>
          {editing !== null ? (
            <button
              type="button"
              onClick={() => {
                setEditing(null);
                setForm(empty);
                setProblem('');
              }}
            >
              Cancel edit
            </button>
          ) : null}
        </div>
      </fieldset>
      <p className="muted">Save keeps every change as one undo step. The video plays on YouTube, not inside Tunvale.</p>
    </SongDialogFrame>
  );
}

// Lead sheet -------------------------------------------------------------------------------------

export function LeadSheetDialog(props: { song: Song; cursorTrack: number; shell: Pick<Shell, 'saveDialog' | 'command' | 'tell'>; close(): void }) {
  const { song } = props;
  const offered = song.tracks.flatMap((t, i) => (t.percussion ? [] : [i]));
  const [track, setTrack] = useState(offered.includes(props.cursorTrack) ? props.cursorTrack : (offered[0] ?? 0));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const setFailure = sender.setError;
  // The chosen track's lead sheet; one for a track chosen before is dropped.
  const sheet = useCommand('lead_sheet', { track });
  const preview = sheet.loading || sheet.error ? null : sheet.value;
  useEffect(() => setFailure(sheet.error), [sheet.error, setFailure]);
  const asking = useRef(false);
  const submit = async () => {
    if (asking.current) return;
    asking.current = true;
    const path = await props.shell.saveDialog({ defaultPath: `${exportTitle(song)} - lead sheet.txt`, filters: [{ name: 'Text file', extensions: ['txt'] }] }).catch((f: unknown) => {
      sender.setError(errorText(f));
      return null;
    });
    asking.current = false;
    // Without a path the dialog stays open.
    if (path === null) return;
    sender.run(async () => {
      await props.shell.command('save_lead_sheet', { track, path });
      void props.shell.tell(savedText(path), { title: 'Export Lead Sheet' }).catch(() => null);
    });
  };
  return (
    <SongDialogFrame id="lead-sheet-dialog" eyebrow="FILE" title="Export Lead Sheet" ok="Choose where to save…" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={() => void submit()}>
      <label>
        Track
        <select value={String(track)} onChange={(e) => setTrack(Number(e.currentTarget.value))}>
          {offered.map((i) => (
            <option key={i} value={String(i)}>
              {i + 1}. {song.tracks[i]!.name}
            </option>
          ))}
        </select>
      </label>
      <p className="hint">Title, artist, tempo and capo, then each section with the chord names over the syllables they fall on (a chord line by bars where there are no words). Add words with Song &gt; Lyrics… and chords with Song &gt; Name All Chords….</p>
      <pre className="lead-sheet-preview" aria-label="Lead sheet preview" tabIndex={0}>
        {preview ?? 'Reading the lead sheet…'}
      </pre>
    </SongDialogFrame>
  );
}
