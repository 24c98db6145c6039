// The window title and the header's title block: the song's display name, dirty marks, the
// artist, track and bar counts.

import type { StudioRole } from '../document/flows';
import type { DocumentView, Song } from '../document/types';

/** The song's title trimmed, else the file name without ".kve", ".tnv" or ".ortle", else "Untitled". */
export function displayName(song: Pick<Song, 'title' | 'path'> | null, path: string | null = song?.path ?? null): string {
  const title = (song?.title ?? '').trim();
  if (title !== '') return title;
  if (path) {
    const name = path.slice(path.lastIndexOf('/') + 1).replace(/\.(kve|tnv|ortle)$/i, '');
    if (name !== '') return name;
  }
  return 'Untitled';
}

export function windowTitle(role: StudioRole, doc: DocumentView | null): string {
  const dirty = doc?.status.dirty ? '• ' : '';
  const place = role === 'mixer' ? 'Mixer · ' : role === 'arrangement' ? 'Score & Arrangement · ' : '';
  const name = doc ? `${displayName(doc.song, doc.status.path)} - ` : '';
  return `${dirty}${place}${name}Tunvale`;
}

export interface TitleBlock {
  name: string;
  meta: string;
  tooltip: string;
}

/** The header's title block; null without a song ("No song open"). */
export function titleBlock(doc: DocumentView | null, themeName: string): TitleBlock | null {
  if (!doc) return null;
  const { song, status } = doc;
  const tracks = song.tracks.length;
  const bars = Math.max(0, song.bars.length - 1);
  return {
    name: `${status.dirty ? '• ' : ''}${displayName(song, status.path)}`,
    meta: `${song.artist.trim() || 'Unknown artist'} · ${tracks} ${tracks === 1 ? 'track' : 'tracks'} · ${bars} bars${status.dirty ? ' · unsaved' : ''}`,
    tooltip: `${status.path ?? ''}\nTheme: ${themeName}`,
  };
}
