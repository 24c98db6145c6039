// The note editors as the clip detail panel shows them behind its view switch: a MIDI clip's
// "Piano roll" and its second view ("Guitar tab", or "Steps" first on drum tracks), and a tab
// clip's "Piano roll" next to its "Tab".

import type { Song } from '../document/types';
import type { ArrangementReply, MidiClip, ProjectMidiTrack } from '../generated/commands';
import { barStarts } from '../arrangement/grid';
import type { Shell } from '../shell/client';
import { readClip, type Run } from './bars';
import { DrumSteps } from './DrumSteps';
import { MidiClipAsTab } from './MidiClipAsTab';
import { PianoRoll } from './PianoRoll';
import { TabClipRoll } from './TabClipRoll';

export const PIANO_ROLL = 'Piano roll';
export const GUITAR_TAB = 'Guitar tab';
export const STEPS = 'Steps';
export const TAB = 'Tab';

/** The view switch's labels for a MIDI clip: drum tracks start on the steps. */
export function midiViewLabels(drums: boolean): string[] {
  return drums ? [STEPS, PIANO_ROLL] : [PIANO_ROLL, GUITAR_TAB];
}

/** The view switch's labels for a tab clip. */
export const TAB_CLIP_LABELS: readonly string[] = [TAB, PIANO_ROLL];

export interface MidiClipViewProps {
  /** One of midiViewLabels. */
  view: string;
  song: Song;
  /** The MIDI track and its clip as the arrangement lists them. */
  track: ProjectMidiTrack;
  clip: MidiClip;
  arrangement: ArrangementReply | null;
  /** The song's sections ({name, from, to}). */
  sections: unknown;
  disabled: boolean;
  run: Run;
  shell: Pick<Shell, 'command'>;
}

/** The chosen view of a MIDI clip; rebuilt for another clip, so its choice and snap start afresh. */
export function MidiClipView(props: MidiClipViewProps) {
  const clip = readClip(props.clip);
  if (!clip) return null;
  const drums = props.track.drums === true;
  const starts = barStarts(props.song);
  if (props.view === STEPS) {
    const tabTracks = props.song.tracks.flatMap((t, index) => (t.percussion ? [] : [{ index, name: `${index + 1}. ${t.name}` }]));
    return <DrumSteps key={clip.id} clip={clip} track={props.track} disabled={props.disabled} run={props.run} shell={props.shell} sections={props.sections} tabTracks={tabTracks} barStarts={starts} />;
  }
  if (props.view === GUITAR_TAB) return <MidiClipAsTab key={clip.id} clip={clip} disabled={props.disabled} run={props.run} shell={props.shell} barStarts={starts} />;
  return <PianoRoll key={clip.id} clip={clip} barStarts={starts} drums={drums} arrangement={props.arrangement} disabled={props.disabled} run={props.run} shell={props.shell} />;
}

/** A tab track's notes as a piano roll. */
export function TabClipView(props: { song: Song; track: number; disabled: boolean; run: Run }) {
  return <TabClipRoll key={props.track} song={props.song} track={props.track} disabled={props.disabled} run={props.run} />;
}
