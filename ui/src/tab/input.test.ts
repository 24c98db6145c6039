import { describe, expect, it } from 'vitest';
import { DocumentClient } from '../document/client';
import { documentView, gate } from '../document/testing/documents';
import type { DocumentView, Song } from '../document/types';
import type { PreviewNotes } from '../settings/registry';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { CursorStore, type Cursor } from './cursor';
import { FrameScheduler, loadedTabFont, THEME_EVENT } from './frames';
import { TabInput } from './input';
import { fret, song } from './testing/songs';

interface Setup {
  fake: FakeShell;
  client: DocumentClient;
  input: TabInput;
  cursors: CursorStore;
  errors: string[];
  edits: Array<{ edits: unknown[]; merge: boolean }>;
  /** Makes the next edit reply wait for the test. */
  holdEdit(): ReturnType<typeof gate>;
  settings: { preview: PreviewNotes; playing: boolean; busy: boolean };
  /** How often the repeat dialog was asked for. */
  repeatAsks: { count: number };
}

async function setup(s: Song, fields: { refuse?: string } = {}): Promise<Setup> {
  const fake = new FakeShell();
  const base = documentView();
  let view: DocumentView = { song: s, status: { ...base.status, docId: 1 } };
  const edits: Setup['edits'] = [];
  const holds: Array<Promise<unknown>> = [];
  fake
    .command('open_document', () => view)
    .command('edit', async (args) => {
      edits.push(args as never);
      const held = holds.shift();
      if (held) await held;
      if (fields.refuse) throw new Refusal(fields.refuse);
      view = { ...view, status: { ...view.status, revision: view.status.revision + 1, stamp: `s-${edits.length}` } };
      return view;
    })
    .command('preview_note', () => {
      throw new Refusal('No audio.');
    })
    .command('transport_settings', () => ({}));
  const shell = fake.openWindow('main');
  const client = new DocumentClient(shell);
  await client.open('/song.kve');
  const cursors = new CursorStore();
  cursors.dispatch({ type: 'load', song: s });
  const errors: string[] = [];
  const settings = { preview: 'current' as PreviewNotes, playing: false, busy: false };
  const repeatAsks = { count: 0 };
  const input = new TabInput({
    shell,
    client,
    state: () => cursors.state,
    dispatch: (a) => cursors.dispatch(a),
    showError: (t) => errors.push(t),
    preview: () => settings.preview,
    playing: () => settings.playing,
    busy: () => settings.busy,
    passages: () => [],
    askRepeatCount: () => void repeatAsks.count++,
  });
  return {
    repeatAsks,
    fake,
    client,
    input,
    cursors,
    errors,
    edits,
    settings,
    holdEdit() {
      const g = gate();
      holds.push(g.promise);
      return g;
    },
  };
}

const setNote = (value: unknown, space = 0, string = 0) => ({ op: 'setNote', track: 0, space, string, value });

describe('typing through the document client', () => {
  const s = song({ tracks: [{ spaces: 8, highestFret: 24 }] });

  it('1 then 2, the second before the first reply, sends 12 joined to the first step', async () => {
    const t = await setup(s);
    const held = t.holdEdit();
    t.input.typeKey('1');
    t.input.typeKey('2');
    await settle();
    held.resolve(null);
    await settle(40);
    expect(t.edits).toEqual([
      { edits: [setNote({ fret: 1 })], merge: false },
      { edits: [setNote({ fret: 12 })], merge: true },
    ]);
  });

  it('a fret above the highest says so and sends nothing', async () => {
    const t = await setup(song({ tracks: [{ spaces: 8, highestFret: 2 }] }));
    t.input.typeKey('3');
    await settle();
    expect(t.errors).toEqual(['Highest fret on this track is 2.']);
    expect(t.edits).toEqual([]);
  });

  it('a refused edit shows the sentence and forgets the typing state', async () => {
    const t = await setup(s, { refuse: 'No song is open.' });
    t.input.typeKey('1');
    await settle(40);
    expect(t.errors).toEqual(['No song is open.']);
    expect([t.input.typing.written, t.input.typing.lastEdit]).toEqual([null, null]);
  });

  it('types nothing while the view is busy, during composition or for a repeated digit', async () => {
    const t = await setup(s);
    t.settings.busy = true;
    t.input.typeKey('1');
    t.settings.busy = false;
    t.input.typeKey('1', false, true);
    t.input.typeKey('1', true);
    await settle();
    expect(t.edits).toEqual([]);
  });

  it.each<[string, PreviewNotes, boolean, unknown[]]>([
    ['plays the notes at the cursor after a fret', 'current', false, [{ track: 0, string: 0, fret: 7 }]],
    ['stays silent when off', 'off', false, []],
    ['stays silent while playing', 'all', true, []],
  ])('the preview %s', async (_name, mode, playing, expected) => {
    const t = await setup(s);
    t.settings.preview = mode;
    t.settings.playing = playing;
    // The reply's song holds the new note.
    t.fake.command('edit', () => ({ song: song({ tracks: [{ spaces: 8, notes: [fret(0, 0, 7)] }] }), status: t.client.document!.status }));
    t.input.typeKey('7');
    await settle(40);
    expect(t.fake.callsOf('preview_note', 'command').map((c) => c.args)).toEqual(expected);
    // A refused preview shows nothing.
    expect(t.errors).toEqual([]);
  });

  it('no preview after a technique', async () => {
    const t = await setup(song({ tracks: [{ spaces: 8, notes: [fret(0, 0, 7)] }] }));
    t.input.typeKey('h');
    await settle(40);
    expect(t.fake.callsOf('preview_note', 'command')).toEqual([]);
  });
});

describe('moving and announcing', () => {
  const s = song({ tracks: [{ spaces: 8, hasTopText: true }, { spaces: 8 }] });

  it('a movement moves the cursor, forgets what was written and tells the other windows', async () => {
    const t = await setup(s);
    t.input.typeKey('4');
    t.input.move('nextSpace', false);
    t.input.move('nextTrack', true);
    await settle();
    expect(t.cursors.state).toEqual({ cursor: { track: 1, s: 1, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 1, s: 1, g: 0 } } });
    expect(t.input.typing.written).toBeNull();
    const sent = t.fake.callsOf('event.emit').filter((c) => c.args.event === 'tunvale-cursor').map((c) => (c.args.payload as { data: unknown }).data);
    expect(sent.at(-1)).toEqual({ cursor: { track: 1, s: 1, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 1, s: 1, g: 0 } }, docId: 1 });
  });

  it('typing on a text line writes the character and moves on', async () => {
    const t = await setup(s);
    t.cursors.dispatch({ type: 'move', cursor: { track: 0, s: 2, g: 6 }, extend: false });
    expect(t.input.typeOnTextLine({ key: 'a', code: 'KeyA', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false, target: null })).toBe(true);
    await settle(40);
    expect(t.edits).toEqual([{ edits: [{ op: 'setText', track: 0, space: 2, line: 'top', ch: 'a' }], merge: false }]);
    expect(t.cursors.state.cursor).toEqual<Cursor>({ track: 0, s: 3, g: 6 });
  });
});

describe('menu actions', () => {
  const s = song({ length: 32, bars: [0, 16, 32], tracks: [{ spaces: 32, strings: 4, notes: [fret(3, 1, 5)] }, { spaces: 32 }] });

  it('a refusal shows its sentence and sends nothing', async () => {
    const t = await setup(s);
    expect(t.input.menuAction('tab.barLine')).toBe(true);
    await settle();
    expect(t.errors).toEqual(["The start of the song can't have a bar line added or removed."]);
    expect(t.edits).toEqual([]);
  });

  it('moving a note up moves the cursor with it once the back end accepted', async () => {
    const t = await setup(s);
    t.cursors.dispatch({ type: 'move', cursor: { track: 0, s: 3, g: 1 }, extend: false });
    t.input.menuAction('tab.noteUp');
    await settle(40);
    expect(t.edits).toEqual([{ edits: [{ op: 'moveNoteString', track: 0, space: 3, string: 1, up: true }], merge: false }]);
    expect(t.cursors.state.cursor).toEqual({ track: 0, s: 3, g: 2 });
  });

  it('select all tracks selects every track over the cursor space', async () => {
    const t = await setup(s);
    t.input.menuAction('tab.selectAllTracks');
    expect(t.cursors.state.selection).toEqual({ anchor: { track: 0, s: 0, g: 0 }, focus: { track: 1, s: 0, g: 0 } });
  });

  it('a shift entry sends what the builder made', async () => {
    const t = await setup(s);
    t.cursors.dispatch({ type: 'move', cursor: { track: 0, s: 5, g: 0 }, extend: false });
    t.input.menuAction('tab.bothRight');
    await settle(40);
    expect(t.edits[0]!.edits).toEqual([
      { op: 'insertSpaces', tracks: [0], at: 5 },
      { op: 'insertSpaces', tracks: [1], at: 5 },
      { op: 'shiftBarLines', at: 5, count: 1 },
    ]);
  });

  it('Repeat Close asks for the count on a plain line and clears a set repeat', async () => {
    const t = await setup(s);
    expect(t.input.menuAction('insert.repeatClose')).toBe(true);
    await settle();
    expect([t.repeatAsks.count, t.edits]).toEqual([1, []]);
    const repeated = song({ length: 32, bars: [0, { space: 16, closeRepeat: 2 }, 32], tracks: [{ spaces: 32 }] });
    const r = await setup(repeated);
    r.input.menuAction('insert.repeatClose');
    await settle(40);
    expect(r.repeatAsks.count).toBe(0);
    expect(r.edits[0]!.edits).toEqual([{ op: 'setBarLine', space: 16, double: false, openRepeat: false, closeRepeat: null }]);
  });

  it('other ids are not the editor menu actions', async () => {
    const t = await setup(s);
    expect(t.input.menuAction('song.addBars')).toBe(false);
  });
});

describe('frames and fonts', () => {
  it('a newer draw request cancels the waiting one: one draw per frame', () => {
    const frames = new Map<number, () => void>();
    let next = 1;
    const cancelled: number[] = [];
    let draws = 0;
    const scheduler = new FrameScheduler(() => draws++, {
      request: (cb) => {
        frames.set(next, cb);
        return next++;
      },
      cancel: (h) => {
        cancelled.push(h);
        frames.delete(h);
      },
    });
    scheduler.request();
    scheduler.request();
    scheduler.request();
    expect(cancelled).toEqual([1, 2]);
    for (const cb of [...frames.values()]) cb();
    expect(draws).toBe(1);
    expect(scheduler.waiting).toBe(false);
  });

  it('asks for the tab font once, fires ortle-theme when it arrives, then uses it', async () => {
    const loads: string[] = [];
    let ready = false;
    const fonts = {
      check: () => ready,
      load: async (font: string) => {
        loads.push(font);
        await Promise.resolve();
        ready = true;
      },
    };
    const events = new EventTarget();
    let fired = 0;
    events.addEventListener(THEME_EVENT, () => fired++);
    expect(loadedTabFont('"Fira Test"', fonts, events)).toBe('');
    expect(loadedTabFont('Fira Test', fonts, events)).toBe('');
    await settle();
    expect(loads).toEqual(['12px "Fira Test"']);
    expect(fired).toBe(1);
    expect(loadedTabFont('Fira Test', fonts, events)).toBe('Fira Test');
    expect(loadedTabFont('bad;font', fonts, events)).toBe('');
    expect(loadedTabFont('', fonts, events)).toBe('');
  });
});
