// The studio root view's menu bar as data: every menu's items with their labels, key hints,
// check marks and enabled rules, built from what the window knows. The view draws them and runs
// the chosen item's action.

import { IMPORT_ITEMS, type StudioRole } from '../document/flows';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import type { MenuTitle } from '../keys/route';
import type { Bars, Density, Layout } from '../settings/layout';
import { DENSITY_LABELS, DENSITIES } from '../settings/layout';
import type { PreviewNotes } from '../settings/registry';
import type { TransportSettings } from '../transport/store';

export type MenuEntry =
  | { kind: 'item'; label: string; key: string; checked: boolean; enabled: boolean; run: () => void; title?: string; digit?: string; later?: boolean }
  | { kind: 'label'; text: string }
  | { kind: 'separator' }
  | { kind: 'submenu'; label: string; enabled: boolean; items: MenuEntry[] };

export interface Menu {
  title: MenuTitle;
  items: MenuEntry[];
}

export interface MenuState {
  role: StudioRole;
  hasSong: boolean;
  busy: boolean;
  playing: boolean;
  recording: boolean;
  /** The score is popped out into its own window (main window). */
  poppedOut: boolean;
  canUndo: boolean;
  canRedo: boolean;
  hasSelection: boolean;
  clipboardTracks: number;
  selectionSpansAllTracks: boolean;
  trackCount: number;
  barCount: number;
  layout: Layout;
  bars: Bars;
  /** Whether each of the six main-window views shows, for the View menu's checks. */
  shown: { browser: boolean; detail: boolean; clip: boolean; devices: boolean; mixer: boolean; routing: boolean };
  recent: readonly string[];
  follow: boolean;
  highlight: boolean;
  rewind: boolean;
  previewNotes: PreviewNotes;
  settings: TransportSettings | null;
  workspaces: { list: ReadonlyArray<{ id: string; name: string; builtIn: unknown }>; current: string } | null;
  /** The customising panel is open. */
  customising?: boolean;
  /** A diagnostics save or clear is running. */
  diagnosticsBusy?: boolean;
}

export interface MenuActions {
  /** The command runner. */
  run(id: string): boolean;
  /** A Song, Insert or Edit menu action. */
  menuAction(id: string): boolean;
  openImport(index: number): void;
  openRecent(index: number): void;
  exit(): void;
  setCountIn(bars: number): void;
  toggleIgnoreRepeats(): void;
  setPreviewNotes(value: PreviewNotes): void;
  setDensity(density: Density): void;
  toggleFitLanes(): void;
  toggleBar(field: 'mainToolbar' | 'playToolbar' | 'menuRow'): void;
  toggleFollow(): void;
  toggleHighlight(): void;
  switchWorkspace(id: string): void;
  /** Puts the current workspace back to its base (Reset and Reset Layout). */
  resetWorkspace(): void;
  deleteWorkspace(): void;
  exportWorkspace(): void;
  importWorkspace(): void;
  showScoreWindow(): void;
  openPracticeLog(): void;
  sendFeedback(): void;
  exportMusicXml(): void;
  sharePackage(): void;
  /** Opens the Share live dialog (main window). */
  shareLive(): void;
  /** Opens the Export audio dialog (main window). */
  exportAudio(): void;
  /** Opens the Training session dialog (main window). */
  trainingSession(): void;
  /** Asks where to save a diagnostics ZIP and writes it (main window). */
  saveDiagnostics(): void;
  /** Opens the Foot controller dialog. */
  openFootController(): void;
  /** Opens the Options dialog (Tools > Options…). */
  openOptions?(): void;
  /** Opens the command palette. */
  openPalette?(): void;
  /** Opens the update panel (main window). */
  openUpdates?(): void;
  /** View > Workspaces > Customise… (Close Customise while the panel is open: then it closes it), Save As… and Rename… (main window). */
  openCustomise?(): void;
  saveWorkspaceAs?(): void;
  renameWorkspace?(): void;
  /** The guitar set-up (main window). */
  openGuitarSetup?(): void;
  /** The set-up wizard asked again (main window). */
  openSetupWizard?(): void;
  /** The welcome for users coming from Kelvane (main window). */
  openWelcome?(): void;
  /** The play-along game (main window). */
  openPlayAlong?(): void;
  /** Opens the Ask dialog. */
  openAsk?(): void;
  /** Opens the Add-ins dialog. */
  openAddins?(): void;
  /** Opens the Credits and licences dialog (main window). */
  openCredits?(): void;
  /** Opens the About dialog (main window). */
  openAbout?(): void;
  /** Help > Get plugin packs… and Install sound pack…. */
  openPluginPacks?(): void;
  openSoundPack?(): void;
}

/** The file name without its folder and extension. */
export function songFileName(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export function buildMenus(state: MenuState, actions: MenuActions, keys?: KeyStore): Menu[] {
  const { hasSong, busy, role, layout } = state;
  const main = role === 'main';
  const key = (id: string) => shownKeys(id, keys);
  const item = (label: string, enabled: boolean, run: () => void, extra: { key?: string; checked?: boolean; title?: string; digit?: string } = {}): MenuEntry => ({
    kind: 'item',
    label,
    key: extra.key ?? '',
    checked: extra.checked ?? false,
    enabled,
    run,
    ...(extra.title !== undefined ? { title: extra.title } : {}),
    ...(extra.digit !== undefined ? { digit: extra.digit } : {}),
  });
  const command = (label: string, id: string, enabled: boolean, checked = false) => item(label, enabled, () => void actions.run(id), { key: key(id), checked });
  const action = (label: string, id: string, enabled = hasSong) => item(label, enabled, () => void actions.menuAction(id), { key: key(id) });
  // Items whose dialogs or views come with other parts of the front end: shown, never enabled.
  const later = (text: string, hint = ''): MenuEntry => ({ kind: 'item', label: text, key: hint, checked: false, enabled: false, run: () => {}, later: true });
  const sep: MenuEntry = { kind: 'separator' };
  const label = (text: string): MenuEntry => ({ kind: 'label', text });
  const sub = (text: string, items: MenuEntry[], enabled = true): MenuEntry => ({ kind: 'submenu', label: text, enabled, items });

  // File ----------------------------------------------------------------------------------------
  const file: MenuEntry[] = [
    command('New…', 'file.new', !busy),
    command('Open…', 'file.open', true),
    command('Save', 'file.save', hasSong),
    command('Save As…', 'file.saveAs', hasSong),
    sep,
    item('Share live…', hasSong && !busy, () => actions.shareLive()),
    item('Export audio…', hasSong && !busy, () => actions.exportAudio()),
    sep,
    ...IMPORT_ITEMS.map((imp, i) => item(imp.label, !busy, () => actions.openImport(i))),
    item('Export MusicXML…', hasSong && !busy, () => actions.exportMusicXml()),
    item('Export MIDI…', hasSong && !busy, () => void actions.menuAction('file.exportMidi')),
    item('Export Text…', hasSong && !busy, () => void actions.menuAction('file.exportText')),
    item('Export Lead Sheet…', hasSong && !busy, () => void actions.menuAction('file.exportLeadSheet')),
    item('Share package…', hasSong && !busy, () => actions.sharePackage()),
  ];
  if (state.recent.length > 0) {
    file.push(sep, label('RECENT SONGS'));
    state.recent.slice(0, 10).forEach((path, i) => {
      const digit = String((i + 1) % 10);
      file.push(item(songFileName(path), !busy, () => actions.openRecent(i), { key: digit, title: path, digit }));
    });
  }
  file.push(sep, item('Exit', true, () => actions.exit()));

  // Edit ----------------------------------------------------------------------------------------
  const edit: MenuEntry[] = [
    command('Go to bar…', 'edit.goToBar', hasSong),
    sep,
    command('Undo', 'edit.undo', state.canUndo),
    command('Redo', 'edit.redo', state.canRedo),
    label('Digits: fret · x: mute · *: stop · Space or −: clear effect, then number'),
    command('Copy', 'edit.copy', state.hasSelection && !busy),
    command('Cut', 'edit.cut', state.hasSelection && !busy),
    command('Paste', 'edit.paste', hasSong && state.clipboardTracks > 0 && !busy),
    label('Selections include all strings on each selected track.'),
    item('Select All Tracks', hasSong, () => void actions.menuAction('tab.selectAllTracks'), { key: key('tab.selectAllTracks'), checked: state.selectionSpansAllTracks }),
    action('Clear', 'type.clear'),
    action('Clear Track Effects', 'insert.clearTrackEffects'),
    sub(
      'Shift',
      [
        action('Notes Left', 'tab.shiftLeft'),
        action('Notes Right', 'tab.shiftRight'),
        action('Notes Left, All Tracks', 'tab.shiftLeftAll'),
        action('Notes Right, All Tracks', 'tab.shiftRightAll'),
        action('Bar Lines Left', 'tab.barsLeft'),
        action('Bar Lines Right', 'tab.barsRight'),
        action('Notes and Bar Lines Left', 'tab.bothLeft'),
        action('Notes and Bar Lines Right', 'tab.bothRight'),
      ],
      hasSong,
    ),
    action('Move Note Up', 'tab.noteUp'),
    action('Move Note Down', 'tab.noteDown'),
  ];

  // View ----------------------------------------------------------------------------------------
  const view: MenuEntry[] = [];
  if (main) {
    view.push(
      command('Browser', 'view.browser', true, state.shown.browser),
      command('Detail View', 'view.detail', true, state.shown.detail),
      command('Clip', 'view.clip', true, state.shown.clip),
      command('Devices', 'view.devices', true, state.shown.devices),
      command('Mixer', 'view.mixer', true, state.shown.mixer),
      command('Routing', 'view.routing', true, state.shown.routing),
      sep,
    );
  }
  const scoreHere = !(main && state.poppedOut);
  view.push(
    command('Track Headers', 'view.trackHeaders', true, layout.trackHeaders),
    command('Track I/O', 'view.trackIO', true, layout.io),
    command('Track Sends', 'view.trackSends', true, layout.sends),
    command('Track Mixer', 'view.trackMixer', true, layout.mixer),
    command('Overview', 'view.overview', true, layout.overview),
    command('Info View', 'view.info', true, layout.info),
    command('Practice Mode', 'view.practiceMode', hasSong),
    command('Status Bar', 'view.statusBar', true, state.bars.statusBar),
    sub('Toolbars', [
      item('Main', true, () => actions.toggleBar('mainToolbar'), { checked: state.bars.mainToolbar }),
      item('Play', true, () => actions.toggleBar('playToolbar'), { checked: state.bars.playToolbar }),
      item('Menu Bar Spans Row', true, () => actions.toggleBar('menuRow'), { checked: state.bars.menuRow }),
    ]),
    sep,
    command('Arrangement', 'view.arrangement', scoreHere, layout.view === 'arrangement' && !layout.tabEditor),
    command('Session', 'view.session', scoreHere && hasSong, layout.view === 'session'),
    sub('Density', [
      ...DENSITIES.map((d) => item(DENSITY_LABELS[d], true, () => actions.setDensity(d), { checked: layout.density === d })),
      item('Spread Tab to Fit', true, () => actions.toggleFitLanes(), { checked: layout.fitLanes }),
    ]),
    command('Tempo Lane', 'view.tempoLane', true, layout.tempoLane),
    command('Tab Editor', 'view.tabEditor', scoreHere, layout.tabEditor && layout.view === 'arrangement'),
  );
  if (main && state.workspaces) {
    const ws = state.workspaces;
    const current = ws.list.find((w) => w.id === ws.current);
    view.push(
      sub('Workspaces', [
        ...ws.list.map((w, i) => item(w.name, true, () => actions.switchWorkspace(w.id), { checked: w.id === ws.current, key: i < 9 ? key(`workspace.${i + 1}`) : '' })),
        sep,
        actions.openCustomise
          ? item(state.customising ? 'Close Customise' : 'Customise…', true, () => actions.openCustomise!(), { key: key('view.customise') })
          : later('Customise…'),
        actions.saveWorkspaceAs ? item('Save As…', true, () => actions.saveWorkspaceAs!()) : later('Save As…'),
        actions.renameWorkspace ? item('Rename…', true, () => actions.renameWorkspace!()) : later('Rename…'),
        item(`Reset ${current?.name ?? ''}`, true, () => actions.resetWorkspace()),
        item(`Delete ${current?.name ?? ''}`, current !== undefined && current.builtIn === null && ws.list.filter((w) => w.builtIn === null).length > 1, () => actions.deleteWorkspace()),
        item('Export…', true, () => actions.exportWorkspace()),
        item('Import…', true, () => actions.importWorkspace()),
      ]),
    );
  }
  view.push(
    item('Reset Layout', true, () => actions.resetWorkspace()),
    sep,
    command(role !== 'main' || state.poppedOut ? 'Dock Score & Arrangement' : 'Pop Out Score & Arrangement', 'view.popOut', role !== 'mixer'),
  );
  if (main && state.poppedOut) view.push(item('Show Score Window', true, () => actions.showScoreWindow()));
  view.push(
    item('Follow playhead', true, () => actions.toggleFollow(), { checked: state.follow }),
    item('Highlight notes during playback', true, () => actions.toggleHighlight(), { checked: state.highlight }),
    command('Zoom in', 'view.zoomIn', true),
    command('Zoom out', 'view.zoomOut', true),
    command('Reset zoom', 'view.zoomReset', true),
  );

  // Song ----------------------------------------------------------------------------------------
  const songLabel = hasSong
    ? `${state.trackCount} ${state.trackCount === 1 ? 'TRACK' : 'TRACKS'} · ${state.barCount} BARS`
    : 'OPEN A SONG TO EDIT IT';
  const song: MenuEntry[] = [
    label(songLabel),
    action('Title & Comments…', 'song.title'),
    action('Track Properties…', 'song.trackProps'),
    sep,
    action('Add Track…', 'song.addTrack'),
    action('Delete Track…', 'song.deleteTrack'),
    action('Move Tracks…', 'song.moveTracks'),
    sep,
    action('Add Bars…', 'song.addBars'),
    action('Remove Unused Bars…', 'song.removeBars'),
    action('Recreate Bar Lines…', 'song.recreateBars'),
    sep,
    action('Tempo…', 'song.tempo'),
    action('Transpose…', 'song.transpose'),
    sep,
    action('Lyrics…', 'song.lyrics'),
    action('Chord Name…', 'song.chordName'),
    action('Name All Chords…', 'song.nameChords'),
    action('Lesson Links…', 'song.lessons'),
  ];

  // Insert --------------------------------------------------------------------------------------
  const typed = (text: string, typedKey: string, id?: string) => item(text, hasSong, () => void actions.menuAction(`type:${typedKey}`), { key: id ? key(id) : '' });
  const insert: MenuEntry[] = [
    action('Bar Line', 'tab.barLine'),
    action('Staff Break', 'insert.staffBreak'),
    action('Repeat Open', 'insert.repeatOpen'),
    action('Repeat Close…', 'insert.repeatClose'),
    action('Section…', 'insert.section'),
    sep,
    typed('Muted String', 'x', 'type.muted'),
    typed('Stop String', '*', 'type.stop'),
    sub(
      'Effect',
      (
        [
          ['Hammer On', 'h'],
          ['Pull Off', 'p'],
          ['Slide Up', '/'],
          ['Slide Down', '\\'],
          ['Bend Up', '^'],
          ['Bend', 'b'],
          ['Release Bend', 'r'],
          ['Vibrato', 'v'],
          ['Tap', 't'],
          ['Slap', 's'],
          ['Soft', '('],
          ['Harmonic', '<'],
          ['Tremolo', '~'],
          ['Whammy Bar Bend', 'w'],
        ] as const
      ).map(([text, ch]) => typed(text, ch)),
      hasSong,
    ),
    sep,
    action('Track Effects…', 'tab.trackEffects'),
    action('Track Effects, last type…', 'tab.trackEffectsLast'),
    action('Effect Automation…', 'insert.automation'),
    sub(
      'Specific Track Effect',
      [
        action('Tempo Change…', 'insert.tempoChange'),
        action('Instrument Change…', 'insert.instrumentChange'),
        action('Volume Change…', 'insert.volumeChange'),
        action('Controller Change…', 'insert.controllerChange'),
        action('Stroke Down', 'insert.strokeDown'),
        action('Stroke Up', 'insert.strokeUp'),
      ],
      hasSong,
    ),
    action('Clear Track Effects', 'insert.clearTrackEffects'),
    sep,
    action('Alternate-Time Region…', 'insert.region'),
    action('Polyrhythm…', 'insert.polyrhythm'),
    action('Polymeter…', 'insert.polymeter'),
    action('Beat Lane', 'insert.beatLane'),
  ];

  // Playback ------------------------------------------------------------------------------------
  const s = state.settings;
  const loopSet = s?.loop != null;
  const playback: MenuEntry[] = [
    actions.openPlayAlong ? item('Play-along game…', hasSong && !busy && !state.playing && !state.recording, () => actions.openPlayAlong!()) : later('Play-along game…'),
    item('Practice log…', true, () => actions.openPracticeLog()),
    item('Foot controller…', true, () => actions.openFootController()),
    sep,
    command('Play all tracks', 'play.all', hasSong && !busy),
    command('Play current track', 'play.track', hasSong && !busy),
    command('Stop', 'play.stop', true),
    sep,
    command('Metronome', 'play.metronome', s !== null, s?.metronome === true),
    command('Rewind After Stop', 'play.rewindAfterStop', true, state.rewind),
    item('Ignore Repeats', s !== null && !loopSet, () => actions.toggleIgnoreRepeats(), { checked: s?.ignoreRepeats === true || loopSet }),
    sub(
      'Count-in',
      [0, 1, 2, 4].map((n) => item(n === 0 ? 'Off' : n === 1 ? '1 bar' : `${n} bars`, s !== null, () => actions.setCountIn(n), { checked: s?.countInBars === n })),
      s !== null,
    ),
    sub(
      'Play Notes While Editing',
      (
        [
          ['Off', 'off'],
          ['Current Track', 'current'],
          ['All Tracks', 'all'],
        ] as const
      ).map(([text, value]) => item(text, true, () => actions.setPreviewNotes(value), { checked: state.previewNotes === value })),
    ),
    label('LIVE AUDIO · SOUNDFONT ENGINE'),
  ];

  // Tools and Help ------------------------------------------------------------------------------
  const tools: MenuEntry[] = [
    command('Time at Cursor', 'tools.timeAtCursor', hasSong),
    item('Training session…', !busy, () => actions.trainingSession()),
    actions.openAddins ? item('Add-ins…', true, () => actions.openAddins!()) : later('Add-ins…'),
    sep,
    command('Options…', 'tools.options', true),
    command('Preferences → Audio…', 'tools.audioSetup', true),
  ];
  const help: MenuEntry[] = [
    actions.openAsk ? item('Ask about Tunvale…', true, () => actions.openAsk!()) : later('Ask about Tunvale…'),
    command('Help topics…', 'help.topics', true),
    command('Find a command…', 'help.findCommand', true),
    sep,
    actions.openSetupWizard ? item('Set up Tunvale for me…', true, () => actions.openSetupWizard!()) : later('Set up Tunvale for me…'),
    actions.openGuitarSetup ? item('Set up my guitar…', true, () => actions.openGuitarSetup!()) : later('Set up my guitar…'),
    actions.openWelcome ? item('Welcome and tour…', true, () => actions.openWelcome!()) : later('Welcome and tour…'),
    sep,
    item('Send feedback…', true, () => actions.sendFeedback()),
    actions.openUpdates ? item('Check for updates…', true, () => actions.openUpdates!()) : later('Check for updates…'),
    actions.openCredits ? item('Credits…', true, () => actions.openCredits!()) : later('Credits…'),
    actions.openPluginPacks ? item('Get plugin packs…', true, () => actions.openPluginPacks!()) : later('Get plugin packs…'),
    actions.openSoundPack ? item('Install sound pack…', true, () => actions.openSoundPack!()) : later('Install sound pack…'),
    item('Save diagnostics…', state.diagnosticsBusy !== true, () => actions.saveDiagnostics()),
    sep,
    command('Keyboard shortcuts…', 'help.shortcuts', true),
    command('Info View', 'view.info', true, layout.info),
    command('Drum Key Numbers…', 'help.drumKeys', true),
    sep,
    actions.openAbout ? item('About Tunvale…', true, () => actions.openAbout!()) : later('About Tunvale…'),
  ];

  return [
    { title: 'File', items: file },
    { title: 'Edit', items: edit },
    { title: 'View', items: view },
    { title: 'Song', items: song },
    { title: 'Insert', items: insert },
    { title: 'Playback', items: playback },
    { title: 'Tools', items: tools },
    { title: 'Help', items: help },
  ];
}

/** The enabled items of a menu in order, for moving through them with the arrow keys. */
export function enabledItems(items: readonly MenuEntry[]): number[] {
  return items.flatMap((entry, i) => ((entry.kind === 'item' || entry.kind === 'submenu') && entry.enabled ? [i] : []));
}

/**
 * Where a submenu goes so that it stays 8 px inside the window: moved up by what would overflow,
 * and given a scroll bar (a maximum height) when it is taller than the window less 16 px.
 */
export function submenuPlacement(top: number, height: number, windowHeight: number): { shift: number; maxHeight: number | null } {
  const room = windowHeight - 16;
  if (height > room) return { shift: 8 - top, maxHeight: room };
  const overflow = top + height - (windowHeight - 8);
  return { shift: overflow > 0 ? -overflow : 0, maxHeight: null };
}
