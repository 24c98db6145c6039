// The seven key sets. A set gives, per command, a list that replaces the default keys and/or the
// default free keys; an empty list takes them away.

export interface KeyLists {
  keys?: readonly string[];
  free?: readonly string[];
}

export interface KeySet {
  readonly id: string;
  readonly name: string;
  readonly about: string;
  readonly changes: Readonly<Record<string, KeyLists>>;
}

export const DEFAULT_SET = 'tunvale';

export const KEY_SETS: readonly KeySet[] = [
  {
    id: 'tunvale',
    name: 'Tunvale',
    about: "Tunvale's own keys: Kelvane's keys in the tab, F5 / F6 / F8 to play and stop, Ctrl+Alt letters for the panels. Close to Ableton Live's.",
    changes: {},
  },
  {
    id: 'logic',
    name: 'Like Logic or GarageBand',
    about: 'R records, X the mixer, P and E the editor, B the devices, Y the browser, C the loop, K the click, Enter back to the start.',
    changes: {
      'play.record': { free: ['R'] },
      'practice.restartSection': { free: [] },
      'view.mixer': { free: ['X'] },
      'view.clip': { free: ['P', 'E'] },
      'view.practiceMode': { free: [] },
      'view.devices': { free: ['B'] },
      'view.browser': { free: ['Y'] },
      'view.trackIO': { free: ['I'] },
      'practice.loop': { free: ['C'] },
      'play.metronome': { free: ['K'] },
      'play.countIn': { free: ['Shift+K'] },
      'play.returnToStart': { free: ['Enter'] },
      'practice.prevSection': { free: [',', '['] },
      'practice.nextSection': { free: ['.', ']'] },
      'view.tempoLane': { free: ['G'] },
    },
  },
  {
    id: 'protools',
    name: 'Like Pro Tools',
    about:
      'Ctrl+= swaps to the mixer, R and T zoom out and in, the number pad runs the transport (0 play, 3 record, 1 and 2 back and forward, 4 loop, 7 click).',
    changes: {
      'view.mixer': { keys: ['Ctrl+='] },
      'view.zoomIn': { keys: ['Ctrl+]', 'Ctrl+Num+'], free: ['T'] },
      'view.zoomOut': { keys: ['Ctrl+[', 'Ctrl+Num-'], free: ['R'] },
      'play.record': { keys: ['Ctrl+Space'], free: ['Num3', 'F12'] },
      'song.addTrack': { keys: ['Ctrl+Shift+N'] },
      'practice.restartSection': { free: [] },
      'play.playStop': { free: ['Space', 'Num0'] },
      'practice.prevSection': { free: ['[', 'Num1'] },
      'practice.nextSection': { free: [']', 'Num2'] },
      'practice.loop': { free: ['L', 'Num4'] },
      'play.metronome': { free: ['Num7'] },
      'play.countIn': { free: ['Num8'] },
      'play.returnToStart': { free: ['Enter'] },
    },
  },
  {
    id: 'fl',
    name: 'Like FL Studio',
    about: 'F5 the Arrangement, F6 the Session, F7 the Clip editor, F9 the mixer, Alt+F8 the browser, R records. Play moves to Space and Shift+F5 / Shift+F6.',
    changes: {
      'view.arrangement': { keys: ['F5'] },
      'view.session': { keys: ['F6'] },
      'view.clip': { keys: ['F7'] },
      'view.mixer': { keys: ['F9'] },
      'view.browser': { keys: ['Alt+F8'] },
      'play.track': { keys: ['Shift+F5'] },
      'play.all': { keys: ['Shift+F6'] },
      'play.rewindAfterStop': { keys: ['Shift+F9'] },
      'lanes.duplicate': { keys: ['Ctrl+D', 'Ctrl+B'] },
      'play.record': { free: ['R'] },
      'practice.restartSection': { free: [] },
    },
  },
  {
    id: 'reaper',
    name: 'Like Reaper',
    about: 'Ctrl+M the mixer, R records, S splits the chosen clips, M adds a section marker, W goes back to the start. Tempo moves to Ctrl+Shift+M.',
    changes: {
      'view.mixer': { keys: ['Ctrl+M'] },
      'song.tempo': { keys: ['Ctrl+Shift+M'] },
      'lanes.split': { keys: ['Ctrl+E', 'S'] },
      'play.record': { free: ['R'] },
      'practice.restartSection': { free: [] },
      'insert.section': { free: ['M'] },
      'play.returnToStart': { free: ['W'] },
    },
  },
  {
    id: 'cubase',
    name: 'Like Cubase or Studio One',
    about:
      'F3 the mixer, F5 the browser, F2 the editor, F4 the track inputs and outputs, C the click, number pad * records, Enter plays, 0 stops, . goes to the start.',
    changes: {
      'view.mixer': { keys: ['F3'] },
      'view.browser': { keys: ['F5'] },
      'view.clip': { keys: ['F2'] },
      'view.trackIO': { keys: ['F4'] },
      'play.track': { keys: ['Shift+F5'] },
      'play.stop': { keys: ['F8'], free: ['Num0'] },
      'lanes.split': { keys: ['Ctrl+E', 'Alt+S'] },
      'play.record': { free: ['Num*'] },
      'play.playStop': { free: ['Space', 'NumEnter'] },
      'play.returnToStart': { free: ['Num.'] },
      'practice.loop': { free: ['L', 'Num/'] },
      'play.metronome': { free: ['C'] },
      'practice.nextSection': { free: [']', 'Num+'] },
      'practice.prevSection': { free: ['[', 'Num-'] },
      'practice.faster': { free: ['=', '+'] },
      'practice.slower': { free: ['-'] },
    },
  },
  {
    id: 'guitarpro',
    name: 'Like Guitar Pro',
    about:
      "Tab software's habits are already Kelvane's here: numbers for frets, x, h, p, b, Space or F6 to play, Ctrl+arrows by the bar, Ctrl+G to a bar. The keys that would clash with Kelvane's stay Kelvane's.",
    changes: {
      'song.addTrack': { keys: ['Ctrl+Alt+Insert'] },
    },
  },
];

const BY_ID = new Map(KEY_SETS.map((s) => [s.id, s]));

export function keySetById(id: string): KeySet | undefined {
  return BY_ID.get(id);
}

export function isKeySet(id: unknown): id is string {
  return typeof id === 'string' && BY_ID.has(id);
}
