// The entries the command palette ("Find a command") searches, built afresh each time it opens.

import { DENSITY_LABELS } from '../settings/layout';
import { firstKey } from './display';
import { keyStore, type KeyStore } from './store';

export interface PaletteEntry {
  id: string;
  label: string;
  keys: string;
  /** Search words besides the label. */
  words: string;
  disabled: boolean;
  run: () => void;
}

/** What the studio root view knows when the palette opens. */
export interface PaletteState {
  hasSong: boolean;
  busy: boolean;
  playing: boolean;
  recording: boolean;
  loopSet: boolean;
  /** The transport settings, when they were read. */
  transport: { metronome: boolean; countInBars: number } | null;
  browserShown: boolean;
  infoShown: boolean;
  fitLanes: boolean;
  workspaces: ReadonlyArray<{ id: string; name: string }>;
  sections: ReadonlyArray<{ name: string }>;
}

/** The free keys followed by the keys of a command, as allKeys lists them. */
function keyList(id: string, store: KeyStore): string[] {
  const { keys, free } = store.keysOf(id);
  return [...free, ...keys.map((k) => (free.length > 0 ? `${k} in the tab` : k))];
}

function firstOfAll(id: string, store: KeyStore): string {
  return keyList(id, store)[0] ?? '';
}

/**
 * The palette's entries in their order. `run` is called with the entry's id; entries that are
 * disabled are listed but their run does nothing.
 */
export function paletteEntries(state: PaletteState, run: (id: string) => void, store: KeyStore = keyStore()): PaletteEntry[] {
  const noSong = !state.hasSong;
  const notReady = !state.hasSong || state.busy;
  const noTransport = notReady || state.transport === null;
  const entries: Array<Omit<PaletteEntry, 'run'>> = [];
  const add = (id: string, label: string, keys: string, words: string, disabled = false) => entries.push({ id, label, keys, words, disabled });

  add('open', 'Open a song…', firstKey('file.open', store), 'file kelvane kve guitar pro load');
  add('new', 'New song…', firstKey('file.new', store), 'file create');
  add('save', 'Save', firstKey('file.save', store), 'file', notReady);
  add(
    'play',
    state.playing ? 'Stop' : 'Play',
    [store.keysOf('play.playStop').free[0] ?? '', firstKey('play.all', store), firstKey('play.stop', store)].filter((k) => k !== '').join(' · '),
    'start transport',
    notReady,
  );
  add('loop', state.loopSet ? 'Loop off' : 'Loop the section at the cursor', firstOfAll('practice.loop', store), 'repeat practice', notReady);
  add('slower', 'Slower (speed −5%)', firstOfAll('practice.slower', store), 'speed slow tempo practice', notReady);
  add('faster', 'Faster (speed +5%)', firstOfAll('practice.faster', store), 'speed fast tempo practice', notReady);
  add('speed100', 'Speed back to 100%', '', 'reset tempo practice', notReady);
  add('practiceLog', 'Practice log…', '', 'history time practised minutes today week');
  add('trainer', 'Speed trainer…', '', 'practice slow faster loop speed up', notReady);
  add('metronome', state.transport?.metronome ? 'Metronome off' : 'Metronome on', firstKey('play.metronome', store), 'click', noTransport);
  add('countin', (state.transport?.countInBars ?? 0) > 0 ? 'Count-in off' : 'Count-in: 1 bar', '', 'count in', noTransport);
  add('practiceMode', 'Practice mode', firstOfAll('view.practiceMode', store), 'big large distance read', noSong);
  add('setup', 'Set up Tunvale for me…', '', 'questions first run workspace daw layout personal what for');
  add('guitar', 'Set up my guitar…', '', 'tuner tune input plug in rig latency first run');
  add('audio', 'Audio setup and latency…', '', 'latency delay buffer asio driver device sound card interface');
  add('foot', 'Foot controller…', '', 'footswitch pedal midi learn');
  add('arrangement', 'Arrangement view', firstKey('view.arrangement', store) || firstOfAll('view.switchMain', store), 'view timeline');
  add('session', 'Session view', firstKey('view.session', store) || firstOfAll('view.switchMain', store), 'view clips scenes jam sections launch', noSong);
  add('mixer', 'Mixer', firstOfAll('view.mixer', store), 'volume pan view', noSong);
  add('stepEntry', 'MIDI step entry (in the Clip editor)', '', 'keyboard notes chords e-drums input clip', notReady);
  add('devices', 'Devices (Rig)', firstOfAll('view.devices', store) || firstKey('view.clipDevices', store), 'effects pedals pedalboard amp chain', noSong);
  add('browser', state.browserShown ? 'Hide the browser' : 'Show the browser', firstOfAll('view.browser', store), 'sounds effects plugins samples');
  add('goto', 'Go to bar…', firstKey('edit.goToBar', store), 'jump position', notReady);
  add('export', 'Export audio…', '', 'mixdown wav mp3 bounce render stems', notReady);
  for (const [density, label] of Object.entries(DENSITY_LABELS)) {
    add(`density-${density}`, `Density: ${label}`, '', 'size bigger smaller zoom rows');
  }
  add('fit', state.fitLanes ? 'Spread Tab to Fit: off' : 'Spread Tab to Fit: on', '', 'density lanes tall');
  add('info', state.infoShown ? 'Hide the Info view' : 'Show the Info view', firstKey('view.info', store), 'help hover');
  add('helpTopics', 'Help topics', firstKey('help.topics', store), 'manual guide how');
  add('ask', 'Ask about Tunvale…', '', 'question help how assistant ai');
  add('shortcuts', 'Keyboard shortcuts', firstKey('help.shortcuts', store), 'keys help');
  add('record', state.recording ? 'Stop recording' : 'Record', firstOfAll('play.record', store), 'take arm', notReady);
  add('keys', 'Change the keys…', '', 'shortcuts key set remap keyboard options');
  add('customise', 'Customise this workspace…', firstKey('view.customise', store), 'layout panels move browser mixer control bar');
  state.workspaces.forEach((w, i) => add(`workspace-${w.id}`, `Workspace: ${w.name}`, i < 9 ? firstKey(`workspace.${i + 1}`, store) : '', 'layout view'));
  state.sections.forEach((s, i) => add(`loop-section-${i}`, `Loop ${s.name}`, '', 'section practice repeat', notReady));
  state.sections.forEach((s, i) => add(`go-section-${i}`, `Go to ${s.name}`, '', 'section jump', notReady));

  return entries.map((entry) => ({
    ...entry,
    run: () => {
      if (!entry.disabled) run(entry.id);
    },
  }));
}

/** The list the Ask dialog offers among its answers: the palette's without `ask`. */
export function askEntries(state: PaletteState, run: (id: string) => void, store: KeyStore = keyStore()): PaletteEntry[] {
  return paletteEntries(state, run, store).filter((e) => e.id !== 'ask');
}
