import { describe, expect, it, vi } from 'vitest';
import type { Song } from '../document/types';
import type { Args } from '../generated/commands';
import { decodeReply } from '../wire/bridge';
import { EMPTY_MIRROR, type MirrorState } from '../mirror/mirror';
import { BarsStore, LayoutStore } from '../settings/layout';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import type { Cursor } from '../tab/cursor';
import { song } from '../tab/testing/songs';
import { emptyView } from '../testing/replies';
import { MemoryStorage } from '../testing/storage';
import { TransportStore } from '../transport/store';
import { settingsReply } from '../transport/testing';
import { REFUSALS, Recorder, runCommand, runMenuAction, timeAtCursorText, type RunnerContext } from './runner';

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
    expect(runCommand('file.new', context(null, { openDialog, role: 'arrangement' }).ctx)).toBe(false);
    expect(runCommand('file.new', context(null, { openDialog, busy: () => true }).ctx)).toBe(false);
    expect(opened.filter((id) => id === 'file.new')).toHaveLength(1);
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

describe('recording', () => {
  function recorder(s: Song, mirror: Partial<MirrorState>, countIn = 0, punch = false) {
    const { ctx, fake } = context(s);
    const statuses: string[] = [];
    fake.command('transport_settings', (a) => settingsReply({ countInBars: countIn, ...(a.settings as object) }));
    fake.command('record_start', () => null).command('record_stop', () => ({ takes: 2, latencyMeasured: false, dropouts: 3 }));
    const rec = new Recorder({
      shell: ctx.shell,
      song: () => s,
      cursor: () => ({ track: 0, s: 4, g: 0 }),
      busy: () => false,
      audioReady: () => true,
      transport: ctx.transport,
      readMirror: async () => ({ ...EMPTY_MIRROR, ...mirror }),
      // As the document client runs them: the arguments typed, the reply read as it came.
      command: (name, ...args) => ctx.shell.commandReading(name, (args[0] ?? {}) as Args[typeof name], decodeReply),
      punch: () => punch,
      overdub: () => true,
      quantise: () => 0,
      setStatus: (t) => statuses.push(t),
    });
    return { rec, statuses, fake, transport: ctx.transport };
  }

  it('punches in and out at the loop, in seconds through the play order', async () => {
    const s = song({ tempo: 120, length: 48, bars: [0, { space: 16, closeRepeat: 1 }, 32, 48] });
    const { rec, fake, transport } = recorder(s, { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1'] }, 2, true);
    await transport.update({ loop: { start: 16, end: 32 } });
    await rec.press();
    // Bar 1 plays twice (4 s) before bar 2; bar 2 lasts 2 s.
    expect(fake.callsOf('record_start', 'command')[0]!.args).toEqual({ fromSpace: 4, punch: [4, 6] });
  });

  it('shows the nothing-armed sentence', async () => {
    const { rec, statuses, fake } = recorder(song(), {});
    await rec.press();
    expect(statuses).toEqual([REFUSALS.nothingArmed]);
    expect(fake.callsOf('record_start', 'command')).toHaveLength(0);
  });

  it('records with a one-bar count-in when count-in is off and puts it back afterwards', async () => {
    const { rec, statuses, fake, transport } = recorder(song(), { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1', 'gone'] });
    await transport.update({});
    await rec.press();
    expect(fake.callsOf('transport_settings', 'command').map((c) => c.args)).toContainEqual({ settings: { countInBars: 1 } });
    expect(fake.callsOf('record_start', 'command')[0]!.args).toEqual({ fromSpace: 4, punch: null });
    expect(statuses.at(-1)).toBe('Count-in, then recording 1 armed track. Press Record again to stop and keep the take.');
    transport.take({ playing: true, recording: true });
    await rec.press();
    expect(statuses.at(-1)).toBe('2 takes recorded (latency not measured: use Detect latency in audio settings), 3 input dropouts.');
    expect(fake.callsOf('transport_settings', 'command').at(-1)!.args).toEqual({ settings: { countInBars: 0 } });
  });

  it('keeps a take that could not be written in full with the back end\'s warning', async () => {
    const { rec, statuses, fake, transport } = recorder(song(), { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1'] });
    const warning = 'Recording to disk failed (disk full?): No space left on device';
    fake.command('record_stop', () => ({ takes: 1, latencyMeasured: true, dropouts: 0, warning }));
    await transport.update({});
    await rec.press();
    transport.take({ playing: true, recording: true });
    await rec.press();
    expect(statuses.at(-1)).toBe(`1 take recorded. ${warning}`);
  });
});
