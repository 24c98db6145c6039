// What the Hub's song and artist pages share: the song cover and card, the card grid, the
// artist avatar, and the names of difficulties and kinds of song.

import type { SongSummary } from './readers';
import { useHubNavigation } from './HubSection';

/** The style sheet's cover palettes; a colour the Hub names outside them gets the first. */
export const PALETTES = ['teal', 'amber', 'violet', 'rust', 'blue', 'olive'] as const;

export function paletteClass(color: unknown): string {
  const known = (PALETTES as readonly string[]).includes(color as string);
  return `palette-${known ? (color as string) : PALETTES[0]}`;
}

export const DIFFICULTY_NAMES = ['Unrated', 'Beginner', 'Easy', 'Intermediate', 'Advanced', 'Expert'] as const;

export function difficultyName(difficulty: number): string {
  return DIFFICULTY_NAMES[difficulty] ?? DIFFICULTY_NAMES[0];
}

/** "Original" or "Arrangement", with " · AI-assisted" for a song holding AI material. */
export function kindLabel(song: { original: boolean; containsAi: boolean }): string {
  return `${song.original ? 'Original' : 'Arrangement'}${song.containsAi ? ' · AI-assisted' : ''}`;
}

export function SongCover(props: { song: SongSummary; large?: boolean }) {
  const { song } = props;
  return (
    <div className={`hub-cover ${paletteClass(song.color)}${props.large ? ' large' : ''}`} aria-hidden="true">
      <span className="hub-cover-lines" />
      <span className="hub-cover-number">
        {song.tempo}
        <small>BPM</small>
      </span>
      <span className="hub-cover-title">{song.title}</span>
      <span className="hub-cover-instrument">{`${song.instrument} / ${song.tuning}`}</span>
    </div>
  );
}

export function SongCard(props: { song: SongSummary }) {
  const { song } = props;
  const navigation = useHubNavigation();
  return (
    <button type="button" className="hub-song-card" aria-label={`View ${song.title}`} onClick={() => navigation?.openPage({ kind: 'song', id: song.id })}>
      <SongCover song={song} />
      <strong>{song.title}</strong>
      <span className="hub-card-copy">{song.artist}</span>
      <span className="hub-card-meta">
        <span>{difficultyName(song.difficulty)}</span>
        <span>{kindLabel(song)}</span>
      </span>
    </button>
  );
}

export function SongGrid(props: { songs: SongSummary[] }) {
  return (
    <div className="hub-song-grid">
      {props.songs.map((song) => (
        <SongCard key={song.id} song={song} />
      ))}
    </div>
  );
}

export function Avatar(props: { color: string; initials: string }) {
  return (
    <span className={`hub-avatar ${paletteClass(props.color)}`} aria-hidden="true">
      {props.initials}
    </span>
  );
}

/** "1 song", "2 songs": a count with its noun, plural unless it is one. */
export function counted(n: number, noun: string, plural = `${noun}s`): string {
  return `${n} ${n === 1 ? noun : plural}`;
}
