// The tour's steps, the choice of steps for the wizard's goals, and their texts filled in with the
// current keys and the current layout.

import { expandHelp, preferredKey } from '../keys/display';
import { keyStore, type KeyStore } from '../keys/store';
import type { Layout } from '../settings/layout';
import type { GoalId } from './answers';

export interface TourStepDef {
  id: string;
  /** The goals the step serves, its own first. */
  goals: readonly GoalId[];
  title: string;
  /** The text with {command|fallback} placeholders, or a function of the keys and layout. */
  text: string | ((keys: KeyStore, layout: Layout) => string);
}

export interface TourStep {
  id: string;
  title: string;
  text: string;
}

const PLACEHOLDER = /\{([a-z]+(?:\.[A-Za-z0-9]+)+)\|((?:\\.|[^}\\])*)\}/g;

/** The key a placeholder shows: the first free key when there is one, else the first key, else "". */
function keyFor(id: string, keys: KeyStore): string {
  return preferredKey(id, keys);
}

/** Fills {command|fallback} placeholders with the command's key, or the fallback when it has none. */
export function expandTour(text: string, keys: KeyStore = keyStore()): string {
  return text.replace(PLACEHOLDER, (_whole, id: string, fallback: string) => keyFor(id, keys) || fallback.replace(/\\(.)/g, '$1'));
}

const inParens = (id: string, keys: KeyStore) => {
  const key = keyFor(id, keys);
  return key === '' ? '' : ` (${key})`;
};

function mixerPlaceText(layout: Layout): string {
  if (layout.mixerPlace === 'window') return 'opens in its own window';
  if (layout.mixerPlace === 'session') return "sits under the Session's columns";
  return 'opens under the tracks';
}

export const TOUR_STEPS: readonly TourStepDef[] = [
  {
    id: 'loop-slow',
    goals: ['practise'],
    title: 'Loop a part and slow it down',
    text: 'Drag across the bar numbers to loop those bars (or {practice.loop|the Loop button} loops the section at the cursor). {practice.slower|−5} and {practice.faster|+5} change the speed 5% at a time without changing the pitch; the Trainer button raises the speed a little on every pass.',
  },
  {
    id: 'play-along',
    goals: ['practise', 'record', 'jam'],
    title: 'Play along with your guitar',
    text: 'Help > Set up my guitar picks your input, a rig and the tuner. Then {play.playStop|Play} plays and stops, and the Count-in gives you a bar to get ready.',
  },
  {
    id: 'practice-mode',
    goals: ['practise'],
    title: 'Practice mode',
    text: '{view.practiceMode|View > Practice Mode} shows the part you are playing large enough to read from across the room, with the loop and the speed on big buttons.',
  },
  {
    id: 'typing',
    goals: ['write', 'kelvane'],
    title: 'Typing tab',
    text: 'Click in the tab and type: digits for frets, {type.muted|x} mute, {type.fx.h|h} hammer, {type.fx.p|p} pull, {type.fx.b|b} bend, {type.clear|Space} clears. The arrows move, {tab.barLine|\\|} puts a bar line, {tab.trackEffects|F} opens Track Effects. Song and Insert hold tracks, bars and repeats.',
  },
  {
    id: 'tab-editor',
    goals: ['write'],
    title: 'Room to write',
    text: (keys) =>
      'View > Tab Editor' + inParens('view.tabEditor', keys) + " gives the tab the whole window. Double-click a tab track's lane to edit that track alone in the Clip view at the bottom.",
  },
  {
    id: 'sounds',
    goals: ['write', 'produce'],
    title: 'Sounds for every track',
    text: (keys, layout) =>
      expandTour('The Browser ({view.browser|the Browser button}) is on the ', keys) +
      layout.browserSide +
      ': click a sound, an effect or a rig to put it on the track with the cursor, or drag it onto any track.',
  },
  {
    id: 'arm-record',
    goals: ['record'],
    title: 'Arm, then record',
    text: (keys) =>
      "On an audio track's header: Arm, and Hear to hear yourself through the track. Then Record" +
      (inParens('play.record', keys) || ' (the red dot in the control bar)') +
      ': a bar of count-in, and your take lands on the track. Record again stops and keeps it.',
  },
  {
    id: 'rig',
    goals: ['record', 'practise'],
    title: 'Your rig',
    text: (keys) =>
      'Devices' +
      inParens('view.devices', keys) +
      " at the bottom shows the track's chain as a pedalboard: drag pedals to reorder them, hit the big switch, click one for all its knobs. Clean, Crunch and Lead are in the chain presets.",
  },
  {
    id: 'takes',
    goals: ['record'],
    title: 'Takes',
    text: 'Every recording is kept on its own take lane under the track: drag across the best parts of each to build the performance you want (the Clip view has split, fades and gain).',
  },
  {
    id: 'arrangement',
    goals: ['produce'],
    title: 'The Arrangement',
    text: 'Every track in its lane: tab tracks show their tab, audio and MIDI tracks their clips. Drag clips to move them on the grid, drag an edge to trim. {lanes.split|Split} splits, {lanes.duplicate|Duplicate} duplicates, {edit.undo|Undo} undoes.',
  },
  {
    id: 'mixer',
    goals: ['produce', 'record', 'jam'],
    title: 'The mixer',
    text: (keys, layout) =>
      expandTour('{view.mixer|View > Mixer} shows the mixer: in this workspace it ', keys) +
      mixerPlaceText(layout) +
      ". Volume, pan, sends to return tracks and each track's effects; drag an effect from the browser onto a strip.",
  },
  {
    id: 'export',
    goals: ['produce'],
    title: 'Automation and export',
    text: 'The small button on a track header opens automation lanes: click to add a point, drag to shape it. File > Export audio writes the mix or each track as WAV or MP3.',
  },
  {
    id: 'session',
    goals: ['jam'],
    title: 'The Session',
    text: 'One column per track; each song section is a clip to launch and loop, and a row across is a scene. Click a clip or press {session.scene.1|1} to 9 for a scene. {view.switchMain|Tab} goes to the Arrangement and back.',
  },
  {
    id: 'session-practice',
    goals: ['jam', 'practise'],
    title: 'Loops that count and slow down',
    text: 'A Session clip can loop a set number of times, play at its own speed and count you in: its settings are in the Clip view when you select it. Launch quantise (top right) says when a launched clip starts.',
  },
  {
    id: 'kelvane-where',
    goals: ['kelvane'],
    title: 'Where Kelvane things are',
    text: 'Your .kve songs open with File > Open ({file.open|Ctrl+O}) and save in Kelvane 2.03 format. {play.track|F5} plays the track, {play.all|F6} all tracks, {play.stop|F8} stops. Kelvane\'s Song and Create menus are Song and Insert.',
  },
  {
    id: 'kelvane-toolbar',
    goals: ['kelvane'],
    title: "Kelvane's toolbar, and what is new",
    text: "View > Toolbars > Main shows Kelvane's toolbar. New around your tab: a browser of sounds, effects on every track, audio and MIDI tracks to record, a mixer. They stay hidden until you want them.",
  },
  {
    id: 'help',
    goals: [],
    title: 'Help as you go',
    text: 'The Info view at the bottom left says what is under the mouse ({view.info|?} shows or hides it). {help.findCommand|Help > Find a command} finds anything by name. View > Workspaces switches and saves layouts, and Help > Set up Tunvale for me asks these questions again.',
  },
];

export const MAX_TOUR = 6;
const BEFORE_HELP = 5;

/** The step ids for the goals: own steps round by round, then steps serving a goal, then help. */
export function chooseSteps(goals: readonly GoalId[]): string[] {
  const body = TOUR_STEPS.filter((s) => s.id !== 'help');
  const lists = goals.map((g) => body.filter((s) => s.goals[0] === g));
  const chosen: string[] = [];
  for (let round = 0; chosen.length < BEFORE_HELP; round++) {
    let found = false;
    for (const list of lists) {
      const step = list[round];
      if (!step) continue;
      found = true;
      if (!chosen.includes(step.id) && chosen.length < BEFORE_HELP) chosen.push(step.id);
    }
    if (!found) break;
  }
  for (const step of body) {
    if (chosen.length >= BEFORE_HELP) break;
    if (!chosen.includes(step.id) && step.goals.slice(1).some((g) => goals.includes(g))) chosen.push(step.id);
  }
  chosen.push('help');
  return chosen;
}

const DEFAULT_TOUR: ReadonlyArray<{ title: string; text: string }> = [
  {
    title: 'The Arrangement',
    text: 'Every track in its lane: tab tracks show their tab, audio and MIDI tracks their clips. Drag clips to move them on the grid, drag an edge to trim, drag across empty lane space to choose time. {lanes.split} split, {lanes.duplicate} duplicate, {edit.undo} undo.',
  },
  {
    title: 'Track headers',
    text: "Each track's colour and name, then Arm, Hear (hear your input: Off, When armed, Always), Mute, Solo and its meter. View > Track I/O, Sends and Mixer add more; View > Density makes them roomier or tighter.",
  },
  {
    title: 'The detail view',
    text: 'At the bottom: Clip (the tab editor, piano roll or audio editor for what you double-clicked) and Devices ({view.clipDevices}). Devices shows your chain as a pedalboard: drag pedals, hit the big switch, click one for all its knobs.',
  },
  {
    title: 'The Session',
    text: '{view.switchMain} switches to it: one column per track, each song section a clip to launch and loop, a row across is a scene. Back to Arrangement plays the song again.',
  },
  {
    title: 'Help as you go',
    text: 'The Info view at the bottom left says what is under the mouse ({view.info} shows or hides it). Help > Keyboard shortcuts lists every key.',
  },
];

/** The tour for the goals, its texts filled in; the default tour of five steps without goals. */
export function tourFor(goals: readonly GoalId[], layout: Layout, keys: KeyStore = keyStore()): TourStep[] {
  if (goals.length === 0) return DEFAULT_TOUR.map((s, i) => ({ id: `default-${i + 1}`, title: s.title, text: expandHelp(s.text, keys) }));
  return chooseSteps(goals).map((id) => {
    const step = TOUR_STEPS.find((s) => s.id === id)!;
    return { id, title: step.title, text: typeof step.text === 'string' ? expandTour(step.text, keys) : step.text(keys, layout) };
  });
}
