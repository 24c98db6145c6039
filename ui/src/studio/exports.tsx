// The File menu's MusicXML export and share package, and the control bar's song key: the flows
// that ask where to save, the share-package dialog, and the key indicator with its scales.

import type { KeyEstimate } from '../generated/commands';
import { useEffect, useRef, useState } from 'react';
import type { Song } from '../document/types';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { savedText } from '../shell/notices';
import { PopoverButton } from '../transport/controls';
import { displayName } from './title';

export { savedText };

/** The song's display name with every run of characters file names cannot hold made one "_". */
export function safeTitle(song: Pick<Song, 'title' | 'path'> | null): string {
  return displayName(song).replace(/[\\/:*?"<>|]+/g, '_');
}

/** Asks where to save, exports, and tells what was saved; cancelling does nothing. Whether the file was written. */
export async function exportMusicXml(shell: Pick<Shell, 'saveDialog' | 'command' | 'tell'>, song: Pick<Song, 'title' | 'path'>): Promise<boolean> {
  const path = await shell.saveDialog({ defaultPath: `${safeTitle(song)}.musicxml`, filters: [{ name: 'MusicXML score', extensions: ['musicxml'] }] });
  if (path === null) return false;
  // The reply names what the score could not show.
  const notCarried = await shell.command('export_musicxml', { path });
  await shell.tell(savedText(path, notCarried), { title: 'Export MusicXML' });
  return true;
}

// Share package ----------------------------------------------------------------------------------

const openers = new Set<() => void>();

/** Opens every mounted share-package dialog (the File menu's "Share package…"). */
export function openShareDialogs(): void {
  for (const open of [...openers]) open();
}

/** The tags text split at commas, trimmed, with the empty parts dropped. */
export function splitTags(text: string): string[] {
  return text
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');
}

export const DESCRIPTION_MAX = 2000;
const DIFFICULTIES: Array<[number, string]> = [
  [0, 'Not rated'],
  [1, '1 (beginner)'],
  [2, '2'],
  [3, '3'],
  [4, '4'],
  [5, '5 (expert)'],
];

export function ShareDialogHost(props: { shell: Pick<Shell, 'saveDialog' | 'command' | 'commandReading' | 'tell'>; song: Song | null; onError(text: string): void }) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const opener = () => setOpen(true);
    openers.add(opener);
    return () => void openers.delete(opener);
  }, []);
  if (!open || !props.song) return null;
  return <ShareDialog {...props} song={props.song} onClose={() => setOpen(false)} />;
}

function ShareDialog(props: { shell: Pick<Shell, 'saveDialog' | 'command' | 'commandReading' | 'tell'>; song: Song; onError(text: string): void; onClose(): void }) {
  const [description, setDescription] = useState('');
  const [difficulty, setDifficulty] = useState(0);
  const [tags, setTags] = useState('');
  const [original, setOriginal] = useState(true);
  const [packaging, setPackaging] = useState(false);
  const running = useRef(false);
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  useFocusTrap(true);

  const pack = async () => {
    if (running.current) return;
    running.current = true;
    setPackaging(true);
    try {
      const dest = await props.shell.saveDialog({ defaultPath: `${safeTitle(props.song)}.tnvpkg`, filters: [{ name: 'Tunvale share package', extensions: ['tnvpkg'] }] });
      if (dest === null) return;
      const info = { description: description.trim(), difficulty: difficulty === 0 ? null : difficulty, tags: splitTags(tags), original };
      const { containsAi: ai } = await props.shell.command('share_package', { dest, info, audioFiles: [] });
      if (!gone.current) props.onClose();
      await props.shell.tell(`Saved ${dest}.${ai ? '\n\nIt is marked AI-assisted.' : ''}`, { title: 'Share package' });
    } catch (failure) {
      props.onError(errorText(failure));
    } finally {
      running.current = false;
      if (!gone.current) setPackaging(false);
    }
  };

  return (
    <div className="scrim">
      <section
        className="dialog share-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Package this song"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          if (!running.current) props.onClose();
        }}
      >
        <div className="eyebrow">SHARE PACKAGE</div>
        <h2>Package this song</h2>
        <p className="muted">One file with the song, its Tunvale settings and its audio, to send or (later) upload to the Hub. Nothing is sent anywhere now.</p>
        <label className="share-field">
          Description
          <textarea maxLength={DESCRIPTION_MAX} value={description} onChange={(e) => setDescription(e.currentTarget.value.slice(0, DESCRIPTION_MAX))} />
        </label>
        <label className="share-field">
          Difficulty
          <select value={difficulty} onChange={(e) => setDifficulty(Number(e.currentTarget.value))}>
            {DIFFICULTIES.map(([n, text]) => (
              <option key={n} value={n}>
                {text}
              </option>
            ))}
          </select>
        </label>
        <label className="share-field">
          Tags (commas between)
          <input type="text" placeholder="prog, drop D" value={tags} onChange={(e) => setTags(e.currentTarget.value)} />
        </label>
        <label className="share-check">
          <input type="checkbox" checked={original} onChange={(e) => setOriginal(e.currentTarget.checked)} /> I wrote this song
        </label>
        <div className="dialog-buttons">
          <button type="button" disabled={packaging} onClick={props.onClose}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={packaging} onClick={() => void pack()}>
            {packaging ? 'Packaging…' : 'Choose where to save…'}
          </button>
        </div>
      </section>
    </div>
  );
}

// Song key ---------------------------------------------------------------------------------------


export const KEY_DELAY_MS = 400;
/** Below this confidence the key shows with a question mark. */
export const UNSURE_BELOW = 0.1;

/** The control bar's song key: asked 400 ms after the song's path or revision last changed. */
export function SongKey(props: { shell: Pick<Shell, 'command'>; path: string | null; docId: number; revision: number }) {
  const [result, setResult] = useState<KeyEstimate | null>(null);
  const [failure, setFailure] = useState('');
  const song = `${props.docId}\u0000${props.path ?? ''}`;
  const current = useRef(song);
  current.current = song;
  useEffect(() => {
    setResult(null);
    setFailure('');
  }, [song]);
  useEffect(() => {
    let cancelled = false;
    const asked = song;
    const timer = setTimeout(() => {
      props.shell.command('song_key').then(
        (reply) => {
          if (cancelled || current.current !== asked) return;
          // A song without a key answers an empty key.
          const estimate = reply.key === '' ? null : reply;
          setResult(estimate);
          setFailure(estimate ? '' : 'The song has no key to tell.');
        },
        (f: unknown) => {
          if (cancelled || current.current !== asked) return;
          setResult(null);
          setFailure(errorText(f));
        },
      );
    }, KEY_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [song, props.revision]);

  if (failure !== '' && !result) {
    return (
      <span className="signature song-key failed" title={failure}>
        <b>—</b> <small>KEY</small>
      </span>
    );
  }
  if (!result) return null;
  const unsure = result.confidence < UNSURE_BELOW;
  return (
    <PopoverButton
      label="Scales for this key"
      title="Scales that suit this key"
      buttonClassName="signature song-key"
      className="song-key-wrap"
      button={
        <>
          <b>{result.key}</b>
          {unsure ? '?' : ''} <small>KEY</small>
        </>
      }
    >
      <div className="key-popover">
        <div className="eyebrow">{`SCALES TO PLAY OVER ${result.key.toUpperCase()}`}</div>
        <ul className="key-scales">
          {result.scales.map((s) => (
            <li key={s.name}>
              <b>{s.name}</b> {s.notes.join(' · ')}
            </li>
          ))}
        </ul>
        <hr />
        <div className="eyebrow">{unsure ? 'IT COULD ALSO BE' : 'NEXT LIKELY KEYS'}</div>
        <p>{result.alternatives.join(' · ')}</p>
        <p className="muted">From the song&apos;s notes (drums left out).</p>
      </div>
    </PopoverButton>
  );
}
