// Which song dialog a menu action opens, and the one place the studio root view draws the open
// one with what it needs from the window (the document client, the cursor, the typing state).

import { useMemo } from 'react';
import type { DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import { regionFromSelection } from '../tab/builders';
import { cursorPosition, type Cursor, type Selection } from '../tab/cursor';
import { firstSpaceAt, barAt } from '../tab/geometry';
import { PolymeterDialog, PolyrhythmDialog, RemoveTimeRegionDialog, TimeRegionDialog } from './RegionDialogs';
import { regionAt } from './regions';
import { AddBarsDialog, NewSongDialog, RecreateBarsDialog, RemoveBarsDialog, RepeatCloseDialog, TempoDialog, TitleDialog, TransposeDialog } from './SongDialogs';
import { DeleteTrackDialog, MoveTracksDialog, TrackPropertiesDialog } from './TrackDialogs';
import { TuningPresets } from './tracks';

export type SongDialog =
  | { kind: 'title' | 'new' | 'addBars' | 'removeBars' | 'recreateBars' | 'tempo' | 'transpose' | 'repeatClose' | 'trackProps' | 'addTrack' | 'deleteTrack' | 'moveTracks' | 'polyrhythm' | 'polymeter' }
  | { kind: 'region'; track: number; from: number; to: number }
  | { kind: 'removeRegion'; track: number; space: number };

const BY_ID: Readonly<Record<string, SongDialog['kind']>> = {
  'file.new': 'new',
  'song.title': 'title',
  'song.trackProps': 'trackProps',
  'song.addTrack': 'addTrack',
  'song.deleteTrack': 'deleteTrack',
  'song.moveTracks': 'moveTracks',
  'song.addBars': 'addBars',
  'song.removeBars': 'removeBars',
  'song.recreateBars': 'recreateBars',
  'song.tempo': 'tempo',
  'song.transpose': 'transpose',
  'insert.repeatClose': 'repeatClose',
  'insert.polyrhythm': 'polyrhythm',
  'insert.polymeter': 'polymeter',
};

/** The menu ids whose dialogs are built here. */
export const DIALOG_IDS: ReadonlySet<string> = new Set([...Object.keys(BY_ID), 'insert.region']);

/**
 * The dialog a menu action opens (after the runner's refusals), or the refusal of the region
 * selection; also the cursor the action moves to first (Recreate Bar Lines starts at its bar).
 */
export function dialogFor(id: string, song: Song, cursor: Cursor, selection: Selection | null): { dialog: SongDialog; cursor?: Cursor } | { error: string } | null {
  if (id === 'insert.region') {
    const track = song.tracks[cursor.track];
    if (regionAt(track, cursor.s)) return { dialog: { kind: 'removeRegion', track: cursor.track, space: cursor.s } };
    const built = regionFromSelection(song, selection);
    return 'error' in built ? built : { dialog: { kind: 'region', ...built.region } };
  }
  const kind = BY_ID[id];
  if (!kind) return null;
  if (kind === 'recreateBars') {
    const track = song.tracks[cursor.track];
    const start = song.bars[barAt(song.bars, cursorPosition(song, cursor))]?.space ?? 0;
    return { dialog: { kind }, ...(track ? { cursor: { ...cursor, s: firstSpaceAt(track, start) } } : {}) };
  }
  return { dialog: { kind } as SongDialog };
}

export interface SongDialogHostProps {
  dialog: SongDialog | null;
  song: Song | null;
  cursor: Cursor;
  client: Pick<DocumentClient, 'edit' | 'command'>;
  storage: Storage | null;
  close(): void;
  /** Makes a new song (the main window's create, with the transport settings sent again). */
  create(bars: number, spaces: number): Promise<unknown>;
  songKey(): Promise<unknown>;
  forgetTyping(): void;
  warn(title: string, text: string): void;
  moveCursor(cursor: Cursor): void;
}

export function SongDialogHost(props: SongDialogHostProps) {
  const presets = useMemo(() => new TuningPresets(props.storage), [props.storage]);
  const { dialog, song, cursor, client, close } = props;
  if (!dialog) return null;
  if (dialog.kind === 'new') return <NewSongDialog create={props.create} close={close} />;
  if (!song) return null;
  const apply = (edits: unknown[]) => client.edit(edits);
  const perform = (name: string, args: Record<string, unknown>) => client.command({ name, args });
  const common = { song, cursor, apply, close };
  switch (dialog.kind) {
    case 'title':
      return <TitleDialog {...common} />;
    case 'addBars':
      return <AddBarsDialog {...common} />;
    case 'removeBars':
      return <RemoveBarsDialog {...common} />;
    case 'recreateBars':
      return <RecreateBarsDialog {...common} />;
    case 'tempo':
      return <TempoDialog {...common} />;
    case 'repeatClose':
      return <RepeatCloseDialog {...common} />;
    case 'transpose':
      return (
        <TransposeDialog
          song={song}
          close={close}
          songKey={props.songKey}
          warn={props.warn}
          transpose={(args) => {
            props.forgetTyping();
            return perform('transpose_song', args);
          }}
        />
      );
    case 'trackProps':
    case 'addTrack':
      return <TrackPropertiesDialog {...common} add={dialog.kind === 'addTrack'} presets={presets} />;
    case 'deleteTrack':
      return <DeleteTrackDialog {...common} />;
    case 'moveTracks':
      return <MoveTracksDialog {...common} moved={(index) => props.moveCursor({ ...cursor, track: index })} />;
    case 'polyrhythm':
      return <PolyrhythmDialog song={song} cursor={cursor} close={close} perform={perform} />;
    case 'polymeter':
      return <PolymeterDialog song={song} cursor={cursor} close={close} perform={perform} />;
    case 'region':
      return <TimeRegionDialog song={song} track={dialog.track} from={dialog.from} to={dialog.to} apply={apply} close={close} />;
    case 'removeRegion':
      return <RemoveTimeRegionDialog song={song} track={dialog.track} space={dialog.space} apply={apply} close={close} />;
  }
}
