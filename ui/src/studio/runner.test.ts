import { describe, expect, it, vi } from 'vitest';
import type { Song } from '../document/types';
import { BarsStore, LayoutStore } from '../settings/layout';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import type { Cursor } from '../tab/cursor';
import { song } from '../tab/testing/songs';
import { emptyView } from '../testing/replies';
import { MemoryStorage } from '../testing/storage';
import { TransportStore } from '../transport/store';
import { settingsReply } from '../transport/testing';
import { REFUSALS, runCommand, runMenuAction, timeAtCursorText, type RunnerContext } from './runner';

function context(s: Song | null, fields: Partial<RunnerContext> = {}) {
  const fake = new FakeShell();
  fake.command('transport_settings', (a) => settingsReply({ countInBars: 0, ...(a.settings as object) })).command('transport_stop', () => null);
  const shell = fake.openWindow('main');
  const errors: string[] = [];
  const typed: string[] = [];
  const editorActions: string[] = [];
  const edits: unknown[][] = [];
  let cursor: Cursor = { track: 0, s: 0, g: 0 };
  const storage = new MemoryStorage();
  const ctx: RunnerContext = {
    role: 'main',
    shell,
    song: () => s,
    cursor: () => cursor,
    selection: () => null,
    busy: () => false,
    changing: () => false,
    audioReady: () => true,
    scoreShown: () => true,
    layout: new LayoutStore(storage, null),
    bars: new BarsStore(storage),
    transport: new TransportStore(shell, (t) => errors.push(t)),
    zoom: () => 1,
    setZoom: () => {},
    showError: (t) => errors.push(t),
    closeMenus: () => {},
    open: () => {},
    save: () => {},
    history: () => {},
    clipboard: () => {},
    editorAction: (id) => {
      editorActions.push(id);
      return true;
    },
    typeKey: (k) => typed.push(k),
    moveCursor: (c) => {
      cursor = c;
    },
    edit: async (e) => {
      edits.push(e);
    },
    command: (name, ...args) => shell.command(name, ...args),
    openGoToBar: () => {},
    openShortcuts: () => {},
    togglePracticeMode: () => true,
    practice: () => true,
    switchWorkspace: () => true,
    popOut: () => {},
    record: () => {},
    toggleRewind: () => {},
    forgetPendingStart: () => {},
    openClip: () => {},
    message: () => {},
    ...fields,
  };
  return { fake, ctx, errors, typed, editorActions, edits, setCursor: (c: Cursor) => (cursor = c) };
}

const drums = { percussion: true, strings: 6 };

describe('the menu actions refuse with their sentences', () => {
  it.each([
    ['song.addTrack', song({ tracks: Array.from({ length: 15 }, () => ({})) }), REFUSALS.tracksFull],
    ['song.deleteTrack', song(), REFUSALS.lastTrack],
    ['song.moveTracks', song(), REFUSALS.oneTrack],
    ['song.transpose', song({ tracks: [drums, drums] }), REFUSALS.onlyDrums],
    ['song.lyrics', song({ tracks: [drums, {}] }), REFUSALS.lyricsOnDrums],
    ['song.chordName', song({ tracks: [drums] }), REFUSALS.chordOnDrums],
    ['song.nameChords', song({ tracks: [drums] }), REFUSALS.nameChordsOnDrums],
  ])('%s', (id, s, sentence) => {
    const { ctx, errors } = context(s);
    expect(runMenuAction(id, ctx)).toBe(true);
    expect(errors).toEqual([sentence]);
  });

  it.each([
    ['song.addTrack', song({ tracks: Array.from({ length: 14 }, () => ({})) })],
    ['song.deleteTrack', song({ tracks: [{}, {}] })],
    ['song.transpose', song({ tracks: [drums, {}] })],
    ['song.lyrics', song({ tracks: [{}, drums] })],
  ])('%s with nothing to refuse shows no sentence', (id, s) => {
    const { ctx, errors } = context(s);
    runMenuAction(id, ctx);
    expect(errors).toEqual([]);
  });

  it('opens the dialogs only once their refusals pass', () => {
    const opened: string[] = [];
    const openDialog = (id: string) => {
      opened.push(id);
      return true;
    };
    const full = context(song({ tracks: Array.from({ length: 15 }, () => ({})) }), { openDialog });
    expect(runMenuAction('song.addTrack', full.ctx)).toBe(true);
    expect([full.errors, opened]).toEqual([[REFUSALS.tracksFull], []]);
    const two = context(song({ tracks: [{}, drums] }), { openDialog });
    for (const id of ['song.addTrack', 'song.deleteTrack', 'song.moveTracks', 'song.transpose', 'song.title', 'song.tempo', 'insert.polymeter', 'insert.region']) expect(runMenuAction(id, two.ctx)).toBe(true);
    expect(two.errors).toEqual([]);
    expect(opened).toEqual(['song.addTrack', 'song.deleteTrack', 'song.moveTracks', 'song.transpose', 'song.title', 'song.tempo', 'insert.polymeter', 'insert.region']);
    expect(runMenuAction('song.lyrics', two.ctx)).toBe(true);
    expect(opened.at(-1)).toBe('song.lyrics');
    // On the drum track the words dialogs refuse and open nothing.
    const onDrums = context(song({ tracks: [{}, drums] }), { openDialog, cursor: () => ({ track: 1, s: 0, g: 0 }) });
    expect(runMenuAction('song.chordName', onDrums.ctx)).toBe(true);
    expect(onDrums.errors).toEqual([REFUSALS.chordOnDrums]);
    expect(opened.at(-1)).toBe('song.lyrics');
    expect(runCommand('file.new', context(null, { openDialog }).ctx)).toBe(true);
    expect(opened.at(-1)).toBe('file.new');
    // The score and mixer windows open the dialog too (it asks the main window to make the song).
    expect(runCommand('file.new', context(null, { openDialog, role: 'arrangement' }).ctx)).toBe(true);
    expect(runCommand('file.new', context(null, { openDialog, role: 'mixer' }).ctx)).toBe(true);
    expect(runCommand('file.new', context(null, { openDialog, busy: () => true }).ctx)).toBe(false);
    expect(opened.filter((id) => id === 'file.new')).toHaveLength(3);
  });

  it('opens the Audio preferences for tools.audioSetup, without a song too, where the window has them', () => {
    let opened = 0;
    expect(runCommand('tools.audioSetup', context(null, { openAudioSetup: () => opened++ }).ctx)).toBe(true);
    expect(opened).toBe(1);
    expect(runCommand('tools.audioSetup', context(null).ctx)).toBe(false);
  });

  it('types Insert menu characters, except on a text line', () => {
    const s = song({ tracks: [{ hasTopText: true }] });
    const { ctx, errors, typed, setCursor } = context(s);
    expect(runMenuAction('type:x', ctx)).toBe(true);
    expect(typed).toEqual(['x']);
    setCursor({ track: 0, s: 0, g: 6 });
    runMenuAction('type:h', ctx);
    expect(errors).toEqual([REFUSALS.textLine]);
    expect(typed).toEqual(['x']);
  });

  it('sends a stroke as a track effect at the cursor', () => {
    const { ctx, edits, setCursor } = context(song());
    setCursor({ track: 0, s: 5, g: 2 });
    runMenuAction('insert.strokeUp', ctx);
    expect(edits).toEqual([[{ op: 'setTrackEffect', track: 0, space: 5, kind: 'strokeUp', value: 0 }]]);
  });

  it.each([
    ['opens the new clip of the reply', () => ({ update: emptyView(), track: 'm-2', clip: 'mc-3' }), [['m-2', 'mc-3']], []],
    [
      'opens nothing for a reply of another shape, and says so',
      () => ({ update: emptyView(), track: 1, clip: null }),
      [],
      ['Error: The reply of insert_beat_lane does not match its declared type: reply.track should be a text, not 1.'],
    ],
    [
      'shows a failure alone',
      () => {
        throw new Refusal('Command insert_beat_lane not found');
      },
      [],
      ['Command insert_beat_lane not found'],
    ],
  ])('beat lane: %s', async (_name, answer, opened, shown) => {
    const clips: Array<[string, string]> = [];
    const { ctx, errors, fake } = context(song(), { openClip: (track, clip) => clips.push([track, clip]) });
    fake.command('insert_beat_lane', answer);
    runMenuAction('insert.beatLane', ctx);
    await settle();
    expect(clips).toEqual(opened);
    expect(errors).toEqual(shown);
  });
});

describe('the command runner', () => {
  it('needs a song for song and editor commands and for Go to bar', () => {
    const { ctx } = context(null);
    expect(runCommand('insert.staffBreak', ctx)).toBe(false);
    expect(runCommand('edit.goToBar', ctx)).toBe(false);
    expect(runCommand('tools.timeAtCursor', ctx)).toBe(false);
  });

  it('opens the Help topics where the window has them, with or without a song', () => {
    let opened = 0;
    expect(runCommand('help.topics', context(null).ctx)).toBe(false);
    expect(runCommand('help.topics', context(null, { openHelpTopics: () => opened++ }).ctx)).toBe(true);
    expect(opened).toBe(1);
  });

  it('keeps undo back while the document is changing', () => {
    const history = vi.fn();
    const { ctx } = context(song(), { changing: () => true, history });
    expect(runCommand('edit.undo', ctx)).toBe(false);
    expect(history).not.toHaveBeenCalled();
  });

  it('flips the status bar and the layout fields', () => {
    const { ctx } = context(song());
    runCommand('view.statusBar', ctx);
    runCommand('view.overview', ctx);
    expect(ctx.bars.snapshot().statusBar).toBe(false);
    expect(ctx.layout.snapshot().overview).toBe(!new LayoutStore(new MemoryStorage(), null).snapshot().overview);
  });

  it('leaves the main-window views alone in the score window', () => {
    const { ctx } = context(song(), { role: 'arrangement' });
    expect(runCommand('view.browser', ctx)).toBe(false);
    expect(runCommand('view.clipDevices', ctx)).toBe(true);
    expect(runCommand('workspace.2', ctx)).toBe(false);
  });

  it('flips count-in between off and one bar', async () => {
    const { ctx } = context(song());
    await ctx.transport.update({});
    runCommand('play.countIn', ctx);
    await settle();
    expect(ctx.transport.settings?.countInBars).toBe(1);
  });

  it('returns to the start: stops and puts the cursor at space 0', async () => {
    const { ctx, fake } = context(song());
    ctx.moveCursor({ track: 0, s: 9, g: 1 });
    runCommand('play.returnToStart', ctx);
    await settle();
    expect(ctx.cursor()).toEqual({ track: 0, s: 0, g: 1 });
    expect(fake.callsOf('transport_stop', 'command')).toHaveLength(1);
  });

  it('tells the time at the cursor through the repeats', () => {
    const s = song({ tempo: 120, length: 48, bars: [0, { space: 16, closeRepeat: 1 }, 32, 48] });
    // Bar 1 plays twice (16 spaces of 0.125 s each time) before the cursor's bar 2 starts.
    expect(timeAtCursorText(s, { track: 0, s: 16, g: 0 })).toBe('00:04.000');
  });
});
