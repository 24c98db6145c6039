// Which song dialog a menu action opens, and the one place the studio root view draws the open
// one with what it needs from the window (the document client, the cursor, the typing state).

import { useMemo } from 'react';
import { operation, type DocumentClient } from '../document/client';
import type { Args, ArgsOf, CommandName, EditOperation } from '../generated/commands';
import type { Song } from '../document/types';
import { regionFromSelection } from '../tab/builders';
import { cursorPosition, type Cursor, type Selection } from '../tab/cursor';
import { firstSpaceAt, barAt } from '../tab/geometry';
import { PolymeterDialog, PolyrhythmDialog, RemoveTimeRegionDialog, TimeRegionDialog } from './RegionDialogs';
import { regionAt } from './regions';
import { AddBarsDialog, NewSongDialog, RecreateBarsDialog, RemoveBarsDialog, RepeatCloseDialog, TempoDialog, TitleDialog, TransposeDialog } from './SongDialogs';
import { DeleteTrackDialog, MoveTracksDialog, TrackPropertiesDialog } from './TrackDialogs';
import { TuningPresets } from './tracks';
import type { Shell } from '../shell/client';
import type { SongKey } from './checks';
import { chords, type KeyPress } from '../keys/chords';
import { keyStore } from '../keys/store';
import { selectionSpan } from '../tab/cursor';
import { AutomationPointDialog, DrumKeysDialog, ExportMidiDialog, ExportTextDialog, TrackEffectsDialog, usedDrumKeys } from './EffectDialogs';
import type { EffectKind, EffectsTab } from './effects';
import type { LessonRow, LessonSection } from './lessons';
import { ChordNameDialog, LeadSheetDialog, LessonLinksDialog, LyricsDialog, NameChordsDialog, type Perform } from './WordDialogs';

export type SongDialog =
  | { kind: 'title' | 'new' | 'addBars' | 'removeBars' | 'recreateBars' | 'tempo' | 'transpose' | 'repeatClose' | 'trackProps' | 'addTrack' | 'deleteTrack' | 'moveTracks' | 'polyrhythm' | 'polymeter' }
  | { kind: 'automation' | 'exportMidi' | 'exportText' | 'leadSheet' | 'drumKeys' | 'lyrics' | 'chordName' | 'nameChords' | 'lessons' }
  | { kind: 'trackEffects'; check: EffectKind | null; tab: EffectsTab | null }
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
  'insert.automation': 'automation',
  'file.exportMidi': 'exportMidi',
  'file.exportText': 'exportText',
  'file.exportLeadSheet': 'leadSheet',
  'help.drumKeys': 'drumKeys',
  'song.lyrics': 'lyrics',
  'song.chordName': 'chordName',
  'song.nameChords': 'nameChords',
  'song.lessons': 'lessons',
};

/** The Track Effects dialog's openers: the kind each ticks, or the tab it opens on. */
const EFFECT_OPENERS: Readonly<Record<string, { check: EffectKind | null; tab: EffectsTab | null }>> = {
  'insert.tempoChange': { check: 'tempo', tab: null },
  'insert.instrumentChange': { check: 'instrument', tab: null },
  'insert.volumeChange': { check: 'volume', tab: null },
  'insert.controllerChange': { check: null, tab: 'controllers' },
  'tab.trackEffects': { check: null, tab: null },
};

// The kind the Track Effects dialog last set in this window ("Track Effects, last type").
let lastEffectKind: EffectKind | null = null;

/** The menu ids whose dialogs are built here. */
export const DIALOG_IDS: ReadonlySet<string> = new Set([...Object.keys(BY_ID), ...Object.keys(EFFECT_OPENERS), 'tab.trackEffectsLast', 'insert.region']);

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
  const opener = id === 'tab.trackEffectsLast' ? { check: lastEffectKind, tab: null } : EFFECT_OPENERS[id];
  if (opener) return { dialog: { kind: 'trackEffects', ...opener } };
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
  songKey(): Promise<SongKey>;
  forgetTyping(): void;
  warn(title: string, text: string): void;
  moveCursor(cursor: Cursor): void;
  shell: Pick<Shell, 'saveDialog' | 'command' | 'tell'>;
  selection: Selection | null;
  /** The project settings of the arrangement mirror. */
  project: unknown;
  sections: readonly LessonSection[];
  /** The song's lesson rows, or null until they are read. */
  lessons: readonly LessonRow[] | null;
}

/** True for a press of the keys that open Track Effects: inside the dialog they switch its tabs. */
function effectTabKeys(e: { nativeEvent: KeyboardEvent }): boolean {
  const keys = keyStore();
  const bound = [...keys.keysOf('tab.trackEffects').keys, ...keys.keysOf('tab.trackEffectsLast').keys];
  return chords(e.nativeEvent as unknown as KeyPress).some((c) => bound.includes(c.text));
}

export function SongDialogHost(props: SongDialogHostProps) {
  const presets = useMemo(() => new TuningPresets(props.storage), [props.storage]);
  const { dialog, song, cursor, client, close } = props;
  if (!dialog) return null;
  if (dialog.kind === 'new') return <NewSongDialog create={props.create} close={close} />;
  if (dialog.kind === 'drumKeys') return <DrumKeysDialog used={song ? usedDrumKeys(song) : new Set()} onClose={close} />;
  if (!song) return null;
  const apply = (edits: EditOperation[]) => client.edit(edits);
  const perform: Perform = <K extends CommandName>(name: K, args: Args[K]) => client.command(operation(name, ...([args] as ArgsOf<K>)));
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
    case 'trackEffects':
      return (
        <TrackEffectsDialog
          {...common}
          check={dialog.check}
          tab={dialog.tab}
          used={(kind) => {
            lastEffectKind = kind;
          }}
          switchKeys={effectTabKeys}
        />
      );
    case 'automation':
      return <AutomationPointDialog song={song} cursor={cursor} command={perform} close={close} />;
    case 'exportMidi':
      return <ExportMidiDialog song={song} shell={props.shell} close={close} />;
    case 'exportText':
      return <ExportTextDialog song={song} shell={props.shell} close={close} />;
    case 'leadSheet':
      return <LeadSheetDialog song={song} cursorTrack={cursor.track} shell={props.shell} close={close} />;
    case 'lyrics':
      return <LyricsDialog song={song} cursor={cursor} project={props.project} perform={perform} warn={props.warn} close={close} />;
    case 'chordName':
      return <ChordNameDialog song={song} cursor={cursor} project={props.project} perform={perform} warn={props.warn} close={close} />;
    case 'nameChords': {
      const span = props.selection ? selectionSpan(song, props.selection) : null;
      const track = song.tracks[cursor.track];
      let range: { from: number; to: number } | null = null;
      if (span && track && span.tracks.includes(cursor.track)) {
        // The selection's spaces on the cursor's track: those starting inside its span.
        const inside = track.x.slice(0, track.spaceCount).flatMap((x, s) => (x >= span.from && x < span.to ? [s] : []));
        if (inside.length > 0) range = { from: inside[0]!, to: inside[inside.length - 1]! };
      }
      return <NameChordsDialog song={song} cursor={cursor} project={props.project} perform={perform} warn={props.warn} tell={props.warn} selection={range} close={close} />;
    }
    case 'lessons':
      // Opens once the song's stored lessons are read, so that saving never drops them.
      if (props.lessons === null) return null;
      return <LessonLinksDialog song={song} rows={props.lessons} sections={props.sections} perform={perform} close={close} />;
    case 'removeRegion':
      return <RemoveTimeRegionDialog song={song} track={dialog.track} space={dialog.space} apply={apply} close={close} />;
  }
}
