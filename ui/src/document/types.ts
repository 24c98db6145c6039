// The open document as the back end sends it: {song, status}, in the declared records of the
// generated client. The front end keeps one copy per studio window.

import type { BarLineView, DocStatus, DocumentChanged, NoteView, SongView, TrackView } from '../generated/commands';

/** The document's status; its path is always written, null while the document has none. */
export type DocumentStatus = DocStatus & { path: string | null };

export type SongNote = NoteView;

export type SongTrack = TrackView;

export type SongBar = BarLineView;

export type Song = SongView;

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
