// The chrome around the workspace: the status bar, the start card shown without a song, the Go
// to bar dialog, the main toolbar and the reconnecting notice.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Song, SongTrack } from '../document/types';
import type { EditOperation } from '../generated/commands';
import { keyInParentheses, shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { noteName } from '../mirror/format';
import { useFocusTrap } from '../shell/focusTrap';
import { onTextLine, type Cursor } from '../tab/cursor';
import { barAt } from '../tab/geometry';
import { noteAt } from '../tab/notes';
import { PopoverButton } from '../transport/controls';
import { NoteVelocityForm } from '../song/EffectDialogs';
import { noteVelocity, velocityButton } from '../song/effects';
import { songFileName } from './menus';

// Status bar ---------------------------------------------------------------------------------

/** A track's name without a leading "track" and number (and one separator), or "" when nothing remains. */
export function shortTrackName(name: string): string {
  const rest = name.replace(/^\s*track\s*\d+\s*(?:[-–:·]\s*)?/i, '').trim();
  return rest;
}

/** What the status bar says about the cursor's cell. */
export function cellText(track: SongTrack, cursor: Cursor): { place: string; cell: string } {
  const line = onTextLine(track, cursor.g);
  if (line !== null) return { place: `${line === 'top' ? 'Top' : 'Bottom'} text line`, cell: 'Type text' };
  const name = track.labels?.[cursor.g] ?? '';
  const place = `String ${cursor.g + 1}${name ? ` (${name})` : ''}`;
  const note = noteAt(track, cursor.s, cursor.g);
  const open = track.openKeys?.[cursor.g];
  const named = (fret: number) => (typeof open === 'number' ? noteName(open + fret) : '');
  if (note?.t === 'x') return { place, cell: 'Muted string' };
  if (note?.t === '*') return { place, cell: 'Stop string' };
  if (note && typeof note.fret === 'number') {
    const n = named(note.fret);
    return { place, cell: `Fret ${note.fret}${n ? ` = ${n}` : ''}` };
  }
  const n = named(0);
  return { place, cell: `Open${n ? ` ${n}` : ''}` };
}

export function zoomTitle(keys?: KeyStore): string {
  const zoomIn = shownKeys('view.zoomIn', keys);
  return `Zoom (Ctrl + wheel${zoomIn ? `, ${zoomIn} / ${shownKeys('view.zoomOut', keys)}` : ''})`;
}

export function StatusBar(props: {
  song: Song | null;
  cursor: Cursor;
  zoom: number;
  setZoom: (zoom: number) => void;
  recording: boolean;
  countingIn: boolean;
  recordStatus: string;
  keys?: KeyStore;
  /** Sends the velocity form's edit; without it the velocity shows but cannot be changed. */
  editVelocity?(edits: EditOperation[]): Promise<unknown>;
  busy?: boolean;
  /** The prompt to add a first section, while the song has none. */
  sectionPrompt?: ReactNode;
}) {
  const { song, cursor } = props;
  const track = song?.tracks[cursor.track];
  const percent = Math.round(props.zoom * 100);
  let left: React.ReactNode = 'Ready to open a song';
  let velocityControl: React.ReactNode = null;
  if (song && track) {
    const short = shortTrackName(track.name);
    const bar = barAt(song.bars, track.x[cursor.s] ?? 0) + 1;
    const { place, cell } = cellText(track, cursor);
    const note = onTextLine(track, cursor.g) === null ? noteAt(track, cursor.s, cursor.g) : undefined;
    const velocity = note ? noteVelocity(note) : null;
    // Outside the clipped left part, so that its popover can open over the status bar.
    velocityControl =
      velocity && note ? (
        props.editVelocity ? (
          <PopoverButton label="Velocity" title="The cursor note's velocity" up align="right" buttonClassName="velocity" button={velocityButton(velocity)}>
            <NoteVelocityForm note={note} track={cursor.track} disabled={props.busy === true} onEdit={props.editVelocity} />
          </PopoverButton>
        ) : (
          <button type="button" className="velocity" disabled title="Note velocity">
            {velocityButton(velocity)}
          </button>
        )
      ) : null;
    left = (
      <>
        <strong title={track.name}>Track {cursor.track + 1}</strong>
        {short ? <span>{short}</span> : null}
        <span>Bar {bar}</span>
        <span>{place}</span>
        <span>{cell}</span>
      </>
    );
  }
  return (
    <footer className="status" aria-live="polite">
      <span className="status-left">
        {left}
        {props.recording ? <span>{props.countingIn ? 'Count-in…' : 'Recording…'}</span> : null}
        {props.recordStatus ? <span className="record-status">{props.recordStatus}</span> : null}
      </span>
      {velocityControl ? <span className="status-velocity">{velocityControl}</span> : null}
      {song && props.sectionPrompt ? <span className="status-section">{props.sectionPrompt}</span> : null}
      <span className="status-zoom" title={zoomTitle(props.keys)}>
        Zoom{' '}
        <input type="range" aria-label="Zoom" min={60} max={200} value={percent} onChange={(e) => props.setZoom(Number(e.target.value) / 100)} /> {percent}%
      </span>
    </footer>
  );
}

// Start card ----------------------------------------------------------------------------------

export function StartCard(props: { recent: readonly string[]; keys?: KeyStore; onOpen: () => void; onRecent: (index: number) => void; onRecording: () => void; onGuitar?: () => void; busy: boolean }) {
  const openKey = shownKeys('file.open', props.keys);
  return (
    <div className="empty-screen start-screen">
      <div className="start-mark" aria-hidden="true">
        ≋
      </div>
      <div className="eyebrow">MAKE ROOM FOR THE MUSIC</div>
      <h1>Pick up where you left off.</h1>
      <div className="start-cards" role="group" aria-label="Start">
        <button
          type="button"
          className="start-card"
          title={`Open a song: Kelvane (.kve), Tunvale (.tnv), Guitar Pro, MusicXML, MIDI or text tab${keyInParentheses('file.open', props.keys)}`}
          disabled={props.busy}
          onClick={props.onOpen}
        >
          <strong>Open a song</strong>
          <span>A Kelvane file, Guitar Pro, MusicXML, MIDI or text tab</span>
          {openKey ? <kbd>{openKey}</kbd> : null}
        </button>
        <button
          type="button"
          className="start-card"
          title="Plug in your guitar, hear it through a rig, tune up, then play along with a song (Help > Set up my guitar)"
          disabled={props.busy || !props.onGuitar}
          onClick={props.onGuitar}
        >
          <strong>Start with my guitar</strong>
          <span>Plug in, hear it through a rig, tune up, play along</span>
        </button>
        <button type="button" className="start-card" title="A new song with your recording on an audio track, to loop and slow down" disabled={props.busy} onClick={props.onRecording}>
          <strong>Play along with a recording</strong>
          <span>Bring in a WAV, loop it and slow it down</span>
        </button>
      </div>
      <p className="muted">or drop a .kve file anywhere in the window</p>
      {props.recent.length > 0 ? (
        <div className="start-recent">
          {props.recent.slice(0, 3).map((path, i) => (
            <button key={path} type="button" title={path} disabled={props.busy} onClick={() => props.onRecent(i)}>
              {songFileName(path)}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

// Go to bar -----------------------------------------------------------------------------------

/** The bar a typed number goes to: its whole part (1 when not a number), within 1…bar count. */
export function goToBarNumber(text: string, bars: number): number {
  const value = Math.trunc(Number(text));
  const n = Number.isFinite(value) && text.trim() !== '' ? value : 1;
  return Math.min(Math.max(1, bars), Math.max(1, n));
}

export function GoToBarDialog(props: { song: Song; current: number; onGo: (bar: number) => void; onClose: () => void }) {
  const bars = Math.max(1, props.song.bars.length - 1);
  const [text, setText] = useState(String(props.current));
  const field = useRef<HTMLInputElement | null>(null);
  useFocusTrap(true);
  useEffect(() => {
    field.current?.select();
  }, []);
  return (
    <div className="scrim">
      <form
        className="dialog go-to-bar"
        noValidate
        aria-label="Go to bar"
        onSubmit={(e) => {
          e.preventDefault();
          props.onGo(goToBarNumber(text, bars));
        }}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <div className="eyebrow">NAVIGATE SCORE</div>
        <h2>Go to bar</h2>
        <label>
          Bar number <input ref={field} type="number" min={1} max={bars} value={text} onChange={(e) => setText(e.target.value)} autoFocus />
        </label>
        <p className="muted">
          1–{bars} · {props.song.title}
        </p>
        <div className="dialog-buttons">
          <button type="button" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="primary">
            Go to bar
          </button>
        </div>
      </form>
    </div>
  );
}

// Main toolbar --------------------------------------------------------------------------------

export function MainToolbar(props: {
  hasSong: boolean;
  busy: boolean;
  hasSelection: boolean;
  canUndo: boolean;
  playing: boolean;
  keys?: KeyStore;
  run: (id: string) => void;
  record: () => void;
  /** The add-track control, beside Track Properties. */
  addTrack?: ReactNode;
}) {
  const k = (id: string) => keyInParentheses(id, props.keys);
  const b = (text: string, title: string, id: string, enabled: boolean, className?: string) => (
    <button type="button" className={className} title={`${title}${k(id)}`} aria-label={title} disabled={!enabled} onClick={() => props.run(id)}>
      {text}
    </button>
  );
  const sep = (n: number) => <span key={`s${n}`} className="toolbar-separator" role="separator" />;
  return (
    <div className="toolbar header-toolbar" role="toolbar" aria-label="Toolbar">
      {b('✚', 'New song', 'file.new', !props.busy)}
      {b('▤', 'Open song', 'file.open', true)}
      {b('💾', 'Save', 'file.save', props.hasSong && !props.busy)}
      {sep(1)}
      {b('𝐓', 'Title & Comments', 'song.title', props.hasSong)}
      {sep(2)}
      {b('✂', 'Cut', 'edit.cut', props.hasSelection)}
      {b('⧉', 'Copy', 'edit.copy', props.hasSelection)}
      {b('📋', 'Paste', 'edit.paste', props.hasSong)}
      {b('↶', 'Undo', 'edit.undo', props.canUndo)}
      {sep(3)}
      {b('⚙', 'Track Properties', 'song.trackProps', props.hasSong)}
      {props.addTrack}
      {sep(4)}
      {b('▶', 'Play this track', 'play.track', props.hasSong)}
      {b('▶▶', 'Play all tracks', 'play.all', props.hasSong, props.playing ? 'active' : undefined)}
      {b('■', 'Stop', 'play.stop', true)}
      {sep(5)}
      <button type="button" className="record" title={`Record${k('play.record')}`} aria-label="Record" onClick={props.record}>
        ●
      </button>
    </div>
  );
}

/** The header's small toolbar while the main toolbar is hidden: the add-track control alone. */
export function AddTrackToolbar(props: { children: ReactNode }) {
  return (
    <div className="toolbar add-track-toolbar" role="toolbar" aria-label="Toolbar">
      {props.children}
    </div>
  );
}

// Reconnecting notice -------------------------------------------------------------------------

export function ReconnectNotice(props: { deviceName: string; error: string; onChooseDevice?(): void }) {
  return (
    <div className="notice" role="status">
      <span>
        Reconnecting to {props.deviceName || 'your audio device'}…{props.error ? <small className="reconnect-detail"> {props.error}</small> : null}
      </span>
      <button type="button" disabled={!props.onChooseDevice} onClick={() => props.onChooseDevice?.()}>
        Choose another device
      </button>
    </div>
  );
}
