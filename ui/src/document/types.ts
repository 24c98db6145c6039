// The open document as the back end sends it: {song, status}, in the declared records of the
// generated client. The front end keeps one copy per studio window. The song and its tracks are
// typed as the declared views with the members past the few every song has left optional, so
// that a song the page makes itself (an empty one before the first document, a test's) need not
// spell out every setting; a reply always carries them all.

import type { BarLineView, DocStatus, DocumentChanged, NoteView, SongView, TrackView } from '../generated/commands';

/** The document's status; its path is always written, null while the document has none. */
export type DocumentStatus = DocStatus & { path: string | null };

export type SongNote = NoteView;

/** A track of the song view; the members after its grid and notes may be left out. */
export type SongTrack = Pick<TrackView, 'id' | 'name' | 'strings' | 'spaceCount' | 'x' | 'notes'> & Partial<TrackView>;

/** A bar line of the song view; the marks other than its space may be left out. */
export type SongBar = Pick<BarLineView, 'space'> & Partial<BarLineView>;

/** The song view; the members other than its title, length, tempo, bars and tracks may be left out. */
export type Song = Pick<SongView, 'title' | 'artist' | 'length' | 'tempo'> &
  Partial<Omit<SongView, 'path' | 'bars' | 'tracks'>> & { path?: string | null; bars: SongBar[]; tracks: SongTrack[] };

export interface DocumentView {
  song: Song;
  status: DocumentStatus;
}

/** Where a document stands: its identity and stamp, as `document-changed` and the status give them. */
export type DocumentMark = Pick<DocumentChanged, 'docId' | 'stamp'>;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** True for a reply that carries a document: an object with a song and a status. */
export function isDocumentView(value: unknown): value is DocumentView {
  return isRecord(value) && isRecord(value.song) && isRecord(value.status);
}

/** Whether a copy already is at an announcement (same document, same stamp). */
export function isAt(view: DocumentView | null, mark: DocumentMark | null): boolean {
  return view !== null && mark !== null && view.status.docId === mark.docId && view.status.stamp === mark.stamp;
}

/** One clip of the arrangement by its kind, track and id: what the arrangement selects and what a
 *  clip dragged out of it carries to the other views. */
export type ClipKind = 'audio' | 'midi';

export interface ClipRef {
  kind: ClipKind;
  track: string;
  clip: string;
}
