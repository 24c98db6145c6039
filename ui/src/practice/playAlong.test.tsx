import { act } from 'react';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import type { AudioStatus, TransportSnapshot } from '../transport/store';
import type { Song } from '../document/types';
import {
  BEST_EVENT,
  bestBadge,
  DIFFICULTIES,
  drawHighway,
  goldLineX,
  highwayHeight,
  judgementText,
  normaliseSettings,
  notesInView,
  partKey,
  readBests,
  toJudgement,
  sectionBests,
  sectionKey,
  START_REFUSAL,
  storeBest,
  tipFor,
  toChart,
  toResults,
  type Chart,
  type Results,
} from './playAlong';
import { PlayAlongDialog, type PlayAlongDialogProps } from './PlayAlongDialog';
import type { ChartNote, MidiInputState, PlayAlongChart, PlayJudgement, PlayResult } from '../generated/commands';
import { SpeedTrainer, trainerNote } from './trainer';

// jsdom has no 2D context; the highway's drawing is tested on a recording context below.
HTMLCanvasElement.prototype.getContext = (() => null) as never;

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  vi.useRealTimers();
});

const results = (over: Partial<Results> = {}): Results => ({
  difficulty: 'medium',
  stars: 3,
  rank: 'B',
  score: 1000,
  maxScore: 2000,
  hits: 6,
  total: 10,
  early: 0,
  late: 0,
  misses: 4,
  wrong: 0,
  bestStreak: 3,
  perfect: 2,
  good: 2,
  ok: 2,
  accuracy: 0.6,
  meanOffsetMs: 0,
  ...over,
});

/** A whole play_along_stop reply of its declared type. */
const playResult = (over: Partial<PlayResult> = {}): PlayResult => ({ ...results(), streak: 0, ...over });

describe('settings, bests and texts', () => {
  it('normalises the stored settings', () => {
    expect(normaliseSettings({ difficulty: 'insane', channel: -1, input: 'audio', port: 7 })).toEqual({ difficulty: 'medium', input: 'audio', port: '', channel: 0 });
    expect(normaliseSettings('nonsense')).toEqual({ difficulty: 'medium', input: 'midi', port: '', channel: 0 });
    expect(normaliseSettings({ difficulty: 'expert', channel: 3, input: 'midi', port: 'Keys' })).toEqual({ difficulty: 'expert', input: 'midi', port: 'Keys', channel: 3 });
  });

  it('a best is replaced only by a result with a hit and a higher score, firing the event', () => {
    const storage = new MemoryStorage();
    const events = new EventTarget();
    const fired = vi.fn();
    events.addEventListener(BEST_EVENT, fired);
    const song = { path: '', title: 'Riff' };
    const key = partKey(song, 0, 'Lead', 'easy');
    expect(key).toBe('untitled:Riff|0|Lead|easy');
    expect(sectionKey({ path: '/a.tnv', title: '' }, 1, 'Bass', 'Verse')).toBe('/a.tnv|1|Bass|section|Verse');
    const now = new Date('2026-03-04T10:00:00Z');
    expect(storeBest(storage, key, results({ hits: 0, score: 9999 }), now, events)).toEqual({ previous: null, isNew: false });
    expect(storeBest(storage, key, results({ score: 500 }), now, events).isNew).toBe(true);
    expect(storeBest(storage, key, results({ score: 400 }), now, events)).toMatchObject({ isNew: false, previous: { score: 500 } });
    expect(storeBest(storage, key, results({ score: 9000, hits: 0 }), now, events).isNew).toBe(false);
    expect(storeBest(storage, key, results({ score: 600 }), now, events)).toMatchObject({ isNew: true, previous: { score: 500 } });
    expect(fired).toHaveBeenCalledTimes(2);
    expect(readBests(storage).get(key)).toEqual({ score: 600, rank: 'B', stars: 3, accuracy: 0.6, at: now.toISOString() });
  });

  it('section bests and their badges', () => {
    const storage = new MemoryStorage();
    const song = { path: '/s.tnv', title: 'S' };
    storage.setItem('tunvale.playBests', JSON.stringify({ [sectionKey(song, 0, 'Lead', 'Verse')]: { score: 10, rank: 'A', stars: 4, accuracy: 0.92, at: '2026-03-04T10:00:00Z' }, [sectionKey(song, 0, 'Lead', 'Solo')]: { rank: 'S' } }));
    const bests = sectionBests(storage, song, 0, 'Lead', ['Verse', 'Solo', 'Chorus']);
    expect([...bests.keys()]).toEqual(['Verse']);
    expect(bestBadge(bests.get('Verse')!, 'Verse', 'Lead', 'en-GB')).toEqual({
      text: '★★★★ A',
      title: 'Your best playing Verse on Lead: 4 stars, rank A, 92% of notes (4 Mar). Loop the section and play along to beat it.',
    });
    expect(bestBadge({ score: 1, rank: '', stars: 0, accuracy: 0, at: 'never' }, 'Intro', 'Bass')).toEqual({
      text: '☆',
      title: 'Your best playing Intro on Bass: 0 stars, 0% of notes. Loop the section and play along to beat it.',
    });
  });

  it.each<[string, Partial<Results>, string]>([
    ['rushing', { hits: 6, early: 4, late: 2, meanOffsetMs: -25 }, "You're rushing: notes land about 25 ms early on average. Try playing a touch behind the click."],
    ['dragging', { hits: 6, early: 1, late: 4, meanOffsetMs: 31.4 }, "You're dragging: notes land about 31 ms late on average. Try leaning into the beat."],
    ['misses on easy', { difficulty: 'easy', hits: 3, total: 10, misses: 5, wrong: 2 }, 'Lots of misses: slow the practice speed down and loop the hard part.'],
    ['misses on hard', { difficulty: 'hard', hits: 3, total: 10, misses: 5, wrong: 2 }, 'Lots of misses: try an easier difficulty or a slower practice speed.'],
    ['none', { hits: 6, early: 4, late: 0, meanOffsetMs: -25 }, ''],
  ])('the tip: %s', (_n, over, tip) => {
    expect(tipFor(results(over))).toBe(tip);
  });

  it('judgement texts', () => {
    const j = (v: Pick<PlayJudgement, 'kind'> & Partial<PlayJudgement>) => judgementText(toJudgement({ points: 0, score: 0, streak: 0, multiplier: 1, ...v }));
    expect(j({ kind: 'miss' })).toBe('Miss');
    expect(j({ kind: 'wrong' })).toBe('Wrong note');
    expect(j({ kind: 'hit', grade: 'perfect', offsetMs: 2.4 })).toBe('Hit · perfect · 2 ms');
    expect(j({ kind: 'hit', grade: 'good', offsetMs: -31 })).toBe('Early · good · -31 ms');
    expect(j({ kind: 'hit', grade: null })).toBe('Late · hit');
  });

  it('the trainer note', () => {
    const storage = new MemoryStorage();
    const trainer = new SpeedTrainer(storage, () => {});
    expect(trainerNote(trainer, 0.6)).toBe('');
    trainer.setConfig({ clean: true, accuracy: 80 });
    trainer.start();
    expect(trainerNote(trainer, 0.6)).toBe('Speed trainer: 60% now · a loop counts when at least 80% of its notes are right');
    trainer.lastPass = { percent: 50, counted: false };
    expect(trainerNote(trainer, 0.65)).toBe('Speed trainer: 65% now · Last loop: 50% right, play it again');
  });

  it('the chart keeps the notes on its lanes, in time order', () => {
    const note = fc.record({ id: fc.nat(), t: fc.double({ min: 0, max: 600, noNaN: true }), end: fc.double({ min: 0, max: 600, noNaN: true }), string: fc.integer({ min: -2, max: 8 }), fret: fc.nat(24), key: fc.nat(127), chord: fc.nat(), muted: fc.boolean() });
    const reply = fc.record({
      track: fc.nat(),
      drums: fc.boolean(),
      lanes: fc.array(fc.string(), { maxLength: 6 }),
      notes: fc.array(note, { maxLength: 40 }),
      straight: fc.boolean(),
      length: fc.double({ min: 0, max: 600, noNaN: true }),
      difficulty: fc.constantFrom(...DIFFICULTIES),
      fullNotes: fc.nat(),
    });
    fc.assert(
      fc.property(reply, (r: PlayAlongChart) => {
        const chart = toChart(r);
        for (let i = 1; i < chart.notes.length; i++) expect(chart.notes[i]!.t).toBeGreaterThanOrEqual(chart.notes[i - 1]!.t);
        const onLanes = r.notes.filter((n) => n.string >= 0 && n.string < r.lanes.length);
        expect(chart.notes.map((n) => n.id).sort()).toEqual(onLanes.map((n) => n.id).sort());
        expect([chart.lanes, chart.fullNotes, chart.difficulty, chart.drums]).toEqual([r.lanes, r.fullNotes, r.difficulty, r.drums]);
      }),
    );
  });

  it.each<[string, Partial<PlayResult>, Partial<Results>]>([
    ['as given', { stars: 4, accuracy: 0.75, difficulty: 'hard' }, { stars: 4, accuracy: 0.75, difficulty: 'hard' }],
    ['more than five stars', { stars: 9 }, { stars: 5 }],
    ['an accuracy past its ends', { accuracy: 1.5 }, { accuracy: 1 }],
    ['a negative accuracy', { accuracy: -0.2 }, { accuracy: 0 }],
    ['a difficulty the game does not know', { difficulty: 'insane' }, { difficulty: 'medium' }],
  ])('the results: %s', (_n, over, expected) => {
    expect(toResults(playResult(over))).toMatchObject(expected);
  });

  it('the readers take any JSON without throwing and keep their promises', () => {
    fc.assert(
      fc.property(fc.jsonValue(), (v) => {
        const s = normaliseSettings(v);
        expect(['easy', 'medium', 'hard', 'expert']).toContain(s.difficulty);
        expect(Number.isInteger(s.channel) && s.channel >= 0).toBe(true);
        const storage = new MemoryStorage();
        storage.setItem('tunvale.playBests', JSON.stringify(v));
        storage.setItem('tunvale.playAlong', JSON.stringify(v));
        for (const best of readBests(storage).values()) expect(Number.isFinite(best.score)).toBe(true);
      }),
    );
  });
});

// The highway ----------------------------------------------------------------------------------

class Recording2D {
  fillStyle = '';
  strokeStyle = '';
  lineWidth = 1;
  font = '';
  textAlign = 'left';
  textBaseline = 'alphabetic';
  readonly ops: Array<[string, ...unknown[]]> = [];
  fillRect(x: number, y: number, w: number, h: number) {
    this.ops.push(['fillRect', this.fillStyle, x, y, w, h]);
  }
  beginPath() {}
  moveTo(x: number, y: number) {
    this.ops.push(['moveTo', x, y]);
  }
  lineTo(x: number, y: number) {
    this.ops.push(['lineTo', this.strokeStyle, x, y]);
  }
  stroke() {}
  fillText(t: string, x: number, y: number) {
    this.ops.push(['fillText', this.fillStyle, t, x, y]);
  }
}

const chartOf = (notes: Array<Partial<Chart['notes'][number]> & { t: number }>, lanes = ['E', 'A', 'D', 'G', 'B', 'e']): Chart => ({
  lanes,
  drums: false,
  fullNotes: notes.length,
  difficulty: 'easy',
  notes: notes.map((n, i) => ({ id: i, string: 0, fret: 3, muted: false, chord: null, ...n })),
});

describe('the highway', () => {
  it('sizes, the gold line and the notes in view', () => {
    expect(highwayHeight(6)).toBe(328);
    expect(highwayHeight(2)).toBe(220);
    expect(goldLineX(400)).toBeCloseTo(112, 9);
    expect(goldLineX(1000)).toBe(155);
    const chart = chartOf([{ t: 0 }, { t: 0.9 }, { t: 2 }, { t: 6 }, { t: 6.1 }]);
    expect(notesInView(chart.notes, 2, 600).map((n) => n.t)).toEqual([2, 6]);
    expect(notesInView(chart.notes, 0, 150).map((n) => n.t)).toEqual([0, 0.9]);
  });

  it('draws lanes lowest at the bottom, the gold line, chord lines and judged colours', () => {
    const ctx = new Recording2D();
    const chart = chartOf([{ t: 1, string: 0, chord: 7 }, { t: 1, string: 2, chord: 7, fret: 5 }, { t: 1.5, string: 1, muted: true }, { t: 10 }]);
    drawHighway(ctx as never, chart, 1, 600, { kind: 'hit', grade: 'perfect', offsetMs: 0, note: 0, score: 1, streak: 1, multiplier: 1 });
    expect(ctx.ops[0]).toEqual(['fillRect', '#181d22', 0, 0, 600, 328]);
    const labels = ctx.ops.filter((o) => o[0] === 'fillText' && o[1] === '#e8eef2');
    expect(labels.map((o) => [o[2], o[4]])).toEqual([
      ['E', 270],
      ['A', 222],
      ['D', 174],
      ['G', 126],
      ['B', 78],
      ['e', 30],
    ]);
    expect(ctx.ops).toContainEqual(['lineTo', '#f3c275', 155, 303]);
    expect(ctx.ops).toContainEqual(['fillText', '#f3c275', 'PLAY HERE', 120, 321]);
    expect(ctx.ops).toContainEqual(['lineTo', '#80969e', 155, 174]);
    const boxes = ctx.ops.filter((o) => o[0] === 'fillRect').slice(1);
    expect(boxes).toEqual([
      ['fillRect', '#98e2b4', 140, 258, 30, 24],
      ['fillRect', '#a1ddeb', 140, 162, 30, 24],
      ['fillRect', '#a2a9b0', 215, 210, 30, 24],
    ]);
    expect(ctx.ops).toContainEqual(['fillText', '#10191f', 'x', 230, 222]);
  });
});

// The dialog -----------------------------------------------------------------------------------

const song = { path: '/songs/riff.tnv', title: 'Riff', tracks: [{ id: 't1', name: 'Lead' }], bars: [{ space: 0 }], length: 16 } as unknown as Song;
const audio = { ready: true, inputChannels: 2, inputNames: [] } as unknown as AudioStatus;
const snapshot = (over: Partial<TransportSnapshot> = {}) => ({ playing: false, countingIn: false, recording: false, space: 0, seconds: 0, bpm: 120, cpu: 0, pass: 1, audioReadouts: [], ...over }) as TransportSnapshot;

const chartNote = (over: Partial<ChartNote> = {}): ChartNote => ({ id: 1, t: 1, end: 1.5, string: 0, fret: 3, key: 43, chord: 1, muted: false, ...over });
const playChart = (over: Partial<PlayAlongChart> = {}): PlayAlongChart => ({
  track: 0,
  drums: false,
  lanes: ['E', 'A'],
  notes: [chartNote()],
  straight: false,
  length: 8,
  difficulty: 'easy',
  fullNotes: 1,
  ...over,
});

function game(over: { chart?: PlayAlongChart; midiState?: Partial<MidiInputState> } = {}) {
  const chart = over.chart ?? playChart();
  const midi: MidiInputState = { recording: false, step: false, port: 'Old port', track: 2, ...over.midiState };
  return new FakeShell()
    .command('play_along_chart', () => chart)
    .command('midi_inputs', () => ['Keys'])
    .command('midi_input_state', () => midi)
    .command('midi_input_set', (args) => ({ ...midi, ...args }))
    .command('play_along_start', () => chart)
    .command('play_along_stop', () =>
      playResult({ difficulty: 'easy', stars: 4, rank: 'A', score: 800, maxScore: 1000, hits: 6, total: 8, early: 4, late: 2, misses: 2, wrong: 0, accuracy: 0.75, meanOffsetMs: -25 }),
    );
}

async function dialog(fake: FakeShell, over: Partial<PlayAlongDialogProps> = {}) {
  const storage = new MemoryStorage();
  storage.setItem('tunvale.playAlong.introSeen', '1');
  storage.setItem('tunvale.playAlong', JSON.stringify({ difficulty: 'easy', input: 'midi', port: 'Keys' }));
  const p: PlayAlongDialogProps = {
    shell: fake.openWindow('main'),
    storage,
    song,
    initialTrack: 0,
    position: snapshot(),
    audio,
    onClose: () => {},
    onRunning: () => {},
    note: '',
    section: 'Verse',
    stopKey: 'F8',
    play: async () => {},
    stop: async () => {},
    ...over,
  };
  const v = await render(<PlayAlongDialog {...p} />);
  mounted.push(v);
  await flush(40);
  return { v, storage, p };
}

const button = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}: ${[...root.querySelectorAll('button')].map((b) => b.textContent).join(' | ')}`);
  return found;
};

describe('the play-along dialog', () => {
  it('plays a game: start routes the MIDI port, stop shows the results and stores the bests, then the MIDI input goes back', async () => {
    const fake = game();
    const running: boolean[] = [];
    const { v, storage } = await dialog(fake, { onRunning: (r) => running.push(r) });
    expect(v.container.textContent).toContain('1 of 1 notes · Easy');
    expect(v.container.textContent).toContain('No best yet on Easy for this part.');
    await act(async () => button(v.container, 'Start play-along').click());
    await flush(40);
    expect(fake.callsOf('midi_input_set', 'command').map((c) => c.args)).toEqual([{ port: 'Keys', track: 0 }]);
    expect(fake.callsOf('play_along_start', 'command')[0]!.args).toEqual({ track: 0, windows: null, input: null, difficulty: 'easy' });
    await act(async () => fake.backEndEmit('play-along', { kind: 'hit', grade: 'good', offsetMs: -12, note: 1, points: 100, score: 100, streak: 1, multiplier: 1 }));
    await flush();
    expect(v.container.textContent).toContain('Early · good · -12 ms');
    await act(async () => button(v.container, 'Stop and show results (F8)').click());
    await flush(40);
    expect(v.container.querySelector('[aria-label="4 of 5 stars"]')!.textContent).toBe('★★★★☆');
    expect(v.container.textContent).toContain('New best!');
    expect(v.container.textContent).toContain("You're rushing: notes land about 25 ms early on average.");
    const bests = readBests(storage);
    expect([...bests.keys()].sort()).toEqual(['/songs/riff.tnv|0|Lead|easy', '/songs/riff.tnv|0|Lead|section|Verse']);
    expect(fake.callsOf('midi_input_set', 'command').map((c) => c.args)).toEqual([
      { port: 'Keys', track: 0 },
      { port: 'Old port', track: 2 },
    ]);
    expect(running).toEqual([true, false]);
  });

  it('starting while the song plays is refused; only muted notes keep Start disabled', async () => {
    const fake = game({ midiState: { recording: true } });
    const { v } = await dialog(fake);
    await act(async () => button(v.container, 'Start play-along').click());
    await flush(40);
    expect(v.container.querySelector('[role="alert"]')!.textContent).toBe(START_REFUSAL);
    expect(fake.callsOf('play_along_start', 'command')).toHaveLength(0);

    const muted = game({ chart: playChart({ lanes: ['E'], notes: [chartNote({ fret: 0, muted: true })] }) });
    const second = await dialog(muted);
    expect(button(second.v.container, 'Start play-along').disabled).toBe(true);
    const playing = await dialog(game(), { position: snapshot({ playing: true }) });
    expect(button(playing.v.container, 'Start play-along').disabled).toBe(true);
  });

  it('closing during a game stops it and restores the MIDI input', async () => {
    const fake = game();
    const stop = vi.fn(async () => {});
    const { v } = await dialog(fake, { stop });
    await act(async () => button(v.container, 'Start play-along').click());
    await flush(40);
    await v.unmount();
    mounted.pop();
    await flush(40);
    expect(stop).toHaveBeenCalled();
    expect(fake.callsOf('play_along_stop', 'command')).toHaveLength(1);
    expect(fake.callsOf('midi_input_set', 'command').at(-1)!.args).toEqual({ port: 'Old port', track: 2 });
  });

  it('a failed start puts the MIDI input back, naming a second failure', async () => {
    const fake = game()
      .command('play_along_start', () => {
        throw new Refusal('No chart');
      })
      .command('midi_input_set', (args) => {
        if (args.port === 'Old port') throw new Refusal('port gone');
        return { recording: false, step: false, ...args };
      });
    const { v } = await dialog(fake);
    await act(async () => button(v.container, 'Start play-along').click());
    await flush(40);
    expect(v.container.querySelector('[role="alert"]')!.textContent).toBe('No chart; MIDI restore failed: port gone');
  });

  it('shows the intro until Got it, and stores that', async () => {
    const fake = game();
    const { v, storage } = await dialog(fake);
    storage.removeItem('tunvale.playAlong.introSeen');
    const second = await dialog(fake, { storage });
    expect(second.v.container.textContent).toContain('How to play');
    await act(async () => button(second.v.container, 'Got it').click());
    expect(storage.getItem('tunvale.playAlong.introSeen')).toBe('1');
    expect(v.container.textContent).not.toContain('Got it');
  });
});
