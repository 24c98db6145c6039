// The open document as the back end sends it: {song, status}. The front end reads the fields
// below and keeps one copy per studio window.

import type { EffectKindJson } from '../generated/commands';

export interface DocumentStatus {
  path: string | null;
  kind?: unknown;
  dirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  /** Rises with every content change. */
  revision: number;
  /** Set when the file came from an older format. */
  upgradedFrom?: unknown;
  /** Tracks on the internal clipboard, 0 when it is empty. */
  clipboardTracks: number;
  /** The document holds things a tablature file cannot keep. */
  projectOnly: boolean;
  /** The identity of the open document; a new or reopened document has a new one. */
  docId: number;
  /** Changes whenever anything the front end shows changes. */
  stamp: string;
}

export interface SongNote {
  s: number;
  g: number;
  fret?: number;
  t: string;
  fx?: string;
  vel?: number;
  plays?: unknown;
}

export interface SongTrack {
  id: unknown;
  name: string;
  strings: number;
  spaceCount: number;
  x: number[];
  notes: SongNote[];
  looseEffects?: Array<[number, number, string]>;
  /** Track effect changes: the space, the letter drawn, the readable detail and the kind of change (the back end names every one by the `edit` command's effect kinds). */
  effects?: Array<{ s: number; letter: string; detail?: string; kind: EffectKindJson; value?: number }>;
  automation?: Array<{ s: number; effect: unknown; param: unknown; value: number; ramp: unknown; detail?: string }>;
  regions?: Array<{ from: number; to: number; spaces: number; inTimeOf: number }>;
  topText?: Array<[number, string]>;
  bottomText?: Array<[number, string]>;
  hasTopText?: boolean;
  hasBottomText?: boolean;
  highestFret?: number;
  labels?: string[];
  openKeys?: number[];
  percussion?: boolean;
  settings?: { volume: number; pan: number; kind?: { type?: string; strings?: number }; [key: string]: unknown };
}

export interface Song {
  path?: string | null;
  title: string;
  artist: string;
  length: number;
  tempo: number;
  tempoMap?: Array<[number, number]>;
  bars: Array<{ space: number; double?: boolean; openRepeat?: boolean; closeRepeat?: number | null }>;
  warnings?: string[];
  tracks: SongTrack[];
}

export interface DocumentView {
  song: Song;
  status: DocumentStatus;
}

/** The payload of `document-changed`. */
export interface Announcement {
  docId: unknown;
  stamp: unknown;
  shared?: unknown;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** True for a reply that carries a document: an object with a song and a status. */
export function isDocumentView(value: unknown): value is DocumentView {
  return isRecord(value) && isRecord(value.song) && isRecord(value.status);
}

/** Whether a copy already is at an announcement (same document, same stamp). */
export function isAt(view: DocumentView | null, mark: { docId: unknown; stamp: unknown } | null): boolean {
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
