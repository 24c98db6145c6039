// The detected chords of an audio or MIDI clip, to check, rename and put on a tab track as
// chord symbols. Detection is read again on every clip or song change and on a retry.

import { useEffect, useRef, useState } from 'react';
import type { Song } from '../document/types';
import type { DetectedChord } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { isRecord } from '../settings/store';
import { fixed } from './model';
import type { ToolsClient } from './toolsClient';

export const CHORD_TEXTS = {
  detecting: 'Detecting chords…',
  none: 'No chord changes found in this clip.',
  audioNote: 'Audio chords are suggestions. Check each name before applying; low fit is marked for review.',
  replaces: 'Replaces chord symbols from the first detected change to the last on the selected track. Undo restores them.',
  noTrack: 'Add a notation track in Score before applying chords.',
  changed: 'The document changed. Detect chords again before applying.',
} as const;

/** A detected change: the detection's own record (sent back as it came), its name editable. */
interface Chord {
  record: DetectedChord;
  seconds: number;
  name: string;
  fit: number;
}

function toChords(reply: DetectedChord[]): Chord[] {
  return reply.map((c) => ({ record: c, seconds: c.seconds, name: c.name, fit: c.fit }));
}

/** The document's identity and content stamp: a replaced document has another docId. */
function docIdOf(client: ToolsClient): unknown {
  const doc = client.document;
  return isRecord(doc) && isRecord(doc.status) ? doc.status.docId : null;
}

export function ChordReview(props: { song: Song; shell: Pick<Shell, 'command'>; client: ToolsClient; kind: 'audio' | 'midi'; clip: string; close(): void }) {
  const { song, shell, client, kind, clip } = props;
  const [chords, setChords] = useState<Chord[] | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [target, setTarget] = useState(-1);
  const [retry, setRetry] = useState(0);
  const detectedIn = useRef<unknown>(null);
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );

  useEffect(() => {
    let stale = false;
    setChords(null);
    setError('');
    const docId = docIdOf(client);
    shell.command(kind === 'audio' ? 'audio_clip_chords' : 'midi_clip_chords', { clip }).then(
      (reply) => {
        if (stale) return;
        detectedIn.current = docId;
        setChords(toChords(reply));
      },
      (failure: unknown) => {
        if (!stale) setError(errorText(failure));
      },
    );
    return () => {
      stale = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [clip, kind, song, retry]);

  const tabTracks = song.tracks.map((t, index) => ({ index, name: t.name }));
  const valid = !busy && chords !== null && chords.length > 0 && chords.every((c) => c.name.trim() !== '') && tabTracks.length > 0 && target >= 0;

  const apply = async () => {
    if (!valid || !chords) return;
    if (docIdOf(client) !== detectedIn.current) {
      setError(CHORD_TEXTS.changed);
      return;
    }
    setBusy(true);
    setError('');
    try {
      await client.command({ name: 'put_chords_on_track', args: { track: target, chords: chords.map((c) => ({ ...c.record, name: c.name.trim() })) } });
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    } finally {
      if (!gone.current) setBusy(false);
    }
  };

  return (
    <section className="chord-review" aria-label="Detected chords">
      <div className="arrange-toolbar">
        <strong>DETECTED CHORDS</strong>
        <button type="button" onClick={props.close}>
          Close chords
        </button>
      </div>
      {kind === 'audio' ? <p className="muted">{CHORD_TEXTS.audioNote}</p> : null}
      {chords === null && !error ? <p role="status">{CHORD_TEXTS.detecting}</p> : null}
      {error ? (
        <p role="alert">
          {error}
          {chords === null ? (
            <>
              {' '}
              <button type="button" onClick={() => setRetry((n) => n + 1)}>
                Retry detection
              </button>
            </>
          ) : null}
        </p>
      ) : null}
      {chords !== null && chords.length === 0 ? <p>{CHORD_TEXTS.none}</p> : null}
      {chords !== null && chords.length > 0 ? (
        <>
          <table className="chord-review-list">
            <thead>
              <tr>
                <th>Song time</th>
                <th>Chord name</th>
                {kind === 'audio' ? <th>Fit</th> : null}
              </tr>
            </thead>
            <tbody>
              {chords.map((c, i) => (
                <tr key={i}>
                  <td>{fixed(c.seconds)} s</td>
                  <td>
                    <input
                      required
                      aria-label={`Chord ${i + 1} name`}
                      value={c.name}
                      onChange={(e) => {
                        const name = e.target.value;
                        setChords((list) => list && list.map((x, j) => (j === i ? { ...x, name } : x)));
                      }}
                    />
                  </td>
                  {kind === 'audio' ? (
                    <td>
                      {Math.round(c.fit * 100)}%{c.fit < 0.7 ? ' · Review' : ''}
                    </td>
                  ) : null}
                </tr>
              ))}
            </tbody>
          </table>
          <p className="muted">{CHORD_TEXTS.replaces}</p>
          {tabTracks.length === 0 ? (
            <p>{CHORD_TEXTS.noTrack}</p>
          ) : (
            <label>
              Put on tab{' '}
              <select aria-label="Chord destination track" value={target} onChange={(e) => setTarget(Number(e.target.value))}>
                <option value={-1}>Choose a notation track</option>
                {tabTracks.map((t) => (
                  <option key={t.index} value={t.index}>
                    {t.index + 1}. {t.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          <button type="button" disabled={!valid} onClick={() => void apply()}>
            Apply chord symbols
          </button>
        </>
      ) : null}
    </section>
  );
}
