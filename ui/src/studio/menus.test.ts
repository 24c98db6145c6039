import { describe, expect, it } from 'vitest';
import { KeyStore } from '../keys/store';
import { DEFAULT_BARS, DEFAULT_LAYOUT } from '../settings/layout';
import { MemoryStorage } from '../testing/storage';
import { transportSettings } from '../transport/testing';
import { buildMenus, enabledItems, submenuPlacement, type MenuActions, type MenuEntry, type MenuState } from './menus';

const keys = new KeyStore(new MemoryStorage());

function state(fields: Partial<MenuState> = {}): MenuState {
  return {
    role: 'main',
    hasSong: true,
    busy: false,
    playing: false,
    recording: false,
    poppedOut: false,
    canUndo: false,
    canRedo: true,
    hasSelection: false,
    clipboardTracks: 0,
    selectionSpansAllTracks: false,
    trackCount: 1,
    barCount: 2,
    layout: { ...DEFAULT_LAYOUT },
    bars: { ...DEFAULT_BARS },
    shown: { browser: false, detail: false, clip: false, devices: false, mixer: false, routing: false },
    recent: [],
    follow: true,
    highlight: true,
    rewind: false,
    previewNotes: 'off',
    settings: transportSettings(),
    workspaces: null,
    ...fields,
  };
}

const ran: string[] = [];
const actions = new Proxy({} as MenuActions, {
  get: (_t, name: string) => (arg?: unknown) => {
    ran.push(arg === undefined ? name : `${name}:${String(arg)}`);
    return true;
  },
});

function menu(title: string, s: MenuState = state()): MenuEntry[] {
  return buildMenus(s, actions, keys).find((m) => m.title === title)!.items;
}

function item(items: MenuEntry[], label: string): Extract<MenuEntry, { kind: 'item' }> {
  for (const e of items) {
    if (e.kind === 'item' && e.label === label) return e;
    if (e.kind === 'submenu') {
      const found = e.items.find((x) => x.kind === 'item' && x.label === label);
      if (found) return found as Extract<MenuEntry, { kind: 'item' }>;
    }
  }
  throw new Error(`no ${label}`);
}

describe('the menus', () => {
  it('has the eight menus in order', () => {
    expect(buildMenus(state(), actions, keys).map((m) => m.title)).toEqual(['File', 'Edit', 'View', 'Song', 'Insert', 'Playback', 'Tools', 'Help']);
  });

  it('labels the Song menu with the counts, or asks for a song', () => {
    expect(menu('Song')[0]).toEqual({ kind: 'label', text: '1 TRACK · 2 BARS' });
    expect(menu('Song', state({ trackCount: 3, barCount: 1 }))[0]).toEqual({ kind: 'label', text: '3 TRACKS · 1 BARS' });
    expect(menu('Song', state({ hasSong: false }))[0]).toEqual({ kind: 'label', text: 'OPEN A SONG TO EDIT IT' });
  });

  it('numbers the recent songs 1…9 and 0 with the path as tooltip', () => {
    const recent = Array.from({ length: 10 }, (_, i) => `/songs/s${i}.kve`);
    const file = menu('File', state({ recent }));
    const items = file.filter((e) => e.kind === 'item' && e.digit !== undefined) as Array<Extract<MenuEntry, { kind: 'item' }>>;
    expect(items.map((e) => [e.digit, e.label])).toEqual(recent.map((_, i) => [String((i + 1) % 10), `s${i}`]));
    expect(items[9]!.title).toBe('/songs/s9.kve');
    expect(file.some((e) => e.kind === 'label' && e.text === 'RECENT SONGS')).toBe(true);
    expect(menu('File').some((e) => e.kind === 'label' && e.text === 'RECENT SONGS')).toBe(false);
  });

  it('shows keys, check marks and enabled rules', () => {
    const edit = menu('Edit', state({ canUndo: false, canRedo: true }));
    expect([item(edit, 'Undo').enabled, item(edit, 'Redo').enabled, item(edit, 'Undo').key]).toEqual([false, true, 'Ctrl+Z']);
    expect([item(edit, 'Copy').enabled, item(edit, 'Paste').enabled]).toEqual([false, false]);
    expect(item(menu('Edit', state({ hasSelection: true, clipboardTracks: 1 })), 'Paste').enabled).toBe(true);
    const view = menu('View');
    expect([item(view, 'Status Bar').checked, item(view, 'Practice Mode').enabled]).toEqual([true, true]);
    expect(item(menu('View', state({ hasSong: false })), 'Practice Mode').enabled).toBe(false);
  });

  it('ticks and disables Ignore Repeats while a loop is set', () => {
    const looping = menu('Playback', state({ settings: { ...transportSettings(), loop: { start: 0, end: 16 } } }));
    expect([item(looping, 'Ignore Repeats').checked, item(looping, 'Ignore Repeats').enabled]).toEqual([true, false]);
    expect(item(menu('Playback'), 'Ignore Repeats').enabled).toBe(true);
    expect(item(menu('Playback'), '1 bar').checked).toBe(false);
    expect(item(menu('Playback'), 'Off').checked).toBe(true);
  });

  it('leaves out the main window’s views elsewhere and offers docking', () => {
    const score = menu('View', state({ role: 'arrangement' }));
    expect(score.some((e) => e.kind === 'item' && e.label === 'Browser')).toBe(false);
    expect(item(score, 'Dock Score & Arrangement').enabled).toBe(true);
    const poppedOut = menu('View', state({ poppedOut: true }));
    expect([item(poppedOut, 'Arrangement').enabled, item(poppedOut, 'Tab Editor').enabled, item(poppedOut, 'Show Score Window').enabled]).toEqual([false, false, true]);
    expect(item(menu('View', state({ role: 'mixer' })), 'Dock Score & Arrangement').enabled).toBe(false);
  });

  it('keeps the items whose dialogs are not here yet disabled, and lists them', () => {
    const later: string[] = [];
    const walk = (items: MenuEntry[]) =>
      items.forEach((e) => {
        if (e.kind === 'item' && e.later) {
          expect(e.enabled).toBe(false);
          later.push(e.label);
        }
        if (e.kind === 'submenu') walk(e.items);
      });
    buildMenus(state({ workspaces: { list: [{ id: 'mine', name: 'My layout', builtIn: null }], current: 'mine' } }), actions, keys).forEach((m) => walk(m.items));
    for (const built of ['Credits…', 'About Tunvale…', 'Add-ins…', 'Export audio…', 'Training session…', 'Save diagnostics…', 'Lyrics…', 'Track Effects…', 'Export MIDI…', 'Export Lead Sheet…', 'Lesson Links…', 'Controller Change…', 'Drum Key Numbers…', 'Foot controller…', 'Preferences → Audio…', 'Help topics…', 'Ask about Tunvale…']) expect(later).not.toContain(built);
    expect(later).not.toContain('Bar Line');
    expect(later).not.toContain('Beat Lane');
    expect(later).not.toContain('New…');
    expect(later).not.toContain('Add Track…');
  });

  it('opens the song dialogs through their menu actions, with a song only', () => {
    const dialogs: Array<[string, string, string]> = [
      ['Song', 'Title & Comments…', 'song.title'],
      ['Song', 'Track Properties…', 'song.trackProps'],
      ['Song', 'Add Track…', 'song.addTrack'],
      ['Song', 'Delete Track…', 'song.deleteTrack'],
      ['Song', 'Move Tracks…', 'song.moveTracks'],
      ['Song', 'Add Bars…', 'song.addBars'],
      ['Song', 'Remove Unused Bars…', 'song.removeBars'],
      ['Song', 'Recreate Bar Lines…', 'song.recreateBars'],
      ['Song', 'Tempo…', 'song.tempo'],
      ['Song', 'Transpose…', 'song.transpose'],
      ['Insert', 'Alternate-Time Region…', 'insert.region'],
      ['Insert', 'Polyrhythm…', 'insert.polyrhythm'],
      ['Insert', 'Polymeter…', 'insert.polymeter'],
    ];
    for (const [title, label, id] of dialogs) {
      expect(item(menu(title, state({ hasSong: false })), label).enabled).toBe(false);
      ran.length = 0;
      const entry = item(menu(title), label);
      expect(entry.enabled).toBe(true);
      entry.run();
      expect(ran).toEqual([`menuAction:${id}`]);
    }
    // New… needs no song, only a window that is not busy: the score and mixer windows offer it too.
    expect([state({ hasSong: false }), state({ busy: true }), state({ role: 'arrangement' }), state({ role: 'mixer' })].map((s) => item(menu('File', s), 'New…').enabled)).toEqual([true, false, true, true]);
    ran.length = 0;
    item(menu('File'), 'New…').run();
    expect(ran).toEqual(['run:file.new']);
  });

  it('runs the MusicXML export and the share package with a song and not while busy', () => {
    for (const label of ['Export MusicXML…', 'Share package…']) {
      expect([state(), state({ hasSong: false }), state({ busy: true })].map((s) => item(menu('File', s), label).enabled)).toEqual([true, false, false]);
      expect(item(menu('File'), label).later).toBeUndefined();
    }
    ran.length = 0;
    item(menu('File'), 'Export MusicXML…').run();
    item(menu('File'), 'Share package…').run();
    expect(ran).toEqual(['exportMusicXml', 'sharePackage']);
  });

  it('opens Share live in every window with a song, not while busy', () => {
    expect([state(), state({ hasSong: false }), state({ busy: true }), state({ role: 'arrangement' }), state({ role: 'mixer' })].map((s) => item(menu('File', s), 'Share live…').enabled)).toEqual([true, false, false, true, true]);
    expect(item(menu('File'), 'Share live…').later).toBeUndefined();
    ran.length = 0;
    item(menu('File'), 'Share live…').run();
    expect(ran).toEqual(['shareLive']);
  });

  it('offers Export audio, Training session and Save diagnostics in the score and mixer windows as in the main one', () => {
    const found = (role: 'main' | 'arrangement' | 'mixer', title: string, label: string, extra: Partial<MenuState> = {}) => item(menu(title, state({ role, ...extra })), label).enabled;
    for (const role of ['main', 'arrangement', 'mixer'] as const) {
      expect([found(role, 'File', 'Export audio…'), found(role, 'File', 'Export audio…', { hasSong: false }), found(role, 'File', 'Export audio…', { busy: true })]).toEqual([true, false, false]);
      expect([found(role, 'Tools', 'Training session…'), found(role, 'Tools', 'Training session…', { busy: true })]).toEqual([true, false]);
      expect([found(role, 'Help', 'Save diagnostics…'), found(role, 'Help', 'Save diagnostics…', { diagnosticsBusy: true })]).toEqual([true, false]);
    }
    // The main window's own views and workspaces stay its own.
    expect(menu('View', state({ role: 'arrangement' })).some((e) => e.kind === 'item' && e.label === 'Browser')).toBe(false);
    ran.length = 0;
    const score = (title: string, label: string) => item(menu(title, state({ role: 'arrangement' })), label).run();
    score('File', 'Export audio…');
    score('Tools', 'Training session…');
    score('Help', 'Save diagnostics…');
    expect(ran).toEqual(['exportAudio', 'trainingSession', 'saveDiagnostics']);
  });

  it('offers Delete only on an own workspace that is not the last one', () => {
    const list = [
      { id: 'studio', name: 'Studio', builtIn: 'studio' },
      { id: 'mine', name: 'My layout', builtIn: null },
      { id: 'w2', name: 'Gig', builtIn: null },
    ];
    const del = (current: string, l = list) => item(menu('View', state({ workspaces: { list: l, current } })), `Delete ${l.find((w) => w.id === current)!.name}`).enabled;
    expect([del('studio'), del('mine'), del('mine', list.slice(0, 2))]).toEqual([false, true, false]);
    expect(item(menu('View', state({ workspaces: { list, current: 'studio' } })), 'Reset Studio').enabled).toBe(true);
  });

  it('opens Customise…, Save As… and Rename… of View > Workspaces, which wait while the window gives no opener', () => {
    const list = [{ id: 'mine', name: 'My layout', builtIn: null }];
    const view = menu('View', state({ workspaces: { list, current: 'mine' } }));
    ran.length = 0;
    for (const label of ['Customise…', 'Save As…', 'Rename…']) {
      const entry = item(view, label);
      expect([entry.enabled, entry.later]).toEqual([true, undefined]);
      entry.run();
    }
    expect(ran).toEqual(['openCustomise', 'saveWorkspaceAs', 'renameWorkspace']);
    const bare = { ...Object.fromEntries(['switchWorkspace', 'resetWorkspace', 'deleteWorkspace', 'exportWorkspace', 'importWorkspace'].map((n) => [n, () => {}])) } as unknown as MenuActions;
    const items = buildMenus(state({ workspaces: { list, current: 'mine' } }), new Proxy(bare, { get: (t, n: string) => (t as unknown as Record<string, unknown>)[n] ?? (['openCustomise', 'saveWorkspaceAs', 'renameWorkspace'].includes(n) ? undefined : () => true) }), keys).find((m) => m.title === 'View')!.items;
    expect(['Customise…', 'Save As…', 'Rename…'].map((label) => item(items, label).later)).toEqual([true, true, true]);
  });

  it('reads "Close Customise" while the customising panel is open, which the same action closes', () => {
    const list = [{ id: 'mine', name: 'My layout', builtIn: null }];
    const labels = (customising: boolean) => {
      const workspacesMenu = menu('View', state({ workspaces: { list, current: 'mine' }, customising })).find((e) => e.kind === 'submenu' && e.label === 'Workspaces');
      const items = workspacesMenu?.kind === 'submenu' ? workspacesMenu.items : [];
      return items.flatMap((e) => (e.kind === 'item' && e.label.includes('Customise') ? [e.label] : []));
    };
    expect([labels(false), labels(true)]).toEqual([['Customise…'], ['Close Customise']]);
    ran.length = 0;
    item(menu('View', state({ workspaces: { list, current: 'mine' }, customising: true })), 'Close Customise').run();
    expect(ran).toEqual(['openCustomise']);
  });

  it('runs the chosen item', () => {
    ran.length = 0;
    item(menu('View'), 'Status Bar').run();
    item(menu('Insert'), 'Hammer On').run();
    item(menu('Playback'), '2 bars').run();
    expect(ran).toEqual(['run:view.statusBar', 'menuAction:type:h', 'setCountIn:2']);
  });

  it('moves only over enabled items', () => {
    const edit = menu('Edit', state({ hasSong: false }));
    expect(enabledItems(edit).map((i) => (edit[i] as { label: string }).label)).toEqual(['Redo']);
  });
});

describe('submenu placement', () => {
  it.each([
    [100, 200, 800, 0, null],
    [700, 200, 800, -108, null],
    [50, 900, 800, -42, 784],
  ])('top %s, height %s in a window of %s: shift %s, max %s', (top, height, win, shift, max) => expect(submenuPlacement(top, height, win)).toEqual({ shift, maxHeight: max }));
});
