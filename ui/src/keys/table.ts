// The one table of commands every key press is matched against: id, label, group, the place its
// keys work (scope), default keys and, for global commands, the "free" keys that work away from
// the tab editor and text fields. Typing commands are the tab editor's typing keys; fixed commands
// keep their keys whatever the key set or the user's overrides say.

export type Scope = 'global' | 'tab' | 'lanes' | 'session';

export interface Command {
  readonly id: string;
  readonly label: string;
  readonly group: GroupName;
  readonly scope: Scope;
  readonly keys: readonly string[];
  readonly free: readonly string[];
  readonly typing: boolean;
  /** Why the keys cannot be changed; null for a changeable command. */
  readonly fixed: string | null;
}

export const GROUPS = [
  { name: 'File', scope: 'global', typing: false },
  { name: 'Edit', scope: 'global', typing: false },
  { name: 'Play and practise', scope: 'global', typing: false },
  { name: 'View', scope: 'global', typing: false },
  { name: 'Arrangement grid', scope: 'global', typing: false },
  { name: "Song and Insert (Kelvane's keys)", scope: 'global', typing: false },
  { name: 'Tools and Help', scope: 'global', typing: false },
  { name: 'Tab editor', scope: 'tab', typing: false },
  { name: "Typing tab (Kelvane's keys)", scope: 'tab', typing: true },
  { name: 'Clip lanes', scope: 'lanes', typing: false },
  { name: 'Session', scope: 'session', typing: false },
] as const;

export type GroupName = (typeof GROUPS)[number]['name'];

interface Row {
  id: string;
  label: string;
  keys?: string[];
  free?: string[];
  fixed?: string;
}

const r = (id: string, label: string, keys: string[] = [], free: string[] = [], fixed?: string): Row => ({ id, label, keys, free, fixed });
const digits = [1, 2, 3, 4, 5, 6, 7, 8, 9];

/** The technique characters of the typing keys, in table order, with their labels. */
export const TECHNIQUES: ReadonlyArray<readonly [string, string]> = [
  ['h', 'Hammer on'],
  ['p', 'Pull off'],
  ['/', 'Slide up'],
  ['\\', 'Slide down'],
  ['^', 'Bend up'],
  ['b', 'Bend'],
  ['r', 'Release bend'],
  ['~', 'Vibrato'],
  ['t', 'Tap'],
  ['s', 'Slap'],
  ['(', 'Soft'],
  ['<', 'Harmonic'],
  ['{', 'Tremolo'],
  ['w', 'Whammy bar bend'],
  ['v', 'Vibrato (written v)'],
];

const FRET_FIXED = 'Fret numbers are the digit keys.';
export const ESC_FIXED = 'Esc lets go everywhere in Tunvale.';

const ROWS: Record<GroupName, Row[]> = {
  File: [
    r('file.new', 'New song', ['Ctrl+N']),
    r('file.open', 'Open a song', ['Ctrl+O']),
    r('file.save', 'Save', ['Ctrl+S']),
    r('file.saveAs', 'Save As', ['Ctrl+Shift+S']),
  ],
  Edit: [
    r('edit.undo', 'Undo', ['Ctrl+Z']),
    r('edit.redo', 'Redo', ['Ctrl+Y', 'Ctrl+Shift+Z']),
    r('edit.copy', 'Copy the selection', ['Ctrl+C']),
    r('edit.cut', 'Cut the selection', ['Ctrl+X']),
    r('edit.paste', 'Paste at the cursor', ['Ctrl+V']),
    r('edit.goToBar', 'Go to bar', ['Ctrl+G']),
  ],
  'Play and practise': [
    r('play.all', 'Play all tracks', ['F6']),
    r('play.track', 'Play the current track', ['F5']),
    r('play.stop', 'Stop', ['F8']),
    r('play.playStop', 'Play or stop', ['Ctrl+Shift+Space'], ['Space']),
    r('play.record', 'Record (press again to stop and keep the take)'),
    r('play.returnToStart', 'Return to the start'),
    r('play.metronome', 'Metronome on or off', ['F11']),
    r('play.countIn', 'Count-in on or off'),
    r('play.rewindAfterStop', 'Rewind After Stop on or off', ['F9']),
    r('practice.loop', 'Loop on or off (the section at the cursor)', ['Ctrl+Shift+L'], ['L']),
    r('practice.slower', 'Slower: speed down 5%', ['Ctrl+Shift+-', 'Ctrl+Shift+Num-'], ['-', 'Num-']),
    r('practice.faster', 'Faster: speed up 5%', ['Ctrl+Shift+=', 'Ctrl+Shift+Num+'], ['=', '+', 'Num+']),
    r('practice.prevSection', 'Previous section', ['Ctrl+Shift+['], ['[']),
    r('practice.nextSection', 'Next section', ['Ctrl+Shift+]'], [']']),
    r('practice.restartSection', 'Restart the section', ['Ctrl+Shift+R'], ['R']),
    r('view.practiceMode', 'Practice mode', ['Ctrl+Shift+P'], ['P']),
  ],
  View: [
    r('view.browser', 'Show or hide the browser', ['Ctrl+Alt+B']),
    r('view.detail', 'Show or hide the detail view', ['Ctrl+Alt+L']),
    r('view.clipDevices', 'Detail view: Clip or Devices', ['Shift+Tab']),
    r('view.clip', 'Clip view'),
    r('view.devices', 'Devices'),
    r('view.mixer', 'Show or hide the mixer', ['Ctrl+Alt+X']),
    r('view.routing', 'Routing'),
    r('view.trackHeaders', 'Track headers', ['Ctrl+Alt+T']),
    r('view.trackIO', 'Track In and Out on the headers', ['Ctrl+Alt+I']),
    r('view.trackSends', 'Track sends on the headers', ['Ctrl+Alt+E']),
    r('view.trackMixer', 'Track mixer on the headers', ['Ctrl+Alt+M']),
    r('view.statusBar', 'Status bar', ['Ctrl+Alt+S']),
    r('view.info', 'Info view', ['?']),
    r('view.switchMain', 'Arrangement or Session', ['Ctrl+Tab'], ['Tab']),
    r('view.arrangement', 'Arrangement view'),
    r('view.session', 'Session view'),
    r('view.tabEditor', 'Tab Editor (the tab over the whole window)'),
    r('view.tempoLane', 'Tempo lane'),
    r('view.overview', 'Overview'),
    r('view.popOut', 'Pop out or dock the score and arrangement', ['Ctrl+Shift+W']),
    r('view.zoomIn', 'Zoom in', ['Ctrl+=', 'Ctrl++', 'Ctrl+Num+']),
    r('view.zoomOut', 'Zoom out', ['Ctrl+-', 'Ctrl+Num-']),
    r('view.zoomReset', 'Reset zoom'),
    r('view.customise', 'Customise this workspace'),
    ...digits.map((n) => r(`workspace.${n}`, `Workspace ${n} (in the order of View > Workspaces)`, [`Ctrl+Alt+${n}`])),
  ],
  'Arrangement grid': [
    r('grid.narrower', 'Grid narrower', ['Ctrl+1']),
    r('grid.wider', 'Grid wider', ['Ctrl+2']),
    r('grid.snap', 'Snap to grid on or off', ['Ctrl+4']),
  ],
  "Song and Insert (Kelvane's keys)": [
    r('song.title', 'Title & Comments', ['Ctrl+L']),
    r('song.trackProps', 'Track Properties', ['Ctrl+A']),
    r('song.tempo', 'Tempo', ['Ctrl+M']),
    r('song.addTrack', 'Add Track'),
    r('song.deleteTrack', 'Delete Track'),
    r('song.moveTracks', 'Move Tracks'),
    r('song.addBars', 'Add Bars'),
    r('song.removeBars', 'Remove Unused Bars'),
    r('song.recreateBars', 'Recreate Bar Lines'),
    r('song.transpose', 'Transpose'),
    r('song.lyrics', 'Lyrics'),
    r('song.chordName', 'Chord Name'),
    r('song.nameChords', 'Name All Chords'),
    r('song.lessons', 'Lesson Links'),
    r('insert.staffBreak', 'Staff Break', ['Ctrl+K']),
    r('insert.repeatOpen', 'Repeat Open', ['Ctrl+E']),
    r('insert.repeatClose', 'Repeat Close', ['Ctrl+R']),
    r('insert.section', 'Section'),
    r('insert.tempoChange', 'Tempo Change', ['Ctrl+T']),
    r('insert.instrumentChange', 'Instrument Change', ['Ctrl+I']),
    r('insert.volumeChange', 'Volume Change', ['Ctrl+H']),
    r('insert.controllerChange', 'Controller Change', ['Ctrl+Q']),
    r('insert.strokeDown', 'Stroke Down', ['Ctrl+D']),
    r('insert.strokeUp', 'Stroke Up', ['Ctrl+U']),
    r('insert.clearTrackEffects', 'Clear Track Effects', ['Ctrl+Backspace']),
    r('insert.region', 'Alternate-Time Region', ['Ctrl+W']),
    r('insert.automation', 'Effect Automation'),
  ],
  'Tools and Help': [
    r('tools.timeAtCursor', 'Time at Cursor', ["Ctrl+'"]),
    r('tools.options', 'Options'),
    r('tools.audioSetup', 'Audio setup and latency'),
    r('help.topics', 'Help topics', ['F1']),
    r('help.findCommand', 'Find a command', ['Ctrl+Shift+K']),
    r('help.shortcuts', 'Keyboard shortcuts'),
  ],
  'Tab editor': [
    r('tab.left', 'Previous space', ['Left']),
    r('tab.right', 'Next space', ['Right']),
    r('tab.up', 'Higher string', ['Up']),
    r('tab.down', 'Lower string', ['Down']),
    r('tab.prevBar', 'Previous bar', ['Ctrl+Left']),
    r('tab.nextBar', 'Next bar', ['Ctrl+Right']),
    r('tab.prevTrack', 'Previous track', ['PgUp']),
    r('tab.nextTrack', 'Next track', ['PgDn', 'Tab']),
    r('tab.first', 'First space', ['Ctrl+Home']),
    r('tab.lastNote', 'Last note on the track', ['Ctrl+End']),
    r('tab.selectAllTracks', 'Select all tracks', ['Shift+PgDn']),
    r('tab.barLine', 'Bar line', ['|']),
    r('tab.trackEffects', 'Track Effects', ['F']),
    r('tab.trackEffectsLast', 'Track Effects, last type', ['Shift+F']),
    r('tab.shiftRight', 'Shift notes right (this track)', ['Insert']),
    r('tab.shiftLeft', 'Shift notes left (this track)', ['Delete']),
    r('tab.shiftRightAll', 'Shift notes right (all tracks)', ['Ctrl+Insert']),
    r('tab.shiftLeftAll', 'Shift notes left (all tracks)', ['Ctrl+Delete']),
    r('tab.barsRight', 'Shift bar lines right', ['Shift+Insert']),
    r('tab.barsLeft', 'Shift bar lines left', ['Shift+Delete']),
    r('tab.bothRight', 'Shift notes and bar lines right', ['Ctrl+Shift+Insert']),
    r('tab.bothLeft', 'Shift notes and bar lines left', ['Ctrl+Shift+Delete']),
    r('tab.noteUp', 'Move the note to the higher string', ['Ctrl+Up']),
    r('tab.noteDown', 'Move the note to the lower string', ['Ctrl+Down']),
  ],
  "Typing tab (Kelvane's keys)": [
    ...[0, ...digits].map((n) => r(`type.fret.${n}`, `Fret digit ${n}`, [String(n)], [], FRET_FIXED)),
    r('type.muted', 'Muted string', ['X', 'Shift+X']),
    r('type.stop', 'Stop string', ['*']),
    ...TECHNIQUES.map(([ch, label]) =>
      r(`type.fx.${ch}`, label, /[a-z]/.test(ch) ? [ch.toUpperCase(), `Shift+${ch.toUpperCase()}`] : [ch]),
    ),
    r('type.clear', 'Clear: the effect first, then the number; or the selection', ['Space', '-']),
  ],
  'Clip lanes': [
    r('lanes.split', 'Split the chosen clips', ['Ctrl+E']),
    r('lanes.duplicate', 'Duplicate the chosen clips', ['Ctrl+D']),
    r('lanes.consolidate', 'Consolidate (join) the chosen clips', ['Ctrl+J']),
    r('lanes.copy', 'Copy clips', ['Ctrl+C']),
    r('lanes.cut', 'Cut clips', ['Ctrl+X']),
    r('lanes.paste', 'Paste clips', ['Ctrl+V']),
    r('lanes.delete', 'Delete the chosen clips or clear the chosen time', ['Delete', 'Backspace']),
    r('lanes.insertTime', 'Insert time', ['Ctrl+Shift+I']),
    r('lanes.deleteTime', 'Delete time', ['Ctrl+Shift+Delete', 'Ctrl+Shift+Backspace']),
    r('lanes.deselect', 'Choose nothing', ['Esc'], [], ESC_FIXED),
  ],
  Session: [
    ...digits.map((n) => r(`session.scene.${n}`, `Launch scene ${n}`, [String(n)])),
    r('session.launch', 'Launch the chosen slot', ['Enter']),
    r('session.delete', "Remove the chosen slot's clip", ['Delete', 'Backspace']),
    r('session.duplicate', "Duplicate the chosen slot's clip", ['Ctrl+D']),
    r('session.left', 'Slot to the left', ['Left']),
    r('session.right', 'Slot to the right', ['Right']),
    r('session.up', 'Slot above', ['Up']),
    r('session.down', 'Slot below', ['Down']),
  ],
};

/** Every command, in table order. */
export const COMMANDS: readonly Command[] = Object.freeze(
  GROUPS.flatMap((group) =>
    ROWS[group.name].map(
      (row): Command =>
        Object.freeze({
          id: row.id,
          label: row.label,
          group: group.name,
          scope: group.scope,
          keys: Object.freeze([...(row.keys ?? [])]),
          free: Object.freeze(group.scope === 'global' ? [...(row.free ?? [])] : []),
          typing: group.typing,
          fixed: row.fixed ?? null,
        }),
    ),
  ),
);

const BY_ID = new Map(COMMANDS.map((c) => [c.id, c]));

export function commandById(id: string): Command | undefined {
  return BY_ID.get(id);
}

/** The ten movement commands of the tab editor and the movement each stands for. */
export const MOVEMENTS = {
  'tab.left': 'previousSpace',
  'tab.right': 'nextSpace',
  'tab.up': 'higherString',
  'tab.down': 'lowerString',
  'tab.prevBar': 'previousBar',
  'tab.nextBar': 'nextBar',
  'tab.prevTrack': 'previousTrack',
  'tab.nextTrack': 'nextTrack',
  'tab.first': 'firstSpace',
  'tab.lastNote': 'lastNote',
} as const;

export type Movement = (typeof MOVEMENTS)[keyof typeof MOVEMENTS];

export function movementOf(id: string): Movement | null {
  return (MOVEMENTS as Record<string, Movement>)[id] ?? null;
}

/**
 * The key a typing command types: a fret digit, "x" for a muted string, "*" for a stop, a
 * technique character, or "clear".
 */
export function typedKeyOf(id: string): string | null {
  const command = BY_ID.get(id);
  if (!command?.typing) return null;
  if (id.startsWith('type.fret.')) return id.slice('type.fret.'.length);
  if (id === 'type.muted') return 'x';
  if (id === 'type.stop') return '*';
  if (id === 'type.clear') return 'clear';
  return id.slice('type.fx.'.length);
}

/** The keys that cannot be changed, as the shortcut list and the key editor show them. */
export const ALWAYS: ReadonlyArray<{ keys: string; label: string; reason: string }> = [
  { keys: 'Esc', label: 'Close the menu, dialog or panel that is open; let go of a drag', reason: 'Esc lets go everywhere, as in every program.' },
  {
    keys: "Alt + a menu's underlined letter",
    label: 'Open that menu; the arrows move through it, Enter chooses',
    reason: "The letters come from the menus' names (menu access keys).",
  },
  {
    keys: '1 to 0, with the File menu open',
    label: 'Open that recent song',
    reason: "The numbers are the ones shown beside the recent songs (Kelvane's own).",
  },
  { keys: 'Shift + a movement key', label: 'Extend the selection in the tab editor', reason: 'Shift extends whatever the movement keys are set to.' },
  {
    keys: 'Enter, Space, the arrows, Home, End, Delete on a control',
    label: 'Work the control that has the focus (a button, a knob, a divider, a list, an automation point)',
    reason: 'These belong to the control itself, so the keyboard works every control the same way.',
  },
  { keys: 'Any character on a tab text line', label: 'Types that character (lyrics, text); Backspace takes one back', reason: 'Text is typed as it is written.' },
  { keys: 'Ctrl + wheel · Shift + wheel', label: 'Zoom · scroll sideways', reason: 'Mouse wheel gestures, not keys.' },
];
