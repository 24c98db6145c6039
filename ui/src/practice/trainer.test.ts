import { describe, expect, it } from 'vitest';
import { song } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import type { TransportSettings, TransportSnapshot } from '../transport/store';
import { transportSettings } from '../transport/testing';
import { PracticeLogRecorder, SpeedTrainer, dayHeading, durationText, lastLoopText, logByDay, normaliseTrainer, partName, readLog } from './trainer';

const snapshot = (space: number, fields: Partial<TransportSnapshot> = {}): TransportSnapshot => ({
  playing: true,
  countingIn: false,
  recording: false,
  space,
  seconds: 0,
  bpm: null,
  cpu: 0,
  pass: 1,
  audioReadouts: [],
  ...fields,
});

describe('the trainer settings', () => {
  it.each([
    [{}, { start: 60, step: 5, every: 2, target: 100, clean: false, accuracy: 90 }],
    [{ start: 150, target: 90 }, { start: 150, target: 150 }],
    [{ step: 70.4, every: 0, accuracy: 'x', clean: 'true' }, { step: 50, every: 1, accuracy: 90, clean: false }],
    ['not json', { start: 60 }],
  ])('%j', (stored, expected) => expect(normaliseTrainer(stored)).toMatchObject(expected));
});

function trainer(fields: Partial<{ clean: boolean }> = {}) {
  const storage = new MemoryStorage();
  let settings: TransportSettings = { ...transportSettings(), loop: { start: 0, end: 16 } };
  const t = new SpeedTrainer(storage, (patch) => {
    settings = { ...settings, ...patch };
  });
  t.setConfig(fields);
  const pass = () => {
    t.follow(snapshot(14), settings);
    t.follow(snapshot(1), settings);
  };
  return { t, pass, speed: () => Math.round(settings.speed * 100) };
}

describe('the speed trainer', () => {
  it('goes from 60% up 5% every 2 loops and stops as done at 100% after loop 16', () => {
    const { t, pass, speed } = trainer();
    t.start();
    expect(speed()).toBe(60);
    pass();
    expect(speed()).toBe(60);
    pass();
    expect(speed()).toBe(65);
    for (let i = 3; i <= 15; i++) pass();
    expect([t.active, speed()]).toEqual([true, 95]);
    pass();
    expect([t.loops, speed(), t.active, t.done]).toEqual([16, 100, false, true]);
  });

  it('does not count a pass that is not a jump back of more than half the loop', () => {
    const { t, speed } = trainer();
    t.start();
    const settings = { ...transportSettings(), loop: { start: 0, end: 16 }, speed: 0.6 };
    t.follow(snapshot(10), settings);
    t.follow(snapshot(4), settings);
    expect([t.loops, speed()]).toEqual([0, 60]);
  });

  it('with clean loops, a loop with no judged notes does not count', () => {
    const { t, pass } = trainer({ clean: true });
    t.setJudging(true);
    t.start();
    pass();
    expect(t.loops).toBe(0);
    expect(lastLoopText(t.lastPass!)).toBe('Last loop: no notes judged, play it again');
    for (let i = 0; i < 9; i++) t.judged('hit');
    t.judged('miss');
    pass();
    expect(t.loops).toBe(1);
    expect(lastLoopText(t.lastPass!)).toBe('Last loop: 90% right, counted');
  });
});

describe('the practice log', () => {
  function recorder() {
    const storage = new MemoryStorage();
    let now = new Date(2026, 4, 3, 10, 0, 0).getTime();
    const rec = new PracticeLogRecorder(storage, () => now, null);
    const s = song({ title: 'Riff', path: '/s/riff.kve', length: 64 });
    const play = (seconds: number, settings: TransportSettings = transportSettings()) => {
      for (let t = 0; t <= seconds * 10; t++) {
        rec.tick({ enabled: true, song: s, position: snapshot(1), settings, sections: [] });
        if (t < seconds * 10) now += 100;
      }
    };
    const stop = () => rec.tick({ enabled: true, song: s, position: snapshot(1, { playing: false }), settings: transportSettings(), sections: [] });
    return { storage, rec, play, stop, wait: (ms: number) => (now += ms), s };
  }

  it('stores a 9 s play on stopping and nothing for 0.3 s', () => {
    const r = recorder();
    r.play(0.3);
    r.stop();
    expect(readLog(r.storage)).toEqual([]);
    r.play(9);
    r.stop();
    expect(readLog(r.storage).map((e) => [e.day, e.part, e.speed, Math.round(e.seconds)])).toEqual([['2026-05-03', 'Whole song', 100, 9]]);
  });

  it('counts nothing for a 3 s gap in the ticks', () => {
    const r = recorder();
    r.play(2);
    r.wait(3000);
    r.play(2);
    r.stop();
    expect(Math.round(readLog(r.storage)[0]!.seconds * 10) / 10).toBe(4);
  });

  it('starts a new entry when the speed changes and writes every 10 s', () => {
    const r = recorder();
    r.play(12);
    expect(readLog(r.storage)).toHaveLength(1);
    r.play(2, { ...transportSettings(), speed: 0.8 });
    r.stop();
    expect(readLog(r.storage).map((e) => e.speed)).toEqual([100, 80]);
  });

  it('names the part by a section equal to the loop, else by its bars', () => {
    const s = song({ length: 64 });
    expect(partName(s, { start: 16, end: 32 }, [{ name: 'Verse', from: 16, to: 32 }])).toBe('Verse');
    expect(partName(s, { start: 16, end: 32 }, [])).toBe('Bar 2');
    expect(partName(s, { start: 16, end: 48 }, [])).toBe('Bars 2–3');
    expect(partName(s, null, [])).toBe('Whole song');
  });

  it('keeps the last 2000 entries', () => {
    const storage = new MemoryStorage();
    storage.setItem('tunvale.practiceLog', JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({ day: '2026-01-01', song: `s${i}`, title: 't', part: 'Whole song', speed: 100, seconds: 5 }))));
    let now = new Date(2026, 0, 2).getTime();
    const rec = new PracticeLogRecorder(storage, () => now, null);
    const s = song({ title: 'New', path: '/n.kve' });
    for (let i = 0; i < 30; i++) {
      rec.tick({ enabled: true, song: s, position: snapshot(0), settings: transportSettings(), sections: [] });
      now += 100;
    }
    rec.flush();
    const log = readLog(storage);
    expect(log).toHaveLength(2000);
    expect(log[0]!.song).toBe('s1');
    expect(log.at(-1)!.song).toBe('/n.kve');
  });

  it.each([
    [42.4, '42 s'],
    [59.6, '1 min'],
    [300, '5 min'],
    [3900, '1 h 05 min'],
  ])('writes %s s as %s', (seconds, text) => expect(durationText(seconds)).toBe(text));

  it('groups by day, newest first, and heads them Today and Yesterday', () => {
    const log = [
      { day: '2026-05-01', song: 'a', title: 'A', part: 'Whole song', speed: 100, seconds: 60 },
      { day: '2026-05-03', song: 'a', title: 'A', part: 'Whole song', speed: 100, seconds: 10 },
      { day: '2026-05-03', song: 'b', title: 'B', part: 'Bar 2', speed: 80, seconds: 30 },
      { day: '2026-04-20', song: 'c', title: 'C', part: 'Whole song', speed: 100, seconds: 100 },
    ];
    const grouped = logByDay(log, '2026-05-03');
    expect(grouped.lastWeek).toBe(100);
    expect(grouped.days.map((d) => [d.day, d.total, d.rows[0]!.song])).toEqual([
      ['2026-05-03', 40, 'b'],
      ['2026-05-01', 60, 'a'],
      ['2026-04-20', 100, 'c'],
    ]);
    expect(dayHeading('2026-05-03', '2026-05-03')).toBe('Today');
    expect(dayHeading('2026-05-02', '2026-05-03')).toBe('Yesterday');
    expect(dayHeading('2026-05-01', '2026-05-03', 'en-GB')).toBe('Fri 1 May');
  });
});
